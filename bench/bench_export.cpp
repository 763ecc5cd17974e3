// quorvex --export of a generated data set file of 20,000 observations and
// 10 variables (one label, nine numbers), as users run it: standard output
// to /dev/null and into a pipe that a reader empties, with numbers of four to
// six significant digits and of eight. Beside it the plain reader and
// printer (bench/baselines/plain_export.cpp, a separate statically linked
// program), and the same export with swap files only (--xms 0 --ems 0)
// beside the default run; and CSV in (the same table as a CSV file, read by
// the converter) and out (--export --csv) beside the same plain program.
// Each iteration starts the two programs one after
// the other as fresh processes; the counters are the medians of their cpu
// and wall times, their ratios, and the peak resident memory.
//
// A one-line export beside the plain reader linked dynamically shows what
// starting quorvex costs; each start reads the temporary directory ($TMPDIR
// or /tmp) for the directories of killed runs, so the case reports how many
// names that directory holds.
//
// With QUORVEX_BASELINE naming another quorvex binary (an earlier build), its
// runs are measured in the same run of this program, beside the build's own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/rootloader/run_directory.h"
#include "support/temporary_directory.h"

extern char** environ;

namespace {

constexpr int kObservations = 20000;
constexpr int kNumbers = 9;

enum class Sink { kNull, kPipe };

struct ChildRun {
  double wall = 0;  // seconds
  double cpu = 0;   // seconds, user and system
  long peak_kb = 0;
  int status = -1;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * t.tv_usec; }

// Starts the program from the directory with standard error to /dev/null
// and standard output to /dev/null or into a pipe read to its end here, and
// waits for it.
ChildRun RunChild(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                  Sink sink) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int ends[2] = {-1, -1};
  if (sink == Sink::kPipe && pipe(ends) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (sink == Sink::kPipe) {
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (sink == Sink::kPipe) {
    close(ends[1]);
    char buffer[1 << 16];
    while (started && read(ends[0], buffer, sizeof buffer) > 0) {
    }
    close(ends[0]);
  }
  if (!started) return run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.peak_kb = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The data set file: a label and nine numbers of a few magnitudes, with
// four, five or six significant digits, or with eight; and the same table
// as a CSV file (a header of the names, then the rows).
void WriteDataSet(const std::filesystem::path& path, const std::filesystem::path& csv_path,
                  bool eight_digits) {
  std::ofstream out(path, std::ios::binary);
  std::ofstream csv(csv_path, std::ios::binary);
  out << "$Field\r\nSITE @\r\n";
  csv << "SITE";
  for (int k = 1; k <= kNumbers; ++k) {
    out << "V" << k << " #\r\n";
    csv << ",V" << k;
  }
  out << "$Data\r\n";
  csv << "\r\n";
  std::mt19937 random(20240601);
  std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
  char text[32];
  for (int i = 0; i < kObservations; ++i) {
    out << "\"S" << (i % 97) << "\"";
    csv << "S" << (i % 97);
    for (int k = 0; k < kNumbers; ++k) {
      std::snprintf(text, sizeof text, "%.*g", eight_digits ? 8 : 4 + k % 3,
                    value(random) / static_cast<float>(1 << (k % 4)));
      out << ' ' << text;
      csv << ',' << text;
    }
    out << "\r\n";
    csv << "\r\n";
  }
  out << "$End\r\n";
}

// A temporary directory holding the benchmark's data set files.
class BenchDirectory {
 public:
  BenchDirectory() {
    WriteDataSet(path() / "DIGITS6.QVX", path() / "DIGITS6.CSV", false);
    WriteDataSet(path() / "DIGITS8.QVX", path() / "DIGITS8.CSV", true);
    std::ofstream(path() / "ONELINE.QVX", std::ios::binary)
        << "$Field\r\nA #\r\n$Data\r\n1\r\n$End\r\n";
  }
  const std::filesystem::path& path() const { return directory_.path(); }

 private:
  test_support::TemporaryDirectory directory_{"quorvex-bench"};
};

const BenchDirectory& Directory() {
  static const BenchDirectory directory;
  return directory;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The names in the folder that a start lists for the directories of killed
// runs: the user's folder of run directories, or the temporary directory
// itself when that folder cannot be used.
size_t ListedNames() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return 0;
  const std::filesystem::directory_iterator names(platform::rootloader::RunFolder(base), error);
  return error ? 0 : static_cast<size_t>(std::distance(names, {}));
}

// Runs `first` and `second` one after the other in every iteration and
// reports the medians of both.
void SideBySide(benchmark::State& state, const std::vector<std::string>& first,
                const std::vector<std::string>& second, Sink sink, const char* first_name,
                const char* second_name) {
  for (const std::string& program : {first[0], second[0]})
    if (!std::filesystem::exists(program)) {
      state.SkipWithError(("missing " + program).c_str());
      return;
    }
  std::vector<double> a_wall, b_wall, a_cpu, b_cpu, cpu_ratio, wall_ratio;
  long a_peak = 0, b_peak = 0;
  for (auto _ : state) {
    const ChildRun a = RunChild(first, Directory().path(), sink);
    const ChildRun b = RunChild(second, Directory().path(), sink);
    if (a.status != 0 || b.status != 0) {
      state.SkipWithError("a run failed");
      return;
    }
    a_wall.push_back(a.wall);
    b_wall.push_back(b.wall);
    a_cpu.push_back(a.cpu);
    b_cpu.push_back(b.cpu);
    cpu_ratio.push_back(a.cpu / b.cpu);
    wall_ratio.push_back(a.wall / b.wall);
    a_peak = std::max(a_peak, a.peak_kb);
    b_peak = std::max(b_peak, b.peak_kb);
    state.SetIterationTime(a.wall);
  }
  state.counters[std::string(first_name) + "_cpu_ms"] = 1000.0 * Median(a_cpu);
  state.counters[std::string(second_name) + "_cpu_ms"] = 1000.0 * Median(b_cpu);
  state.counters[std::string(first_name) + "_wall_ms"] = 1000.0 * Median(a_wall);
  state.counters[std::string(second_name) + "_wall_ms"] = 1000.0 * Median(b_wall);
  state.counters["cpu_ratio"] = Median(cpu_ratio);
  state.counters["wall_ratio"] = Median(wall_ratio);
  state.counters[std::string(first_name) + "_peak_kb"] = static_cast<double>(a_peak);
  state.counters[std::string(second_name) + "_peak_kb"] = static_cast<double>(b_peak);
}

const char* SinkName(Sink sink) { return sink == Sink::kPipe ? "pipe" : "null"; }

void Register(const std::string& label, const std::string& quorvex, const std::string& plain,
              const std::string& plain_dynamic) {
  benchmark::RegisterBenchmark(
      ("BM_OneLineExportVersusDynamicPlainReader/" + label).c_str(),
      [=](benchmark::State& state) {
        SideBySide(state, {quorvex, "--export", "ONELINE.QVX"}, {plain_dynamic, "ONELINE.QVX"},
                   Sink::kNull, "export", "plain");
        state.counters["listed_names"] = static_cast<double>(ListedNames());
      })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(201);
  for (const Sink sink : {Sink::kPipe, Sink::kNull}) {
    for (const char* file : {"DIGITS6.QVX", "DIGITS8.QVX"}) {
      const std::string name = std::string("BM_ExportVersusPlainReader/") + label + "/" +
                               SinkName(sink) + "/" + std::string(file).substr(0, 7);
      benchmark::RegisterBenchmark(
          name.c_str(),
          [=](benchmark::State& state) {
            SideBySide(state, {quorvex, "--export", file}, {plain, file}, sink, "export", "plain");
          })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(9);
    }
    // CSV in: the converter QVCSV reads the table and the export writes it
    // as a data set file; CSV out: the data set file read and written as
    // CSV. Both beside the plain reader and printer of the same table.
    for (const auto& [kind, command] :
         {std::pair{"BM_CsvImportVersusPlainReader/",
                    std::vector<std::string>{quorvex, "--export", "DIGITS6.CSV"}},
          std::pair{"BM_CsvExportVersusPlainReader/",
                    std::vector<std::string>{quorvex, "--export", "DIGITS6.QVX", "--csv"}}}) {
      const std::string csv_name = std::string(kind) + label + "/" + SinkName(sink);
      const std::vector<std::string> arguments = command;
      benchmark::RegisterBenchmark(
          csv_name.c_str(),
          [=](benchmark::State& state) {
            SideBySide(state, arguments, {plain, "DIGITS6.QVX"}, sink, "quorvex", "plain");
          })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(9);
    }
    const std::string name =
        std::string("BM_SwapFilesOnlyVersusDefault/") + label + "/" + SinkName(sink);
    benchmark::RegisterBenchmark(
        name.c_str(),
        [=](benchmark::State& state) {
          SideBySide(state, {quorvex, "--xms", "0", "--ems", "0", "--export", "DIGITS6.QVX"},
                     {quorvex, "--export", "DIGITS6.QVX"}, sink, "swap_only", "default");
        })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(9);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string plain = QUORVEX_BASELINE_DIR "/plain_export";
  const std::string plain_dynamic = QUORVEX_BASELINE_DIR "/plain_export_dynamic";
  if (const char* baseline = std::getenv("QUORVEX_BASELINE"))
    Register("baseline", baseline, plain, plain_dynamic);
  Register("build", (std::filesystem::path(QUORVEX_INSTALL_DIR).parent_path() / "quorvex").string(),
           plain, plain_dynamic);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
