// Other programs reading a CSV file that Quorvex wrote: Python's csv module
// (Debian's /usr/bin/python3) and R's read.csv. Each gives the table as it
// read it: one row per line, numbers with nine significant digits (R) or
// as written (Python), so that a test compares them as REALs.
#pragma once

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// The standard output of a shell command.
inline std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// A table as another program read it: one line per row, fields split by
// the unit separator (0x1F), numbers with enough digits for a REAL.
using Table = std::vector<std::vector<std::string>>;
inline Table ParseTable(const std::string& text) {
  Table table;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\x1f');) fields.push_back(field);
    table.push_back(fields);
  }
  return table;
}

// Python's csv module reading the file.
inline Table ReadWithPython(const std::filesystem::path& file) {
  return ParseTable(
      CommandOutput("/usr/bin/python3 -c 'import csv,sys\n"
                    "for row in csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\")):\n"
                    "  print(\"\\x1f\".join(row))' " +
                    file.string()));
}

// R's read.csv reading the file; numbers with nine significant digits.
inline Table ReadWithR(const std::filesystem::path& file) {
  const std::string script =
      "d <- read.csv(commandArgs(TRUE)[1], encoding = \"UTF-8\", check.names = FALSE, "
      "stringsAsFactors = FALSE); "
      "cat(paste(names(d), collapse = \"\\x1f\"), \"\\n\", sep = \"\"); "
      "for (i in seq_len(nrow(d))) cat(paste(sapply(d[i, ], function(v) "
      "if (is.numeric(v)) sprintf(\"%.9g\", v) else v), collapse = \"\\x1f\"), \"\\n\", sep = "
      "\"\")";
  return ParseTable(CommandOutput("Rscript -e '" + script + "' " + file.string()));
}

}  // namespace test_support
