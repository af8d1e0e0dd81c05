// Fuzzes free-form reading: read_values statements over arbitrary text until the input ends in
// a designed failure. A value that stands alone in a plain form is checked against the C
// library's correctly rounded conversion.
//
// Input: a byte whose bits choose integer (set) or real (clear) targets, a byte for the number
// of targets per statement (0 to 8), then the text.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "recio/recio.hpp"
#include "recio/testing.hpp"

namespace {

constexpr int in_unit = 8;
constexpr int max_kept_digits = 40;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value a single target must receive from a token in a plain form, when the token is one.
// A plain real: sign, digits with at most one point, and an exponent by letter or by sign,
// with at most 40 significant digits (all of them kept, so the conversion is exact to the
// rounding). A plain integer: sign and digits, within the 32-bit range.
struct plain_value {
  bool real_ok = false;
  double real = 0;
  bool int_ok = false;
  std::int32_t integer = 0;
  bool exponent_too_long = false;  // an exponent field above 99999999 must fail instead
};

plain_value plain_form(std::string_view token) {
  plain_value v;
  std::size_t i = 0;
  std::string normal;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) normal += token[i++];
  int digits = 0, significant = 0;
  bool point = false, leading = true;
  for (; i < token.size() && (is_digit(token[i]) || (token[i] == '.' && !point)); ++i) {
    if (token[i] == '.') {
      point = true;
    } else {
      ++digits;
      if (token[i] != '0') leading = false;
      if (!leading) ++significant;
    }
    normal += token[i];
  }
  if (digits == 0) return v;
  const std::size_t mantissa_end = i;
  bool exponent = false;
  if (i < token.size()) {
    char c = token[i];
    bool letter = c == 'e' || c == 'E' || c == 'd' || c == 'D';
    if (!letter && c != '+' && c != '-') return v;
    exponent = true;
    normal += 'e';
    if (letter) ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) normal += token[i++];
    std::size_t first = i;
    long long field = 0;
    for (; i < token.size() && is_digit(token[i]); ++i) {
      field = field * 10 + (token[i] - '0');
      if (field > 99'999'999) v.exponent_too_long = true;
      if (field > 1'000'000'000) field = 1'000'000'000;
      normal += token[i];
    }
    if (i == first || i != token.size()) return plain_value{};
    if (v.exponent_too_long) return v;
  }
  if (significant <= max_kept_digits) {
    v.real_ok = true;
    v.real = std::strtod(normal.c_str(), nullptr);
  }
  // Integers: no point, no exponent letter; small enough to hold in 32 bits.
  if (!point && !exponent && mantissa_end == token.size() && significant <= 10) {
    long long n = std::strtoll(std::string(token).c_str(), nullptr, 10);
    if (n >= INT32_MIN && n <= INT32_MAX) {
      v.int_ok = true;
      v.integer = static_cast<std::int32_t>(n);
    }
  }
  return v;
}

// The first token of a statement that starts at offset: after blanks, tabs and newlines, up to
// the next separator or the end of the text.
std::string_view first_token(std::string_view text, std::size_t offset) {
  std::size_t i = offset;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  std::size_t end = i;
  while (end < text.size() && !std::strchr(" \t\n,/", text[end])) ++end;
  return text.substr(i, end - i);
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void check_single_target(std::string_view text, long offset, bool integer_target,
                         std::int32_t integer, double real) {
  if (offset < 0) return;
  std::string_view token = first_token(text, static_cast<std::size_t>(offset));
  plain_value expected = plain_form(token);
  std::string shown(token.substr(0, 80));
  if (expected.exponent_too_long) fuzz::finding("an exponent field above 99999999 was taken", shown);
  if (integer_target && expected.int_ok && integer != expected.integer) {
    fuzz::finding("integer differs from the decimal it was read from", shown);
  }
  if (!integer_target && expected.real_ok && !same_bits(real, expected.real)) {
    fuzz::finding("real is not the nearest double to its decimal", shown);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::byte_reader in(data, size);
  const std::uint8_t kinds = in.byte();
  const int count = in.byte() % 9;
  const std::string_view text = in.rest();

  fuzz::fresh_layer layer;
  std::FILE* stream = fuzz::stream_over(text);
  if (stream == nullptr) return 0;
  recio::testing::attach_stream(in_unit, stream, false);

  std::int32_t ints[8];
  double reals[8];
  {
    recio::testing::failure_capture capture;
    try {
      // Every statement consumes at least a record or fails, so this ends with the text.
      for (;;) {
        const long offset = std::ftell(stream);
        for (int t = 0; t < 8; ++t) {
          ints[t] = -777;
          reals[t] = -777.5;
        }
        recio::detail::read_values_begin(in_unit);
        for (int t = 0; t < count; ++t) {
          if (kinds >> t & 1) {
            recio::detail::read_values_int(ints[t]);
          } else {
            recio::detail::read_values_real(reals[t]);
          }
        }
        recio::detail::read_values_end();
        if (count == 1) check_single_target(text, offset, kinds & 1, ints[0], reals[0]);
      }
    } catch (const recio::testing::run_failure& f) {
      fuzz::expect_designed(f, {{-1, "list in"},
                                {-1, "read start"},
                                {112, "bad repetition count"},
                                {112, "exponent field"},
                                {112, "invalid number"},
                                {115, "invalid integer"}});
    }
  }
  recio::testing::close_all();
  std::fclose(stream);
  return 0;
}
