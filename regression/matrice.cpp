/*
 * Plain element-by-element loops over REAL arrays, which the solver calls to measure, project and
 * scale its columns.
 */
#include "regression/matrice.h"

namespace qv::regression {

void SubtractScaled(RealArray destination, RealArray a, RealArray b, float s, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) {
    // Kept apart from the subtraction: a fused multiply-add could round differently.
    const float product = s * b.Get(i);
    destination.Set(i, a.Get(i) - product);
  }
}

float DotProduct(RealArray a, RealArray b, uint16_t length) {
  float sum = 0.0f;
  for (uint16_t i = 0; i < length; ++i) sum += a.Get(i) * b.Get(i);
  return sum;
}

void ScaleVector(RealArray destination, RealArray source, float s, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) destination.Set(i, s * source.Get(i));
}

}  // namespace qv::regression
