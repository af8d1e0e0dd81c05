// Soils and the bit comparison shared by the lane loops tests.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "column_cases.hpp"

namespace soilcol_test {

inline std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The bits of a value, or just "NaN": the sign and payload of a NaN out of a commutative
// operation on two NaNs follow the compiler's choice of operand order, in the plain port and in
// the scalar loop alike, and no output shows them.
inline std::uint64_t value_bits(double v) { return std::isnan(v) ? 0x7ff8000000000000 : bits(v); }

// k and d with exponents of their own.
inline const soil_values unequal{.dth0 = 3.0e-10};

// thmin above thmax.
inline const soil_values reversed_bounds{.thmin = 0.45};

// The worked soil with its anchors moved so that the exponents come out near a and b. With
// a == b, kv and d0 and the two anchors are the same numbers, so a and b are the same bits.
inline soil_values with_exponents(double a, double b) {
  soil_values s;
  const double span = 1.0 - s.th0 / s.thmax;
  if (a == b) s.d0 = s.kv;
  s.r0 = s.kv * std::exp(-span * a);
  s.dth0 = a == b ? s.r0 : s.d0 * std::exp(-span * b);
  return s;
}

// Exponents next to the lane exponential's range (700): just inside, where the face loops know
// that every argument is in range, and outside, where they test each lane; the arguments -a and
// -b of the faces at thmin lie next to the edge, and beyond 708 their results are subnormal.
inline const soil_values inside_range_edge = with_exponents(699.5, 699.5);
inline const soil_values outside_range_edge = with_exponents(712.0, 712.0);
inline const soil_values across_range_edge = with_exponents(699.5, 700.5);

// A diffusivity so small that the fluxes' dividends d·(hi - lo) lie below the range whose
// quotients the lanes take without a divide.
inline const soil_values tiny_diffusivity{.d0 = 1.0e-300, .dth0 = 1.0e-303};

// Negative exponents (anchors above the saturated values): arguments above 0, results above 1.
inline const soil_values negative_exponents = with_exponents(-6.0, -8.5);

}  // namespace soilcol_test
