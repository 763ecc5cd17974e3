// quorvex --export of a generated data set file of 20,000 observations and
// 10 variables (one label, nine numbers), beside a plain C++ reader that
// reads the same file with std::ifstream and strtof and prints it back in
// the same layout. Each iteration starts both as fresh processes and waits
// for them; the counters give their wall times, their peak resident memory
// and the ratio of the times.
//
// The plain reader is this program itself, started as
// `bench_export --plain-reader FILE`.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kObservations = 20000;
constexpr int kNumbers = 9;
constexpr const char* kPlainReader = "--plain-reader";

struct ChildRun {
  double seconds = 0;
  long peak_kb = 0;
  int status = -1;
};

// Starts the program with standard output and error to /dev/null, from the
// directory, and waits for it.
ChildRun RunChild(const std::vector<std::string>& arguments,
                  const std::filesystem::path& directory) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_kb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

// The data set file: a label and nine numbers of a few magnitudes.
void WriteDataSet(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "$Field\r\nSITE @\r\n";
  for (int k = 1; k <= kNumbers; ++k) out << "V" << k << " #\r\n";
  out << "$Data\r\n";
  std::mt19937 random(20240601);
  std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
  char text[32];
  for (int i = 0; i < kObservations; ++i) {
    out << "\"S" << (i % 97) << "\"";
    for (int k = 0; k < kNumbers; ++k) {
      std::snprintf(text, sizeof text, " %.4g", value(random) / static_cast<float>(1 << (k % 4)));
      out << text;
    }
    out << "\r\n";
  }
  out << "$End\r\n";
}

// The plain reader: field lines give the kinds, data lines are read token by
// token (labels in quotes, numbers with strtof) and written back.
int PlainReader(const char* file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::vector<bool> labels;
  bool data = false;
  std::string out;
  char text[32];
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '$') {
      data = line.rfind("$D", 0) == 0;
      out += line + "\r\n";
      if (line.rfind("$E", 0) == 0) break;
      continue;
    }
    if (!data) {
      labels.push_back(line.find('@') != std::string::npos);
      out += line + "\r\n";
      continue;
    }
    const char* p = line.c_str();
    for (const bool label : labels) {
      while (*p == ' ') ++p;
      if (label) {
        const char* close = std::strchr(p + 1, '"');
        if (close == nullptr) break;
        out.append(p, close + 1).append(" ");
        p = close + 1;
      } else {
        char* end = nullptr;
        const float value = std::strtof(p, &end);
        std::snprintf(text, sizeof text, "%8.4f ", value);
        out += text;
        p = end;
      }
    }
    out += "\r\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

void BM_ExportVersusPlainReader(benchmark::State& state) {
  const std::filesystem::path quorvex =
      std::filesystem::path(QUORVEX_INSTALL_DIR).parent_path() / "quorvex";
  if (!std::filesystem::exists(quorvex)) {
    state.SkipWithError("build quorvex first");
    return;
  }
  char pattern[] = "/tmp/qvexportXXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::filesystem::path directory = pattern;
  WriteDataSet(directory / "BENCH.QVX");
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

  ChildRun exported, plain;
  double exported_total = 0, plain_total = 0;
  for (auto _ : state) {
    exported = RunChild({quorvex.string(), "--export", "BENCH.QVX"}, directory);
    plain = RunChild({self, kPlainReader, "BENCH.QVX"}, directory);
    if (exported.status != 0 || plain.status != 0) {
      state.SkipWithError("a run failed");
      break;
    }
    exported_total += exported.seconds;
    plain_total += plain.seconds;
    state.SetIterationTime(exported.seconds);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["export_ms"] = 1000.0 * exported_total / n;
  state.counters["plain_ms"] = 1000.0 * plain_total / n;
  state.counters["time_ratio"] = exported_total / plain_total;
  state.counters["export_peak_kb"] = static_cast<double>(exported.peak_kb);
  state.counters["plain_peak_kb"] = static_cast<double>(plain.peak_kb);
  std::filesystem::remove_all(directory);
}
BENCHMARK(BM_ExportVersusPlainReader)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kPlainReader) == 0) return PlainReader(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
