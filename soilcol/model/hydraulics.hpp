// Hydraulic conductivity k and diffusivity d: one exponential rule in the water content,
// clamped to the scaled range between thmin and thmax.
#pragma once

#include <cmath>

namespace soilcol {

// The rule shared by k and d: top is kv (or d0), e the exponent a (or b).
inline double hydraulic_rule(double top, double e, double th, double thmin, double thmax) {
  if (th >= thmax) return top;
  if (th <= thmin) return top * std::exp(-e);
  double s = (th - thmin) / (thmax - thmin);
  return top * std::exp(e * (s - 1.0));
}

inline double k(double kv, double a, double th, double thmin, double thmax) {
  return hydraulic_rule(kv, a, th, thmin, thmax);
}

inline double d(double d0, double b, double th, double thmin, double thmax) {
  return hydraulic_rule(d0, b, th, thmin, thmax);
}

}  // namespace soilcol
