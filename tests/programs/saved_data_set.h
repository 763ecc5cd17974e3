// A data set file as a test reads it back: its fields, the coefficients of
// the "; coefficient=" comments and the numbers of every observation, as
// --export writes them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_harness.h"

namespace qv::programs::testing {

// The fields, the coefficients of the "; coefficient=" comments, and the
// numbers of every observation (a label counts as NaN).
struct SavedDataSet {
  std::string fit;  // the comment line before "$Field"
  std::vector<std::string> fields;
  std::map<std::string, double> coefficients;
  std::vector<std::vector<double>> rows;

  size_t Column(const std::string& name) const {
    return static_cast<size_t>(std::find(fields.begin(), fields.end(), name) - fields.begin());
  }
  double At(size_t row, const std::string& name) const { return rows[row][Column(name)]; }
};

inline SavedDataSet ReadDataSet(const std::string& text) {
  SavedDataSet set;
  std::istringstream in(text);
  enum { kNone, kFields, kData } section = kNone;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("$Field", 0) == 0) {
      section = kFields;
    } else if (line.rfind("$Data", 0) == 0) {
      section = kData;
    } else if (line.rfind("$", 0) == 0) {
      section = kNone;
    } else if (section == kNone && line.rfind("* ", 0) == 0) {
      set.fit = line.substr(2);
    } else if (section == kFields) {
      // A comment line "* constant ; coefficient=..." names the constant term.
      std::istringstream words(line[0] == '*' ? line.substr(1) : line);
      std::string name;
      words >> name;
      if (line[0] != '*') set.fields.push_back(name);
      const size_t at = line.find("coefficient=");
      if (at != std::string::npos) set.coefficients[name] = std::stod(line.substr(at + 12));
    } else if (section == kData) {
      std::vector<double> row;
      std::istringstream words(line);
      for (std::string word; words >> word;)
        row.push_back(word[0] == '"' || word[0] == '\'' ? std::nan("") : std::stod(word));
      set.rows.push_back(row);
    }
  }
  return set;
}

// A data set file under C:, as --export reads it back, with the
// coefficients of its comments.
inline SavedDataSet ReadSaved(test_support::RunHarness& harness, const std::string& name) {
  const auto exported = harness.Run({"--export", name});
  EXPECT_EQ(exported.status, 0) << exported.errors;
  SavedDataSet saved = ReadDataSet(exported.output);
  const SavedDataSet written = ReadDataSet(harness.ReadFile(name));
  saved.coefficients = written.coefficients;
  saved.fit = written.fit;
  return saved;
}

}  // namespace qv::programs::testing
