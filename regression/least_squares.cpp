/*
 * Factors the regressor columns into orthonormal columns and a packed triangle, then projects the
 * dependent column and solves backwards for the coefficients. The store version checks sizes and
 * wraps column fetching in a callback; the other version does the arithmetic and knows nothing of
 * storage. Columns share one window, so a column needed beside another is first copied to the
 * basis buffer.
 */
#include "regression/least_squares.h"

#include <cmath>

namespace qv::regression {
namespace {

// The failure result: R(1,1) = 0.0 and n zero coefficients.
void Fail(const LeastSquaresArrays& a) {
  // The rest of the triangle may keep partial factors, so only R(1,1) tells the outcome.
  a.coefficients.Clear(a.regressors);
  a.triangle.Set(0, 0.0f);
}

}  // namespace

void SolveLeastSquares(const BringColumn& bring, const LeastSquaresArrays& a) {
  const uint16_t n = a.regressors;
  const uint16_t m = a.observations;
  if (n == 0) return;  // no regressor: nothing to factor and no R(1,1) to report in
  // Zero-based: with n = 3, R(2,2) is the fourth packed element, index 3.
  const auto r = [&](uint16_t i, uint16_t j) -> size_t { return TriangleIndex(i, j, n) - 1u; };

  float smallest = 0.0f;
  for (uint16_t i = 1; i <= n; ++i) {
    RealArray window = bring(i);
    const float length = std::sqrt(DotProduct(window, window, m));
    if (i == 1) {
      // A first column of length 0 would make every later ratio a division by zero.
      if (!(length > 0.0f)) return Fail(a);
      smallest = length;
    } else {
      // Written so that a length that is not a number fails as well.
      if (!(length / smallest >= CollinearityLimit)) return Fail(a);
      // Lengths 5, 0.01 and 0.00002 all pass, each ratio being at least 0.002.
      if (length < smallest) smallest = length;
    }
    a.triangle.Set(r(i, i), length);
    ScaleVector(window, window, 1.0f / length, m);
    // The next bring replaces the window, so q_i must be copied first.
    a.basis.CopyFrom(window, m);
    if (i == n) break;
    for (uint16_t j = i + 1; j <= n; ++j) {
      window = bring(j);
      const float projection = DotProduct(window, a.basis, m);
      a.triangle.Set(r(i, j), projection);
      SubtractScaled(window, window, a.basis, projection, m);
    }
  }

  a.coefficients.Clear(n);
  // The last basis column is finished with, so its buffer can hold the dependent column.
  a.basis.CopyFrom(bring(static_cast<uint16_t>(n + 1)), m);
  for (uint16_t j = 1; j <= n; ++j) a.coefficients.Set(j - 1u, DotProduct(bring(j), a.basis, m));

  // For n = 2: b2 = t2 / R22, then b1 = (t1 - R12 b2) / R11.
  uint16_t k = n;
  float t = a.coefficients.Get(n - 1u);
  for (;;) {
    a.coefficients.Set(k - 1u, t / a.triangle.Get(r(k, k)));
    if (k == 1) break;
    --k;
    t = a.coefficients.Get(k - 1u);
    for (uint16_t j = k + 1; j <= n; ++j)
      t = t - a.triangle.Get(r(k, j)) * a.coefficients.Get(j - 1u);
  }
}

void SolveLeastSquares(storage::ESCALIER& escalier, platform::Memory& memory,
                       const LeastSquaresWork& work) {
  const uint16_t n = work.regressors;
  const uint16_t m = work.observations;
  const LeastSquaresArrays arrays{
      RealArray::In(memory, work.basis, m),
      RealArray::In(memory, work.triangle, static_cast<uint32_t>(n) * (n + 1u) / 2u),
      RealArray::In(memory, work.coefficients, n), n, m};
  if (n == 0) return;
  if (work.columns.IsNil()) return Fail(arrays);
  const auto& header = memory.At<storage::Escalier>(work.columns);
  const uint16_t page_size = header.page_size;
  if (header.item_count < n + 1u || page_size < m * uint32_t{sizeof(float)}) return Fail(arrays);

  SolveLeastSquares(
      [&](uint16_t item) {
        const uint16_t slot = escalier.FetchItem(work.columns, item);
        // Slots count from 1, so slot 1 starts at offset 0.
        return RealArray::In(memory,
                             work.window.Plus(static_cast<uint16_t>((slot - 1u) * page_size)), m);
      },
      arrays);
}

}  // namespace qv::regression
