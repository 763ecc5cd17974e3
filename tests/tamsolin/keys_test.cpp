// The key table, the key scripts of headless runs, the terminal's key
// names, the end of a key script, and the display options of quorvex.
#include <set>

#include "host/command_line.h"
#include "libraries/tamsolin/key_table.h"
#include "platform/devices/keyboard.h"
#include "platform/display/headless_display.h"
#include "platform/display/key_script.h"
#include "platform/display/terminal_display.h"
#include "platform/rootloader/run_options.h"
#include "tamsolin/screen_program.h"

namespace libraries::tamsolin::testing {
namespace {

// Ties key names, BIOS words, one-byte codes and exit commands together across the key table, the
// script parser, the terminal names and the command line. KeyByName is the common thread: script
// results and terminal names are checked against the entries it finds, so a key renamed in the
// table shows up in several tests. The parsing tests call their functions directly, while the
// headless test and the last test start whole runs and judge them by the status and report that
// come back.
TEST(KeyTableTest, EveryCommandAndEveryRemappedCodeHasARealKey) {
  std::set<uint8_t> exits_with_keys;
  std::set<std::string> names;
  std::set<uint16_t> words;
  for (const KeyEntry& key : KeyTable()) {
    // Entries without a name are passed over, so the uniqueness of names and BIOS words, and the
    // commands collected here, rest on named keys only.
    if (key.name.empty()) continue;
    EXPECT_TRUE(names.insert(std::string(key.name)).second) << key.name << " twice";
    EXPECT_TRUE(words.insert(key.bios).second) << key.name << " shares its BIOS word";
    if (key.exit != 0) exits_with_keys.insert(key.exit);
  }
  for (uint8_t exit : {2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 15, 16, 17, 18, 19, 20, 23, 27, 28})
    EXPECT_TRUE(exits_with_keys.count(exit)) << "no key gives command " << int{exit};
  // The codes the programs' hooks turn keys into end the edit too.
  const std::pair<uint8_t, uint8_t> remapped[] = {{qv::interfaces::kCommand27Code, 27},
                                                  {qv::interfaces::kCommand28Code, 28},
                                                  {qv::interfaces::kCommand17Code, 17},
                                                  {qv::interfaces::kCommand18Code, 18}};
  // ExitCode starts from the one-byte code and not from a key, so a key remapped by a hook ends
  // the edit just as a key with that command of its own does.
  for (const auto& [code, exit] : remapped) EXPECT_EQ(ExitCode(code), exit) << int{code};
  // And the codes they turn from come from real keys.
  for (uint8_t code :
       {qv::interfaces::kHelpCode, qv::interfaces::kShiftF9Code, qv::interfaces::kF9Code,
        qv::interfaces::kCtrlF8Code, qv::interfaces::kCtrlF9Code}) {
    bool found = false;
    // An entry counts only with a BIOS word other than 0, since a code without one gives no key to
    // press.
    for (const KeyEntry& key : KeyTable()) found = found || (key.code == code && key.bios != 0);
    EXPECT_TRUE(found) << "no key has code " << int{code};
  }
  EXPECT_EQ(KeyByName("F1")->code, qv::interfaces::kHelpCode);
  EXPECT_EQ(KeyCode(platform::devices::CharacterWord('a')), 'a');
  EXPECT_EQ(KeyCode(0x0001), 0);  // a control character without a key of ours
}

TEST(KeyScriptTest, NamesQuotedTextRepeatsAndComments) {
  std::vector<uint16_t> keys;
  std::string error;
  // With the C++ escapes resolved, the first quoted text on the second line types five characters:
  // a, blank, quote, b, backslash. The # hides the rest of its line, quotes included, so "not
  // typed" gives no keys.
  ASSERT_TRUE(
      platform::display::ParseKeyScript("enter  s-f5 A-X # comment \"not typed\"\n"
                                        "\"a \\\"b\\\\\" Down*3 \"\xC3\xA9\xC2\xA3\"\n",
                                        keys, error))
      << error;
  // Named keys give the BIOS word of the table, whatever their case in the script: enter finds
  // Enter, A-X finds A-x. Typed characters give their bare code with a zero high byte. The last
  // two arrive as UTF-8 and leave in code page 437: C3 A9 becomes 0x82, C2 A3 becomes 0x9C.
  const std::vector<uint16_t> expected = {KeyByName("Enter")->bios,
                                          KeyByName("S-F5")->bios,
                                          KeyByName("A-x")->bios,
                                          'a',
                                          ' ',
                                          '"',
                                          'b',
                                          '\\',
                                          KeyByName("Down")->bios,
                                          KeyByName("Down")->bios,
                                          KeyByName("Down")->bios,
                                          0x82,
                                          0x9C};
  EXPECT_EQ(keys, expected);
}

TEST(KeyScriptTest, WhatDoesNotReadIsRefusedWithItsLine) {
  // Lines count from 1, and an unclosed quote is reported at the line where it opens. The euro
  // sign is well-formed UTF-8 but has no place in code page 437, while the lone C3 is a sequence
  // cut short; both get the same message.
  const std::pair<const char*, const char*> cases[] = {
      {"Enter\nF13", "key script line 2: unknown key 'F13'"},
      {"\"open", "key script line 1: a quoted text does not end"},
      {"\"two\nlines\"", "key script line 1: a quoted text does not end on its line"},
      {"\"5 \xE2\x82\xAC\"",
       "key script line 1: only printable characters of code page 437 can be typed"},
      {"\"\xC3\"", "key script line 1: only printable characters of code page 437 can be typed"},
      {"Tab*0", "key script line 1: 'Tab*0' needs a count from 1 to 10000"},
      {"Tab*x", "key script line 1: 'Tab*x' needs a count from 1 to 10000"},
  };
  for (const auto& [script, message] : cases) {
    std::vector<uint16_t> keys;
    std::string error;
    EXPECT_FALSE(platform::display::ParseKeyScript(script, keys, error)) << script;
    EXPECT_EQ(error, message);
  }
}

TEST(TerminalKeyTest, CursesNamesOfFunctionKeysWithAndWithoutModifiers) {
  // Curses numbers shifted function keys on from the plain twelve: 13 - 12 gives S-F1, 22 - 12
  // gives S-F10, and 32 - 24 gives C-F8. The ending 5 of kNXT5 and kPRV5 marks Ctrl. An empty name
  // means that the terminal key has no counterpart.
  const std::pair<const char*, const char*> cases[] = {
      {"KEY_F(1)", "F1"},    {"KEY_F(12)", "F12"},  {"KEY_F(13)", "S-F1"}, {"KEY_F(22)", "S-F10"},
      {"KEY_F(32)", "C-F8"}, {"KEY_F(49)", ""},     {"KEY_NPAGE", "PgDn"}, {"kNXT5", "C-PgDn"},
      {"kPRV5", "C-PgUp"},   {"KEY_BTAB", "S-Tab"}, {"KEY_DC", "Del"},     {"KEY_A1", "Home"},
      {"KEY_MOUSE", ""},
  };
  for (const auto& [terminal, name] : cases) {
    EXPECT_EQ(platform::display::KeyNameOfTerminalKey(terminal), name) << terminal;
    // A name that is not empty must also be in the key table, or it would lead to no BIOS word.
    if (*name != 0) {
      EXPECT_NE(KeyByName(name), nullptr) << name;
    }
  }
}

TEST(HeadlessTest, EndOfTheScriptIsTheQuitKeyAndAProgramThatKeepsAskingIsStopped) {
  std::vector<uint8_t> keys;
  const auto run = RunScreen(
      [&](ScreenProgram& p) {
        // The loop has no way out of its own, so the run ends only because the display stops it.
        // The keys go into a vector outside the body and can still be read afterwards.
        for (;;) keys.push_back(p.ansm.WaitKey());
      },
      R"("a")");
  EXPECT_EQ(run.status, platform::rootloader::kStatusKeysRanOut);
  EXPECT_NE(run.report.find("the key script has run out and "), std::string::npos) << run.report;
  EXPECT_NE(run.report.find(" still asks for keys"), std::string::npos) << run.report;
  EXPECT_EQ(run.report.find("crashed"), std::string::npos) << run.report;
  // One key from the script, then the fixed number of quit keys; the request after those ends the
  // run instead of returning a key.
  ASSERT_EQ(keys.size(), 1u + platform::display::HeadlessDisplay::kQuitKeysAfterScript);
  EXPECT_EQ(keys[0], 'a');
  EXPECT_EQ(keys[1], qv::interfaces::kQuitCode);
}

TEST(DisplayOptionsTest, ScreenSizesKeysAndLog) {
  using host::ParseCommandLine;
  auto parsed = ParseCommandLine({"--lines", "50", "--columns", "132", "DATA.QVX"});
  // Must stop the test on failure, because the options are dereferenced right after.
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->lines, 50);
  EXPECT_EQ(parsed.options->columns, 132);
  EXPECT_FALSE(parsed.options->headless);
  parsed = ParseCommandLine({"--keys", "k.txt", "--screen-log", "s.log"});
  ASSERT_TRUE(parsed.options);
  EXPECT_TRUE(parsed.options->headless);  // keys and a log mean a headless run
  EXPECT_EQ(parsed.options->key_script, "k.txt");
  EXPECT_EQ(parsed.options->screen_log, "s.log");
  // A number outside the allowed pair and a word that is no number get the same kind of message,
  // which quotes the value. An option that stands last has no value to take.
  const std::pair<std::vector<std::string>, const char*> refused[] = {
      {{"--lines", "43"}, "--lines takes 25 or 50, not '43'"},
      {{"--columns", "wide"}, "--columns takes 80 or 132, not 'wide'"},
      {{"--keys"}, "--keys needs a value"},
  };
  for (const auto& [arguments, error] : refused)
    EXPECT_EQ(ParseCommandLine(arguments).error, error);
}

TEST(DisplayOptionsTest, KeyScriptThatDoesNotReadStopsTheRun) {
  test_support::RunHarness harness;
  // Enter reads well and the second name does not; one bad name is enough to refuse the whole
  // script, and the run ends with the usage status.
  harness.WriteFile("bad.keys", "Enter Hyper-Q");
  const auto run = harness.Run({"--keys", (harness.drive_c() / "bad.keys").string()});
  EXPECT_EQ(run.status, platform::rootloader::kStatusUsage);
  EXPECT_EQ(run.report, "key script line 1: unknown key 'Hyper-Q'\n");
  const auto missing = harness.Run({"--keys", (harness.drive_c() / "none.keys").string()});
  EXPECT_EQ(missing.status, platform::rootloader::kStatusUsage);
  EXPECT_NE(missing.report.find("cannot read the key script"), std::string::npos);
}

}  // namespace
}  // namespace libraries::tamsolin::testing
