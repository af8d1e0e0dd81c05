// Free-form reading: scans values one character at a time, keeps repeats pending across
// targets, and converts the kept digits to the target's kind.
#include "list_read.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>

#include "recio/recio.hpp"

namespace recio::detail {
namespace {

constexpr int max_digits = 40;
// Exponent fields above this are refused rather than converted.
constexpr long long max_exponent_field = 99'999'999;
// The power of ten saturates here: far outside the range of doubles, so the result is the same,
// and far inside long long, so a value of any number of digits cannot overflow it.
constexpr long long exponent_bound = 1'000'000'000;

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_exponent_letter(int c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// A value as read: its significant digits as an integer, times ten to the exponent.
struct decimal {
  char digits[max_digits];
  int count = 0;
  long long exponent = 0;
  bool negative = false;
  bool any_digit = false;  // leading zeros count: "0" is a number, not a null value
  bool dropped = false;    // significant digits before the point beyond the kept ones

  void shift(long long by) {
    exponent = std::clamp(exponent + by, -exponent_bound, exponent_bound);
  }
  void keep(int c) { digits[count++] = static_cast<char>(c); }
};

double to_double(const decimal& v) {
  if (v.count == 0) return v.negative ? -0.0 : 0.0;
  // "-", the digits, "e" and the exponent of at most ten digits with its sign.
  char text[1 + max_digits + 1 + 12];
  char* p = text;
  if (v.negative) *p++ = '-';
  std::memcpy(p, v.digits, static_cast<std::size_t>(v.count));
  p += v.count;
  *p++ = 'e';
  p = std::to_chars(p, text + sizeof text, v.exponent).ptr;
  double result = 0;
  if (std::from_chars(text, p, result).ec == std::errc::result_out_of_range) {
    // The conversion leaves the result alone when it overflows or underflows; the leading digit
    // is non-zero, so the value is at least one exactly when the point lies after it.
    result = v.count + v.exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (v.negative) result = -result;
  }
  return result;
}

// The value truncated toward zero, saturated to the 32-bit range: built from the digits, so it
// is exact wherever it fits.
std::int32_t to_int(const decimal& v) {
  const long long whole_digits = v.count + v.exponent;
  if (v.count == 0 || whole_digits <= 0) return 0;
  if (whole_digits > 10) return v.negative ? INT32_MIN : INT32_MAX;
  long long magnitude = 0;  // below 10^10
  for (long long i = 0; i < whole_digits; ++i) {
    magnitude = magnitude * 10 + (i < v.count ? v.digits[i] - '0' : 0);
  }
  const long long value = v.negative ? -magnitude : magnitude;
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// A repeat count of up to 40 digits; more values than this cannot be asked for by a statement.
long long to_count(const decimal& v) {
  long long r = 0;
  for (int i = 0; i < v.count; ++i) {
    const int d = v.digits[i] - '0';
    if (r > (LLONG_MAX - d) / 10) return LLONG_MAX;
    r = r * 10 + d;
  }
  return r;
}

}  // namespace

void list_reader::transfer_int(std::int32_t& target) {
  if (transfer(target_kind::integer)) target = pending_int_;
}

void list_reader::transfer_real(double& target) {
  if (transfer(target_kind::real)) target = pending_real_;
}

bool list_reader::transfer(target_kind kind) {
  if (quit_) return false;
  // Checked before a pending repeat too: a statement that met the end of its stream reads no
  // further target, even one that a repeat would serve.
  if (src_.statement_eof) fail_run(failure::end_of_file, "list in");
  if (repeat_ == 0) {
    int c;
    do {
      c = src_.get();
    } while (c == ' ' || c == '\t' || c == '\n');
    if (c == EOF) {
      check_read_error();  // a failing stream also answers EOF; its error is the one to report
      fail_run(failure::end_of_file, "list in");
    }
    if (c == ',') {
      check_read_error();
      return false;
    }
    if (c == '/') {
      quit_ = true;
      return false;
    }
    src_.unget(c);
    read_value(kind);
  }
  skip_separators();
  check_read_error();
  --repeat_;
  return !pending_null_;
}

void list_reader::read_value(target_kind kind) {
  decimal value;
  long long repeat = 1;
  bool after_star = false;
  int c = src_.get();
  // Sign and digits; a second round reads the value that follows a repeat prefix.
  for (;;) {
    value = decimal{};
    if (c == '+' || c == '-') {
      value.negative = c == '-';
      c = src_.get();
    }
    for (; is_digit(c); c = src_.get()) {
      value.any_digit = true;
      if (value.count == 0 && c == '0') continue;
      if (value.count < max_digits) {
        value.keep(c);
      } else {
        value.dropped = true;
        value.shift(1);
      }
    }
    if (c != '*' || after_star) break;
    // A star with no digit before it gives a count of zero, refused like '0*'.
    if (value.negative || value.count == 0 || value.dropped) {
      fail_run(failure::incomprehensible_list_input, "bad repetition count");
    }
    repeat = to_count(value);
    after_star = true;
    c = src_.get();
  }

  if (c == '.') {
    if (kind == target_kind::integer) fail_run(failure::read_unexpected_character, "invalid integer");
    for (c = src_.get(); is_digit(c); c = src_.get()) {
      value.any_digit = true;
      // Zeros before the first significant digit only place the point, so '0.000…01' and
      // '.000…01' keep the same digits however many zeros they hold.
      if (value.count == 0 && c == '0') {
        value.shift(-1);
      } else if (value.count < max_digits) {
        value.keep(c);
        value.shift(-1);
      }
    }
  }

  const bool sign_exponent = c == '+' || c == '-';
  if (sign_exponent || (value.any_digit && is_exponent_letter(c))) {
    if (!sign_exponent) {
      if (kind == target_kind::integer) fail_run(failure::read_unexpected_character, "invalid integer");
      c = src_.get();
    }
    bool negative = false;
    if (c == '+' || c == '-') {
      negative = c == '-';
      c = src_.get();
    }
    if (!is_digit(c)) fail_run(failure::incomprehensible_list_input, "exponent field");
    long long field = 0;
    for (; is_digit(c); c = src_.get()) {
      field = field * 10 + (c - '0');
      if (field > max_exponent_field) fail_run(failure::incomprehensible_list_input, "exponent field");
    }
    value.shift(negative ? -field : field);
  }

  if (c != EOF) src_.unget(c);

  if (!value.any_digit) {
    const bool null_value = c == ',' || c == '/' ||
                            (after_star && (c == ' ' || c == '\t' || c == '\n'));
    if (!null_value) fail_run(failure::incomprehensible_list_input, "invalid number");
    pending_null_ = true;
  } else {
    pending_null_ = false;
    pending_real_ = to_double(value);
    pending_int_ = to_int(value);
  }
  repeat_ = repeat;
}

void list_reader::skip_separators() {
  int c;
  do {
    c = src_.get();
  } while (c == ' ' || c == '\t');
  // The comma after a repeated value belongs to its last repetition: left alone while more
  // are pending, so that '2*5,,7' still gives 5, 5, null, 7.
  if (c == ',' && repeat_ <= 1) return;
  if (c != EOF) src_.unget(c);
}

void list_reader::check_read_error() {
  if (const int error = src_.take_error(); error != 0) fail_run(error, "list in");
}

void list_reader::finish() {
  if (*src_.unit_at_eof) return;
  int c;
  do {
    c = src_.get();
  } while (c != EOF && c != '\n');
}

}  // namespace recio::detail
