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

// What the stepping needs of a run: the soil's hydraulic parameters with both exponents, and
// the run's node spacing and time step.
struct column_params {
  double kv, a, d0, b, thmin, thmax, p, r0, dz, dt;
};

// The one place where the stepping's parameters are taken from the two files' values.
inline column_params column_of(const soil_params& s, const run_params& r) {
  return {.kv = s.kv, .a = s.a, .d0 = s.d0, .b = s.b, .thmin = s.thmin, .thmax = s.thmax,
          .p = s.p, .r0 = s.r0, .dz = r.dz, .dt = r.dt};
}

// The exponent that makes top·exp(e·(th0/thmax − 1)) equal the anchor: a from kv and r0, b from
// d0 and dth0. It uses the plain ratio th0/thmax, not the scaled water content of k and d.
inline double anchored_exponent(double top, double anchor, double th0, double thmax) {
  return std::log(top / anchor) / (1.0 - th0 / thmax);
}

}  // namespace soilcol
