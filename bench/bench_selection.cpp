// SelectObservations, as one Esc on the main screen runs it with X and Y
// set: every observation in range, kept in the order of Y (equal values in
// observation order), over data sets of 1,000 to 32,000 observations read
// by the start-up program of a whole run. The complexity fit over the sizes
// shows how the time grows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "bench/program_run.h"
#include "modules/block_stores.h"
#include "modules/program_core.h"
#include "records/work_area.h"
#include "workarea/qv_definition.h"
#include "workarea/work_area_access.h"

namespace {

// X and Y of a few hundred distinct values each, so that keys repeat.
void WriteDataSet(const std::filesystem::path& path, int observations) {
  std::ofstream out(path, std::ios::binary);
  out << "$Field\r\nX #\r\nY #\r\n$Data\r\n";
  std::mt19937 random(20270104);
  std::uniform_int_distribution<int> value(0, 499);
  for (int i = 0; i < observations; ++i)
    out << value(random) / 10.0 << ' ' << value(random) / 10.0 << "\r\n";
  out << "$End\r\n";
}

class BenchProgram : public platform::ProgramImage {
 public:
  BenchProgram(platform::ImageSpace& space, benchmark::State& state)
      : state_(state),
        memory_(space.machine().memory()),
        core_(space),
        stores_(space, core_),
        definition_(space.machine(), core_.storage),
        access_(
            memory_, stores_.escalier, definition_, core_.termination,
            [this](uint16_t n, std::string_view text) { core_.message.ShowMessageWith(n, text); }) {
  }

  void Enter(platform::Registers&) override {
    core_.message.set_table(core_.deceiver.Block().message_table);
    definition_.set_work_area(core_.deceiver.Block().work_area);
    core_.deceiver.SwitchToRoot();
    qv::records::WorkArea& area = definition_.Get();
    area.use_all = 1;
    area.DependentVariable = 2;
    for (auto _ : state_) {
      const auto start = std::chrono::steady_clock::now();
      access_.SelectObservations();
      state_.SetIterationTime(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Every observation kept, in the order of Y.
    if (area.UsedObservations != area.ObservationCount) state_.SkipWithError("observations lost");
    float last = -1.0f;
    for (uint16_t i = 0; i < area.UsedObservations; ++i) {
      access_.SelectObservation(
          memory_.Word(area.ObservationMap.Plus(static_cast<uint16_t>(2 * i))));
      const float y = access_.ValueOf(2);
      if (y < last) state_.SkipWithError("not in the order of Y");
      last = y;
    }
    state_.SetComplexityN(area.ObservationCount);
    core_.termination.Halt(0);
  }

 private:
  benchmark::State& state_;
  platform::Memory& memory_;
  qv::modules::ProgramCore core_;
  qv::modules::BlockStores stores_;
  qv::workarea::QvDefinition definition_;
  qv::workarea::WorkAreaAccess access_;
};

void BM_SelectObservations(benchmark::State& state) {
  const int observations = static_cast<int>(state.range(0));
  const int status = qv::bench::RunAfterStartUp(
      [&](const std::filesystem::path& path) { WriteDataSet(path, observations); },
      [&](platform::ImageSpace& space) -> std::unique_ptr<platform::ProgramImage> {
        return std::make_unique<BenchProgram>(space, state);
      });
  if (status != 0) state.SkipWithError("the run failed");
}
BENCHMARK(BM_SelectObservations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->RangeMultiplier(2)
    ->Range(1000, 32000)
    ->Iterations(20)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
