// quorvex as a user starts it: the built program in a process of its own,
// with its standard output on a full disk or closed, a bad TMPDIR, a signal
// in the middle of a run, and command lines and set-ups it must refuse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_harness.h"
#include "support/wait_until.h"

extern char** environ;

namespace platform::rootloader {
namespace {

namespace fs = std::filesystem;

struct Process {
  pid_t pid = -1;
  fs::path errors;  // standard error, as a file
  int held = -1;    // the read end of a held standard output
};

// kHeld: a pipe that the test reads only when it waits for the run, so that
// a long export stops at its first full pipe and cannot end before the test
// has signalled it.
enum class Output { kNull, kFull, kClosed, kHeld };

// Starts quorvex in `directory` with TMPDIR set as given.
Process Start(const std::vector<std::string>& arguments, const fs::path& directory,
              const std::string& tmpdir, Output output) {
  Process process;
  process.errors = directory / "errors.txt";
  std::vector<std::string> all = {QUORVEX_BINARY};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = {"TMPDIR=" + tmpdir, "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  int pipe_ends[2] = {-1, -1};
  if (output == Output::kHeld) {
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return process;
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  } else if (output == Output::kClosed)
    posix_spawn_file_actions_addclose(&actions, 1);
  else
    posix_spawn_file_actions_addopen(
        &actions, 1, output == Output::kFull ? "/dev/full" : "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, process.errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  if (posix_spawn(&process.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
    process.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (output == Output::kHeld) {
    close(pipe_ends[1]);
    process.held = pipe_ends[0];
  }
  return process;
}

// Reads a held output to its end, which lets the run go on, then waits for
// the run's end.
int Wait(const Process& process) {
  if (process.held >= 0) {
    char buffer[65536];
    for (;;) {
      const ssize_t got = read(process.held, buffer, sizeof buffer);
      if (got == 0 || (got < 0 && errno != EINTR)) break;
    }
    close(process.held);
  }
  int status = 0;
  waitpid(process.pid, &status, 0);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a child process: becomes quorvex with the arguments (98 when it cannot).
[[noreturn]] void ExecQuorvex(const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {QUORVEX_BINARY};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(98);
}

// Binary mode keeps control characters and line ends as written. A file that cannot be opened
// gives an empty string.
std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class HostProcessTest : public ::testing::Test {
 protected:
  HostProcessTest() {
    fs::create_directories(tmpdir());
    std::ofstream(data() / "TRIAL.QVX", std::ios::binary)
        << "$Field\r\nA #\r\nB #\r\n$Data\r\n1 2\r\n3 4\r\n";
  }
  fs::path data() const { return directory_.path(); }
  fs::path tmpdir() const { return directory_.path() / "tmp"; }
  int Run(const std::vector<std::string>& arguments, Output output = Output::kNull) {
    return Wait(Start(arguments, data(), tmpdir().string(), output));
  }
  // This user's folder for the run directories.
  fs::path runs() const { return tmpdir() / ("quorvex-" + std::to_string(geteuid())); }
  std::string Errors() const { return Text(data() / "errors.txt"); }
  // Anything in $TMPDIR but the (empty) folder of the runs.
  bool TemporaryLeft() const {
    for (const auto& entry : fs::directory_iterator(tmpdir()))
      if (entry.path() != runs() || !fs::is_empty(entry.path())) return true;
    return false;
  }

  // Observations enough for a run of some tenths of a second with the stores
  // on disk alone.
  void WriteBigDataSet() const {
    std::ofstream big(data() / "BIG.QVX", std::ios::binary);
    big << "$Field\r\n";
    for (int k = 0; k < 20; ++k) big << "V" << k << " #\r\n";
    big << "$Data\r\n";
    for (int i = 0; i < 30000; ++i) {
      for (int k = 0; k < 20; ++k) big << i * k << ' ';
      big << "\r\n";
    }
  }
  // An export that holds its swap files until the test waits for it.
  Process StartBigExport() const {
    return Start({"--xms", "0", "--ems", "0", "--export", "BIG.QVX"}, data(), tmpdir().string(),
                 Output::kHeld);
  }
  // The run directory of the process in `folder` once its first swap file
  // is there (the name records the process); empty when it does not come.
  fs::path RunDirectoryWithSwapFile(pid_t pid, const fs::path& folder) const {
    const std::string prefix = "quorvex-run-" + std::to_string(pid) + "-";
    fs::path found;
    test_support::WaitUntil([&] {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().starts_with(prefix) &&
            !fs::is_empty(entry.path(), error)) {
          found = entry.path();
          return true;
        }
      return false;
    });
    return found;
  }

  // A run on a disk that takes `bytes` per file at most: writing beyond
  // fails as on a full disk.
  int RunOnSmallDisk(const std::vector<std::string>& arguments, rlim_t bytes) const {
    Process process;
    const pid_t child = fork();
    if (child == 0) {
      const int errors = open((data() / "errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null = open("/dev/null", O_RDWR);
      if (errors < 0 || null < 0 || chdir(data().c_str()) != 0) _exit(99);
      dup2(null, 0);
      dup2(null, 1);
      dup2(errors, 2);
      const struct rlimit limit = {bytes, bytes};
      signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails instead
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || setenv("TMPDIR", tmpdir().c_str(), 1) != 0)
        _exit(97);
      ExecQuorvex(arguments);
    }
    process.pid = child;
    return Wait(process);
  }

  // A run whose standard output goes into a pipe (and standard error too,
  // when `together`); the reader keeps at most `limit` bytes, then closes it.
  int RunIntoPipe(const std::vector<std::string>& arguments, size_t limit, bool together,
                  std::string& read) const {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      const int errors = open((data() / "errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (errors < 0 || chdir(data().c_str()) != 0 || setenv("TMPDIR", tmpdir().c_str(), 1) != 0)
        _exit(99);
      dup2(ends[1], 1);
      dup2(together ? ends[1] : errors, 2);
      close(ends[0]);
      ExecQuorvex(arguments);
    }
    close(ends[1]);
    read.clear();
    char buffer[4096];
    ssize_t n = 0;
    while (read.size() < limit &&
           (n = ::read(ends[0], buffer, std::min(sizeof buffer, limit - read.size()))) > 0)
      read.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    Process process;
    process.pid = child;
    return Wait(process);
  }

  test_support::TemporaryDirectory directory_;
};

TEST_F(HostProcessTest, AnExportThatCannotBeWrittenFailsWithMessage93) {
  // The two outputs fail at different moments: /dev/full opens well and fails when data is
  // written, a closed descriptor fails from the start. Both must end in the same status and
  // message.
  for (const Output output : {Output::kFull, Output::kClosed}) {
    EXPECT_EQ(Run({"--export", "TRIAL.QVX"}, output), 1);
    EXPECT_NE(Errors().find("The output file cannot be created"), std::string::npos) << Errors();
    EXPECT_FALSE(TemporaryLeft());
  }
  // The same export with a working output succeeds, which ties the failures above to the output
  // alone.
  EXPECT_EQ(Run({"--export", "TRIAL.QVX"}), 0);
}

// Output to a pipe or a file goes out in large pieces: what it holds and
// where the start-up and closing texts fall are those of the data set, and a
// reader that stops early or a full disk fails the export with its message.
TEST_F(HostProcessTest, AnExportThroughAPipeIsWholeAndItsFailuresAreReported) {
  {
    std::ofstream medium(data() / "MEDIUM.QVX", std::ios::binary);
    medium << "$Field\r\nA #\r\nB #\r\n$Data\r\n";
    for (int i = 0; i < 20000; ++i) medium << i % 9 + 1 << ' ' << i % 7 + 1 << "\r\n";
  }
  std::string expected = "$Field\r\nA #\r\nB #\r\n$Data\r\n";
  for (int i = 0; i < 20000; ++i) {
    char line[40];
    std::snprintf(line, sizeof line, "%8.4f %8.4f \r\n", i % 9 + 1.0, i % 7 + 1.0);
    expected += line;
  }
  expected += "$End\r\n";
  ASSERT_GT(expected.size(), 256u * 1024);

  std::string read;
  ASSERT_EQ(RunIntoPipe({"--export", "MEDIUM.QVX"}, std::string::npos, false, read), 0) << Errors();
  EXPECT_EQ(read, expected);
  // Standard error into the same pipe: the load line before the data set,
  // the closing line after it.
  ASSERT_EQ(RunIntoPipe({"--export", "MEDIUM.QVX"}, std::string::npos, true, read), 0);
  const size_t data_set = read.find("$Field");
  ASSERT_NE(data_set, std::string::npos) << read.substr(0, 200);
  EXPECT_NE(read.substr(0, data_set).find("Load C:\\MEDIUM.QVX"), std::string::npos)
      << read.substr(0, data_set);
  EXPECT_EQ(read.substr(data_set, expected.size()), expected);
  EXPECT_EQ(read.substr(data_set + expected.size()), "\r\n Terminating Quorvex\r\n");

  // Readers that stop after the first bytes and after the first piece (what
  // is left is more than a pipe holds).
  for (const size_t limit : {size_t{10}, size_t{64 * 1024}}) {
    EXPECT_EQ(RunIntoPipe({"--export", "MEDIUM.QVX"}, limit, false, read), 1) << limit;
    EXPECT_EQ(read, expected.substr(0, limit));
    EXPECT_NE(Errors().find("The output file cannot be created"), std::string::npos) << Errors();
  }
  EXPECT_EQ(Run({"--export", "MEDIUM.QVX"}, Output::kFull), 1);
  EXPECT_NE(Errors().find("The output file cannot be created"), std::string::npos) << Errors();
  EXPECT_FALSE(TemporaryLeft());
}

TEST_F(HostProcessTest, LogsThatCannotBeWrittenFailTheRunAndLeaveNoPartialFile) {
  std::ofstream(data() / "CHART.KEYS") << "\"x\" Down \"y\" F5 Esc F10\n";
  EXPECT_EQ(Run({"--keys", "CHART.KEYS", "--screen-log", "/dev/full", "TRIAL.QVX"}), kStatusUsage);
  EXPECT_NE(Errors().find("quorvex: the screen log /dev/full could not be written"),
            std::string::npos)
      << Errors();

  // 1 KiB a file: the screen log and the chart's PNG file do not fit.
  EXPECT_EQ(RunOnSmallDisk({"--keys", "CHART.KEYS", "--screen-log", "s.log", "TRIAL.QVX"}, 1024),
            kStatusUsage);
  EXPECT_NE(Errors().find("quorvex: the screen log s.log could not be written"), std::string::npos)
      << Errors();
  EXPECT_FALSE(fs::exists(data() / "s.log"));
  EXPECT_EQ(RunOnSmallDisk({"--keys", "CHART.KEYS", "--chart-log", "charts", "TRIAL.QVX"}, 1024),
            kStatusUsage);
  EXPECT_NE(Errors().find("quorvex: the chart charts/CHART001.PNG could not be written"),
            std::string::npos)
      << Errors();
  EXPECT_TRUE(fs::is_empty(data() / "charts"));
  // With room the same run writes its chart.
  EXPECT_EQ(RunOnSmallDisk({"--keys", "CHART.KEYS", "--chart-log", "charts", "TRIAL.QVX"}, 1 << 20),
            0)
      << Errors();
  EXPECT_GT(fs::file_size(data() / "charts" / "CHART001.PNG"), 100u);
}

TEST_F(HostProcessTest, SetUpFailuresAreUsageFailuresWithOneLine) {
  std::ofstream(data() / "plain.txt") << "x";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--headless", "--mount", "D=plain.txt", "TRIAL.QVX"},
       "quorvex: cannot mount plain.txt: not a directory\n"},
      {{"--headless", "--mount", "C=.", "TRIAL.QVX"},
       "quorvex: drive C: is the run's own and cannot be mounted\n"},
      {{"--screen-log", "nodir/s.log", "TRIAL.QVX"},
       "quorvex: cannot create the screen log nodir/s.log\n"},
      {{"--chart-log", "plain.txt", "TRIAL.QVX"},
       "quorvex: the chart log plain.txt is not a directory\n"},
  };
  for (const auto& [arguments, line] : cases) {
    EXPECT_EQ(Run(arguments), kStatusUsage) << line;
    EXPECT_EQ(Errors(), line);
  }
  // A chart log directory that is not there yet is made.
  EXPECT_EQ(Run({"--chart-log", "new/charts", "TRIAL.QVX"}), 0) << Errors();
  EXPECT_TRUE(std::filesystem::is_directory(data() / "new/charts"));
  for (const std::string tmpdir : {"/nonexistent", "/etc/passwd"}) {
    EXPECT_EQ(Wait(Start({"--export", "TRIAL.QVX"}, data(), tmpdir, Output::kNull)), kStatusUsage);
    EXPECT_EQ(Errors(),
              "quorvex: cannot create a temporary directory for the run (check TMPDIR)\n");
  }
}

TEST_F(HostProcessTest, ADeletedCurrentDirectoryIsOneLine) {
  const fs::path gone = data() / "gone";
  fs::create_directories(gone);
  // The child enters the directory and removes it before quorvex reads it.
  Process process;
  // Start cannot be used here: the directory has to vanish after the child has entered it and
  // before the program begins.
  const pid_t child = fork();
  if (child == 0) {
    // Linux lets a process remove the directory it stands in. The child leaves by _exit, which
    // skips the test program's exit handlers and buffered output, and 99 and 98 tell a failed
    // preparation from a status of quorvex.
    if (chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0) _exit(99);
    const int errors = open((data() / "errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(errors, 2);
    execl(QUORVEX_BINARY, QUORVEX_BINARY, "--export", "X.QVX", static_cast<char*>(nullptr));
    _exit(98);
  }
  process.pid = child;
  EXPECT_EQ(Wait(process), kStatusUsage);
  // rfind with position 0 compares the beginning only; what follows this text is left open.
  EXPECT_EQ(Errors().rfind("quorvex: the current directory cannot be read", 0), 0u) << Errors();
}

TEST_F(HostProcessTest, ASignalRemovesTheTemporaryDirectoryWithItsSwapFiles) {
  WriteBigDataSet();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const Process process = StartBigExport();
    ASSERT_GT(process.pid, 0);
    // Only this user reads the run's directory and its swap files.
    const fs::path run_directory = RunDirectoryWithSwapFile(process.pid, runs());
    ASSERT_FALSE(run_directory.empty());
    struct stat info {};
    ASSERT_EQ(::stat(run_directory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (const auto& swap_file : fs::directory_iterator(run_directory)) {
      ASSERT_EQ(::stat(swap_file.path().c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600u) << swap_file.path();
    }
    kill(process.pid, signal);
    EXPECT_EQ(Wait(process), 128 + signal);
    EXPECT_FALSE(TemporaryLeft()) << "after signal " << signal;
  }
}

// A run killed outright leaves its directory; the next run removes it, and
// the directories of live runs, of other users, links and names that record
// no process stay.
TEST_F(HostProcessTest, ARunRemovesTheDirectoriesOfKilledRunsOnly) {
  WriteBigDataSet();
  const Process live = StartBigExport();
  const fs::path live_directory = RunDirectoryWithSwapFile(live.pid, runs());
  ASSERT_FALSE(live_directory.empty());
  kill(live.pid, SIGSTOP);
  const Process killed = StartBigExport();
  const fs::path killed_directory = RunDirectoryWithSwapFile(killed.pid, runs());
  ASSERT_FALSE(killed_directory.empty());
  kill(killed.pid, SIGKILL);
  EXPECT_EQ(Wait(killed), 128 + SIGKILL);
  ASSERT_TRUE(fs::exists(killed_directory));

  // A process that has ended, and this test's own, which goes on.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  const auto made = [this](const std::string& name) {
    const fs::path directory = runs() / name;
    fs::create_directories(directory / "sub");
    std::ofstream(directory / "sub" / "SWAP.TMP") << "x";
    return directory;
  };
  const fs::path ended_directory = made("quorvex-run-" + std::to_string(ended) + "-abcdef");
  const std::vector<fs::path> kept = {
      live_directory, made("quorvex-run-" + std::to_string(getpid()) + "-abcdef"),
      made("quorvex-run-abcdef"), made("quorvex-run-x" + std::to_string(ended) + "-abcdef"),
      runs() / ("quorvex-run-" + std::to_string(ended) + "-linked")};
  fs::create_directory_symlink(made("linked"), kept.back());
  fs::path other_user;
  if (geteuid() == 0) {
    other_user = made("quorvex-run-" + std::to_string(ended) + "-ghijkl");
    ASSERT_EQ(chown(other_user.c_str(), 65534, 65534), 0);
  }

  EXPECT_EQ(Run({"--export", "TRIAL.QVX"}), 0) << Errors();
  EXPECT_FALSE(fs::exists(killed_directory));
  EXPECT_FALSE(fs::exists(ended_directory));
  for (const fs::path& directory : kept)
    EXPECT_TRUE(fs::exists(directory) && !fs::is_empty(directory)) << directory;
  if (!other_user.empty()) {
    EXPECT_TRUE(fs::exists(other_user / "sub"));
  }
  EXPECT_TRUE(fs::is_directory(runs()));

  // The live run goes on where it stopped and ends as usual.
  kill(live.pid, SIGCONT);
  EXPECT_EQ(Wait(live), 0);
  EXPECT_FALSE(fs::exists(live_directory));
}

// The first run makes the folder of the runs, this user's alone; the scan for
// killed runs leaves it.
TEST_F(HostProcessTest, TheFirstRunMakesTheFolderOfTheRunsForThisUserAlone) {
  ASSERT_FALSE(fs::exists(runs()));
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(Run({"--export", "TRIAL.QVX"}), 0) << Errors();
    struct stat info {};
    ASSERT_EQ(::lstat(runs().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_FALSE(TemporaryLeft());
  }
}

// A folder of that name that is a link, another user's or open to others is
// not used: the run directories go in $TMPDIR itself as if it were not there,
// killed runs' directories there are removed, and nothing is written into the
// squatted folder.
TEST_F(HostProcessTest, ASquattedFolderOfTheRunsIsLeftAlone) {
  WriteBigDataSet();
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  const fs::path elsewhere = data() / "elsewhere";
  fs::create_directory(elsewhere);
  fs::permissions(elsewhere, fs::perms::owner_all);
  struct Squat {
    std::string what;
    std::function<void()> make;
  };
  std::vector<Squat> squats = {
      {"a link", [&] { fs::create_directory_symlink(elsewhere, runs()); }},
      {"open to the group",
       [&] {
         fs::create_directory(runs());
         fs::permissions(runs(), fs::perms(0750));
       }},
      {"open to others",
       [&] {
         fs::create_directory(runs());
         fs::permissions(runs(), fs::perms(0701));
       }},
  };
  if (geteuid() == 0)
    squats.push_back({"another user's", [&] {
                        fs::create_directory(runs());
                        fs::permissions(runs(), fs::perms::owner_all);
                        ASSERT_EQ(chown(runs().c_str(), 65534, 65534), 0);
                      }});
  for (const Squat& squat : squats) {
    fs::remove_all(tmpdir());
    fs::create_directory(tmpdir());
    squat.make();
    const fs::path killed = tmpdir() / ("quorvex-run-" + std::to_string(ended) + "-abcdef");
    fs::create_directory(killed);

    const Process process = StartBigExport();
    EXPECT_FALSE(RunDirectoryWithSwapFile(process.pid, tmpdir()).empty()) << squat.what;
    EXPECT_EQ(Wait(process), 0) << squat.what << ": " << Errors();
    EXPECT_FALSE(fs::exists(killed)) << squat.what;
    EXPECT_TRUE(fs::is_empty(runs())) << squat.what;
    EXPECT_TRUE(fs::is_empty(elsewhere)) << squat.what;
    EXPECT_EQ(std::distance(fs::directory_iterator(tmpdir()), fs::directory_iterator()), 1)
        << squat.what;
  }
}

TEST_F(HostProcessTest, TextFromAFileReachesATerminalWithItsControlsShown) {
  if (std::system("script --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  std::ofstream(data() / "ESC.QVX", std::ios::binary)
      << "$Field\r\nA #\r\n$Data\r\n1\r\nx\x1b[2J\x1b]0;owned\x07y\r\n";
  // script(1) gives the run a terminal; what the run wrote lands in the typescript.
  const std::string command = "cd '" + data().string() + "' && TMPDIR='" + tmpdir().string() +
                              "' script -qec '" QUORVEX_BINARY " --export ESC.QVX' typescript" +
                              " > /dev/null 2>&1";
  // With -e script returns the status of the command it ran, so this also checks that the export
  // succeeded.
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string shown = Text(data() / "typescript");
  // Caret notation adds 64 to the code: escape (27) becomes ^[ and bell (7) becomes ^G.
  EXPECT_NE(shown.find("?? x^[[2J^[]0;owned^Gy"), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace platform::rootloader
