// The regression estimation, the bootstrap and the way back to the chart
// editor, in whole runs on data sets read by the start-up program; results
// against a weighted least squares in double precision computed here.
#include "regression/qv_reg_lib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "normal_equations.h"
#include "regression/matrice.h"
#include "regression_program.h"
#include "support/module_fixture.h"

namespace qv::regression::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using Table = std::vector<std::vector<float>>;  // rows of values

// A data set of numeric fields; values printed so that they read back as the
// same REALs.
std::string DataSet(const std::vector<std::string>& names, const Table& rows) {
  // Builds the text by hand: a field section with one name per line, each followed by the numeric
  // mark, then one line per row. The caller must give each row as many values as there are names,
  // because nothing here checks it.
  std::string text = "$Field\r\n";
  for (const auto& name : names) text += name + " #\r\n";
  text += "$Data\r\n";
  for (const auto& row : rows) {
    for (float v : row) {
      char cell[32];
      // Nine significant digits are enough to tell any two single-precision values apart. The
      // longest result, such as -1.23456789e-38 and its blank, takes 16 characters, so the 32-byte
      // cell is not cut short.
      std::snprintf(cell, sizeof cell, "%.9g ", v);
      text += cell;
    }
    text += "\r\n";
  }
  return text + "$End\r\n";
}

// Weighted least squares in double precision by the normal equations; then
// the unweighted fit statistics over every row.
struct Reference {
  // The coefficients follow the order of the columns of x, and fitted has one value per row, rows
  // of weight 0 included.
  std::vector<double> coefficients, fitted;
  double mean_y = 0, sd_y = 0, mean_f = 0, sd_f = 0, correlation = 0;
};

// Sums the augmented matrix row by row, solves it, then makes two more passes: one for the fitted
// values and means, one for the deviations about those means. It needs at least one row, since the
// column count is taken from the first one.
Reference WeightedLeastSquares(const Table& x, const std::vector<float>& y,
                               const std::vector<float>& w) {
  const size_t n = x.front().size(), m = y.size();
  std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
  for (size_t k = 0; k < m; ++k)
    for (size_t i = 0; i < n; ++i) {
      // The weight enters each product once, which equals scaling the row of x and y by the root
      // of the weight. A weight of 0 drops the row from the system here, but the statistics below
      // still count it.
      for (size_t j = 0; j < n; ++j) a[i][j] += double{w[k]} * x[k][i] * x[k][j];
      a[i][n] += double{w[k]} * x[k][i] * y[k];
    }
  Reference r;
  r.coefficients = SolveLinearSystem(a);
  double syf = 0, syy = 0, sff = 0;
  for (size_t k = 0; k < m; ++k) {
    double f = 0;
    for (size_t j = 0; j < n; ++j) f += r.coefficients[j] * x[k][j];
    r.fitted.push_back(f);
    // Dividing each term by m makes the mean complete when the loop ends, so the next loop can use
    // it. The deviations need the finished means and cannot be summed in this same pass.
    r.mean_y += y[k] / double(m);
    r.mean_f += f / double(m);
  }
  for (size_t k = 0; k < m; ++k) {
    syy += (y[k] - r.mean_y) * (y[k] - r.mean_y);
    sff += (r.fitted[k] - r.mean_f) * (r.fitted[k] - r.mean_f);
    syf += (y[k] - r.mean_y) * (r.fitted[k] - r.mean_f);
  }
  // The deviations divide by m and not by m - 1, so a tested value that used m - 1 would be off by
  // about 1.4 percent with 36 rows, far outside the tolerance of ExpectClose.
  r.sd_y = std::sqrt(syy / m);
  r.sd_f = std::sqrt(sff / m);
  // A constant fit or a constant dependent has no spread, and the quotient would be 0/0; the
  // correlation is defined as 0 there, which is what the constant fit case of the edge-case test
  // expects as well.
  r.correlation = sff > 0 && syy > 0 ? syf / std::sqrt(sff * syy) : 0.0;
  return r;
}

// Five significant digits.
void ExpectClose(double actual, double expected, const std::string& what) {
  // The relative part gives the five digits and the absolute part keeps a usable margin when the
  // expected value is near 0. An expected 3 allows 3e-5 + 1e-6 = 3.1e-5, an expected 0 allows
  // 1e-6.
  EXPECT_NEAR(actual, expected, 1e-5 * std::fabs(expected) + 1e-6) << what;
}

// 36 observations of a constant, two regressors, a weight (one of them 0)
// and a dependent variable with noise.
struct Fixture {
  // One inner vector per observation, so x[k][j] is regressor j of observation k; y and w run
  // parallel to it and must have the same length.
  Table x;  // ONE, X1, X2
  std::vector<float> y, w;
  Table Rows() const {
    Table rows;
    // This column order fixes the item numbers 1 to 5 that the tests use. It has to agree with
    // kNames, with the items read in Loaded and with the byte offsets used for spoiling values.
    for (size_t k = 0; k < y.size(); ++k) rows.push_back({x[k][0], x[k][1], x[k][2], w[k], y[k]});
    return rows;
  }
};

// All values come from fixed formulas, so each run sees the same data. The sine term added to y
// keeps the fit from being exact, which leaves residuals for the standard errors of the bootstrap
// test.
Fixture MakeFixture() {
  Fixture f;
  for (int k = 0; k < 36; ++k) {
    const float x1 = static_cast<float>(k) / 4.0f + std::sin(static_cast<float>(k));
    const float x2 = 3.0f * std::cos(0.7f * static_cast<float>(k)) - 1.0f;
    f.x.push_back({1.0f, x1, x2});
    // Weights cycle through 1, 2, 3, 4, except for observation 6 (k = 5), which would have had 2
    // and gets 0. That row must not influence the coefficients, yet it still receives a fitted
    // value.
    f.w.push_back(k == 5 ? 0.0f : static_cast<float>(1 + k % 4));
    f.y.push_back(2.0f + 0.5f * x1 - 1.25f * x2 + 0.3f * std::sin(5.0f * static_cast<float>(k)));
  }
  return f;
}

// The position in this list plus 1 is the item number: W is item 4 and Y is item 5.
const std::vector<std::string> kNames = {"ONE", "X1", "X2", "W", "Y"};

// The fixture's variables as the work area holds them.
Fixture Loaded(RegressionProgram& p) {
  // Items and observations count from 1 in the program, while the vectors filled here count from
  // 0. Computing the reference from these values keeps any difference from reading the text out of
  // the comparison.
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
  // Plain copies of the results, because the checks run after the program run has ended. The list
  // holds item numbers in the order the estimation left them.
  std::vector<uint16_t> list;
  std::vector<float> coefficients, scales, fitted;
  float mean_y = 0, sd_y = 0, dependent_3 = 0;
  float mean_f = 0, sd_f = 0, correlation = 0, lowest = 0, highest = 0;
  std::string estimate_name;
  uint16_t selected_count = 0, chart_variable = 0, list_length = 0, variable_count = 0;
  uint16_t sort = 0, grouping = 0;
};

// Expects the order the estimation leaves in the variable list: n regressors first, the dependent
// at n + 1 and the new variable at n + 2. A variable must be selected before its descriptor is
// read, so calling this changes the current selection.
Estimated Read(RegressionProgram& p, uint16_t n) {
  Estimated e;
  records::WorkArea& area = p.area();
  for (uint16_t k = 1; k <= area.VariableCount; ++k) e.list.push_back(p.access.ListEntry(k));
  for (uint16_t j = 1; j <= n; ++j) {
    p.access.SelectVariable(p.access.ListEntry(j));
    // The descriptor fields change meaning with the variable's role. For a regressor these two are
    // the coefficient and the scale; for the dependent and the estimate, coefficient holds the
    // mean, statistic2 the deviation, and statistic3 holds 1 or the correlation.
    e.coefficients.push_back(p.descriptor().coefficient);
    e.scales.push_back(p.descriptor().statistic3);
  }
  p.access.SelectVariable(p.access.ListEntry(static_cast<uint16_t>(n + 1)));
  e.mean_y = p.descriptor().coefficient;
  e.sd_y = p.descriptor().statistic2;
  e.dependent_3 = p.descriptor().statistic3;
  // The item number is kept because the fitted values are fetched by item below, while the
  // descriptor is reached through the selection.
  const uint16_t estimate = p.access.ListEntry(static_cast<uint16_t>(n + 2));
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
  // The OR is 0 only when both grouping variables are 0, so one comparison in the tests covers the
  // two.
  e.grouping = static_cast<uint16_t>(area.grouping_variables[0] | area.grouping_variables[1]);
  return e;
}

class QvRegLibTest : public RegressionRunTest {
 protected:
  // The editor got back what it gave, and the heap is as it was; after a
  // fit, "estimate" (the spare descriptor item, not selected) follows the
  // variables in a list one entry longer, which took the given one's place.
  void ExpectGivenBack(uint16_t variables, const std::vector<bool>& selected, bool fitted = true) {
    ASSERT_TRUE(editor_.started);
    const auto paragraphs = [](uint32_t bytes) { return (bytes + 15) / 16 * 16; };
    const uint16_t listed = static_cast<uint16_t>(variables + (fitted ? 1 : 0));
    EXPECT_EQ(editor_.heap_free,
              heap_before_ - (paragraphs(2u * listed) - paragraphs(2u * variables)));
    if (fitted) {
      EXPECT_NE(editor_.variable_list, given_list_);
      ASSERT_EQ(editor_.list.size(), listed);
      EXPECT_EQ(editor_.list.back(), editor_.spare);
    } else {
      EXPECT_EQ(editor_.variable_list, given_list_);
    }
    EXPECT_EQ(editor_.variable_count, listed);
    EXPECT_EQ(editor_.list_length, listed);
    std::vector<bool> given_selected = selected;
    if (fitted) given_selected.push_back(false);
    EXPECT_EQ(editor_.selected, given_selected);
    EXPECT_EQ(editor_.regressor_count, 0);
    EXPECT_EQ(editor_.chart_type, kChartType);
    EXPECT_EQ(editor_.sort, kSortVariable);
    EXPECT_EQ(editor_.grouping[0], kGroupingVariables[0]);
    EXPECT_EQ(editor_.grouping[1], kGroupingVariables[1]);
    EXPECT_TRUE(editor_.coefficients.IsNil());
    EXPECT_TRUE(editor_.bootstrap.IsNil());
  }
};

TEST_F(QvRegLibTest, EstimationMatchesWeightedLeastSquaresInDoublePrecision) {
  const Fixture f = MakeFixture();
  for (const bool weighted : {true, false}) {
    SCOPED_TRACE(weighted ? "weighted" : "unweighted");
    Fixture loaded;  // the values as the start-up program read them
    Estimated got;
    const auto run =
        Run(DataSet(kNames, f.Rows()), Roles{{"ONE", "X1", "X2"}, "Y", weighted ? "W" : ""},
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
      ExpectClose(got.coefficients[j], expected.coefficients[j],
                  "coefficient " + std::to_string(j));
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
    ExpectGivenBack(5, {true, true, true, false, false}, true);
    EXPECT_EQ(editor_.dependent, 5);
    EXPECT_EQ(editor_.dependent_position, 5);
    EXPECT_EQ(editor_.weight, weighted ? 4 : 0);
    EXPECT_EQ(editor_.chart_variable, 1);
    EXPECT_EQ(editor_.spare_name, "estimate");  // the new variable stays in the data set
  }
}

// The edge cases of one regressor X and a dependent Y.
TEST_F(QvRegLibTest, OneRegressorEdgeCases) {
  // A negative correlation or deviation in a case means that this figure is not checked. The first
  // case works out as 87.5 / 46, about 1.902, and gives the same result with the weights or
  // without them.
  const struct {
    const char* what;
    std::vector<float> x, y, w;  // w empty: unweighted
    double coefficient, correlation, deviation_of_fit;
  } cases[] = {
      // Every row times 2: the unweighted (x.y)/(x.x).
      {"weights 4",
       {1, 2, 4, 5},
       {1.5f, 3.5f, 8.5f, 9},
       {4, 4, 4, 4},
       (1.5 + 7 + 34 + 45) / (1 + 4 + 16 + 25.0),
       -1,
       -1},
      // An exact multiple: the fit is the data, correlation 1.
      {"exact multiple", {1, -2, 4, 8}, {3, -6, 12, 24}, {}, 3, 1, -1},
      // A dependent orthogonal to x: coefficient 0, constant fit, correlation 0.
      {"constant fit", {1, -1, 1, -1}, {2, 2, 2, 2}, {}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Table rows;
    // Unweighted cases still get a W column, filled with 1, so the data set has the same three
    // fields in each case; only the role decides whether it is used.
    for (size_t k = 0; k < c.x.size(); ++k)
      rows.push_back({c.x[k], c.y[k], c.w.empty() ? 1 : c.w[k]});
    Estimated got;
    std::vector<float> observed;
    const auto run = Run(DataSet({"X", "Y", "W"}, rows), Roles{{"X"}, "Y", c.w.empty() ? "" : "W"},
                         [&](RegressionProgram& p) {
                           p.reglib.EstimateRegression();
                           got = Read(p, 1);
                           // Each case has exactly four observations, and Y is item 2. A case of
                           // another length would need this bound and the one in the fitted check
                           // changed.
                           for (uint16_t k = 1; k <= 4; ++k) observed.push_back(p.Value(2, k));
                           p.reglib.ReturnToEditor();
                         });
    ASSERT_EQ(run.status, 0) << run.errors << run.report;
    ExpectClose(got.coefficients[0], c.coefficient, "coefficient");
    if (c.correlation >= 0) {
      EXPECT_NEAR(got.correlation, c.correlation, 1e-6);
    }
    if (c.deviation_of_fit >= 0) {
      // A constant fit must have a deviation of exactly 0. A small rounding remainder here would
      // also spoil the correlation, which divides by the spread.
      EXPECT_EQ(got.sd_f, c.deviation_of_fit);
    }
    if (c.correlation == 1)
      for (size_t k = 0; k < 4; ++k) ExpectClose(got.fitted[k], observed[k], "fitted");
  }
}

// Columns of an identity matrix: a resample is collinear unless it draws
// every observation, so redraws are frequent.
std::string IdentityDataSet(uint16_t size) {
  // Row k has its 1 in column k and the value k + 1 in Y, so the exact solution is b = (1, 2, ...,
  // size). With size 3 the rows are 1 0 0 1, 0 1 0 2 and 0 0 1 3.
  std::vector<std::string> names;
  for (uint16_t j = 1; j <= size; ++j) names.push_back("E" + std::to_string(j));
  names.push_back("Y");
  Table rows;
  for (uint16_t k = 0; k < size; ++k) {
    std::vector<float> row(size + 1u, 0.0f);
    row[k] = 1.0f;
    row[size] = static_cast<float>(k + 1);
    rows.push_back(row);
  }
  return DataSet(names, rows);
}

// The names must match those written by IdentityDataSet, without Y, because the roles are found by
// name.
std::vector<std::string> IdentityNames(uint16_t size) {
  std::vector<std::string> names;
  for (uint16_t j = 1; j <= size; ++j) names.push_back("E" + std::to_string(j));
  return names;
}

// The counters of the progress line: the last "rep/ draws" written.
std::pair<int, int> LastProgress(const std::string& console) {
  // Searches from the end: the last slash followed by a blank, then the carriage return before it,
  // where the line starts. A last line of "20/ 91" gives 20 and 91. The heading
  // "successo/eseguire" has no blank after its slash and is not taken. Without a progress line
  // both counters stay 0.
  const size_t slash = console.rfind("/ ");
  const size_t at = slash == std::string::npos ? slash : console.rfind('\r', slash);
  int rep = 0, draws = 0;
  if (at != std::string::npos) std::sscanf(console.c_str() + at + 1, "%d/ %d", &rep, &draws);
  return {rep, draws};
}

// The bootstrap on the fixture: 0 replications means 512; the regressors get
// the mean and deviation of their coefficients, which agree with the
// heteroscedasticity-consistent (sandwich) standard errors of the
// unweighted fit; "estimate" fits the mean coefficients.
TEST_F(QvRegLibTest, BootstrapOfFiveHundredTwelveReplications) {
  const Fixture f = MakeFixture();
  Fixture loaded;
  std::vector<float> coefficients, means, deviations;
  Estimated after;
  uint16_t count = 0, chart_type = 0, dependent = 0, dependent_position = 9;
  const auto run = Run(DataSet(kNames, f.Rows()), Roles{{"ONE", "X1", "X2"}, "Y", ""},
                       [&](RegressionProgram& p) {
                         loaded = Loaded(p);
                         p.reglib.EstimateRegression();
                         p.area().BootstrapCount = 0;
                         p.reglib.Bootstrap();
                         count = p.area().BootstrapCount;
                         chart_type = p.area().ChartType;
                         dependent = p.area().DependentVariable;
                         dependent_position = p.area().DependentPosition;
                         for (uint16_t j = 1; j <= 3; ++j) {
                           p.access.SelectVariable(p.access.ListEntry(j));
                           coefficients.push_back(p.descriptor().coefficient);
                           means.push_back(p.descriptor().statistic2);
                           deviations.push_back(p.descriptor().statistic3);
                         }
                         after = Read(p, 3);
                         p.reglib.ReturnToEditor();
                       },
                       "", {"--seed", "19"});
  ASSERT_EQ(run.status, 0) << run.errors << run.report;
  EXPECT_EQ(count, 512);
  EXPECT_EQ(chart_type, records::kHistogram);
  EXPECT_EQ(dependent, 5);
  EXPECT_EQ(dependent_position, 0);
  EXPECT_EQ(after.selected_count, 1);
  EXPECT_THAT(run.errors, HasSubstr("successo/eseguire  per     512 volte.  Pazienza !\r\n"));
  EXPECT_EQ(LastProgress(run.errors), std::make_pair(512, 512));

  // Sandwich errors: (X'X)^-1 X' diag(e^2) X (X'X)^-1, in double precision.
  const Reference fit = WeightedLeastSquares(loaded.x, loaded.y, std::vector<float>(36, 1.0f));
  double xx[3][3] = {}, meat[3][3] = {};
  for (size_t k = 0; k < 36; ++k) {
    const double e = loaded.y[k] - fit.fitted[k];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        xx[i][j] += double{loaded.x[k][i]} * loaded.x[k][j];
        meat[i][j] += e * e * loaded.x[k][i] * loaded.x[k][j];
      }
  }
  // Inverse of the 3 x 3 X'X by cofactors.
  double inv[3][3];
  const auto cof = [&](int r, int c) {
    const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
    return xx[r1][c1] * xx[r2][c2] - xx[r1][c2] * xx[r2][c1];
  };
  const double det = xx[0][0] * cof(0, 0) + xx[0][1] * cof(0, 1) + xx[0][2] * cof(0, 2);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) inv[i][j] = cof(j, i) / det;
  for (int j = 0; j < 3; ++j) {
    double v = 0;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) v += inv[j][a] * meat[a][b] * inv[b][j];
    const double sandwich = std::sqrt(v);
    std::printf("coefficient %d: bootstrap deviation %.5g, sandwich error %.5g\n", j, deviations[j],
                sandwich);
    EXPECT_NEAR(deviations[j], sandwich, 0.25 * sandwich) << "coefficient " << j;
    EXPECT_NEAR(means[j], coefficients[j], 0.5 * sandwich) << "coefficient " << j;
  }
  // The fit of the mean coefficients.
  for (size_t k = 0; k < 36; ++k) {
    double f = 0;
    for (size_t j = 0; j < 3; ++j) f += double{means[j]} * loaded.x[k][j];
    ExpectClose(after.fitted[k], f, "fitted " + std::to_string(k));
  }
  ExpectGivenBack(5, {true, true, true, false, false}, true);
}

// Collinear resamples are drawn again: the draws outrun the replications,
// and each replication stored is a solution of its resample. ComputeFit(r)
// fits replication r's coefficients.
TEST_F(QvRegLibTest, CollinearResamplesAreDrawnAgain) {
  std::vector<std::vector<float>> replications;
  std::vector<float> fitted;
  const auto run = Run(IdentityDataSet(3), Roles{IdentityNames(3), "Y", ""},
                       [&](RegressionProgram& p) {
                         p.reglib.EstimateRegression();
                         p.area().BootstrapCount = 20;
                         p.reglib.Bootstrap();
                         const RealArray c = RealArray::In(p.memory, p.area().Coefficients, 3);
                         for (uint16_t r = 1; r <= 20; ++r) {
                           p.stores.escalier.FetchItem(p.area().BootstrapStore, r);
                           replications.push_back({c.Get(0), c.Get(1), c.Get(2)});
                         }
                         p.reglib.ComputeFit(7);
                         for (uint16_t k = 1; k <= 3; ++k) fitted.push_back(p.Value(5, k));
                         p.reglib.ReturnToEditor();
                       },
                       "", {"--seed", "5"});
  ASSERT_EQ(run.status, 0) << run.errors << run.report;
  const auto [rep, draws] = LastProgress(run.errors);
  EXPECT_EQ(rep, 20);
  EXPECT_GT(draws, 20);
  // A resample of all three observations solves exactly: b = (1, 2, 3).
  for (const auto& b : replications)
    for (size_t j = 0; j < 3; ++j) EXPECT_NEAR(b[j], j + 1.0, 1e-5);
  // "estimate" now holds replication 7's fit: observation k gives b_k.
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(fitted[k], replications[6][k]);
  ExpectGivenBack(4, {true, true, true, false}, true);
}

// An exact fit bootstrapped twice: the second bootstrap still divides by the
// scales (the first one's deviations are 0) and ends; leaving the bootstrap
// puts back the scales, the chart type and the dependent position, with only
// "estimate" selected.
TEST_F(QvRegLibTest, RepeatedBootstrapOfAnExactFitAndLeavingIt) {
  Table rows;
  for (int k = 1; k <= 10; ++k) rows.push_back({static_cast<float>(k), 2.0f * k});
  struct Seen {
    float mean, deviation;
  };
  std::vector<Seen> seen;
  Estimated left;
  uint16_t chart_type = 0, dependent_position = 0;
  float scale = 0, statistic2 = 1;
  const auto run = Run(DataSet({"X", "Y"}, rows), Roles{{"X"}, "Y", ""},
                       [&](RegressionProgram& p) {
                         p.reglib.EstimateRegression();
                         p.area().BootstrapCount = 50;
                         for (int pass = 0; pass < 2; ++pass) {
                           p.reglib.Bootstrap();
                           p.access.SelectVariable(p.access.ListEntry(1));
                           seen.push_back({p.descriptor().statistic2, p.descriptor().statistic3});
                         }
                         p.reglib.LeaveBootstrap();
                         EXPECT_FALSE(p.reglib.bootstrap_mode());
                         left = Read(p, 1);
                         chart_type = p.area().ChartType;
                         dependent_position = p.area().DependentPosition;
                         p.access.SelectVariable(p.access.ListEntry(1));
                         scale = p.descriptor().statistic3;
                         statistic2 = p.descriptor().statistic2;
                         p.reglib.ReturnToEditor();
                       },
                       "", {"--seed", "3"});
  ASSERT_EQ(run.status, 0) << run.errors << run.report;
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_NEAR(s.mean, 2.0f, 1e-5);
    EXPECT_NEAR(s.deviation, 0.0f, 1e-5);
  }
  EXPECT_EQ(scale, 10.0f);
  EXPECT_EQ(statistic2, 0.0f);
  EXPECT_EQ(chart_type, kChartType);
  EXPECT_EQ(dependent_position, 2);
  EXPECT_EQ(left.selected_count, 1);
  EXPECT_NEAR(left.correlation, 1.0f, 1e-6);
  ExpectGivenBack(2, {true, false}, true);
}

// The constant term on an exact weighted line y = 3 + 2x: the estimation,
// every replication and their mean find it, "estimate" is the line, and a
// save after a replication's fit gives that replication's coefficients. A
// regressor that does not vary is collinear with the constant.
TEST_F(QvRegLibTest, TheConstantTermOfAnExactLine) {
  Table rows;
  for (int k = 1; k <= 12; ++k)
    rows.push_back({static_cast<float>(k), static_cast<float>(1 + k % 3), 3.0f + 2.0f * k});
  ConstantTerm estimated, bootstrapped;
  float slope = 0;
  std::vector<float> fitted, replication_constants;
  dataset::SavedCoefficients saved;
  const auto run =
      Run(DataSet({"X", "W", "Y"}, rows), Roles{{"X"}, "Y", "W"},
          [&](RegressionProgram& p) {
            p.reglib.set_constant(true);
            p.reglib.EstimateRegression();
            estimated = p.reglib.constant_term();
            p.access.SelectVariable(p.access.ListEntry(1));
            slope = p.descriptor().coefficient;
            p.area().BootstrapCount = 30;
            p.reglib.Bootstrap();
            bootstrapped = p.reglib.constant_term();
            for (uint16_t b = 1; b <= 30; ++b) {
              p.access.SelectReplication(b);
              replication_constants.push_back(p.access.ValueOf(records::kReplicationBase + 2));
            }
            p.reglib.ComputeFit(5);
            saved = p.reglib.SavedFit();
            fitted = Read(p, 1).fitted;
            p.reglib.ReturnToEditor();
          },
          "", {"--seed", "3"});
  ASSERT_EQ(run.status, 0) << run.errors << run.report;
  EXPECT_NEAR(estimated.coefficient, 3.0f, 1e-4);
  EXPECT_NEAR(slope, 2.0f, 1e-5);
  EXPECT_NEAR(bootstrapped.mean, 3.0f, 1e-4);
  EXPECT_NEAR(bootstrapped.deviation, 0.0f, 1e-4);
  ASSERT_EQ(replication_constants.size(), 30u);
  for (const float c : replication_constants) EXPECT_NEAR(c, 3.0f, 1e-4);
  ASSERT_EQ(fitted.size(), 12u);
  for (size_t k = 0; k < 12; ++k) EXPECT_NEAR(fitted[k], 3.0f + 2.0f * (k + 1), 1e-4);
  EXPECT_EQ(saved.fit, "coefficients: bootstrap replication 5; estimate holds their fitted values");
  ASSERT_TRUE(saved.constant.has_value());
  EXPECT_EQ(*saved.constant, replication_constants[4]);
  ExpectGivenBack(3, {true, false, false}, true);

  // X constant: collinear with the constant term.
  Table flat;
  for (int k = 1; k <= 6; ++k) flat.push_back({4.0f, 1.0f, static_cast<float>(k)});
  const auto collinear = Run(
      DataSet({"X", "W", "Y"}, flat), Roles{{"X"}, "Y", ""},
      [&](RegressionProgram& p) {
        p.reglib.set_constant(true);
        p.reglib.EstimateRegression();
      },
      R"("n")");
  EXPECT_EQ(collinear.status, 0) << collinear.errors << collinear.report;
  EXPECT_THAT(collinear.screens, HasSubstr("The regressors are collinear."));
}

// The replication count: 65535 is capped at 10000; the same seed gives the
// same bootstrap, another seed another one.
TEST_F(QvRegLibTest, ReplicationCapAndRepeatableSeeds) {
  // The added term k % 3 - 1 runs through 0, 1, -1. Without this scatter each resample would give
  // the same coefficient, and two seeds could not be told apart.
  Table rows;
  for (int k = 1; k <= 8; ++k) rows.push_back({static_cast<float>(k), 2.0f * k + (k % 3) - 1.0f});
  // Each call is a complete program run with its own seed. It gives the pair of mean and
  // deviation, the stored count, and the replications last shown on the progress line.
  const auto bootstrap = [&](const char* seed, uint16_t replications) {
    std::pair<float, float> result;
    uint16_t count = 0;
    const auto run =
        Run(DataSet({"X", "Y"}, rows), Roles{{"X"}, "Y", ""},
            [&](RegressionProgram& p) {
              p.reglib.EstimateRegression();
              p.area().BootstrapCount = replications;
              p.reglib.Bootstrap();
              count = p.area().BootstrapCount;
              p.access.SelectVariable(p.access.ListEntry(1));
              result = {float{p.descriptor().statistic2}, float{p.descriptor().statistic3}};
              p.reglib.ReturnToEditor();
            },
            "", {"--seed", seed});
    EXPECT_EQ(run.status, 0) << run.errors << run.report;
    return std::make_tuple(result, count, LastProgress(run.errors).first);
  };
  const auto capped = bootstrap("1", 65535);
  EXPECT_EQ(std::get<1>(capped), kMostReplications);
  // The progress line must also stop at 10000: the cap has to govern the work done and not just
  // the number stored.
  EXPECT_EQ(std::get<2>(capped), 10000);
  // Floats are compared exactly on purpose, since the same seed must give the same draws in the
  // same order and hence the same rounding.
  EXPECT_EQ(std::get<0>(bootstrap("8", 100)), std::get<0>(bootstrap("8", 100)));
  EXPECT_NE(std::get<0>(bootstrap("8", 100)), std::get<0>(bootstrap("9", 100)));
}

// Gives count flags with the first ones set. The number selected must not exceed count, because
// the fill does not check the end of the vector.
std::vector<bool> FirstSelected(size_t count, size_t selected) {
  std::vector<bool> flags(count, false);
  std::fill_n(flags.begin(), selected, true);
  return flags;
}

// Three rows of small whole numbers: row k, column j holds (k + 1) * (j + 2) modulo 7, so k = 1
// and j = 3 give 10 % 7 = 3. The test that uses it is about the number of columns, not a
// meaningful fit.
std::string WideDataSet(uint16_t regressors) {
  std::vector<std::string> names;
  for (uint16_t j = 1; j <= regressors; ++j) names.push_back("V" + std::to_string(j));
  names.push_back("Y");
  Table rows(3, std::vector<float>(regressors + 1u));
  for (size_t k = 0; k < 3; ++k)
    for (size_t j = 0; j <= regressors; ++j) rows[k][j] = static_cast<float>((k + 1) * (j + 2) % 7);
  return DataSet(names, rows);
}

// Every failure shows its message, asks with message 77 (132 after its
// cause), and a key other
// than O, Y or Q gives the chart editor back its work area, with the heap
// as it was before the estimation.
// Byte offsets of the fixture's values in the data window, and REAL bits.
constexpr uint16_t kOne = 0, kX1 = 4, kX2 = 8, kWeight = 12;
// These are IEEE single-precision patterns: an exponent of all ones with a nonzero fraction is not
// a number, with a zero fraction it is infinity, and 0xBF800000 is the sign bit with the bits of
// 1.
constexpr uint32_t kNotANumber = 0x7FC00000u, kInfinity = 0x7F800000u, kMinusOne = 0xBF800000u;

// Writes REAL bits into values of observations of the loaded data set.
std::function<void(RegressionProgram&)> Spoil(
    std::vector<std::tuple<uint16_t, uint16_t, uint32_t>> cells) {
  // The cells are captured by value, because the returned function is called long after the
  // argument of Spoil is gone.
  return [cells](RegressionProgram& p) {
    for (const auto& [observation, offset, bits] : cells) {
      // The observation must be selected first, since the address of its values is taken from the
      // work area afterwards. The offset counts bytes, four per value: {9, 12, bits} overwrites W
      // of observation 9.
      p.access.SelectObservation(observation);
      p.memory.SetDoubleWord(p.area().ObservationValues.Plus(offset), bits);
    }
  };
}

TEST_F(QvRegLibTest, EveryFailureGoesBackWithTheWorkAreaAndHeapAsTheyWere) {
  const std::string fixture = DataSet(kNames, MakeFixture().Rows());
  const Roles roles{{"ONE", "X1", "X2"}, "Y", "W"};
  Table collinear_rows, zero_rows, negative_rows;
  for (int k = 1; k <= 12; ++k) {
    collinear_rows.push_back({static_cast<float>(k), 2.0f * k, static_cast<float>(k * k % 5)});
    zero_rows.push_back({static_cast<float>(k), 0.0f, static_cast<float>(k * k % 5)});
    negative_rows.push_back(
        {static_cast<float>(k), k == 7 ? -4.0f : 1.0f, static_cast<float>(k % 5)});
  }
  std::vector<std::string> wide_names;
  for (uint16_t j = 1; j <= 128; ++j) wide_names.push_back("V" + std::to_string(j));
  // 253 fields and the two generated label variables of a wildcard import
  // of two files with different names and extensions: 255 columns.
  std::string fields = "$Field\r\n", row1, row2;
  for (uint16_t j = 1; j <= 253; ++j) {
    fields += "V" + std::to_string(j) + " #\r\n";
    row1 += std::to_string((j * j) % 11) + " ";
    row2 += std::to_string(j % 7) + " ";
  }
  harness_.WriteFile("A1.QVX", fields + "$Data\r\n" + row1 + "\r\n" + row2 + "\r\n$End\r\n");
  harness_.WriteFile("A2.TXT", row2 + "\r\n");
  std::vector<bool> two_of_255(255, false);
  two_of_255[2] = two_of_255[3] = true;  // after $name and $extent
  platform::rootloader::RunEnvironment no_disk;
  no_disk.dos.disk_limit = 0;

  const struct {
    const char* what;
    std::string data_set;
    Roles roles;
    std::function<void(RegressionProgram&)> before;
    std::string shown;  // besides message 77
    std::vector<bool> selected;
    std::vector<std::string> options;
    platform::rootloader::RunEnvironment environment;
    bool bootstrap;
    std::string argument = "DATA.QVX";
  } cases[] = {
      {"no memory for the coefficients",
       fixture,
       roles,
       [this](RegressionProgram& p) {
         test_support::LeaveHeapFree(p.core.storage, harness_.loader().heap(), 0);
       },
       "Not enough memory for the regression.",
       FirstSelected(5, 3),
       {},
       {},
       false},
      {"no memory for the block of rows",
       fixture,
       roles,
       [this](RegressionProgram& p) {
         test_support::LeaveHeapFree(p.core.storage, harness_.loader().heap(), 240);
       },
       "Not enough memory for the regression.",
       FirstSelected(5, 3),
       {},
       {},
       false},
      {"no store for the replications",
       fixture,
       roles,
       [](RegressionProgram& p) { p.area().BootstrapCount = 10000; },
       "Not enough memory or disk space for the boot strap area",
       FirstSelected(5, 3),
       {"--xms", "64", "--ems", "0"},
       no_disk,
       true},
      {"more than 127 regressors",
       WideDataSet(128),
       Roles{wide_names, "Y", ""},
       nullptr,
       "",
       FirstSelected(129, 128),
       {},
       {},
       false},
      {"more than 16383 observations",
       fixture,
       roles,
       [](RegressionProgram& p) { p.area().UsedObservations = 16384; },
       "Not enough memory for the regression.",
       FirstSelected(5, 3),
       {},
       {},
       false},
      {"no observation in use",
       fixture,
       roles,
       [](RegressionProgram& p) { p.area().UsedObservations = 0; },
       "No observation or no variable is in use.",
       FirstSelected(5, 3),
       {},
       {},
       false},
      {"255 columns",
       "",
       Roles{{"V1", "V2"}, "V253", ""},
       nullptr,
       "No room for the estimate variable",
       two_of_255,
       {},
       {},
       false,
       "A?.*"},
      {"fewer selected than the count",
       fixture,
       Roles{{"ONE", "X1"}, "Y", "W"},
       [](RegressionProgram& p) { p.area().SelectedCount = 3; },
       "",
       FirstSelected(5, 2),
       {},
       {},
       false},
      {"collinear regressors",
       DataSet({"A", "B", "Y"}, collinear_rows),
       Roles{{"A", "B"}, "Y", ""},
       nullptr,
       "The regressors are collinear.",
       FirstSelected(3, 2),
       {},
       {},
       false},
      {"a regressor of zeros",
       DataSet({"A", "Z", "Y"}, zero_rows),
       Roles{{"A", "Z"}, "Y", ""},
       nullptr,
       "The regressors are collinear.",
       FirstSelected(3, 2),
       {},
       {},
       false},
      {"a value that is not a number",
       fixture,
       roles,
       Spoil({{3, kX1, kNotANumber}}),
       "The variable X1 has a value too large or not a number",
       FirstSelected(5, 3),
       {},
       {},
       false},
      // The rows are taken one after the other; the report is the first
      // weight refused, else the first column with a value that is not a
      // number: the dependent column first, then the regressors in order.
      {"a bad weight after a bad value of the first regressor",
       fixture,
       roles,
       Spoil({{2, kOne, kNotANumber}, {9, kWeight, kMinusOne}}),
       "Observation 9 has a weight below 0 or not a number",
       FirstSelected(5, 3),
       {},
       {},
       false},
      {"a bad value of X1 after one of X2",
       fixture,
       roles,
       Spoil({{2, kX2, kNotANumber}, {30, kX1, kInfinity}}),
       "The variable X1 has a value too large or not a number",
       FirstSelected(5, 3),
       {},
       {},
       false},
      {"a negative weight",
       DataSet({"A", "W", "Y"}, negative_rows),
       Roles{{"A"}, "Y", "W"},
       nullptr,
       "Observation 7 has a weight below 0 or not a number",
       FirstSelected(3, 1),
       {},
       {},
       false},
      {"resamples that stay collinear",
       IdentityDataSet(12),
       Roles{IdentityNames(12), "Y", ""},
       [](RegressionProgram& p) { p.area().BootstrapCount = 1; },
       "The regressors are collinear.",
       FirstSelected(13, 12),
       {"--seed", "3"},
       {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool returned = false;
    const auto run = Run(
        c.data_set, c.roles,
        [&](RegressionProgram& p) {
          if (c.before) c.before(p);
          heap_before_ = harness_.loader().heap().FreeBytes();
          if (c.bootstrap) {
            p.reglib.EstimateRegression();
            p.reglib.Bootstrap();
          } else {
            p.reglib.EstimateRegression();
          }
          returned = true;
        },
        R"("n" "n")", c.options, c.environment, c.argument);
    EXPECT_EQ(run.status, 0) << run.errors << run.report;
    EXPECT_FALSE(returned);
    if (!c.shown.empty()) {
      EXPECT_THAT(run.screens, HasSubstr(c.shown));
    }
    // After collinear regressors or a weight refused the question has no
    // hint of too many variables.
    const bool cause_given = c.shown.find("collinear") != std::string::npos ||
                             c.shown.find("weight below 0") != std::string::npos;
    EXPECT_THAT(run.screens, HasSubstr(cause_given ? "Regression stopped. Y ends"
                                                   : "Regression stopped (too many variables?)"));
    if (cause_given) {
      EXPECT_THAT(run.screens, Not(HasSubstr("too many variables")));
    }
    ExpectGivenBack(static_cast<uint16_t>(c.selected.size()), c.selected, c.bootstrap);
  }
}

// O, Y or Q at the question ends the run: the chart editor is not started.
TEST_F(QvRegLibTest, AnEndKeyEndsTheRun) {
  // The three letters are tried in mixed case, so the question has to accept both small and
  // capital ones.
  for (const char* key : {R"("y")", R"("Q")", R"("o")"}) {
    SCOPED_TRACE(key);
    Table rows;
    // The second column is twice the first. This collinearity is the quickest way to the question,
    // and the key under test is the second one in the script, after "n".
    for (int k = 1; k <= 6; ++k) rows.push_back({static_cast<float>(k), 2.0f * k, 1.0f});
    const auto run = Run(
        DataSet({"A", "B", "Y"}, rows), Roles{{"A", "B"}, "Y", ""},
        [&](RegressionProgram& p) { p.reglib.EstimateRegression(); }, std::string(R"("n" )") + key);
    EXPECT_EQ(run.status, 0) << run.errors << run.report;
    EXPECT_THAT(run.screens, HasSubstr("The regressors are collinear."));
    EXPECT_FALSE(editor_.started);
  }
}

// The new variable is "estimate" when that name is free, else "estimat2",
// "estimat3", ...: a data set saved with an estimate can be estimated again.
TEST_F(QvRegLibTest, TheNewVariableTakesAFreeName) {
  Table rows;
  for (int k = 1; k <= 6; ++k) rows.push_back({static_cast<float>(k), 3.0f * k + 1, 5.0f, 6.0f});
  // The names are eight letters long, so the digit replaces the last letter in place of being
  // added. The second case has both "estimat2" and "estimate" taken, in that order, and must go on
  // to 3.
  const struct {
    std::vector<std::string> names;
    const char* expected;
  } cases[] = {
      {{"X", "Y", "estimate", "B"}, "estimat2"},
      {{"X", "Y", "estimat2", "estimate"}, "estimat3"},
      {{"X", "Y", "A", "B"}, "estimate"},
  };
  for (const auto& c : cases) {
    std::string name;
    const auto run = Run(DataSet(c.names, rows), Roles{{"X"}, "Y", ""}, [&](RegressionProgram& p) {
      p.reglib.EstimateRegression();
      name = Read(p, 1).estimate_name;
      p.reglib.ReturnToEditor();
    });
    EXPECT_EQ(run.status, 0) << run.errors << run.report;
    EXPECT_EQ(name, c.expected);
    EXPECT_EQ(editor_.spare_name, c.expected);
  }
}

// The sample data set of monthly sales, with a label variable among the
// numeric ones: units on month and price, unweighted and weighted by the
// rain days, against the double-precision solution of the values read.
TEST_F(QvRegLibTest, SampleDataSetWithAndWithoutWeights) {
  std::ifstream in(std::filesystem::path(QUORVEX_SOURCE_DIR) / "samples" / "SALES.QVX",
                   std::ios::binary);
  std::stringstream sample;
  sample << in.rdbuf();
  for (const bool weighted : {false, true}) {
    SCOPED_TRACE(weighted ? "weighted" : "unweighted");
    Table x;
    std::vector<float> y, w;
    Estimated got;
    const auto run =
        Run(sample.str(), Roles{{"MONTH", "PRICE"}, "UNITS", weighted ? "RAINDAYS" : ""},
            [&](RegressionProgram& p) {
              for (uint16_t k = 1; k <= p.area().ObservationCount; ++k) {
                x.push_back({p.Value(p.Item("MONTH"), k), p.Value(p.Item("PRICE"), k)});
                y.push_back(p.Value(p.Item("UNITS"), k));
                w.push_back(weighted ? p.Value(p.Item("RAINDAYS"), k) : 1.0f);
              }
              p.reglib.EstimateRegression();
              got = Read(p, 2);
              p.reglib.ReturnToEditor();
            });
    ASSERT_EQ(run.status, 0) << run.errors << run.report;
    ASSERT_GT(y.size(), 20u);
    const Reference expected = WeightedLeastSquares(x, y, w);
    for (size_t j = 0; j < 2; ++j)
      ExpectClose(got.coefficients[j], expected.coefficients[j],
                  "coefficient " + std::to_string(j));
    for (size_t k = 0; k < y.size(); ++k)
      ExpectClose(got.fitted[k], expected.fitted[k], "fitted " + std::to_string(k));
    ExpectClose(got.correlation, expected.correlation, "correlation");
    // MONTH, PRICE, UNITS, "estimate", SHOP, RAINDAYS.
    EXPECT_EQ(got.list, (std::vector<uint16_t>{1, 4, 3, 6, 2, 5}));
    ExpectGivenBack(5, {true, false, false, true, false}, true);
  }
}

// A store that cannot be released is reported with its name and the work
// goes on: here the replications' extended-memory block is gone before
// LeaveBootstrap releases it.
TEST_F(QvRegLibTest, AStoreThatCannotBeReleasedIsReportedAndWorkGoesOn) {
  Table rows;
  for (int k = 1; k <= 8; ++k) rows.push_back({static_cast<float>(k), 2.0f * k + (k % 3)});
  bool went_on = false;
  const auto run = Run(
      DataSet({"X", "Y"}, rows), Roles{{"X"}, "Y", ""},
      [&](RegressionProgram& p) {
        p.reglib.EstimateRegression();
        p.area().BootstrapCount = 10;
        p.reglib.Bootstrap();
        const platform::FarPtr store = p.area().BootstrapStore;
        ASSERT_EQ(p.memory.At<storage::Escalier>(store).kind, storage::kExtendedStore);
        const uint16_t handle =
            p.memory.At<storage::EscalierSlot>(store.Plus(sizeof(storage::Escalier)))
                .store_place.handle;
        ASSERT_FALSE(p.stores.xmanager.Free(handle));
        p.reglib.LeaveBootstrap();
        went_on = !p.reglib.bootstrap_mode() && p.area().BootstrapStore.IsNil();
        p.reglib.ReturnToEditor();
      },
      R"("n")");
  EXPECT_EQ(run.status, 0) << run.errors << run.report;
  EXPECT_THAT(run.screens, HasSubstr("The boot store could not be released"));
  EXPECT_TRUE(went_on);
  ExpectGivenBack(2, {true, false}, true);
}

}  // namespace
}  // namespace qv::regression::testing
