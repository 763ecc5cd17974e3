// What a run of quorvex is asked to do, parsed from its command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::rootloader {

struct Mount {
  char letter;
  std::filesystem::path directory;
};

struct RunOptions {
  std::string argument;               // the user's file or pattern, handed to the start-up program
  uint32_t xms_kb = 15360;            // 0: no XMS driver
  uint32_t ems_kb = 4096;             // 0: no EMS driver
  uint8_t ems_version = 0x40;         // BCD, as function 46h reports it
  uint8_t dos_major = 5, dos_minor = 0;
  std::vector<Mount> mounts;          // extra drives
  std::string then;                   // ProgramAfterStartUp
  std::string seed;                   // QVSEED for the random numbers; empty: the time of day
  // The display: the terminal, or the headless one (asked for, implied by
  // a key script or a screen log, or chosen when no terminal is attached).
  bool headless = false;
  std::filesystem::path key_script;   // headless keys; empty: none (the quit key at once)
  std::filesystem::path screen_log;   // every screen shown, as text; empty: none
  std::filesystem::path chart_log;    // directory for every chart shown as PNG; empty: none
  std::filesystem::path printer;  // host file behind PRN; empty: QUORVEX.PRN in the start directory
  uint16_t lines = 25;                // 25 or 50
  uint16_t columns = 80;              // 80 or 132
  std::filesystem::path current_directory;  // mounted as C:, the current drive
  std::filesystem::path install_directory;  // program files and run files, on the PATH
};

// Result of reading the command line: options to run, or a reason to stop.
struct ParsedCommandLine {
  std::optional<RunOptions> options;
  bool show_help = false;
  bool list_value_options = false;
  std::optional<std::filesystem::path> write_program_files;  // the build's step
  std::string error;  // one line when the command line is wrong
};

// An option of the command line; `value` names its value, empty for an
// option without one. The one list the usage text, the parser and ./run
// (through --list-value-options) go by.
struct OptionEntry {
  std::string_view name;
  std::string_view value;
  std::string_view text;
};
std::span<const OptionEntry> Options();

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);
std::string UsageText();
// The names of the options that take a value, one a line.
std::string ValueOptionsText();

}  // namespace platform::rootloader
