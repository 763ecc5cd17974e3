// The regression estimation, the bootstrap and the way back to the chart
// editor, in whole runs on data sets read by the start-up program; results
// against a weighted least squares in double precision computed here.
#include "regression/qv_reg_lib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "regression_program.h"

namespace qv::regression::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using Table = std::vector<std::vector<float>>;  // rows of values

// A data set of numeric fields; values printed so that they read back as the
// same REALs.
std::string DataSet(const std::vector<std::string>& names, const Table& rows) {
  std::string text = "$Field\r\n";
  for (const auto& name : names) text += name + " #\r\n";
  text += "$Data\r\n";
  for (const auto& row : rows) {
    for (float v : row) {
      char cell[32];
      std::snprintf(cell, sizeof cell, "%.9g ", v);
      text += cell;
    }
    text += "\r\n";
  }
  return text + "$End\r\n";
}

// Weighted least squares in double precision by the normal equations, solved
// by Gaussian elimination with partial pivoting; then the unweighted fit
// statistics over every row.
struct Reference {
  std::vector<double> coefficients, fitted;
  double mean_y = 0, sd_y = 0, mean_f = 0, sd_f = 0, correlation = 0;
};

Reference WeightedLeastSquares(const Table& x, const std::vector<float>& y,
                               const std::vector<float>& w) {
  const size_t n = x.front().size(), m = y.size();
  std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
  for (size_t k = 0; k < m; ++k)
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) a[i][j] += double{w[k]} * x[k][i] * x[k][j];
      a[i][n] += double{w[k]} * x[k][i] * y[k];
    }
  for (size_t p = 0; p < n; ++p) {
    size_t pivot = p;
    for (size_t i = p + 1; i < n; ++i)
      if (std::fabs(a[i][p]) > std::fabs(a[pivot][p])) pivot = i;
    std::swap(a[p], a[pivot]);
    for (size_t i = p + 1; i < n; ++i) {
      const double f = a[i][p] / a[p][p];
      for (size_t j = p; j <= n; ++j) a[i][j] -= f * a[p][j];
    }
  }
  Reference r;
  r.coefficients.assign(n, 0.0);
  for (size_t i = n; i-- > 0;) {
    double t = a[i][n];
    for (size_t j = i + 1; j < n; ++j) t -= a[i][j] * r.coefficients[j];
    r.coefficients[i] = t / a[i][i];
  }
  double syf = 0, syy = 0, sff = 0;
  for (size_t k = 0; k < m; ++k) {
    double f = 0;
    for (size_t j = 0; j < n; ++j) f += r.coefficients[j] * x[k][j];
    r.fitted.push_back(f);
    r.mean_y += y[k] / double(m);
    r.mean_f += f / double(m);
  }
  for (size_t k = 0; k < m; ++k) {
    syy += (y[k] - r.mean_y) * (y[k] - r.mean_y);
    sff += (r.fitted[k] - r.mean_f) * (r.fitted[k] - r.mean_f);
    syf += (y[k] - r.mean_y) * (r.fitted[k] - r.mean_f);
  }
  r.sd_y = std::sqrt(syy / m);
  r.sd_f = std::sqrt(sff / m);
  r.correlation = sff > 0 && syy > 0 ? syf / std::sqrt(sff * syy) : 0.0;
  return r;
}

// Five significant digits.
void ExpectClose(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-5 * std::fabs(expected) + 1e-6) << what;
}

// 36 observations of a constant, two regressors, a weight (one of them 0)
// and a dependent variable with noise.
struct Fixture {
  Table x;  // ONE, X1, X2
  std::vector<float> y, w;
  Table Rows() const {
    Table rows;
    for (size_t k = 0; k < y.size(); ++k) rows.push_back({x[k][0], x[k][1], x[k][2], w[k], y[k]});
    return rows;
  }
};

Fixture MakeFixture() {
  Fixture f;
  for (int k = 0; k < 36; ++k) {
    const float x1 = static_cast<float>(k) / 4.0f + std::sin(static_cast<float>(k));
    const float x2 = 3.0f * std::cos(0.7f * static_cast<float>(k)) - 1.0f;
    f.x.push_back({1.0f, x1, x2});
    f.w.push_back(k == 5 ? 0.0f : static_cast<float>(1 + k % 4));
    f.y.push_back(2.0f + 0.5f * x1 - 1.25f * x2 + 0.3f * std::sin(5.0f * static_cast<float>(k)));
  }
  return f;
}

const std::vector<std::string> kNames = {"ONE", "X1", "X2", "W", "Y"};

// The fixture's variables as the work area holds them.
Fixture Loaded(RegressionProgram& p) {
  Fixture f;
  for (uint16_t k = 1; k <= p.area().ObservationCount; ++k) {
    f.x.push_back({p.Value(1, k), p.Value(2, k), p.Value(3, k)});
    f.w.push_back(p.Value(4, k));
    f.y.push_back(p.Value(5, k));
  }
  return f;
}

// What the estimation left, read in the regression program.
struct Estimated {
  std::vector<uint16_t> list;
  std::vector<float> coefficients, scales, fitted;
  float mean_y = 0, sd_y = 0, dependent_3 = 0;
  float mean_f = 0, sd_f = 0, correlation = 0, lowest = 0, highest = 0;
  std::string estimate_name;
  uint16_t selected_count = 0, chart_variable = 0, list_length = 0, variable_count = 0;
  uint16_t sort = 0, grouping = 0;
};

Estimated Read(RegressionProgram& p, uint16_t n) {
  Estimated e;
  records::WorkArea& area = p.area();
  for (uint16_t k = 1; k <= area.VariableCount; ++k) e.list.push_back(p.ListEntry(k));
  for (uint16_t j = 1; j <= n; ++j) {
    p.access.SelectVariable(p.ListEntry(j));
    e.coefficients.push_back(p.descriptor().coefficient);
    e.scales.push_back(p.descriptor().statistic3);
  }
  p.access.SelectVariable(p.ListEntry(static_cast<uint16_t>(n + 1)));
  e.mean_y = p.descriptor().coefficient;
  e.sd_y = p.descriptor().statistic2;
  e.dependent_3 = p.descriptor().statistic3;
  const uint16_t estimate = p.ListEntry(static_cast<uint16_t>(n + 2));
  p.access.SelectVariable(estimate);
  e.estimate_name = records::FieldText(p.descriptor().name);
  e.mean_f = p.descriptor().coefficient;
  e.sd_f = p.descriptor().statistic2;
  e.correlation = p.descriptor().statistic3;
  e.lowest = p.descriptor().minimum;
  e.highest = p.descriptor().maximum;
  for (uint16_t k = 1; k <= area.UsedObservations; ++k) e.fitted.push_back(p.Value(estimate, k));
  e.selected_count = area.SelectedCount;
  e.chart_variable = area.ChartVariable;
  e.list_length = area.ListLength;
  e.variable_count = area.VariableCount;
  e.sort = area.sort_variable;
  e.grouping = static_cast<uint16_t>(area.grouping_variables[0] | area.grouping_variables[1]);
  return e;
}

class QvRegLibTest : public RegressionRunTest {
 protected:
  // The editor got back what it gave, and the heap is as it was.
  void ExpectGivenBack(uint16_t variables, const std::vector<bool>& selected) {
    ASSERT_TRUE(editor_.started);
    EXPECT_EQ(editor_.heap_free, heap_before_);
    EXPECT_EQ(editor_.variable_count, variables);
    EXPECT_EQ(editor_.list_length, variables);
    EXPECT_EQ(editor_.selected, selected);
    EXPECT_EQ(editor_.regressor_count, 0);
    EXPECT_EQ(editor_.chart_type, kChartType);
    EXPECT_EQ(editor_.sort, kSortVariable);
    EXPECT_EQ(editor_.grouping[0], kGroupingVariables[0]);
    EXPECT_EQ(editor_.grouping[1], kGroupingVariables[1]);
    EXPECT_TRUE(editor_.coefficients.IsNil());
    EXPECT_TRUE(editor_.columns.IsNil());
    EXPECT_TRUE(editor_.bootstrap.IsNil());
  }
};

TEST_F(QvRegLibTest, EstimationMatchesWeightedLeastSquaresInDoublePrecision) {
  const Fixture f = MakeFixture();
  for (const bool weighted : {true, false}) {
    SCOPED_TRACE(weighted ? "weighted" : "unweighted");
    Fixture loaded;  // the values as the start-up program read them
    Estimated got;
    const auto run = Run(DataSet(kNames, f.Rows()), Roles{{"ONE", "X1", "X2"}, "Y", weighted ? "W" : ""},
                         [&](RegressionProgram& p) {
                           loaded = Loaded(p);
                           p.reglib.EstimateRegression();
                           got = Read(p, 3);
                           p.reglib.ReturnToEditor();
                         });
    ASSERT_EQ(run.status, 0) << run.errors << run.report;
    const std::vector<float> weights =
        weighted ? loaded.w : std::vector<float>(loaded.y.size(), 1.0f);
    const Reference expected = WeightedLeastSquares(loaded.x, loaded.y, weights);
    for (size_t j = 0; j < 3; ++j)
      ExpectClose(got.coefficients[j], expected.coefficients[j], "coefficient " + std::to_string(j));
    ASSERT_EQ(got.fitted.size(), f.y.size());
    for (size_t k = 0; k < f.y.size(); ++k)
      ExpectClose(got.fitted[k], expected.fitted[k], "fitted " + std::to_string(k));
    ExpectClose(got.mean_y, expected.mean_y, "mean of y");
    ExpectClose(got.sd_y, expected.sd_y, "deviation of y");
    ExpectClose(got.mean_f, expected.mean_f, "mean of the fit");
    ExpectClose(got.sd_f, expected.sd_f, "deviation of the fit");
    ExpectClose(got.correlation, expected.correlation, "correlation");
    EXPECT_EQ(got.dependent_3, 1.0f);
    EXPECT_EQ(got.lowest, *std::min_element(got.fitted.begin(), got.fitted.end()));
    EXPECT_EQ(got.highest, *std::max_element(got.fitted.begin(), got.fitted.end()));
    // Scales: the larger magnitude of maximum and minimum.
    for (size_t j = 0; j < 3; ++j) {
      float scale = 0;
      for (const auto& row : loaded.x) scale = std::max(scale, std::fabs(row[j]));
      EXPECT_EQ(got.scales[j], scale) << "scale " << j;
    }
    // Regressors, dependent, "estimate" (the spare item 6), the weight.
    EXPECT_EQ(got.list, (std::vector<uint16_t>{1, 2, 3, 5, 6, 4}));
    EXPECT_EQ(got.estimate_name, "estimate");
    EXPECT_EQ(got.selected_count, 1);
    EXPECT_EQ(got.chart_variable, 6);
    EXPECT_EQ(got.list_length, 6);
    EXPECT_EQ(got.variable_count, 6);
    EXPECT_EQ(got.sort, 0);
    EXPECT_EQ(got.grouping, 0);
    ExpectGivenBack(5, {true, true, true, false, false});
    EXPECT_EQ(editor_.dependent, 5);
    EXPECT_EQ(editor_.dependent_position, 5);
    EXPECT_EQ(editor_.weight, weighted ? 4 : 0);
    EXPECT_EQ(editor_.chart_variable, 1);
    EXPECT_EQ(editor_.spare_name, "estimate");  // the new variable stays in the data set
  }
}

}  // namespace
}  // namespace qv::regression::testing
