// The data lines of a data set text read by the tests themselves, to check
// the chart editor's modules against the file's own numbers.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace qv::charteditor::testing {

// The words of each line of the "$Data" section, one row per line.
inline std::vector<std::vector<std::string>> DataWords(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  bool data = false;
  while (std::getline(in, line)) {
    if (line.rfind("$", 0) == 0) {
      data = line.rfind("$Data", 0) == 0;
      continue;
    }
    if (!data) continue;
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string word; words >> word;) row.push_back(word);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace qv::charteditor::testing
