// quorvex --export of a generated data set file of 20,000 observations and
// 10 variables (one label, nine numbers of four to six significant digits),
// of the same table as a CSV file, and --export --csv of the data set file,
// each beside a plain C++ reader that reads the same file with std::ifstream and
// strtof and prints it back with std::to_chars; and the same export with
// swap files only (--xms 0 --ems 0) beside the default run. Each iteration
// starts both as fresh processes and waits for them; the counters give their
// wall times, their peak resident memory and the ratio of the times.
//
// The plain reader is this program itself, started as
// `bench_export --plain-reader FILE`. With QUORVEX_BASELINE naming another
// quorvex binary (an earlier build), its runs are measured in the same run
// of this program, beside the build's own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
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

// The data set file: a label and nine numbers of a few magnitudes, with
// four, five or six significant digits; and the same table as a CSV file
// (a header of the names, then the rows).
void WriteDataSet(const std::filesystem::path& path, const std::filesystem::path& csv_path) {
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
      std::snprintf(text, sizeof text, "%.*g", 4 + k % 3,
                    value(random) / static_cast<float>(1 << (k % 4)));
      out << ' ' << text;
      csv << ',' << text;
    }
    out << "\r\n";
    csv << "\r\n";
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
        const char* written = std::to_chars(text, text + sizeof text, value).ptr;
        const auto length = static_cast<std::size_t>(written - text);
        if (length < 8) out.append(8 - length, ' ');
        out.append(text, length).append(" ");
        p = end;
      }
    }
    out += "\r\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// A temporary directory holding the benchmark's data set file.
class BenchDirectory {
 public:
  BenchDirectory() {
    char pattern[] = "/tmp/qvexportXXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
    if (!path_.empty()) WriteDataSet(path_ / "BENCH.QVX", path_ / "BENCH.CSV");
  }
  ~BenchDirectory() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs `first` and `second` once per iteration and reports both.
void SideBySide(benchmark::State& state, const std::vector<std::string>& first,
                const std::vector<std::string>& second, const char* first_name,
                const char* second_name) {
  if (!std::filesystem::exists(first[0])) {
    state.SkipWithError("build quorvex first");
    return;
  }
  const BenchDirectory directory;
  if (directory.path().empty()) {
    state.SkipWithError("no temporary directory");
    return;
  }
  ChildRun a, b;
  double a_total = 0, b_total = 0;
  for (auto _ : state) {
    a = RunChild(first, directory.path());
    b = RunChild(second, directory.path());
    if (a.status != 0 || b.status != 0) {
      state.SkipWithError("a run failed");
      break;
    }
    a_total += a.seconds;
    b_total += b.seconds;
    state.SetIterationTime(a.seconds);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters[std::string(first_name) + "_ms"] = 1000.0 * a_total / n;
  state.counters[std::string(second_name) + "_ms"] = 1000.0 * b_total / n;
  state.counters["time_ratio"] = a_total / b_total;
  state.counters[std::string(first_name) + "_peak_kb"] = static_cast<double>(a.peak_kb);
  state.counters[std::string(second_name) + "_peak_kb"] = static_cast<double>(b.peak_kb);
}

void BM_ExportVersusPlainReader(benchmark::State& state, const std::string& quorvex) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  SideBySide(state, {quorvex, "--export", "BENCH.QVX"}, {self, kPlainReader, "BENCH.QVX"}, "export",
             "plain");
}

// CSV in: the converter QVCSV reads the table, and the export writes it as
// a data set file, beside the plain reader of the same table.
void BM_CsvImportVersusPlainReader(benchmark::State& state, const std::string& quorvex) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  SideBySide(state, {quorvex, "--export", "BENCH.CSV"}, {self, kPlainReader, "BENCH.QVX"},
             "csv_import", "plain");
}

// CSV out: the data set file read, the table written as CSV, beside the
// plain reader printing it with std::to_chars.
void BM_CsvExportVersusPlainReader(benchmark::State& state, const std::string& quorvex) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  SideBySide(state, {quorvex, "--export", "BENCH.QVX", "--csv"},
             {self, kPlainReader, "BENCH.QVX"}, "csv_export", "plain");
}

void BM_SwapFilesOnlyVersusDefault(benchmark::State& state, const std::string& quorvex) {
  SideBySide(state, {quorvex, "--xms", "0", "--ems", "0", "--export", "BENCH.QVX"},
             {quorvex, "--export", "BENCH.QVX"}, "swap_only", "default");
}

void Register(const std::string& label, const std::string& quorvex) {
  benchmark::RegisterBenchmark(("BM_ExportVersusPlainReader/" + label).c_str(),
                               BM_ExportVersusPlainReader, quorvex)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::RegisterBenchmark(("BM_CsvImportVersusPlainReader/" + label).c_str(),
                               BM_CsvImportVersusPlainReader, quorvex)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::RegisterBenchmark(("BM_CsvExportVersusPlainReader/" + label).c_str(),
                               BM_CsvExportVersusPlainReader, quorvex)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::RegisterBenchmark(("BM_SwapFilesOnlyVersusDefault/" + label).c_str(),
                               BM_SwapFilesOnlyVersusDefault, quorvex)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kPlainReader) == 0) return PlainReader(argv[2]);
  if (const char* baseline = std::getenv("QUORVEX_BASELINE")) Register("baseline", baseline);
  Register("build",
           (std::filesystem::path(QUORVEX_INSTALL_DIR).parent_path() / "quorvex").string());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
