// ScanReals and FormatReals on 100,000 varied numbers, each beside the C
// library's strtof and snprintf("%g") on the same numbers.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/machine/image.h"
#include "platform/machine/machine.h"
#include "runtime/console.h"
#include "text/conver_token.h"

namespace {

constexpr std::size_t kCount = 100000;

// Values over twelve decades, both signs, with 1 to 7 significant digits,
// and their texts as "%.*g" writes them (exponent forms included).
struct Numbers {
  std::vector<float> values;
  std::vector<std::string> texts;

  Numbers() {
    std::mt19937 random(20240601);
    std::uniform_real_distribution<double> decade(-6.0, 6.0);
    std::uniform_int_distribution<int> digits(1, 7);
    std::bernoulli_distribution negative(0.3);
    char text[32];
    for (std::size_t i = 0; i < kCount; ++i) {
      double value = std::pow(10.0, decade(random));
      if (negative(random)) value = -value;
      std::snprintf(text, sizeof text, "%.*g", digits(random), value);
      texts.emplace_back(text);
      values.push_back(std::strtof(text, nullptr));
    }
  }
};

// The module needs a console for its out-of-range words; the numbers here
// are all in range, so nothing is ever written to it.
struct Converter {
  platform::Machine machine;
  platform::ImageSpace space{machine, 0x1000, 0x0100};
  qv::runtime::Console console{space};
  qv::text::ConverToken conver_token{console};
};

void ScanReals(benchmark::State& state) {
  const Numbers numbers;
  Converter converter;
  for (auto _ : state) {
    float sum = 0.0f;
    for (const auto& text : numbers.texts) {
      std::array<float, 1> value{};
      converter.conver_token.ScanReals(std::span<const char>(text.data(), text.size()), value);
      sum += value[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
BENCHMARK(ScanReals)->Unit(benchmark::kMillisecond);

void Strtof(benchmark::State& state) {
  const Numbers numbers;
  for (auto _ : state) {
    float sum = 0.0f;
    for (const auto& text : numbers.texts) sum += std::strtof(text.c_str(), nullptr);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
BENCHMARK(Strtof)->Unit(benchmark::kMillisecond);

void FormatReals(benchmark::State& state) {
  const Numbers numbers;
  Converter converter;
  for (auto _ : state) {
    std::array<char, 10> field{};
    for (const float value : numbers.values) {
      converter.conver_token.FormatReals(std::span<const float>(&value, 1), 9, 4, field);
      benchmark::DoNotOptimize(field.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
BENCHMARK(FormatReals)->Unit(benchmark::kMillisecond);

void SnprintfG(benchmark::State& state) {
  const Numbers numbers;
  for (auto _ : state) {
    std::array<char, 16> field{};
    for (const float value : numbers.values) {
      std::snprintf(field.data(), field.size(), "%g", static_cast<double>(value));
      benchmark::DoNotOptimize(field.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
BENCHMARK(SnprintfG)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
