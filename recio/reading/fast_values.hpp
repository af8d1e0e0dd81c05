// Free-form values of the common form read straight from a stream's buffer, and the conversion
// of kept digits that the character-by-character rule shares; inline: one call per plain value.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decimal/powers_of_ten.hpp"

namespace recio::detail {

inline constexpr int head_digits = 19;  // digits that an unsigned 64-bit integer always holds

// Powers of ten that a double holds exactly.
inline constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr int max_exact_power = 22;
// Up to 15 digits the integer is exact in a double.
inline constexpr int max_exact_digits = 15;

// The conversion of digits_to_double for more digits or a larger exponent, by the library.
[[gnu::cold]] double digits_to_double_in_general(std::uint64_t head, int count, long long exponent,
                                                 bool negative, const char* tail);

// The double nearest to the kept digits times ten to the exponent: the first min(count, 19)
// digits in head, the rest in tail.
inline double digits_to_double(std::uint64_t head, int count, long long exponent, bool negative,
                               const char* tail) {
  if (count == 0) return negative ? -0.0 : 0.0;
  if (count <= max_exact_digits && exponent >= -max_exact_power && exponent <= max_exact_power) {
    // Both factors are exact, so one multiplication or division rounds once, to nearest: the
    // correctly rounded value, as the general conversion gives it.
    const double m = static_cast<double>(head);
    const double r = exponent < 0 ? m / exact_powers[-exponent] : m * exact_powers[exponent];
    return negative ? -r : r;
  }
  return digits_to_double_in_general(head, count, exponent, negative, tail);
}

// The nearest double truncated toward zero and saturated to 32 bits. Up to 15 digits that double
// never crosses an integer, so the digits alone decide; more may ('29999999999999999-16' is 3).
// tail: the digits beyond the first 19, as digits_to_double takes them.
inline std::int32_t digits_to_int(std::uint64_t head, int count, long long exponent, bool negative,
                                  const char* tail) {
  const long long whole_digits = count + exponent;
  // Up to nine whole digits, all of them in the head, the value fits as it is.
  if (exponent == 0 && count <= 9) return static_cast<std::int32_t>(negative ? -head : head);
  if (count == 0) return 0;
  // At least 10^10 or below 10^-1 both before and after the rounding.
  if (whole_digits > 10) return negative ? INT32_MIN : INT32_MAX;
  if (whole_digits < 0) return 0;
  if (count > max_exact_digits) {
    const double nearest = digits_to_double(head, count, exponent, negative, tail);
    if (nearest >= 2147483648.0) return INT32_MAX;
    if (nearest <= -2147483649.0) return INT32_MIN;
    return static_cast<std::int32_t>(nearest);  // the conversion truncates toward zero
  }
  if (whole_digits == 0) return 0;
  const int held = std::min(count, head_digits);
  const auto n = static_cast<int>(whole_digits);
  // An integer's digits are all whole: no division.
  const std::uint64_t digits = n == held  ? head
                               : n < held ? head / powers_of_ten[held - n]
                                          : head * powers_of_ten[n - held];
  const auto magnitude = static_cast<long long>(digits);
  const long long value = negative ? -magnitude : magnitude;  // below 10^10
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Blanks and newlines, [sign] digits [. digits] (at most 19 significant), blanks and tabs; used:
// the characters before the next non-comma, 0 when the text holds no such value.
struct plain_value {
  std::size_t used = 0;
  std::uint64_t head = 0;
  int count = 0;  // significant digits, all in head
  long long exponent = 0;
  bool negative = false;
};

// A blank, tab or newline, in one comparison and one bit test.
inline bool is_blank_or_newline(char c) {
  constexpr std::uint64_t set = (1ull << ' ') | (1ull << '\t') | (1ull << '\n');
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' && ((set >> u) & 1) != 0;
}

// Appends the digits from p on to head, answering where they end (one subtraction tells a digit
// and gives its value); the caller counts them and refuses a head that wrapped.
[[gnu::always_inline]] inline const char* take_buffer_digits(const char* p, const char* end,
                                                             std::uint64_t& head) {
  for (; p < end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit > 9) break;
    head = head * 10 + digit;
  }
  return p;
}

// A plain value at the start of text, integer (no point) or real. Anything else is left to the
// value rule, which reads the same value to the same character wherever this one answers.
template <bool integer>
[[gnu::always_inline]] inline plain_value scan_plain_value(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end && is_blank_or_newline(*p)) ++p;
  plain_value v;
  if (p < end && (*p == '+' || *p == '-')) {
    v.negative = *p == '-';
    ++p;
  }
  // The digit counts come from how far the loops got; a head that wrapped is refused by its
  // count below.
  const char* const number = p;
  while (p < end && *p == '0') ++p;
  const char* significant = p;
  std::uint64_t head = 0;
  p = take_buffer_digits(p, end, head);
  std::ptrdiff_t count = p - significant;
  bool any_digit = p != number;
  if (p < end && *p == '.') {
    if (integer) return {};
    const char* const fraction = ++p;
    // Zeros before the first significant digit only place the point.
    if (count == 0) {
      while (p < end && *p == '0') ++p;
    }
    significant = p;
    p = take_buffer_digits(p, end, head);
    count += p - significant;
    v.exponent = -(p - fraction);
    any_digit = any_digit || p != fraction;
  }
  if (!any_digit || count > head_digits || p == end) return {};
  const char c = *p;
  if (c == '*' || c == '+' || c == '-' || c == 'E' || c == 'e' || c == 'D' || c == 'd' ||
      c == '\0') {
    return {};
  }
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p == end || *p == ',') return {};
  v.used = static_cast<std::size_t>(p - text.data());
  v.head = head;
  v.count = static_cast<int>(count);
  return v;
}

}  // namespace recio::detail
