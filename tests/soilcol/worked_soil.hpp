// The soil parameters of a soil file's values with the exponents derived as the program
// derives them, and those of the worked example.
#pragma once

#include "model/parameters.hpp"
#include "soil_values.hpp"

namespace soilcol_test {

inline soilcol::soil_params soil_params_of(const soil_values& v) {
  return {.r0 = v.r0, .thmin = v.thmin, .thmax = v.thmax, .th0 = v.th0, .kv = v.kv, .d0 = v.d0,
          .dth0 = v.dth0, .p = v.p, .a = soilcol::anchored_exponent(v.kv, v.r0, v.th0, v.thmax),
          .b = soilcol::anchored_exponent(v.d0, v.dth0, v.th0, v.thmax)};
}

inline soilcol::soil_params worked_soil() { return soil_params_of({}); }

}  // namespace soilcol_test
