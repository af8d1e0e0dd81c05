// Columns for the stepping tests: soils with equal and unequal exponents, infinite and
// not-a-number exponents, thmin above thmax, and starting profiles at and beyond the bounds.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "plain_stepping.hpp"
#include "soil_values.hpp"
#include "threads/stepping.hpp"
#include "worked_soil.hpp"

namespace soilcol_test {

enum class start_kind {
  computed,   // start mode 1
  beyond,     // nodes at, next to and beyond thmin and thmax, and random values between
  with_nan,   // the computed profile with a NaN node and a -NaN node
  infinite,   // the computed profile with +inf beside -inf: a face with no mean but a difference
  zero,       // the cleared profile of the other start modes
};

struct column_case {
  int line;
  std::string name;
  soil_values soil;
  int iz;
  int tmax;
  start_kind start = start_kind::computed;
  double dz = 0.001, dt = 0.25;
};

inline soilcol::column_params params_of(const column_case& c) {
  return soilcol::column_of(soil_params_of(c.soil),
                            {.dz = c.dz, .iz = c.iz, .dt = c.dt, .tmax = c.tmax, .cnt = 1});
}

// The starting profile of nodes 0 .. iz; entries beyond stay as they are.
inline void start_profile(const column_case& c, std::vector<double>& th) {
  const double lo = c.soil.thmin, hi = c.soil.thmax;
  switch (c.start) {
    case start_kind::computed:
      plain::start_profile(params_of(c), c.soil.th0, c.iz, th);
      break;
    case start_kind::beyond: {
      // Pairs of equal nodes put a face exactly on a bound.
      const double marks[] = {hi + 0.05, hi, hi, std::nextafter(hi, 0.0), lo, lo,
                              std::nextafter(lo, 1.0), lo - 0.02, std::nextafter(lo, 0.0)};
      std::mt19937_64 random(20240611);
      std::uniform_real_distribution<double> between(lo - 0.1, hi + 0.1);
      for (int i = 0; i <= c.iz; ++i) th[i] = i % 3 == 0 ? marks[(i / 3) % 9] : between(random);
      break;
    }
    case start_kind::with_nan:
      plain::start_profile(params_of(c), c.soil.th0, c.iz, th);
      th[c.iz / 2] = std::numeric_limits<double>::quiet_NaN();
      th[c.iz] = -std::numeric_limits<double>::quiet_NaN();
      break;
    case start_kind::infinite:
      plain::start_profile(params_of(c), c.soil.th0, c.iz, th);
      th[c.iz / 3] = std::numeric_limits<double>::infinity();
      th[c.iz / 3 + 1] = -std::numeric_limits<double>::infinity();
      break;
    case start_kind::zero:
      for (int i = 0; i <= c.iz; ++i) th[i] = 0.0;
      break;
  }
}

inline std::string case_name(const column_case& c) { return c.name; }
// Test listings name a case instead of dumping its bytes.
inline void PrintTo(const column_case& c, std::ostream* os) { *os << c.name; }

}  // namespace soilcol_test
