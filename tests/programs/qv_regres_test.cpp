// The regression program QVREGRES in whole runs on the sample data sets.
#include "programs/qv_regres/qv_regres.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "programs/regression_run.h"
#include "tamsolin/screen_program.h"

namespace qv::programs::testing {
namespace {

using libraries::tamsolin::testing::LogShows;
using libraries::tamsolin::testing::Screens;

const RegressionRoles kSalesRoles = {"UNITS", {"PRICE", "RAINDAYS"}, "MONTH"};

TEST(QvRegresTest, Explore) {
  RegressionRun run;
  const auto r = run.Run("SALES.QVX", kSalesRoles, R"(F2 "REGRESS" Enter F7 F6 F3 F3 "y")");
  std::cout << run.harness().ReadFile("REGRESS.QVX") << run.harness().Run({"--export", "REGRESS.QVX"}).output;
  EXPECT_EQ(r.result.status, 0);
}

}  // namespace
}  // namespace qv::programs::testing
