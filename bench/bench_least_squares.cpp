// The least-squares solver on m = 4000 rows and n = 8 regressors, a block
// of rows at a time as the estimation takes them: with its arrays in
// emulated memory, as the estimation runs it, and on host arrays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/machine/machine.h"
#include "regression/least_squares.h"
#include "regression/matrice.h"

namespace qv::regression {
namespace {

// Times the same least-squares solve through two overloads of SolveLeastSquares, one working on a
// column store inside the emulated machine and one on host vectors. Both take their data from
// Problem, so the counters b1 and b8 can be compared between them. In each loop the clock is
// paused while the columns are refilled and runs only for the solve.
constexpr uint16_t kObservations = 4000;
constexpr uint16_t kRegressors = 8;

// Rows of the n regressors and the dependent value last.
std::vector<std::vector<double>> Problem() {
  std::vector<std::vector<double>> rows(kObservations, std::vector<double>(kRegressors + 1));
  for (uint16_t k = 0; k < kObservations; ++k) {
    double y = 0.0;
    for (uint16_t j = 0; j < kRegressors; ++j) {
      rows[k][j] = std::cos(0.013 * ((j + 1) * k) + j);
      y += (j + 1) * rows[k][j];
    }
    rows[k][kRegressors] = y + 0.1 * std::sin(0.7 * k);
  }
  return rows;
}

void Solve(benchmark::State& state, const LeastSquaresArrays& arrays) {
  const auto problem = Problem();
  LeastSquares solver(arrays);
  std::vector<double> b(kRegressors);
  for (auto _ : state) {
    solver.Clear();
    for (const auto& row : problem)
      solver.AddRow(std::span<const double>(row.data(), kRegressors), row[kRegressors]);
    benchmark::DoNotOptimize(solver.Solve(b));
  }
  state.counters["b1"] = b[0];
  state.counters["b8"] = b[kRegressors - 1u];
}

void BM_LeastSquaresEmulatedMemory(benchmark::State& state) {
  platform::Machine machine;
  const uint16_t rows = BlockRows(kRegressors, kObservations);
  const auto at = [](uint16_t segment) { return platform::MakeFar(segment, 0x0002); };
  Solve(state,
        LeastSquaresArrays{
            DoubleArray::In(machine.memory(), at(0x2000), kRegressors * (kRegressors + 1u) / 2u),
            DoubleArray::In(machine.memory(), at(0x3000), kRegressors + 1u),
            DoubleArray::In(machine.memory(), at(0x4000), rows * (kRegressors + 1u)), kRegressors,
            rows});
}
BENCHMARK(BM_LeastSquaresEmulatedMemory)->Unit(benchmark::kMicrosecond);

void BM_LeastSquaresHostArrays(benchmark::State& state) {
  const uint16_t rows = BlockRows(kRegressors, kObservations);
  std::vector<double> triangle(kRegressors * (kRegressors + 1) / 2), right_side(kRegressors + 1),
      block(rows * (kRegressors + 1u));
  Solve(state, LeastSquaresArrays{DoubleArray(triangle.data()), DoubleArray(right_side.data()),
                                  DoubleArray(block.data()), kRegressors, rows});
}
BENCHMARK(BM_LeastSquaresHostArrays)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv::regression

BENCHMARK_MAIN();
