// The language run-time's mathematical functions on REAL (IEEE single), the
// procedures a program hands to the libraries that borrow them.
#pragma once

#include <cmath>

namespace qv::runtime {

inline float SquareRoot(float x) { return std::sqrt(x); }
inline float Exponential(float x) { return std::exp(x); }
inline float Logarithm(float x) { return std::log(x); }
inline float Sine(float x) { return std::sin(x); }
inline float Cosine(float x) { return std::cos(x); }
inline float ArcTangent(float x) { return std::atan(x); }

}  // namespace qv::runtime
