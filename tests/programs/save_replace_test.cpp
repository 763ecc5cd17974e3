// Saving over a user's file as runs meet it: several quorvex processes
// saving over one file at once, a save killed at each of its steps, every
// change a save makes to the disk failing in turn (a data set and a
// transform file), and device names given as save names.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_harness.h"

extern char** environ;

namespace qv::programs {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr char kStrace[] = "/usr/bin/strace";
const std::string kNotWritten = "The output file cannot be created";

std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A data set whose values tell the run that saved it.
std::string DataSet(int run) {
  const std::string n = std::to_string(run);
  return Lines({"$Field", "NAME @", "X #", "Y #", "$Data", "\"ann\" " + n + " 10", "\"bob\" 2 " + n,
                "\"cy\" 3 30"});
}

// The files of a directory other than the listed ones, with their contents.
std::map<std::string, std::string> Others(const fs::path& directory,
                                          const std::set<std::string>& listed) {
  std::map<std::string, std::string> others;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (!listed.contains(name)) others[name] = Text(entry.path());
  }
  return others;
}

// quorvex in a process of its own, in `directory`, its standard error into
// `errors`; `prefix` runs before it (strace).
pid_t Start(const std::vector<std::string>& prefix, const std::vector<std::string>& arguments,
            const fs::path& directory, const fs::path& errors) {
  std::vector<std::string> all = prefix;
  all.push_back(QUORVEX_BINARY);
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A directory of data sets D0.QVX ... and the key script that saves the
// one a run starts on over OUT.QVX, which holds kOld.
class SaveRunsTest : public ::testing::Test {
 protected:
  static constexpr char kOld[] = "old file\r\n";
  static constexpr char kKeys[] = "F2 \"OUT\" Enter \"y\" F10\n";

  SaveRunsTest() {
    fs::create_directories(logs());
    Write(directory() / "SAVE.KEYS", kKeys);
    Write(directory() / "OUT.QVX", kOld);
  }
  const fs::path& directory() const { return directory_.path(); }
  fs::path logs() const { return logs_.path(); }

  // Writes D<run>.QVX and gives what a save of it holds: its export.
  std::string Prepare(int run) {
    const std::string name = "D" + std::to_string(run) + ".QVX";
    Write(directory() / name, DataSet(run));
    names_.insert(name);
    return test_support::CommandOutput("cd " + directory().string() + " && " + QUORVEX_BINARY +
                                       " --export " + name + " 2>/dev/null");
  }
  pid_t Save(int run, const std::vector<std::string>& prefix = {}) {
    return Start(prefix, {"--keys", "SAVE.KEYS", "D" + std::to_string(run) + ".QVX"}, directory(),
                 logs() / ("errors" + std::to_string(run) + ".txt"));
  }
  std::string Errors(int run) { return Text(logs() / ("errors" + std::to_string(run) + ".txt")); }
  // What lies in the directory beside the data sets, the keys and OUT.QVX.
  std::map<std::string, std::string> Strays() {
    std::set<std::string> listed = names_;
    listed.insert({"SAVE.KEYS", "OUT.QVX"});
    return Others(directory(), listed);
  }

  test_support::TemporaryDirectory directory_;
  test_support::TemporaryDirectory logs_;
  std::set<std::string> names_;
};

TEST_F(SaveRunsTest, RunsSavingAtOnceOverOneFileLeaveOneOfTheirFilesWhole) {
  constexpr int kRuns = 8;
  constexpr int kTrials = 6;
  std::set<std::string> saved;
  for (int run = 0; run < kRuns; ++run) saved.insert(Prepare(run));
  ASSERT_EQ(saved.size(), static_cast<size_t>(kRuns));
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE(trial);
    Write(directory() / "OUT.QVX", kOld);
    std::vector<pid_t> pids;
    for (int run = 0; run < kRuns; ++run) pids.push_back(Save(run));
    for (int run = 0; run < kRuns; ++run) {
      EXPECT_EQ(Wait(pids[run]), 0) << Errors(run);
      EXPECT_THAT(Errors(run), Not(HasSubstr("cannot")));
    }
    ASSERT_TRUE(fs::exists(directory() / "OUT.QVX"));
    EXPECT_TRUE(saved.contains(Text(directory() / "OUT.QVX"))) << Text(directory() / "OUT.QVX");
    EXPECT_TRUE(Strays().empty());
  }
}

// A save killed by SIGKILL (strace's fault injection) at each step: the
// name keeps the old file or the new one, whole; what the killed run left
// beside it is its own, which a later save neither takes nor removes.
TEST_F(SaveRunsTest, ASaveKilledAtAnyStepLeavesTheOldFileOrTheNewOneWhole) {
  if (!fs::exists(kStrace)) GTEST_SKIP() << "strace is not installed";
  const std::string killed_file = Prepare(1);
  const std::string later_file = Prepare(2);
  // Writing the new file, committing it, giving it the name.
  struct Step {
    const char* call;
    int when;           // the how-many-th call of the run
    bool replaced;      // whether OUT.QVX holds the new file after the kill
    const char* stray;  // what the killed run leaves beside it: nothing (nullptr),
                        // its new file empty ("") or whole ("whole")
  };
  // The save's only write, its commit, its rename, and the directory's
  // sync after the rename.
  const Step steps[] = {{"pwrite64", 1, false, ""},
                        {"fsync", 1, false, "whole"},
                        {"rename", 1, false, "whole"},
                        {"fsync", 2, true, nullptr}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.call) + " " + std::to_string(step.when));
    Write(directory() / "OUT.QVX", kOld);
    for (const auto& [name, text] : Strays()) fs::remove(directory() / name);
    const pid_t killed = Save(
        1, {kStrace, "-f", "-qq", "-o", "/dev/null", "-e",
            std::string("inject=") + step.call + ":signal=KILL:when=" + std::to_string(step.when)});
    EXPECT_EQ(Wait(killed), 128 + SIGKILL) << Errors(1);
    EXPECT_EQ(Text(directory() / "OUT.QVX"), step.replaced ? killed_file : kOld);
    const auto strays = Strays();
    if (step.stray == nullptr) {
      EXPECT_TRUE(strays.empty());
    } else {
      ASSERT_EQ(strays.size(), 1u);
      EXPECT_EQ(strays.begin()->second,
                std::string(step.stray) == "whole" ? killed_file : std::string());
    }
    const pid_t later = Save(2);
    EXPECT_EQ(Wait(later), 0) << Errors(2);
    EXPECT_EQ(Text(directory() / "OUT.QVX"), later_file);
    EXPECT_EQ(Strays(), strays);
  }
}

// Every change a save makes to the disk fails in turn, the k-th one for
// k = 1, 2 ...: the name holds the old file or the new one, whole, and a
// failed save said so and left nothing beside it.
class FailingSaveTest : public ::testing::Test {
 protected:
  static constexpr char kOld[] = "old file\r\n";

  FailingSaveTest() {
    harness_.AddPackage();
    // Rows enough for the save to write several times.
    std::string data = Lines({"$Field", "NAME @", "X #", "Y #", "$Variables", "S X + Y", "$Data"});
    for (int row = 1; row <= 60; ++row)
      data += "\"n" + std::to_string(row) + "\" " + std::to_string(row) + " 10\r\n";
    harness_.WriteFile("D.QVX", data);
  }

  // Runs the keys with the k-th change in C: failing (0: none), over an
  // old `target`; gives the run.
  test_support::RunResult Run(const std::string& keys, const std::string& target, uint32_t k) {
    harness_.WriteFile(target, kOld);
    platform::rootloader::RunEnvironment environment;
    if (k > 0) {
      environment.dos.host_faults.fail_change = k;
      environment.dos.host_faults.within = harness_.drive_c();
    }
    return harness_.RunWithKeys({"D.QVX"}, keys, environment);
  }

  // The number of changes the save makes: each k up to it fails the save.
  uint32_t FailEachChange(const std::string& keys, const std::string& target) {
    const auto clean = Run(keys, target, 0);
    EXPECT_EQ(clean.status, 0) << clean.errors;
    const std::string saved = harness_.ReadFile(target);
    EXPECT_NE(saved, kOld);
    uint32_t k = 1;
    for (;; ++k) {
      SCOPED_TRACE(k);
      const auto run = Run(keys, target, k);
      EXPECT_EQ(run.status, 0) << run.errors;
      const std::string now = harness_.ReadFile(target);
      const bool failed = run.screens.find(kNotWritten) != std::string::npos;
      EXPECT_EQ(Others(harness_.drive_c(), {"D.QVX", target}),
                (std::map<std::string, std::string>{}));
      if (!failed) {
        // The fault fell after the save: every change of it is counted.
        EXPECT_EQ(now, saved);
        break;
      }
      EXPECT_EQ(now, kOld);
      if (k > 100) {
        ADD_FAILURE() << "the save never ends without a fault";
        break;
      }
    }
    return k - 1;
  }

  test_support::RunHarness harness_;
};

TEST_F(FailingSaveTest, EachFailingChangeOfADataSetSaveKeepsTheOldFile) {
  const uint32_t changes = FailEachChange("F2 \"OUT\" Enter \"y\" F10", "OUT.QVX");
  // Creating the new file, writing it in several parts, committing it,
  // renaming it.
  EXPECT_GE(changes, 6u);
  RecordProperty("changes", static_cast<int>(changes));
}

TEST_F(FailingSaveTest, EachFailingChangeOfATransformFileSaveKeepsTheOldFile) {
  const uint32_t changes = FailEachChange("F4 F2 \"T\" Enter \"y\" Enter F3 F10", "T.VAR");
  EXPECT_GE(changes, 4u);
  RecordProperty("changes", static_cast<int>(changes));
}

TEST_F(FailingSaveTest, ADeviceNameIsRefusedAtOnceAsADevice) {
  for (const char* name : {"CON", "nul", "PRN.QVX", "AUX.TXT", "COM1", "LPT1"}) {
    SCOPED_TRACE(name);
    const auto run =
        harness_.RunWithKeys({"D.QVX"}, std::string("F2 \"") + name + "\" Enter Enter Esc F10");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_THAT(run.screens, HasSubstr("is a device, not a file"));
    EXPECT_THAT(run.screens, Not(HasSubstr("exists")));
    EXPECT_THAT(run.screens, Not(HasSubstr(kNotWritten)));
    EXPECT_EQ(Others(harness_.drive_c(), {"D.QVX"}), (std::map<std::string, std::string>{}));
  }
}

}  // namespace
}  // namespace qv::programs
