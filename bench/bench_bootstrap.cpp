// The bootstrap of a weighted regression, as the regression program runs it
// (a whole run: the start-up program reads the data set, the regression
// module estimates, then bootstraps; only Bootstrap is timed), from 512 to
// 4,096 replications on 1,000 observations of 5 regressors to 16,000 of 8,
// beside two baselines run as programs of their own on the same data set:
// the plain program of the same algorithm in the same precision
// (bench/baselines/plain_bootstrap.cpp: Householder QR over row blocks in
// double) and R's boot() over lm.wfit, each timing its replications alone.
// The counters give the three times, the package's ratios to them and each
// one's deviation of the second coefficient (the same problem, other
// resamples: close, not equal). R is left out when Rscript or its boot
// package is missing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_harness.h"
#include "support/test_image.h"
#include "tests/regression/regression_program.h"

extern char** environ;

namespace qv::regression {
namespace {

constexpr uint64_t kSeed = 11;

struct Problem {
  int observations = 0, regressors = 0;
  std::vector<std::vector<double>> x;  // per observation: the n regressors
  std::vector<double> y, w;
};

// A constant, n - 1 regressors, a weight and a noisy dependent variable;
// values kept to what the data set file writes.
Problem MakeProblem(int observations, int regressors) {
  Problem p{observations, regressors, {}, {}, {}};
  for (int k = 0; k < observations; ++k) {
    std::vector<double> row{1.0};
    for (int j = 1; j < regressors; ++j)
      row.push_back(std::round(1000.0 * std::sin(0.37 * (j + 1) * k + j)) / 100.0);
    double y = 3.0;
    for (int j = 1; j < regressors; ++j) y += (0.5 * j) * row[j];
    y += std::round(100.0 * std::cos(1.3 * k)) / 100.0;
    p.x.push_back(row);
    p.y.push_back(std::round(100.0 * y) / 100.0);
    p.w.push_back(1 + k % 4);
  }
  return p;
}

// The data set file, or with `csv` the same table for R.
std::string TableText(const Problem& p, bool csv) {
  std::string text = csv ? "" : "$Field\r\n";
  for (int j = 0; j < p.regressors; ++j) text += "X" + std::to_string(j) + (csv ? "," : " #\r\n");
  text += csv ? "W,Y\n" : "W #\r\nY #\r\n$Data\r\n";
  const char* between = csv ? "," : " ";
  for (int k = 0; k < p.observations; ++k) {
    char cell[32];
    for (int j = 0; j < p.regressors; ++j) {
      std::snprintf(cell, sizeof cell, "%g%s", p.x[k][j], between);
      text += cell;
    }
    std::snprintf(cell, sizeof cell, "%g%s%g%s", p.w[k], between, p.y[k], csv ? "\n" : "\r\n");
    text += cell;
  }
  return csv ? text : text + "$End\r\n";
}

// Runs the program and gives its standard output ("" when it failed).
std::string Output(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int ends[2];
  if (pipe(ends) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  posix_spawn_file_actions_addclose(&actions, ends[1]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while (started && (n = read(ends[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(n));
  close(ends[0]);
  if (!started) return "";
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "";
}

// A baseline's report: its milliseconds and deviation; false when it failed.
bool Report(const std::string& text, double& ms, double& deviation) {
  std::istringstream in(text);
  return static_cast<bool>(in >> ms >> deviation);
}

constexpr const char* kBootScript =
    "args <- commandArgs(TRUE); suppressMessages(library(boot));"
    "d <- read.csv(args[1]); n <- ncol(d) - 2; X <- as.matrix(d[, 1:n]);"
    "set.seed(as.integer(args[3]));"
    "t <- system.time(b <- boot(seq_len(nrow(d)), function(s, i)"
    " lm.wfit(X[i, , drop = FALSE], d$Y[i], d$W[i])$coefficients,"
    " R = as.integer(args[2])))[[\"elapsed\"]];"
    "cat(1000 * t, sd(b$t[, 2]), \"\\n\")";

// Each iteration times the package's Bootstrap in a whole run, then runs
// the plain program and R on the same problem.
void BM_Bootstrap(benchmark::State& state) {
  const auto replications = static_cast<uint16_t>(state.range(0));
  const Problem problem =
      MakeProblem(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  std::vector<std::string> names;
  for (int j = 0; j < problem.regressors; ++j) names.push_back("X" + std::to_string(j));
  const bool with_r = !Output({"Rscript", "-e", "library(boot); cat(1)"}).empty();
  double package_ms = 0, plain_ms = 0, r_ms = 0;
  double package_deviation = 0, plain_deviation = 0, r_deviation = 0;
  for (auto _ : state) {
    test_support::RunHarness harness;
    harness.AddPackage();
    harness.WriteFile("DATA.QVX", TableText(problem, false));
    harness.WriteFile("DATA.CSV", TableText(problem, true));
    test_support::ImageProbe probe;
    harness.catalog().Add(test_support::MakeTestImage(
        "QvRegres", "QVREGRES.EXE", 0x800, probe,
        [&](platform::ImageSpace& space, platform::Registers&) {
          testing::RegressionProgram p(space);
          testing::GiveRoles(p, testing::Roles{names, "Y", "W"});
          p.reglib.EstimateRegression();
          p.area().BootstrapCount = replications;
          const auto start = std::chrono::steady_clock::now();
          p.reglib.Bootstrap();
          package_ms +=
              1000.0 *
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          p.access.SelectVariable(p.access.ListEntry(2));
          package_deviation = p.descriptor().statistic3;
          p.core.termination.Halt(0);
        }));
    // The chart editor's start makes the chart settings the program takes.
    test_support::ImageProbe editor_probe;
    harness.catalog().Add(test_support::MakeTestImage(
        "QvGraph", "QVGRAPH.EXE", 0x1800, editor_probe,
        [](platform::ImageSpace& space, platform::Registers&) {
          programs::testing::Probe program(space);
          if (program.core.deceiver.Block().ChartSettingsPointer.IsNil()) testing::HandOver(space);
          program.core.termination.Halt(0);
        }));
    const auto run = harness.Run({"--seed", std::to_string(kSeed), "DATA.QVX"});
    if (run.status != 0) {
      state.SkipWithError(("run failed: " + run.errors).c_str());
      return;
    }
    const std::string data = (harness.drive_c() / "DATA.QVX").string();
    double ms = 0;
    if (!Report(Output({QUORVEX_BASELINE_DIR "/plain_bootstrap", data, std::to_string(replications),
                        std::to_string(kSeed)}),
                ms, plain_deviation)) {
      state.SkipWithError("the plain program failed");
      return;
    }
    plain_ms += ms;
    if (with_r) {
      if (!Report(Output({"Rscript", "-e", kBootScript, (harness.drive_c() / "DATA.CSV").string(),
                          std::to_string(replications), std::to_string(kSeed)}),
                  ms, r_deviation)) {
        state.SkipWithError("R failed");
        return;
      }
      r_ms += ms;
    }
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["package_ms"] = package_ms / n;
  state.counters["plain_ms"] = plain_ms / n;
  state.counters["ratio_plain"] = package_ms / plain_ms;
  state.counters["sd_b1_package"] = package_deviation;
  state.counters["sd_b1_plain"] = plain_deviation;
  if (with_r) {
    state.counters["r_boot_ms"] = r_ms / n;
    state.counters["ratio_r"] = package_ms / r_ms;
    state.counters["sd_b1_r"] = r_deviation;
  }
}
// Replications, observations, regressors.
BENCHMARK(BM_Bootstrap)
    ->Args({512, 1000, 5})
    ->Args({4096, 1000, 5})
    ->Args({512, 16000, 8})
    ->Args({4096, 16000, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace qv::regression

BENCHMARK_MAIN();
