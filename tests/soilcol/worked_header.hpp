// The run log header of the worked soil with dz 0.001 and dt 0.25, for any iz, tmax and cnt.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace soilcol_test {

inline std::string i7_record(const char* label, int v) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%7d", label, v);
  return text;
}

inline std::vector<std::string> worked_header(int iz, int tmax, int cnt) {
  return {
      "# kv     =  0.1000000000E-04",
      "# a      =  0.9210340372E+01",
      "# d0     =  0.1000000000E-05",
      "# b      =  0.9210340372E+01",
      "# thmin  =  0.5000000000E-01",
      "# thmax  =  0.4000000000E+00",
      "# th0    =  0.1000000000E+00",
      "# r0     =  0.1000000000E-07",
      "# p      =  0.1000000000E+01",
      "# k(th0) =  0.3727593720E-08",
      "# d(th0) =  0.3727593720E-09",
      "# dz     =  0.1000000000E-02",
      i7_record("# iz     = ", iz),
      "# dt     =  0.2500000000E+00",
      i7_record("# tmax   = ", tmax),
      i7_record("# cnt    = ", cnt),
  };
}

}  // namespace soilcol_test
