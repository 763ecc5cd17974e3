// The bootstrap of a weighted regression: 512 replications on m = 1000
// observations with n = 5 regressors, as the regression program runs it
// (a whole run: the start-up program reads the data set, the regression
// module estimates, then bootstraps; only Bootstrap is timed), beside a
// plain double-precision host implementation of the same weighted least
// squares (modified Gram-Schmidt) and resampling, in the same run. The
// counter "ratio" of the package's benchmark is its time over the host's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "regression/random.h"
#include "support/run_harness.h"
#include "support/test_image.h"
#include "tests/regression/regression_program.h"

namespace qv::regression {
namespace {

constexpr int kObservations = 1000;
constexpr int kRegressors = 5;
constexpr uint16_t kReplications = 512;

struct Problem {
  std::vector<std::vector<double>> x;  // per observation: the n regressors
  std::vector<double> y, w;
};

// A constant, four regressors, a weight and a noisy dependent variable;
// values kept to what the data set file writes.
Problem MakeProblem() {
  Problem p;
  for (int k = 0; k < kObservations; ++k) {
    std::vector<double> row{1.0};
    for (int j = 1; j < kRegressors; ++j)
      row.push_back(std::round(1000.0 * std::sin(0.37 * (j + 1) * k + j)) / 100.0);
    double y = 3.0;
    for (int j = 1; j < kRegressors; ++j) y += (0.5 * j) * row[j];
    y += std::round(100.0 * std::cos(1.3 * k)) / 100.0;
    p.x.push_back(row);
    p.y.push_back(std::round(100.0 * y) / 100.0);
    p.w.push_back(1 + k % 4);
  }
  return p;
}

std::string DataSetText(const Problem& p) {
  std::string text = "$Field\r\n";
  for (int j = 0; j < kRegressors; ++j) text += "X" + std::to_string(j) + " #\r\n";
  text += "W #\r\nY #\r\n$Data\r\n";
  for (int k = 0; k < kObservations; ++k) {
    char cell[32];
    for (int j = 0; j < kRegressors; ++j) {
      std::snprintf(cell, sizeof cell, "%g ", p.x[k][j]);
      text += cell;
    }
    std::snprintf(cell, sizeof cell, "%g %g\r\n", p.w[k], p.y[k]);
    text += cell;
  }
  return text + "$End\r\n";
}

// The host implementation: resample, weight, solve by modified Gram-Schmidt
// in double precision, and the mean and deviation of every coefficient.
class HostBootstrap {
 public:
  explicit HostBootstrap(const Problem& p) : p_(p) {}

  std::vector<double> Deviations(uint64_t seed) {
    uint64_t state = seed;
    std::vector<double> sum(kRegressors), squares(kRegressors), b(kRegressors);
    std::vector<std::vector<double>> q(kRegressors + 1, std::vector<double>(kObservations));
    for (int rep = 0; rep < kReplications;) {
      for (int k = 0; k < kObservations; ++k) {
        const int source = static_cast<int>(Uniform(state) * kObservations);
        const double root = std::sqrt(p_.w[source]);
        for (int j = 0; j < kRegressors; ++j) q[j][k] = p_.x[source][j] * root;
        q[kRegressors][k] = p_.y[source] * root;
      }
      if (!Solve(q, b)) continue;
      for (int j = 0; j < kRegressors; ++j) {
        sum[j] += b[j];
        squares[j] += b[j] * b[j];
      }
      ++rep;
    }
    std::vector<double> deviations(kRegressors);
    for (int j = 0; j < kRegressors; ++j) {
      const double mean = sum[j] / kReplications;
      deviations[j] = std::sqrt(std::max(0.0, squares[j] / kReplications - mean * mean));
    }
    return deviations;
  }

 private:
  static double Uniform(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
  }

  // Columns 0..n-1 the regressors, column n the dependent one.
  static bool Solve(std::vector<std::vector<double>>& q, std::vector<double>& b) {
    double r[kRegressors][kRegressors] = {};
    double smallest = 0;
    for (int i = 0; i < kRegressors; ++i) {
      double length = 0;
      for (double v : q[i]) length += v * v;
      length = std::sqrt(length);
      if (i == 0) smallest = length;
      if (!(length > 0) || length / smallest < 0.001) return false;
      smallest = std::min(smallest, length);
      r[i][i] = length;
      for (double& v : q[i]) v /= length;
      for (int j = i + 1; j < kRegressors; ++j) {
        double dot = 0;
        for (int k = 0; k < kObservations; ++k) dot += q[i][k] * q[j][k];
        r[i][j] = dot;
        for (int k = 0; k < kObservations; ++k) q[j][k] -= dot * q[i][k];
      }
    }
    for (int i = kRegressors - 1; i >= 0; --i) {
      double t = 0;
      for (int k = 0; k < kObservations; ++k) t += q[i][k] * q[kRegressors][k];
      for (int j = i + 1; j < kRegressors; ++j) t -= r[i][j] * b[j];
      b[i] = t / r[i][i];
    }
    return true;
  }

  const Problem& p_;
};

// Both in one benchmark: each iteration times the package's Bootstrap in a
// whole run and the host's bootstrap of the same problem.
void BM_Bootstrap512(benchmark::State& state) {
  const Problem problem = MakeProblem();
  HostBootstrap host(problem);
  double package_seconds = 0, host_seconds = 0;
  float package_deviation = 0;
  double host_deviation = 0;
  for (auto _ : state) {
    test_support::RunHarness harness;
    harness.AddPackage();
    harness.WriteFile("DATA.QVX", DataSetText(problem));
    test_support::ImageProbe probe;
    harness.catalog().Add(test_support::MakeTestImage(
        "QvRegres", "QVREGRES.EXE", 0x800, probe,
        [&](platform::ImageSpace& space, platform::Registers&) {
          testing::RegressionProgram p(space);
          testing::GiveRoles(p, testing::Roles{{"X0", "X1", "X2", "X3", "X4"}, "Y", "W"});
          p.reglib.EstimateRegression();
          p.area().BootstrapCount = kReplications;
          const auto start = std::chrono::steady_clock::now();
          p.reglib.Bootstrap();
          package_seconds +=
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          p.access.SelectVariable(p.access.ListEntry(2));
          package_deviation = p.descriptor().statistic3;
          p.core.termination.Halt(0);
        }));
    const auto run = harness.Run({"--seed", "11", "--then", "QVREGRES", "DATA.QVX"});
    if (run.status != 0) {
      state.SkipWithError(("run failed: " + run.errors).c_str());
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::vector<double> deviations = host.Deviations(11);
    host_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    host_deviation = deviations[1];
    benchmark::DoNotOptimize(deviations.data());
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["package_ms"] = 1000.0 * package_seconds / n;
  state.counters["host_ms"] = 1000.0 * host_seconds / n;
  state.counters["ratio"] = package_seconds / host_seconds;
  state.counters["sd_b1_package"] = package_deviation;
  state.counters["sd_b1_host"] = host_deviation;
}
BENCHMARK(BM_Bootstrap512)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace qv::regression

BENCHMARK_MAIN();
