// Columns of the worked soil's bounds (thmin 0.05, thmax 0.40, th0 0.10) with chosen r0, kv, d0,
// dth0, p, dz and dt, for the stability figures and their warnings.
#pragma once

#include "model/parameters.hpp"

namespace soilcol_test {

inline soilcol::column_params column_with(double r0, double kv, double d0, double dth0, double p,
                                          double dz, double dt) {
  const double thmin = 0.05, thmax = 0.40, th0 = 0.10;
  return {.kv = kv, .a = soilcol::anchored_exponent(kv, r0, th0, thmax), .d0 = d0,
          .b = soilcol::anchored_exponent(d0, dth0, th0, thmax), .thmin = thmin,
          .thmax = thmax, .p = p, .r0 = r0, .dz = dz, .dt = dt};
}

}  // namespace soilcol_test
