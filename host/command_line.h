// The command line of quorvex, read into the root loader's run options,
// and its usage text.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rootloader/run_options.h"

namespace host {

// Result of reading the command line: options to run, or a reason to stop.
struct ParsedCommandLine {
  std::optional<platform::rootloader::RunOptions> options;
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

}  // namespace host
