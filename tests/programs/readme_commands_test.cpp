// The README's commands, run as a reader pastes them: every command block
// (an indented block whose first line starts with one of the commands below)
// from the repository's root, each block in a shell of its own, and every
// command written inline with its arguments, `build/quorvex ...` or `./run ...`. They run in a
// copy of the root that shares the build, with a home directory of the
// test's, and without a terminal, so that the runs are headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_harness.h"

namespace qv::programs {
namespace {

namespace fs = std::filesystem;

// The first words of the lines that start a command block.
const std::vector<std::string> kCommandWords = {"./run", "./test", "build/quorvex",
                                                "mkdir", "cp",     "quorvex=$PWD/build/quorvex"};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool StartsACommand(const std::string& line) {
  const std::string first = line.substr(0, line.find(' '));
  for (const std::string& word : kCommandWords)
    if (first == word) return true;
  return false;
}

// The README's command blocks, each its lines without their indentation.
std::vector<std::vector<std::string>> CommandBlocks(const std::string& readme) {
  std::vector<std::vector<std::string>> blocks;
  std::vector<std::string> block;
  bool after_blank = true;
  std::istringstream in(readme);
  const auto close = [&] {
    if (!block.empty() && StartsACommand(block.front())) blocks.push_back(block);
    block.clear();
  };
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("    ") && (after_blank || !block.empty())) {
      block.push_back(line.substr(4));
      continue;
    }
    close();
    after_blank = line.find_first_not_of(' ') == std::string::npos;
  }
  close();
  return blocks;
}

std::vector<std::string> InlineCommands(const std::string& readme) {
  std::vector<std::string> commands;
  const std::regex quoted("`((build/quorvex|\\./run) [^`]+)`");
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), quoted);
       it != std::sregex_iterator(); ++it)
    commands.push_back((*it)[1]);
  return commands;
}

class ReadmeCommandsTest : public ::testing::Test {
 protected:
  ReadmeCommandsTest() : root_(directory_.path() / "quorvex") {
    const fs::path source = QUORVEX_SOURCE_DIR;
    fs::create_directories(root_);
    for (const char* file : {"README.md", "run", "test", "setup.sh"})
      fs::copy(source / file, root_ / file);
    fs::copy(source / "samples", root_ / "samples", fs::copy_options::recursive);
    fs::create_directory_symlink(fs::path(QUORVEX_BINARY).parent_path(), root_ / "build");
    fs::create_directories(directory_.path() / "home");
    readme_ = ReadFile(source / "README.md");
  }

  // Runs the lines in a shell of their own from the root; its exit status
  // and what it wrote.
  int Run(const std::vector<std::string>& lines, std::string& output) {
    std::ofstream script(directory_.path() / "commands.sh");
    script << "set -e\ncd '" << root_.string() << "'\n";
    for (const std::string& line : lines) script << line << "\n";
    script.close();
    const fs::path log = directory_.path() / "output.txt";
    const std::string command = "env HOME='" + (directory_.path() / "home").string() + "' bash '" +
                                (directory_.path() / "commands.sh").string() + "' </dev/null >'" +
                                log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    output = ReadFile(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  test_support::TemporaryDirectory directory_;
  fs::path root_;
  std::string readme_;
};

TEST_F(ReadmeCommandsTest, EveryCommandWorksAsWritten) {
  const auto blocks = CommandBlocks(readme_);
  // The two commands, the key scripts, the regression, the options, the
  // headless keys.
  ASSERT_GE(blocks.size(), 6u);
  for (const auto& block : blocks) {
    std::vector<std::string> lines;
    for (const std::string& line : block)
      // ./test would run this test again.
      if (!line.starts_with("./test")) lines.push_back(line);
    std::string output;
    EXPECT_EQ(Run(lines, output), 0) << block.front() << "\n" << output;
  }
  const auto inline_commands = InlineCommands(readme_);
  ASSERT_GE(inline_commands.size(), 4u);
  for (const std::string& command : inline_commands) {
    std::string output;
    EXPECT_EQ(Run({command}, output), 0) << command << "\n" << output;
  }
  // What the blocks promise to leave behind.
  EXPECT_TRUE(fs::exists(root_ / "SALES2.QVX"));
  EXPECT_TRUE(fs::exists(root_ / "charts" / "CHART004.PNG"));
  EXPECT_TRUE(fs::exists(directory_.path() / "home" / "work" / "REGRESS.QVX"));
}

// ./run takes the value of every option that has one as its value, never
// as the FILE: the sample is opened.
TEST_F(ReadmeCommandsTest, RunTellsOptionValuesFromAFile) {
  for (const char* command :
       {"./run --seed 1 --headless", "mkdir -p c && ./run --headless --chart-log c",
        "./run --printer P.PRN --headless", "./run --lines 50 --columns 132 --headless"}) {
    std::string output;
    EXPECT_EQ(Run({command}, output), 0) << command << "\n" << output;
    EXPECT_EQ(output.find("Give the name of the file"), std::string::npos) << command << output;
  }
}

}  // namespace
}  // namespace qv::programs
