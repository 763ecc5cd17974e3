/*
 * Carries the inner loops of the solver's reflections; neither kernel checks its arrays, which
 * must hold at least `length` elements.
 */
#include "regression/matrice.h"

namespace qv::regression {

void SubtractScaled(DoubleArray destination, DoubleArray a, DoubleArray b, double s,
                    uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) destination.Set(i, a.Get(i) - s * b.Get(i));
}

double DotProduct(DoubleArray a, DoubleArray b, uint16_t length) {
  double sum = 0.0;
  for (uint16_t i = 0; i < length; ++i) sum += a.Get(i) * b.Get(i);
  return sum;
}

}  // namespace qv::regression
