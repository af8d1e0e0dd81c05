// Soils and the bit comparison shared by the kernel tests.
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

}  // namespace soilcol_test
