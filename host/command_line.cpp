/*
 * Turns the program's arguments into a ParsedCommandLine and supplies the texts that describe
 * them. The table in Options feeds the help, the list of value options and the check on options
 * that take a value, while ParseCommandLine has a branch of its own for each option, so a new
 * option must go into both. Parsing stops at the first error, and the collected run options are
 * handed over only when the whole line is good.
 */
#include "host/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <system_error>

namespace host {
namespace {

bool ParseNumber(const std::string& text, uint32_t limit, uint32_t& value) {
  uint32_t parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The whole text must be digits: "12K" stops early and fails, as do an empty text, a sign and a
  // number beyond 32 bits. The limit itself is allowed, and `value` changes only on success.
  if (error != std::errc() || end != text.data() + text.size() || parsed > limit) return false;
  value = parsed;
  return true;
}

// "3.30" -> BCD 0x33; "4.0" -> 0x40.
bool ParseVersion(const std::string& text, uint8_t& major, uint8_t& minor) {
  auto dot = text.find('.');
  uint32_t a = 0, b = 0;
  // Without a dot the whole text is the major number and the minor stays 0. The minor is taken as
  // written: "3.30" gives 3 and 30, "3.3" gives 3 and 3, and "5." fails.
  if (!ParseNumber(text.substr(0, dot), 99, a)) return false;
  if (dot != std::string::npos && !ParseNumber(text.substr(dot + 1), 99, b)) return false;
  major = static_cast<uint8_t>(a);
  minor = static_cast<uint8_t>(b);
  return true;
}

}  // namespace

std::span<const OptionEntry> Options() {
  // Static, so the span and the pointers that FindOption returns stay valid. An empty value means
  // the option takes none; an empty text hides it from the help.
  static constexpr OptionEntry kOptions[] = {
      {"--xms", "KB", "extended memory for the XMS driver (default 15360; 0: none)"},
      {"--ems", "KB", "expanded memory for the EMS driver (default 4096; 0: none)"},
      {"--ems-version", "V", "version the EMS driver reports (default 4.0; 3.2 counts as absent)"},
      {"--dos", "VERSION", "DOS version to report: 2.11, 3.0, 3.30, 5.0 (default 5.0)"},
      {"--mount", "X=DIR", "mount host directory DIR as drive X:"},
      {"--then", "NAME", "program to run after the start-up program instead of QvGraph"},
      {"--seed", "N", "repeatable random numbers (bootstrap): QVSEED=N, N a whole number"},
      {"--headless", "", "no terminal: screens in memory, keys from --keys"},
      {"--keys", "SCRIPT",
       "headless key script: key names (F1, S-F5, A-x, C-x, Enter, Tab,\n"
       "Down, ...) and \"quoted text\"; running out of keys quits"},
      {"--screen-log", "FILE", "append every screen shown to FILE as text (headless)"},
      {"--chart-log", "DIR", "charts shown as DIR/CHART001.PNG and .SVG, ... (headless)"},
      {"--printer", "FILE", "the printer port PRN writes to FILE (default QUORVEX.PRN)"},
      {"--lines", "N", "screen lines, 25 or 50 (default 25)"},
      {"--columns", "N", "screen columns, 80 or 132 (default 80)"},
      {"--export", "FILE", "load FILE and write it as a data set file to standard output"},
      {"--csv", "", "with --export: write it as CSV (a header of names, one row each)"},
      {"--list-value-options", "", "list the options that take a value, one a line"},
      {"--help", "", "show this text"},
      // The build's step: writes the program files into DIR (not shown).
      {"--write-program-files", "DIR", ""},
  };
  return kOptions;
}

const OptionEntry* FindOption(std::string_view name) {
  for (const OptionEntry& option : Options())
    if (option.name == name) return &option;
  return nullptr;
}

std::string UsageText() {
  std::string text =
      "usage: quorvex [OPTIONS] [FILE]\n"
      "Runs Quorvex on FILE: a data set file (.QVX), a file to import (CSV, WKS, DIF, DBF,\n"
      "SYLK or plain data lines) or a wildcard pattern such as 'data/*.WKS'.\n"
      "\n"
      "options:\n";
  constexpr size_t kTextColumn = 20;
  for (const OptionEntry& option : Options()) {
    if (option.text.empty()) continue;
    std::string line = "  " + std::string(option.name);
    if (!option.value.empty()) line += " " + std::string(option.value);
    // Short options are padded to column 20. A longer one gets a single blank instead: "
    // --list-value-options" has 22 characters, so its text starts after 23.
    line.resize(std::max(kTextColumn, line.size() + 1), ' ');
    // A description of several lines continues under its first.
    for (const char c : option.text)
      line += c == '\n' ? "\n" + std::string(kTextColumn, ' ') : std::string(1, c);
    text += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
  }
  return text;
}

std::string ValueOptionsText() {
  std::string text;
  // Options hidden from the help are listed here too if they take a value.
  for (const OptionEntry& option : Options())
    if (!option.value.empty()) text += std::string(option.name) + "\n";
  return text;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  // A caller has to look at the error and the early-exit flags first, because the options stay at
  // their defaults when one of those ends the parsing.
  ParsedCommandLine parsed;
  platform::rootloader::RunOptions options;
  bool exporting = false;
  bool csv = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    auto value = [&](std::string& out) {
      const OptionEntry* option = FindOption(a);
      // Guards against a branch below that asks for a value although the table says the option has
      // none.
      if (option == nullptr || option->value.empty())
        throw std::logic_error("the option table does not list " + a + " as taking a value");
      if (i + 1 >= arguments.size()) {
        parsed.error = a + " needs a value";
        return false;
      }
      // Moves the loop on past the value, which is taken even if it begins with '-'. `a` still
      // refers to the option itself, so the messages can name it.
      out = arguments[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      // Returns at once: later arguments are not checked, but an error before this one has already
      // won.
      parsed.show_help = true;
      return parsed;
    } else if (a == "--list-value-options") {
      parsed.list_value_options = true;
      return parsed;
    } else if (a == "--write-program-files") {
      if (!value(v)) return parsed;
      parsed.write_program_files = v;
      return parsed;
    } else if (a == "--xms" || a == "--ems") {
      if (!value(v)) return parsed;
      uint32_t kb = 0;
      if (!ParseNumber(v, 65535, kb)) {
        parsed.error = a + " takes kilobytes from 0 to 65535, not '" + v + "'";
        return parsed;
      }
      (a == "--xms" ? options.xms_kb : options.ems_kb) = kb;
    } else if (a == "--ems-version") {
      if (!value(v)) return parsed;
      uint8_t major = 0, minor = 0;
      // Each number must fit in one hex digit for the packing below, where 4.0 becomes 40h and 3.2
      // becomes 32h.
      if (!ParseVersion(v, major, minor) || major > 9 || minor > 9) {
        parsed.error = "--ems-version takes a version such as 4.0 or 3.2, not '" + v + "'";
        return parsed;
      }
      options.ems_version = static_cast<uint8_t>(major << 4 | minor);
    } else if (a == "--dos") {
      if (!value(v)) return parsed;
      // Writes straight into the options; that does no harm on failure, since they are then never
      // handed over.
      if (!ParseVersion(v, options.dos_major, options.dos_minor) || options.dos_major < 2 ||
          options.dos_major > 9) {
        parsed.error = "--dos takes a version such as 2.11, 3.0, 3.30 or 5.0, not '" + v + "'";
        return parsed;
      }
    } else if (a == "--mount") {
      if (!value(v)) return parsed;
      // At least one character must follow the '='. "d=/tmp" mounts "/tmp" as drive D.
      if (v.size() < 3 || v[1] != '=' || !std::isalpha(static_cast<unsigned char>(v[0]))) {
        parsed.error = "--mount takes X=DIR, not '" + v + "'";
        return parsed;
      }
      // Made upper case before the comparison, so that "d=" and "D=" count as the same drive.
      const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
      for (const platform::rootloader::Mount& mount : options.mounts) {
        if (mount.letter == letter) {
          parsed.error = std::string("drive ") + letter + ": is mounted twice";
          return parsed;
        }
      }
      options.mounts.push_back({letter, v.substr(2)});
    } else if (a == "--then") {
      if (!value(v)) return parsed;
      // --then and --export exclude each other in either order, so both branches test for it.
      if (exporting) {
        parsed.error = "--export cannot be used with --then";
        return parsed;
      }
      // Eight characters is the DOS limit for a file name without its extension.
      if (v.empty() || v.size() > 8) {
        parsed.error = "--then takes a program name of 1 to 8 characters, not '" + v + "'";
        return parsed;
      }
      options.then = v;
    } else if (a == "--export") {
      // The start-up program on FILE, then QVEXPORT instead of QvGraph.
      if (!value(v)) return parsed;
      // This also refuses a second --export, because the first has set `then`. A FILE that comes
      // later is refused further down, since the argument is already taken.
      if (!options.argument.empty() || !options.then.empty()) {
        parsed.error = "--export takes the only FILE and cannot be used with --then";
        return parsed;
      }
      // The export shows no screens: it runs headless wherever its output goes.
      exporting = true;
      options.argument = v;
      options.then = "QVEXPORT";
      options.headless = true;
    } else if (a == "--csv") {
      // Only noted here, because --csv may come before --export; the check follows the loop.
      csv = true;
    } else if (a == "--seed") {
      if (!value(v)) return parsed;
      uint64_t seed = 0;
      // ParseNumber stops at 32 bits, so the 64-bit seed is checked here. The number serves only
      // for the check: the text is passed on as it was typed.
      const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), seed);
      if (v.empty() || error != std::errc() || end != v.data() + v.size()) {
        parsed.error = "--seed takes a whole number from 0 to 2^64 - 1, not '" + v + "'";
        return parsed;
      }
      options.seed = v;
    } else if (a == "--headless") {
      options.headless = true;
    } else if (a == "--keys" || a == "--screen-log" || a == "--chart-log") {
      if (!value(v)) return parsed;
      if (v.empty()) {
        parsed.error = a + " needs a file name";
        return parsed;
      }
      std::error_code error;
      // The overload with an error code does not throw. A file that does not exist is no directory
      // and passes this test.
      if (a == "--keys" && std::filesystem::is_directory(v, error)) {
        parsed.error = "--keys takes a file, not the directory '" + v + "'";
        return parsed;
      }
      (a == "--keys" ? options.key_script
                     : (a == "--screen-log" ? options.screen_log : options.chart_log)) = v;
      // A key script or a log implies a headless run, even without --headless.
      options.headless = true;
    } else if (a == "--printer") {
      if (!value(v)) return parsed;
      if (v.empty()) {
        parsed.error = "--printer needs a file name";
        return parsed;
      }
      options.printer = v;
    } else if (a == "--lines" || a == "--columns") {
      if (!value(v)) return parsed;
      uint32_t n = 0;
      const bool lines = a == "--lines";
      // The limit of 999 only bounds the number; the exact choices are tested after it.
      if (!ParseNumber(v, 999, n) || (lines ? (n != 25 && n != 50) : (n != 80 && n != 132))) {
        parsed.error = a + (lines ? " takes 25 or 50" : " takes 80 or 132") + ", not '" + v + "'";
        return parsed;
      }
      (lines ? options.lines : options.columns) = static_cast<uint16_t>(n);
    } else if (!a.empty() && a[0] == '-') {
      // A lone "-" ends up here too, so it cannot stand for a FILE.
      parsed.error = "unknown option " + a;
      return parsed;
    } else if (options.argument.empty()) {
      options.argument = a;
    } else {
      parsed.error = "only one FILE can be given, not also '" + a + "'";
      return parsed;
    }
  }
  if (csv && !exporting) {
    parsed.error = "--csv goes with --export FILE";
    return parsed;
  }
  // Replaces the QVEXPORT that --export set, whatever the order of the two options.
  if (csv) options.then = "QVCSVOUT";
  parsed.options = options;
  return parsed;
}

}  // namespace host
