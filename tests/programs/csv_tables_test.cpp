// Whole runs that write the screens' tables as CSV with Shift-F2: the data
// table (derived variables with their values, as --export --csv gives them), the regression's
// statistics page and its table of replications, read back by R and Python and checked against R's
// own lm() and quantile(); the name is asked for as F2 asks, with the same question before a file
// is replaced.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/csv_readers.h"
#include "support/run_harness.h"

namespace qv::programs {
namespace {

using ::testing::HasSubstr;

std::string SampleBytes(const std::string& name) {
  std::ifstream in(std::filesystem::path(QUORVEX_SOURCE_DIR) / "samples" / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

float Real(const std::string& text) {
  float value = NAN;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

class CsvTablesTest : public ::testing::Test {
 protected:
  CsvTablesTest() {
    harness_.AddPackage();
    harness_.WriteFile("SALES.QVX", SampleBytes("SALES.QVX"));
  }
  test_support::RunHarness harness_;
};

TEST_F(CsvTablesTest, TheDataTableIsWrittenWithItsDerivedValuesAndReplacedOnlyWhenConfirmed) {
  const auto run = harness_.RunWithKeys(
      {"SALES.QVX"}, "F6 S-F2 \"TABLE\" Enter S-F2 \"TABLE\" Enter \"n\" \"\" Enter F3 F10");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_THAT(run.screens, HasSubstr("S-F2:CSV"));
  EXPECT_THAT(run.screens, HasSubstr("The file TABLE.CSV exists. Overwrite it?"));
  const auto table = test_support::ReadWithPython(harness_.drive_c() / "TABLE.CSV");
  ASSERT_EQ(table.size(), 25u);
  EXPECT_EQ(table[0], (std::vector<std::string>{"MONTH", "SHOP", "UNITS", "PRICE", "RAINDAYS",
                                                "REVENUE", "LOGUNITS", "WETSHARE"}));
  for (size_t i = 1; i < table.size(); ++i) {
    const std::vector<std::string>& row = table[i];
    ASSERT_EQ(row.size(), 8u);
    // The derived variables as the transforms give them, in REAL arithmetic.
    const float units = Real(row[2]), price = Real(row[3]), raindays = Real(row[4]);
    EXPECT_EQ(Real(row[5]), units * price) << i;
    EXPECT_NEAR(Real(row[6]), std::log(units), 1e-6 * std::log(units)) << i;
    EXPECT_EQ(Real(row[7]), raindays / 30.0f) << i;
  }
  EXPECT_EQ(table[1][1], "North");
  EXPECT_EQ(table[1][2], "412");
  // The export computes the derived variables as the chart editor does.
  EXPECT_EQ(harness_.Run({"--export", "SALES.QVX", "--csv"}).output,
            harness_.ReadFile("TABLE.CSV"));

  // Replaced when the answer is yes.
  const auto again = harness_.RunWithKeys(
      {"SALES.QVX"}, "F6 Tab*2 \"999\" S-F2 \"TABLE\" Enter \"y\" F3 F10 \"y\"");
  ASSERT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(test_support::ReadWithPython(harness_.drive_c() / "TABLE.CSV")[1][2], "999");
}

// The regression of README's guide (UNITS on PRICE and RAINDAYS weighted by
// MONTH) and 20 bootstrap replications: R's lm() on the exported data gives
// the page's numbers, Pr(>|t|) among them, quantile(type = 1) of the
// replications its intervals.
TEST_F(CsvTablesTest, TheRegressionsPageAndReplicationsAgreeWithR) {
  const auto run =
      harness_.RunWithKeys({"--seed", "1", "SALES.QVX"},
                           "\"w\" Down*2 \"x\" Down \"y\" Down \"y\" F7 S-Tab Down*30 \"20\" F7 "
                           "F6 S-F2 \"REPS\" Enter F3 S-F6 S-F2 \"STATS\" Enter F3 F3 \"y\" F10");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_THAT(run.screens, HasSubstr("S-F2:CSV"));
  const auto exported = harness_.Run({"--export", "SALES.QVX", "--csv"});
  harness_.WriteFile("SALES.CSV", exported.output);

  const std::filesystem::path c = harness_.drive_c();
  const std::string script =
      "setwd(\"" + c.string() +
      "\"); d <- read.csv(\"SALES.CSV\"); s <- read.csv(\"STATS.CSV\", check.names = FALSE); "
      "r <- read.csv(\"REPS.CSV\"); "
      "m <- summary(lm(UNITS ~ 0 + PRICE + RAINDAYS, weights = MONTH, data = d)); "
      "rel <- function(a, b) max(abs(a - b) / abs(b)); k <- m$coefficients; "
      "q <- sapply(r[, 2:3], quantile, probs = c(0.025, 0.975), type = 1); "
      "cat(nrow(r), rel(s[1:2, 2], k[, 1]), rel(s[1:2, 3], k[, 2]), rel(s[1:2, 4], k[, 3]), "
      "rel(s[1:2, 5], k[, 4]), rel(s[3, 2], m$sigma), rel(s[4, 2], m$r.squared), s[5, 2], "
      "rel(c(s[1:2, 6], s[1:2, 7]), c(q[1, ], q[2, ])), sep = \"\\x1f\")";
  const auto results =
      test_support::ParseTable(test_support::CommandOutput("Rscript -e '" + script + "'"));
  ASSERT_EQ(results.size(), 1u);
  const std::vector<std::string>& r = results[0];
  ASSERT_EQ(r.size(), 9u);
  EXPECT_EQ(r[0], "20");
  // Coefficients, standard errors, t, Pr(>|t|), residual error and R^2.
  for (size_t k = 1; k <= 6; ++k) EXPECT_LT(Real(r[k]), 1e-5) << k << " " << r[k];
  EXPECT_EQ(r[7], "22");  // m - n
  EXPECT_LT(Real(r[8]), 1e-6) << r[8];
}

}  // namespace
}  // namespace qv::programs
