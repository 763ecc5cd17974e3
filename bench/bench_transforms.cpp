// ComputeVariables over a data set of 20,000 observations and four numeric
// variables with a transform table of 10 rows, beside a plain host loop that
// computes the same ten values per observation and their sum, minimum,
// maximum and mean from arrays. The data set is read by the start-up
// program of a whole run; a program named after it compiles the table once
// per iteration (not timed) and times ComputeVariables. The counters give
// both times and their ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/program_run.h"
#include "charteditor/variable_transforms.h"
#include "modules/block_stores.h"
#include "modules/modu_loader.h"
#include "modules/program_core.h"
#include "modules/qv_link.h"
#include "records/work_area.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area_access.h"

namespace {

namespace records = qv::records;

constexpr int kObservations = 20000;
constexpr int kNumbers = 4;
constexpr int kRows = 10;

// Rows may use results of rows above them: R5 divides R1 by R2, and R7 raises V3 to R3. HostLoop
// repeats the ten rows by hand in the same order, so a change here needs the same change there,
// and in kRows.
constexpr const char* kTable =
    "$Variables\r\n"
    "R1 V1 * V2\r\nR2 V1 + V3\r\nR3 LOG V1\r\nR4 SQRT V2\r\nR5 R1 / R2\r\n"
    "R6 R2 - R3\r\nR7 V3 ** R3\r\nR8 EXP V4\r\nR9 ABS R6\r\nR10 SIN V4\r\n";

using Values = std::vector<std::array<float, kNumbers>>;

// Writes the data set and returns its values as the host reads them.
Values WriteDataSet(const std::filesystem::path& path) {
  // Binary mode keeps every "\r\n" as the two bytes written here on any host.
  std::ofstream out(path, std::ios::binary);
  out << "$Field\r\n";
  for (int k = 1; k <= kNumbers; ++k) out << "V" << k << " #\r\n";
  out << kTable << "$Data\r\n";
  // A fixed seed gives the same data set on every run, so times of different runs can be compared.
  std::mt19937 random(20261220);
  // V1 and V2 start at 1, which keeps LOG V1 and SQRT V2 defined and the divisor R2 = V1 + V3 at
  // least 1. V4 stays within -3 to 3, so EXP V4 stays near 20 at most.
  std::array<std::uniform_real_distribution<float>, kNumbers> ranges = {
      std::uniform_real_distribution<float>(1.0f, 100.0f),
      std::uniform_real_distribution<float>(1.0f, 50.0f),
      std::uniform_real_distribution<float>(0.0f, 10.0f),
      std::uniform_real_distribution<float>(-3.0f, 3.0f)};
  Values values(kObservations);
  char text[32];
  for (auto& row : values) {
    for (int k = 0; k < kNumbers; ++k) {
      // The host keeps the number parsed back from the text, not the one drawn: 12.3456 goes out
      // as "12.35", and 12.35 is what both sides then compute with.
      std::snprintf(text, sizeof text, "%.4g", ranges[k](random));
      row[k] = std::strtof(text, nullptr);
      out << (k ? " " : "") << text;
    }
    out << "\r\n";
  }
  out << "$End\r\n";
  return values;
}

// One element per table row in each array, indexed like the results: element 0 belongs to R1.
struct Statistics {
  std::array<float, kRows> sum{}, minimum{}, maximum{}, mean{};
};

// The plain loop: the ten rows of the table per observation into an array
// of results, with their statistics.
void HostLoop(const Values& values, std::vector<std::array<float, kRows>>& results, Statistics& s) {
  s.sum.fill(0.0f);
  // The starting values lie far outside what this data can give, so the first observation replaces
  // both the minimum and the maximum.
  s.minimum.fill(1.0E37f);
  s.maximum.fill(-1.0E37f);
  for (size_t n = 0; n < values.size(); ++n) {
    const auto& v = values[n];
    auto& r = results[n];
    r[0] = v[0] * v[1];
    r[1] = v[0] + v[2];
    r[2] = std::log(v[0]);
    r[3] = std::sqrt(v[1]);
    r[4] = r[0] / r[1];
    r[5] = r[1] - r[2];
    // The power is taken as exp(y * log x), which has no value for a base of 0; V3 can be 0, and
    // the result is then set to 0. With V1 = 1 the exponent R3 is 0, and any positive V3 gives 1.
    r[6] = v[2] > 0.0f ? std::exp(r[2] * std::log(v[2])) : 0.0f;
    r[7] = std::exp(v[3]);
    r[8] = r[5] > 0.0f ? r[5] : -r[5];
    r[9] = std::sin(v[3]);
    for (int k = 0; k < kRows; ++k) {
      s.sum[k] += r[k];
      s.minimum[k] = std::min(s.minimum[k], r[k]);
      s.maximum[k] = std::max(s.maximum[k], r[k]);
    }
  }
  for (int k = 0; k < kRows; ++k) s.mean[k] = s.sum[k] / static_cast<float>(values.size());
}

// The steady clock never steps back, so a change of the system time during a run cannot distort a
// measurement.
double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The program after the start-up: the chart editor's modules that reach the
// work area, and the timed loop.
class BenchProgram : public platform::ProgramImage {
 public:
  BenchProgram(platform::ImageSpace& space, benchmark::State& state, const Values& values)
      : state_(state),
        values_(values),
        memory_(space.machine().memory()),
        core_(space),
        stores_(space, core_),
        definition_(space.machine(), core_.storage),
        access_(memory_, stores_.escalier, definition_, core_.termination,
                [this](uint16_t n, std::string_view text) { Show(n, text); }),
        loader_(space, core_.console, core_.termination),
        link_(space, loader_, core_.console, core_.termination),
        transforms_(memory_, stores_.escalier, stores_.chaine, core_.storage, core_.console,
                    core_.termination, definition_, access_, link_,
                    [this](uint16_t n, std::string_view text) { Show(n, text); }) {}

  // Runs the whole measurement inside the emulated program: it takes over the work area the
  // start-up left, times both computations in each iteration, checks the results once at the end
  // and halts.
  void Enter(platform::Registers&) override {
    // The message table and the work area are taken from the deceiver's block, so the data set is
    // not read again here. Both must be set before transforms_ is used, since it reports through
    // Show and works through definition_.
    core_.message.set_table(core_.deceiver.Block().message_table);
    definition_.set_work_area(core_.deceiver.Block().work_area);
    loader_.SetGetPath([this](std::string_view name, std::string_view extension) {
      return core_.deceiver.PathSearch(name, extension);
    });
    core_.deceiver.SwitchToRoot();

    // Allocated once before the loop, so that the host's time holds no memory allocation.
    std::vector<std::array<float, kRows>> results(values_.size());
    Statistics host;
    double emulated_total = 0, host_total = 0;
    for (auto _ : state_) {
      // Compiling comes before the clock starts, which leaves it out of both times.
      transforms_.CompileVariables();
      auto start = std::chrono::steady_clock::now();
      transforms_.ComputeVariables();
      const double emulated = Seconds(start);
      start = std::chrono::steady_clock::now();
      HostLoop(values_, results, host);
      // Without this the compiler could drop the writes to results, which nothing else reads, and
      // the host loop would look faster than it is.
      benchmark::DoNotOptimize(results.data());
      host_total += Seconds(start);
      emulated_total += emulated;
      // Only the emulated time is reported as the iteration's time; the host loop's time reaches
      // the report through the counters alone.
      state_.SetIterationTime(emulated);
    }
    // Both computed the same: the derived means agree with the host's.
    records::WorkArea& area = definition_.Get();
    // The ten derived variables are entries 257 to 266. Selecting one brings its descriptor into
    // DescriptorWindow, which area refers to, so the mean is read after each selection. The
    // tolerance is relative above 1 and absolute below: a host mean of 2500 allows 2.5, one of 0.2
    // allows 0.001.
    for (uint16_t k = 0; k < kRows; ++k) {
      access_.SelectVariable(static_cast<uint16_t>(257 + k));
      const float mean = area.DescriptorWindow.mean;
      if (area.DerivedCount != kRows ||
          std::fabs(mean - host.mean[k]) > 1e-3f * std::max(1.0f, std::fabs(host.mean[k])))
        state_.SkipWithError("the derived means differ from the host loop's");
    }
    // The totals are in seconds over all iterations: 0.5 s in 10 iterations is shown as 50 ms. A
    // ratio above 1 means the emulated computation is the slower one.
    const double n = static_cast<double>(state_.iterations());
    state_.counters["compute_ms"] = 1000.0 * emulated_total / n;
    state_.counters["host_loop_ms"] = 1000.0 * host_total / n;
    state_.counters["time_ratio"] = emulated_total / host_total;
    core_.termination.Halt(0);
  }

 private:
  void Show(uint16_t n, std::string_view text) { core_.message.ShowMessageWith(n, text); }

  benchmark::State& state_;
  const Values& values_;
  platform::Memory& memory_;
  // Members are constructed in the order of declaration, and each takes references to earlier
  // ones: stores_ needs core_, access_ needs stores_ and definition_, and transforms_ needs nearly
  // all of them. Moving one up would hand out references to objects not yet constructed.
  qv::modules::ProgramCore core_;
  qv::modules::BlockStores stores_;
  qv::workarea::QvDefinition definition_;
  qv::workarea::WorkAreaAccess access_;
  qv::modules::ModuLoader loader_;
  qv::modules::QvLink link_;
  qv::charteditor::VariableTransforms transforms_;
};

void BM_ComputeVariablesVersusHostLoop(benchmark::State& state) {
  Values values;
  const int status = qv::bench::RunAfterStartUp(
      [&](const std::filesystem::path& path) { values = WriteDataSet(path); },
      [&](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
        return std::make_unique<BenchProgram>(space, state, values);
      });
  if (status != 0) state.SkipWithError("the run failed");
}
BENCHMARK(BM_ComputeVariablesVersusHostLoop)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
