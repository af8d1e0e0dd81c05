// Fixed-point fields of every decimal count the layer forms by integer scaling, checked against
// the text std::to_chars gives for the same value: both must round the exact binary value.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "writing/render.hpp"

namespace {

using recio::detail::record_buffer;

constexpr int wide = 48;  // room for every value below 10^18 with 17 decimals and a sign

std::string f_field(int d, double value) {
  static record_buffer out;
  out.clear();
  recio::detail::render_f(out, wide, d, value);
  return std::string(out.text());
}

// The field by the rules of F, built on std::to_chars: the sign only for a value below zero
// that does not round to zero, the point also for no decimals, right-justified.
std::string expected_field(int d, double value) {
  char text[400];
  const double magnitude = std::fabs(value);
  char* end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::fixed, d).ptr;
  std::string digits(text, end);
  if (d == 0) digits += '.';
  const bool negative = value < 0 && digits.find_first_not_of("0.") != std::string::npos;
  if (negative) digits.insert(digits.begin(), '-');
  return std::string(static_cast<std::size_t>(wide) - digits.size(), ' ') + digits;
}

// Values that test the rounding: exact ties at the last decimal and their neighbours, values
// at every scale from subnormals to the largest the integer scaling takes, and a spread of
// bit patterns from a fixed-seed generator.
std::vector<double> values_for(int d) {
  std::vector<double> v = {0.0, -0.0, 0.5, -0.5, 1.5, 2.5, 0.25, 0.125, 0.05, -0.05, 0.15, 99.95, -99.95,
                           1e-300, std::numeric_limits<double>::denorm_min(), 0.1, 0.3, 1.0 / 3.0};
  const double unit = std::pow(10.0, -d);
  for (int k = 0; k < 40; ++k) {
    const double tie = (k + 0.5) * unit;
    v.push_back(tie);
    v.push_back(std::nextafter(tie, 0.0));
    v.push_back(std::nextafter(tie, 1.0));
    v.push_back(-tie);
  }
  // The largest values the scaling takes, and those just past it.
  const double limit = 1e18 / std::pow(10.0, d);
  for (double x = limit; x > limit / 4; x = std::nextafter(x / 1.7, 0.0)) v.push_back(x);
  v.push_back(std::nextafter(limit, 0.0));
  v.push_back(limit);
  v.push_back(std::nextafter(limit, 1e300));
  std::uint64_t state = 0x9e3779b97f4a7c15ull + static_cast<std::uint64_t>(d);
  for (int n = 0; n < 4000; ++n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Exponents from 2^-80 to 2^60, so that most values fall within the scaling's range.
    const std::uint64_t exponent = 1023 - 80 + state % 141;
    const double x = std::bit_cast<double>((exponent << 52) | (state >> 12));
    v.push_back((state & 1) != 0 ? -x : x);
  }
  return v;
}

TEST(render_fixed, every_decimal_count_rounds_as_the_exact_conversion) {
  for (int d = 0; d <= 18; ++d) {
    SCOPED_TRACE("decimals " + std::to_string(d));
    int mismatches = 0;
    for (double value : values_for(d)) {
      if (std::fabs(value) >= 1e18) continue;  // wider than the field
      const std::string got = f_field(d, value);
      const std::string want = expected_field(d, value);
      if (got != want && ++mismatches <= 5) {
        ADD_FAILURE() << "value " << std::bit_cast<std::uint64_t>(value) << " (" << value << "): got '"
                      << got << "', want '" << want << "'";
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

}  // namespace
