// The parameter set of a soil column run: the soil file, the run file and the two exponents
// derived from them.
#pragma once

#include <cmath>
#include <cstdint>

namespace soilcol {

// The soil file's values in the order of its lines, and the exponents of k and d.
struct soil_params {
  double r0, thmin, thmax, th0, kv, d0, dth0, p;
  double a, b;
};

// The run file's values in the order of its lines.
struct run_params {
  double dz;
  std::int32_t iz;
  double dt;
  std::int32_t tmax;
  std::int32_t cnt;
};

// The exponent that makes top·exp(e·(th0/thmax − 1)) equal the anchor: a from kv and r0, b from
// d0 and dth0. It uses the plain ratio th0/thmax, not the scaled water content of k and d.
inline double anchored_exponent(double top, double anchor, double th0, double thmax) {
  return std::log(top / anchor) / (1.0 - th0 / thmax);
}

}  // namespace soilcol
