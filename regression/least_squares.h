// The least-squares solver of the regression: modified Gram-Schmidt
// factoring of the regressor columns with a collinearity test, projection of
// the dependent column and back substitution, all in single-precision REAL
// arithmetic. The columns stay in their store and come into one window a
// column at a time; beside the window the solver keeps one column-sized basis
// buffer and the packed upper triangle R. The estimation owns every object,
// creates them before the call and frees them after it.
//
// Success or failure is told by R(1,1): after a success it is the positive
// length of the first column; after a failure it is exactly 0.0 and every
// coefficient is 0.0.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/machine/far_ptr.h"
#include "platform/machine/memory.h"
#include "regression/matrice.h"
#include "storage/escalier.h"

namespace qv::regression {

// A column whose remaining length, after the earlier columns have been
// projected out of it, falls below this fraction of the smallest earlier
// remaining length makes the regressors collinear.
inline constexpr float CollinearityLimit = 0.001f;

// 1-based position of R(i, j), 1 <= i <= j <= n, in the packed triangle
// (row by row, elements with i <= j), in unsigned 16-bit arithmetic.
constexpr uint16_t TriangleIndex(uint16_t i, uint16_t j, uint16_t n) {
  const uint16_t before = static_cast<uint16_t>(i - 1);
  return static_cast<uint16_t>(before * n - static_cast<uint16_t>(before * i) / 2 + j);
}

// Brings column `item` (1..n regressors, n+1 the dependent column) into the
// window and gives the window; the column held before is written back, so
// changes made in the window persist.
using BringColumn = std::function<RealArray(uint16_t item)>;

// The solver's buffers besides the columns.
struct LeastSquaresArrays {
  RealArray basis;         // m REALs
  RealArray triangle;      // n(n+1)/2 REALs, packed R
  RealArray coefficients;  // n REALs: the solution b on return
  uint16_t regressors;     // n; with none there is nothing to solve
  uint16_t observations;   // m >= 1
};

// Factors the columns that `bring` gives and solves for the coefficients. On
// success items 1..n hold the orthonormal columns q1..qn and item n+1 is
// unchanged. A zero or non-numeric length fails like a collinear column, so
// no length is ever divided by zero.
void SolveLeastSquares(const BringColumn& bring, const LeastSquaresArrays& arrays);

// The objects the estimation hands to the solver, all in emulated memory.
struct LeastSquaresWork {
  platform::FarPtr columns;       // escalier of n+1 items of 4*m bytes
  platform::FarPtr window;        // the escalier's slot buffer
  platform::FarPtr basis;         // m REALs
  platform::FarPtr triangle;      // n(n+1)/2 REALs
  platform::FarPtr coefficients;  // n REALs
  uint16_t regressors;            // n; with none there is nothing to solve
  uint16_t observations;          // m >= 1
};

// The solver over a column store: each column comes into the window by
// FetchItem, which writes the column held before back into the store. A NIL
// store, or one with fewer than n+1 items or pages shorter than a column,
// gives the failure result rather than working on what the window last held.
void SolveLeastSquares(storage::ESCALIER& escalier, platform::Memory& memory,
                       const LeastSquaresWork& work);

}  // namespace qv::regression
