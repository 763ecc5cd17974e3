// SolveLeastSquares on m = 4000 observations and n = 8 regressors: over a
// column store in extended memory, as the estimation runs it, and the same
// factorisation over a plain matrix in host memory. The columns are put back
// before every solve, outside the timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "regression/least_squares.h"
#include "regression/matrice.h"
#include "storage/escalier.h"
#include "tests/regression/regression_machine.h"

namespace qv::regression {
namespace {

// Times the same least-squares solve through two overloads of SolveLeastSquares, one working on a
// column store inside the emulated machine and one on host vectors. Both take their data from
// Problem, so the counters b1 and b8 can be compared between them. In each loop the clock is
// paused while the columns are refilled and runs only for the solve.
constexpr uint16_t kObservations = 4000;
constexpr uint16_t kRegressors = 8;

// Columns 1..n and the dependent column n+1.
std::vector<std::vector<float>> Problem() {
  std::vector<std::vector<float>> columns(kRegressors + 1, std::vector<float>(kObservations));
  for (uint16_t k = 0; k < kObservations; ++k) {
    float y = 0.0f;
    for (uint16_t j = 0; j < kRegressors; ++j) {
      columns[j][k] = std::cos(0.013f * static_cast<float>((j + 1) * k) + static_cast<float>(j));
      y += static_cast<float>(j + 1) * columns[j][k];
    }
    // The dependent value is the sum of (j + 1) times regressor j plus a ripple of at most 0.1, so
    // the solve should give b1 near 1 and b8 near 8.
    columns[kRegressors][k] = y + 0.1f * std::sin(0.7f * static_cast<float>(k));
  }
  return columns;
}

void BM_SolveLeastSquaresXmsStore(benchmark::State& state) {
  const auto problem = Problem();
  // The store is a program's, under the root loader: the timing loop runs
  // in the program's body.
  test_support::ModuleRun<fixtures::RegressionMachine> run;
  run.RunModules(
      [&](fixtures::RegressionMachine& machine) {
        const std::vector<std::vector<float>> regressors(problem.begin(), problem.end() - 1);
        const LeastSquaresWork work = machine.OpenProblem(regressors, problem.back());
        // A store of another kind would time a different medium under this benchmark's name, so
        // the run is skipped instead.
        if (machine.memory().At<storage::Escalier>(work.columns).kind != storage::kExtendedStore) {
          state.SkipWithError("the column store is not in extended memory");
          return;
        }
        for (auto _ : state) {
          state.PauseTiming();
          // Items count from 1 and the vectors from 0: item 3 is refilled from problem[2]. The
          // dependent column is not rewritten here.
          for (uint16_t item = 1; item <= kRegressors; ++item) {
            machine.escalier().FetchItem(work.columns, item);
            const RealArray window = RealArray::In(machine.memory(), work.window, kObservations);
            for (uint16_t k = 0; k < kObservations; ++k) window.Set(k, problem[item - 1u][k]);
          }
          // Item 0 is none of the columns refilled above; fetching it before the clock resumes
          // keeps its cost out of the timing.
          machine.escalier().FetchItem(work.columns, 0);
          state.ResumeTiming();
          SolveLeastSquares(machine.escalier(), machine.memory(), work);
          benchmark::ClobberMemory();
        }
        const RealArray b = RealArray::In(machine.memory(), work.coefficients, kRegressors);
        state.counters["b1"] = b.Get(0);
        state.counters["b8"] = b.Get(kRegressors - 1u);
      },
      fixtures::RegressionOptions(), fixtures::RegressionEnvironment());
  if (!run.entered()) state.SkipWithError("the test program did not run");
}
BENCHMARK(BM_SolveLeastSquaresXmsStore)->Unit(benchmark::kMicrosecond);

void BM_SolveLeastSquaresPlainMatrix(benchmark::State& state) {
  const auto problem = Problem();
  std::vector<std::vector<float>> columns;
  // The triangle is packed with its diagonal: 8 * 9 / 2 = 36 elements.
  std::vector<float> basis(kObservations), triangle(kRegressors * (kRegressors + 1) / 2),
      coefficients(kRegressors);
  const LeastSquaresArrays arrays{RealArray(basis.data()), RealArray(triangle.data()),
                                  RealArray(coefficients.data()), kRegressors, kObservations};
  // Captures columns by reference and looks up the data at each call, because columns is still
  // empty here and is assigned again in every iteration.
  const BringColumn bring = [&](uint16_t item) { return RealArray(columns[item - 1u].data()); };
  for (auto _ : state) {
    state.PauseTiming();
    // Copies all nine columns, the dependent one included, from the untouched problem.
    columns = problem;
    state.ResumeTiming();
    SolveLeastSquares(bring, arrays);
    benchmark::ClobberMemory();
  }
  state.counters["b1"] = coefficients[0];
  state.counters["b8"] = coefficients[kRegressors - 1u];
}
BENCHMARK(BM_SolveLeastSquaresPlainMatrix)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv::regression

BENCHMARK_MAIN();
