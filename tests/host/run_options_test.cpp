#include <gtest/gtest.h>

#include "host/command_line.h"

namespace host {
namespace {

TEST(RunOptions, ReadsEveryOption) {
  auto parsed = ParseCommandLine({"--xms", "0", "--ems", "512", "--ems-version", "3.2", "--dos",
                                  "3.30", "--mount", "d=/tmp", "--then", "QVEXPORT", "data.qvx"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const platform::rootloader::RunOptions& o = *parsed.options;
  EXPECT_EQ(o.xms_kb, 0u);
  EXPECT_EQ(o.ems_kb, 512u);
  EXPECT_EQ(o.ems_version, 0x32);
  EXPECT_EQ(o.dos_major, 3);
  EXPECT_EQ(o.dos_minor, 30);
  ASSERT_EQ(o.mounts.size(), 1u);
  EXPECT_EQ(o.mounts[0].letter, 'D');
  EXPECT_EQ(o.then, "QVEXPORT");
  EXPECT_EQ(o.argument, "data.qvx");
}

TEST(RunOptions, ChartLogImpliesHeadlessAndPrinterNamesTheFile) {
  auto parsed = ParseCommandLine({"--chart-log", "charts", "--printer", "out.prn"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->chart_log, "charts");
  EXPECT_EQ(parsed.options->printer, "out.prn");
  EXPECT_TRUE(parsed.options->headless);
  EXPECT_EQ(ParseCommandLine({"--printer"}).error, "--printer needs a value");
  EXPECT_EQ(ParseCommandLine({"--chart-log", ""}).error, "--chart-log needs a file name");
}

TEST(RunOptions, DefaultsAndHelp) {
  auto parsed = ParseCommandLine({});
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->xms_kb, 15360u);
  EXPECT_EQ(parsed.options->ems_kb, 4096u);
  EXPECT_EQ(parsed.options->dos_major, 5);
  EXPECT_TRUE(parsed.options->argument.empty());
  EXPECT_TRUE(ParseCommandLine({"--help"}).show_help);
}

TEST(RunOptions, RejectsWrongCommandLinesWithOneLine) {
  const std::vector<std::vector<std::string>> wrong = {
      {"--xms"},
      {"--xms", "lots"},
      {"--ems", "70000"},
      {"--dos", "1.0"},
      {"--mount", "D"},
      {"--mount", "1=/tmp"},
      {"--then", "TOOLONGNAME"},
      {"--colour"},
      {"a.qvx", "b.qvx"},
      {"--ems-version", "x"},
      // A drive mounted twice, a directory as a key script, "-" words that are no option.
      {"--mount", "D=/tmp", "--mount", "d=/usr"},
      {"--keys", "/tmp"},
      {"-x"},
      {"-"}};
  for (const auto& arguments : wrong) {
    auto parsed = ParseCommandLine(arguments);
    EXPECT_FALSE(parsed.options) << arguments[0];
    EXPECT_FALSE(parsed.error.empty()) << arguments[0];
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
  }
}

// The option table is the one list of options that take a value (./run
// asks for it): each takes the next argument, the others take none, and
// the list printed names exactly these.
TEST(RunOptions, TheOptionTableSaysWhichOptionsTakeAValue) {
  std::string listed;
  for (const OptionEntry& option : Options()) {
    const std::string name(option.name);
    if (option.value.empty()) {
      // Alone it may be refused for what it goes with, never for a value.
      EXPECT_EQ(ParseCommandLine({name}).error.find("needs a value"), std::string::npos) << name;
      continue;
    }
    listed += name + "\n";
    EXPECT_EQ(ParseCommandLine({name}).error, name + " needs a value");
    if (!option.text.empty()) {
      EXPECT_NE(UsageText().find(name + " " + std::string(option.value)), std::string::npos)
          << name;
    }
  }
  EXPECT_EQ(ValueOptionsText(), listed);
  for (const char* name : {"--seed", "--chart-log", "--printer", "--keys", "--export"})
    EXPECT_NE(listed.find(std::string(name) + "\n"), std::string::npos) << name;
  EXPECT_TRUE(ParseCommandLine({"--list-value-options"}).list_value_options);
}

}  // namespace
}  // namespace host
