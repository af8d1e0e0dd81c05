// The soil parameters of the worked example, with the exponents derived as the program does.
#pragma once

#include "parameters.hpp"

namespace soilcol_test {

inline soilcol::soil_params worked_soil() {
  soilcol::soil_params s{.r0 = 1.0e-8, .thmin = 0.05, .thmax = 0.40, .th0 = 0.10, .kv = 1.0e-5,
                         .d0 = 1.0e-6, .dth0 = 1.0e-9, .p = 1.0, .a = 0.0, .b = 0.0};
  s.a = soilcol::anchored_exponent(s.kv, s.r0, s.th0, s.thmax);
  s.b = soilcol::anchored_exponent(s.d0, s.dth0, s.th0, s.thmax);
  return s;
}

}  // namespace soilcol_test
