#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "normal_equations.h"
#include "regression/least_squares.h"
#include "regression/matrice.h"
#include "regression_machine.h"

namespace qv::regression {
namespace {

using Columns = std::vector<std::vector<float>>;

// Least squares in double precision by the normal equations (X'X) b = X'y.
std::vector<double> NormalEquations(const Columns& x, const std::vector<float>& y) {
  const size_t n = x.size();
  std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j)
      for (size_t k = 0; k < y.size(); ++k) a[i][j] += double{x[i][k]} * x[j][k];
    for (size_t k = 0; k < y.size(); ++k) a[i][n] += double{x[i][k]} * y[k];
  }
  return testing::SolveLinearSystem(a);
}

class LeastSquaresStoreTest : public test_support::ModuleFixture<fixtures::RegressionMachine> {
 protected:
  // Runs the body in the test program, which must end normally.
  void Run(const std::function<void(fixtures::RegressionMachine&)>& body) {
    const test_support::RunResult run =
        RunProgram(body, fixtures::RegressionOptions(), fixtures::RegressionEnvironment());
    EXPECT_EQ(run.status, 0) << run.report << run.errors;
  }

  float Coefficient(const LeastSquaresWork& w, uint16_t j) {
    return RealArray::In(program().memory(), w.coefficients, w.regressors).Get(j - 1u);
  }
  float R(const LeastSquaresWork& w, uint16_t i, uint16_t j) {
    return RealArray::In(program().memory(), w.triangle, w.regressors * (w.regressors + 1u) / 2u)
        .Get(TriangleIndex(i, j, w.regressors) - 1u);
  }
};

// Rows weighted by the root of their weight and columns scaled by their
// largest magnitude, as the estimation prepares them: a constant, x, x^2 and
// a wave, with y a noisy combination of them.
TEST_F(LeastSquaresStoreTest, WeightedProblemMatchesDoublePrecisionSolution) {
  Run([&](fixtures::RegressionMachine& p) {
    constexpr uint16_t m = 60;
    Columns x(4, std::vector<float>(m));
    std::vector<float> y(m);
    for (uint16_t k = 0; k < m; ++k) {
      const float t = static_cast<float>(k) / m;
      const float w = std::sqrt(1.0f + static_cast<float>(k % 5));
      const float raw[4] = {1.0f, t, t * t, std::sin(7.0f * t)};
      for (size_t j = 0; j < 4; ++j) x[j][k] = raw[j] * w;
      y[k] = (2.0f - 3.0f * t + 0.5f * t * t + 1.5f * raw[3] + 0.01f * std::cos(31.0f * k)) * w;
    }
    const std::vector<double> expected = NormalEquations(x, y);

    const LeastSquaresWork work = p.OpenProblem(x, y);
    SolveLeastSquares(p.escalier(), p.memory(), work);

    for (uint16_t j = 1; j <= 4; ++j)
      EXPECT_NEAR(Coefficient(work, j), expected[j - 1u], 2e-4 * std::fabs(expected[j - 1u]) + 2e-5)
          << "coefficient " << j;

    // The store now holds q1..qn, orthonormal, with X = QR; y is untouched.
    Columns q;
    for (uint16_t j = 1; j <= 4; ++j) q.push_back(p.Column(work, j));
    for (uint16_t i = 1; i <= 4; ++i)
      for (uint16_t j = 1; j <= 4; ++j) {
        double qq = 0;
        for (uint16_t k = 0; k < m; ++k) qq += double{q[i - 1u][k]} * q[j - 1u][k];
        EXPECT_NEAR(qq, i == j ? 1.0 : 0.0, 1e-5) << "q" << i << ".q" << j;
      }
    for (uint16_t j = 1; j <= 4; ++j)
      for (uint16_t k = 0; k < m; ++k) {
        double qr = 0;
        for (uint16_t i = 1; i <= j; ++i) qr += double{q[i - 1u][k]} * R(work, i, j);
        EXPECT_NEAR(qr, x[j - 1u][k], 3e-5) << "column " << j << " row " << k;
      }
    EXPECT_EQ(p.Column(work, 5), y);
    EXPECT_GT(R(work, 1, 1), 0.0f);
  });
}

// The solve over the store does exactly what the same solve over a plain
// matrix does, bit for bit, with n(n+1)/2 column exchanges for the factoring
// and n+1 for the projection.
TEST_F(LeastSquaresStoreTest, StoreAndPlainMatrixGiveTheSameBits) {
  Run([&](fixtures::RegressionMachine& p) {
    constexpr uint16_t m = 500, n = 6;
    Columns x(n, std::vector<float>(m));
    std::vector<float> y(m);
    for (uint16_t k = 0; k < m; ++k) {
      for (uint16_t j = 0; j < n; ++j) x[j][k] = std::cos(0.37f * (j + 1) * k + j);
      y[k] = std::sin(0.01f * k) + 0.25f * x[2][k];
    }
    const LeastSquaresWork work = p.OpenProblem(x, y);
    SolveLeastSquares(p.escalier(), p.memory(), work);

    Columns plain = x;
    plain.push_back(y);
    std::vector<float> basis(m), triangle(n * (n + 1) / 2), coefficients(n);
    int exchanges = 0;
    SolveLeastSquares(
        [&](uint16_t item) {
          ++exchanges;
          return RealArray(plain[item - 1u].data());
        },
        LeastSquaresArrays{RealArray(basis.data()), RealArray(triangle.data()),
                           RealArray(coefficients.data()), n, m});

    EXPECT_EQ(exchanges, n * (n + 1) / 2 + n + 1);
    for (uint16_t j = 1; j <= n; ++j) {
      EXPECT_EQ(Coefficient(work, j), coefficients[j - 1u]);
      EXPECT_EQ(p.Column(work, j), plain[j - 1u]);
      for (uint16_t i = 1; i <= j; ++i)
        EXPECT_EQ(R(work, i, j), triangle[TriangleIndex(i, j, n) - 1u]);
    }
  });
}

// Collinear columns, a NIL store and a store without room for every column
// all leave R(1,1) = 0 and zero coefficients in emulated memory.
TEST_F(LeastSquaresStoreTest, FailuresLeaveTheZeroResult) {
  Run([&](fixtures::RegressionMachine& p) {
    const std::vector<float> column{1, 2, 3, 4};
    const LeastSquaresWork collinear = p.OpenProblem({column, column}, {4, 3, 2, 1});

    LeastSquaresWork nil = p.OpenProblem({column, {1, 0, 0, 1}}, {4, 3, 2, 1});
    nil.columns = platform::kNil;

    LeastSquaresWork short_store = p.OpenProblem({column}, {4, 3, 2, 1});
    short_store.regressors = 2;
    short_store.triangle = p.Allocate(3);
    short_store.coefficients = p.Allocate(2);

    LeastSquaresWork short_pages = p.OpenProblem({column, {1, 0, 0, 1}}, {4, 3, 2, 1});
    short_pages.observations = 5;
    short_pages.basis = p.Allocate(5);

    for (const LeastSquaresWork& work : {collinear, nil, short_store, short_pages}) {
      const RealArray c = RealArray::In(p.memory(), work.coefficients, work.regressors);
      c.Set(0, 9.0f);
      c.Set(1, 9.0f);
      SolveLeastSquares(p.escalier(), p.memory(), work);
      EXPECT_EQ(R(work, 1, 1), 0.0f);
      EXPECT_EQ(c.Get(0), 0.0f);
      EXPECT_EQ(c.Get(1), 0.0f);
    }
  });
}

}  // namespace
}  // namespace qv::regression
