// Rendering of I, F, E, A and Aw items into their fields of the record buffer.
// Decimal digits are correctly rounded on the exact binary value: by an exact integer scaling
// for fixed-point fields of moderate size, otherwise by std::to_chars. Both give the same text,
// which one set of F rules turns into the field.
#include "writing/render.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "decimal/powers_of_ten.hpp"

namespace recio::detail {

namespace {

// Decimals converted in fixed-point form; further requested decimals are written as "0".
constexpr int max_fixed_decimals = 344;
// Significant digits converted in exponent form; further requested digits are written as "0".
constexpr int max_exponent_digits = 41;
// The largest double has 309 integer digits: 309 + "." + 344 decimals stay below this.
constexpr std::size_t fixed_room = 700;
// One digit, ".", 40 digits, "e", sign and up to three exponent digits.
constexpr std::size_t exponent_room = 64;

void put_asterisks(record_buffer& out, long long w) { out.put('*', static_cast<std::size_t>(w)); }

void put_blanks(record_buffer& out, long long count) {
  if (count > 0) out.put(' ', static_cast<std::size_t>(count));
}

// The platform's spelling of an infinity or a NaN of a non-negative magnitude ("inf", "nan").
std::string_view non_finite_text(double magnitude, char (&room)[8]) {
  auto [end, ec] = std::to_chars(room, room + sizeof room, magnitude);
  if (ec != std::errc{}) return std::isnan(magnitude) ? "nan" : "inf";
  return {room, static_cast<std::size_t>(end - room)};
}

// An infinity or NaN: the sign for a value below zero, then the text, right-justified.
// Both the F and the E rules come to this, because the text never begins with "0".
void render_non_finite(record_buffer& out, long long w, bool negative, double magnitude) {
  char room[8];
  std::string_view text = non_finite_text(magnitude, room);
  long long needed = static_cast<long long>(text.size()) + (negative ? 1 : 0);
  if (needed > w) {
    put_asterisks(out, w);
    return;
  }
  put_blanks(out, w - needed);
  if (negative) out.put('-');
  out.put(text);
}

// The magnitude's text in fixed-point form: the digits before the point (at least one), the
// decimals converted, and how many requested decimals beyond those are written as "0".
struct fixed_text {
  std::string_view integer_part;
  std::string_view decimal_part;
  std::size_t zero_decimals;
  bool only_zeros;  // no digit other than "0"
};

// The F rules on the text, for every way of forming it: a value that shows only zeros takes no
// sign; a field one column short of a text that begins with "0" drops that "0"; a field still
// too narrow is w asterisks. Otherwise blanks, the sign, the text. Inlined into both callers:
// the scaled path renders most fields, and a call costs its records a twentieth.
[[gnu::always_inline]] inline void put_fixed_field(record_buffer& out, int w, bool negative,
                                                   const fixed_text& text) {
  if (text.only_zeros) negative = false;
  const std::size_t decimals = text.decimal_part.size() + text.zero_decimals;
  long long needed =
      static_cast<long long>(text.integer_part.size() + 1 + decimals) + (negative ? 1 : 0);
  bool drop_zero = false;
  if (needed > w) {
    if (text.integer_part != "0" || needed - 1 != w) {
      put_asterisks(out, w);
      return;
    }
    drop_zero = true;
    needed -= 1;
  }
  char* field = out.claim(static_cast<std::size_t>(w));
  const std::size_t blanks = static_cast<std::size_t>(w - needed);
  std::memset(field, ' ', blanks);
  field += blanks;
  if (negative) *field++ = '-';
  if (!drop_zero) {
    std::memcpy(field, text.integer_part.data(), text.integer_part.size());
    field += text.integer_part.size();
  }
  *field++ = '.';
  std::memcpy(field, text.decimal_part.data(), text.decimal_part.size());
  std::memset(field + text.decimal_part.size(), '0', text.zero_decimals);
}

#ifdef __SIZEOF_INT128__

__extension__ typedef unsigned __int128 uint128;

// Decimals for which a fixed-point field is formed by exact integer scaling.
constexpr int max_scaled_decimals = 17;

constexpr std::uint64_t powers_of_five[] = {1ull,
                                            5ull,
                                            25ull,
                                            125ull,
                                            625ull,
                                            3125ull,
                                            15625ull,
                                            78125ull,
                                            390625ull,
                                            1953125ull,
                                            9765625ull,
                                            48828125ull,
                                            244140625ull,
                                            1220703125ull,
                                            6103515625ull,
                                            30517578125ull,
                                            152587890625ull,
                                            762939453125ull};

// The finite, non-negative magnitude times 10^decimals, rounded to the nearest integer with
// ties to even, exactly: magnitude = m * 2^e, so the product is m * 5^decimals * 2^(e +
// decimals), whose integer part and remainder 128 bits hold (m < 2^53, 5^17 < 2^40). Answers
// false when the result would not fit in 64 bits; the caller then converts otherwise.
bool scaled_exactly(double magnitude, int decimals, std::uint64_t& scaled) {
  if (!(magnitude < 1e18 / static_cast<double>(powers_of_ten[decimals]))) return false;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biased = static_cast<int>(bits >> 52);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int e;
  if (biased == 0) {
    e = -1074;  // subnormal
  } else {
    m |= std::uint64_t{1} << 52;
    e = biased - 1075;
  }
  const uint128 n = static_cast<uint128>(m) * powers_of_five[decimals];
  const int shift = e + decimals;
  if (shift >= 0) {
    scaled = static_cast<std::uint64_t>(n << shift);  // below 10^18 by the check above
    return true;
  }
  const int k = -shift;
  if (k >= 127) {  // n < 2^93, far below half of 2^k: rounds to 0
    scaled = 0;
    return true;
  }
  const uint128 one = 1;
  const uint128 q = n >> k;
  const uint128 r = n & ((one << k) - 1);
  const uint128 half = one << (k - 1);
  std::uint64_t result = static_cast<std::uint64_t>(q);
  if (r > half || (r == half && (result & 1) != 0)) ++result;
  scaled = result;
  return true;
}

// The F field of a scaled magnitude: its digits, at least decimals + 1 of them so that the
// point has a digit before it.
void render_scaled_f(record_buffer& out, int w, int decimals, bool negative, std::uint64_t scaled) {
  const bool zero = scaled == 0;
  char digits[24];
  char* const end = digits + sizeof digits;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + scaled % 10);
    scaled /= 10;
  } while (scaled != 0);
  while (end - p < decimals + 1) *--p = '0';
  const std::size_t integer_length = static_cast<std::size_t>(end - p - decimals);
  put_fixed_field(out, w, negative,
                  {std::string_view(p, integer_length),
                   std::string_view(p + integer_length, static_cast<std::size_t>(decimals)), 0, zero});
}

#endif

}  // namespace

void render_i(record_buffer& out, int w, std::int64_t value) {
  if (w <= 0) return;
  bool negative = value < 0;
  // Unsigned negation keeps the most negative value exact.
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (negative) magnitude = 0 - magnitude;
  char digits[20];
  std::size_t count = 0;
  do {
    digits[sizeof digits - 1 - count] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++count;
  } while (magnitude != 0);
  long long needed = static_cast<long long>(count) + (negative ? 1 : 0);
  if (needed > w) {
    put_asterisks(out, w);
    return;
  }
  put_blanks(out, w - needed);
  if (negative) out.put('-');
  out.put(std::string_view(digits + sizeof digits - count, count));
}

// A negative d asks for no decimals, like d = 0.
void render_f(record_buffer& out, int w, int d, double value) {
  if (w <= 0) return;
  long long decimals = d > 0 ? d : 0;
  bool negative = value < 0;  // false for -0.0 and NaN
  double magnitude = std::fabs(value);
  if (!std::isfinite(magnitude)) {
    render_non_finite(out, w, negative, magnitude);
    return;
  }
#ifdef __SIZEOF_INT128__
  if (std::uint64_t scaled = 0;
      decimals <= max_scaled_decimals && scaled_exactly(magnitude, static_cast<int>(decimals), scaled)) {
    render_scaled_f(out, w, static_cast<int>(decimals), negative, scaled);
    return;
  }
#endif

  int converted = decimals < max_fixed_decimals ? static_cast<int>(decimals) : max_fixed_decimals;
  char room[fixed_room];
  auto [end, ec] = std::to_chars(room, room + sizeof room, magnitude, std::chars_format::fixed, converted);
  if (ec != std::errc{}) {  // cannot happen for a finite double within the room; never write past it
    put_asterisks(out, w);
    return;
  }
  // With 0 decimals the conversion gives no point: find the integer digits either way.
  std::string_view digits(room, static_cast<std::size_t>(end - room));
  std::size_t point = digits.find('.');
  std::string_view integer_part = digits.substr(0, point);
  std::string_view decimal_part = digits.substr(point == std::string_view::npos ? digits.size() : point + 1);

  const bool only_zeros = digits.find_first_not_of("0.") == std::string_view::npos;
  put_fixed_field(out, w, negative,
                  {integer_part, decimal_part, static_cast<std::size_t>(decimals - converted), only_zeros});
}

// d = 0 (or below) writes no digits at all ('  0.E+01' for 1.5 under E8.0); the power k is then
// the one of the value rounded to one significant digit, so 9.6 gives k = 2.
void render_e(record_buffer& out, int w, int d, double value) {
  if (w <= 0) return;
  long long digit_count = d > 0 ? d : 0;
  bool negative = value < 0;  // false for -0.0 and NaN
  double magnitude = std::fabs(value);
  if (!std::isfinite(magnitude)) {
    render_non_finite(out, w, negative, magnitude);
    return;
  }

  constexpr long long exponent_width = 2;
  // The 3 counts the point, the "E" and the exponent's sign.
  long long spare = w - digit_count - exponent_width - 3 - (negative ? 1 : 0);
  bool leading_zero = false;
  if (spare > 0) {
    leading_zero = true;
    spare -= 1;
  } else if (spare < 0) {
    put_asterisks(out, w);
    return;
  }

  // Digits m1..m(converted) of 0.m1m2... x 10^k; at least one is converted to find k when d = 0.
  int converted = digit_count < max_exponent_digits ? static_cast<int>(digit_count) : max_exponent_digits;
  int rounding_digits = converted > 0 ? converted : 1;
  char mantissa[max_exponent_digits];
  int k = 0;
  if (magnitude == 0) {
    for (int i = 0; i < rounding_digits; ++i) mantissa[i] = '0';
  } else {
    char room[exponent_room];
    // The conversion rounds once, on the exact value, so a carry (9.99...e-5 to 1.00...e-4) shows in its exponent.
    auto [end, ec] = std::to_chars(room, room + sizeof room, magnitude, std::chars_format::scientific,
                                   rounding_digits - 1);
    if (ec != std::errc{}) {  // cannot happen for a finite double within the room
      put_asterisks(out, w);
      return;
    }
    int taken = 0;
    const char* p = room;
    for (; p < end && *p != 'e'; ++p) {
      if (*p != '.' && taken < rounding_digits) mantissa[taken++] = *p;
    }
    int exponent = 0;
    std::from_chars(p + 1 < end && p[1] == '+' ? p + 2 : p + 1, end, exponent);
    k = exponent + 1;  // m1.m2... x 10^x is 0.m1m2... x 10^(x+1)
  }

  put_blanks(out, spare);
  if (negative) out.put('-');
  if (leading_zero) out.put('0');
  out.put('.');
  out.put(std::string_view(mantissa, static_cast<std::size_t>(converted)));
  if (digit_count > converted) out.put('0', static_cast<std::size_t>(digit_count - converted));

  int k_magnitude = k < 0 ? -k : k;
  char exponent_text[5];
  std::size_t length = 0;
  if (k_magnitude <= 99) {
    exponent_text[length++] = 'E';
    exponent_text[length++] = k < 0 ? '-' : '+';
  } else {
    // Three digits take the column of the "E"; a double's |k| never exceeds 324.
    exponent_text[length++] = k < 0 ? '-' : '+';
    exponent_text[length++] = static_cast<char>('0' + k_magnitude / 100 % 10);
  }
  exponent_text[length++] = static_cast<char>('0' + k_magnitude / 10 % 10);
  exponent_text[length++] = static_cast<char>('0' + k_magnitude % 10);
  out.put(std::string_view(exponent_text, length));
}

void render_a(record_buffer& out, std::string_view text) { out.put(text); }

void render_aw(record_buffer& out, int w, std::string_view text) {
  if (w <= 0) return;
  std::size_t width = static_cast<std::size_t>(w);
  if (width > text.size()) {
    out.put(' ', width - text.size());
    out.put(text);
  } else {
    out.put(text.substr(0, width));
  }
}

}  // namespace recio::detail
