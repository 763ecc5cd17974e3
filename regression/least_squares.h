// The least-squares solver of the regression, in double precision:
// Householder QR of the (weighted) rows, taken a block of rows at a time.
// The solver keeps the upper triangle R of the rows so far and the right
// side Q'y; each full block B of rows below R is reduced to zero by n
// Householder reflections of the stacked matrix [R; B], which give the new R
// and Q'y (the structured update of LAPACK's xTPQRT), and the part of y that
// the reflections leave in the block is residual. A row is only ever held in
// the block, so memory grows with n^2 and the block, never with m*n, and the
// orthogonal reflections keep the solution backward stable whatever the
// condition of the regressors.
//
// After all rows, the solution b = R^-1 Q'y and the condition of the
// problem: kappa, the largest of ||x_j|| ||row j of R^-1|| over the
// regressors (the root of the uncentred variance inflation factor; 1 for
// orthogonal columns, as large as 1 / sin of the angle between a column
// and the span of the others), and the residual's angle theta (tan theta =
// ||residual|| / ||fit||). The coefficients' relative sensitivity to a
// relative change e of the inputs is about kappa (1 + kappa tan theta) e.
// The problem is singular in double precision when a diagonal element of
// R is 0.0 or kappa (m + n) times double's epsilon reaches 1: a column is
// then dependent on the others to within the rounding of the reflections.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "regression/matrice.h"

namespace qv::regression {

// 1-based position of R(i, j), 1 <= i <= j <= n, in a packed triangle
// (row by row, elements with i <= j), in unsigned 16-bit arithmetic.
constexpr uint16_t TriangleIndex(uint16_t i, uint16_t j, uint16_t n) {
  const uint16_t before = static_cast<uint16_t>(i - 1);
  return static_cast<uint16_t>(before * n - static_cast<uint16_t>(before * i) / 2 + j);
}

// The solver's arrays: the packed triangle of n(n+1)/2 doubles, the right
// side of n + 1 doubles (Q'y, then the residual sum of squares) and a block
// of `block_rows` rows of n + 1 doubles, column after column (the n
// regressors, then y).
struct LeastSquaresArrays {
  DoubleArray triangle;
  DoubleArray right_side;
  DoubleArray block;
  uint16_t regressors;  // n >= 1
  uint16_t block_rows;  // >= 1
};

// The bytes of the arrays for n regressors and a block of rows.
uint16_t TriangleBytes(uint16_t n);
uint16_t RightSideBytes(uint16_t n);
uint16_t BlockBytes(uint16_t n, uint16_t rows);
// The rows of a block for n regressors: as many as fit in 16 KB, at least
// one and no more than m.
uint16_t BlockRows(uint16_t n, uint16_t m);

struct LeastSquaresSolution {
  bool singular = true;       // the coefficients are then all 0.0
  uint32_t rows = 0;          // the rows taken
  double condition = 0.0;     // kappa
  double sensitivity = 0.0;   // kappa (1 + kappa tan theta)
  double residual_sum = 0.0;  // of the squared residuals of the solution
};

class LeastSquares {
 public:
  explicit LeastSquares(const LeastSquaresArrays& arrays);

  // Forgets every row taken.
  void Clear();
  // One row: the n regressor values and y (each already multiplied by the
  // root of the row's weight).
  void AddRow(std::span<const double> x, double y);
  // Takes the rows still in the block and gives the solution, its n
  // coefficients into `b`.
  LeastSquaresSolution Solve(std::span<double> b);
  // The diagonal of (X'X)^-1 = R^-1 R^-T, after Solve of a problem that is
  // not singular.
  std::vector<double> InverseDiagonal() const;

 private:
  double R(uint16_t i, uint16_t j) const;  // from 1
  void SetR(uint16_t i, uint16_t j, double value) const;
  // Reduces the block's rows to zero into R and Q'y.
  void Fold();

  LeastSquaresArrays a_;
  uint16_t in_block_ = 0;
  uint32_t rows_ = 0;
};

}  // namespace qv::regression
