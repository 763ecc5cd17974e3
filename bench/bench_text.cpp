// ScanReals and FormatReals on 100,000 varied numbers, each beside the C
// library's strtof and snprintf("%g") on the same numbers; and the data set
// writer's exact fields of numbers as data sets hold them (four to six
// significant digits, or eight) beside std::to_chars's shortest texts.
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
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

// Values of a data set as the export benchmark writes them: up to 1000 in
// magnitude, halved up to three times, with four to six significant digits
// (state.range(0) 6) or eight.
std::vector<float> DataSetValues(bool eight_digits) {
  std::mt19937 random(20240601);
  std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
  std::vector<float> values;
  char text[32];
  for (std::size_t i = 0; i < kCount; ++i) {
    std::snprintf(text, sizeof text, "%.*g", eight_digits ? 8 : 4 + static_cast<int>(i % 3),
                  static_cast<double>(value(random) / static_cast<float>(1 << (i % 4))));
    values.push_back(std::strtof(text, nullptr));
  }
  return values;
}

void FormatExactField(benchmark::State& state) {
  const std::vector<float> values = DataSetValues(state.range(0) == 8);
  Converter converter;
  for (auto _ : state) {
    std::array<char, qv::text::kExactTextRoom> text{};
    for (const float value : values) {
      benchmark::DoNotOptimize(converter.conver_token.FormatExactField(value, 8, 4, text));
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
BENCHMARK(FormatExactField)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

void ToChars(benchmark::State& state) {
  const std::vector<float> values = DataSetValues(state.range(0) == 8);
  for (auto _ : state) {
    std::array<char, 32> text{};
    for (const float value : values) {
      benchmark::DoNotOptimize(std::to_chars(text.data(), text.data() + text.size(), value).ptr);
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}
BENCHMARK(ToChars)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
