// Free-form reading: scans values one character at a time from the stream's buffer, keeps
// repeats pending across targets, and converts the kept digits to the target's kind.
#include "values_reader.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "powers_of_ten.hpp"
#include "recio/recio.hpp"

namespace recio::detail {
namespace {

constexpr int max_digits = 40;
constexpr int head_digits = 19;  // digits that an unsigned 64-bit integer always holds
// Exponent fields above this are refused rather than converted.
constexpr long long max_exponent_field = 99'999'999;
// The power of ten saturates here: far outside the range of doubles, so the result is the same,
// and far inside long long, so a value of any number of digits cannot overflow it.
constexpr long long exponent_bound = 1'000'000'000;

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_exponent_letter(int c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// A value as read: its significant digits as an integer, times ten to the exponent. The first
// 19 kept digits are held as a number, the rest (up to 40 in all) as characters.
struct decimal {
  std::uint64_t head = 0;
  char tail[max_digits - head_digits];
  int count = 0;  // kept digits
  long long exponent = 0;
  bool negative = false;
  bool any_digit = false;  // leading zeros count: "0" is a number, not a null value
  bool dropped = false;    // significant digits before the point beyond the kept ones

  // Back to no digits; the tail needs no clearing, count says how much of it holds digits.
  void reset() {
    head = 0;
    count = 0;
    exponent = 0;
    negative = false;
    any_digit = false;
    dropped = false;
  }
  void shift(long long by) {
    exponent = std::clamp(exponent + by, -exponent_bound, exponent_bound);
  }
  int head_count() const { return count < head_digits ? count : head_digits; }
};


// Powers of ten that a double holds exactly.
constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int max_exact_power = 22;
// Up to 15 digits the integer is exact in a double.
constexpr int max_exact_digits = 15;

// The general conversion of to_double, for values with more digits or a larger exponent.
[[gnu::noinline]] double to_double_in_general(const decimal& v) {
  // "-", the digits, "e" and the exponent of at most ten digits with its sign.
  char text[1 + max_digits + 1 + 12];
  char* const end = text + sizeof text;
  char* p = text;
  if (v.negative) *p++ = '-';
  p = std::to_chars(p, end, v.head).ptr;  // its first digit is not 0: exactly the head's digits
  const int tail_count = v.count - v.head_count();
  std::memcpy(p, v.tail, static_cast<std::size_t>(tail_count));
  p += tail_count;
  *p++ = 'e';
  p = std::to_chars(p, end, v.exponent).ptr;
  double result = 0;
  if (std::from_chars(text, p, result).ec == std::errc::result_out_of_range) {
    // The conversion leaves the result alone when it overflows or underflows; the leading digit
    // is non-zero, so the value is at least one exactly when the point lies after it.
    result = v.count + v.exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (v.negative) result = -result;
  }
  return result;
}

double to_double(const decimal& v) {
  if (v.count == 0) return v.negative ? -0.0 : 0.0;
  if (v.count <= max_exact_digits && v.exponent >= -max_exact_power && v.exponent <= max_exact_power) {
    // Both factors are exact, so one multiplication or division rounds once, to nearest: the
    // correctly rounded value, as the general conversion gives it.
    const double m = static_cast<double>(v.head);
    const double r = v.exponent < 0 ? m / exact_powers[-v.exponent] : m * exact_powers[v.exponent];
    return v.negative ? -r : r;
  }
  return to_double_in_general(v);
}

// The number that the first n kept digits make (n at most 19), with zeros for digits beyond
// the kept ones.
std::uint64_t leading_digits(const decimal& v, int n) {
  const int held = v.head_count();
  if (n == held) return v.head;  // the common case of an integer: no division
  return n < held ? v.head / powers_of_ten[held - n] : v.head * powers_of_ten[n - held];
}

// The value truncated toward zero, saturated to the 32-bit range: built from the digits, so it
// is exact wherever it fits.
std::int32_t to_int(const decimal& v) {
  const long long whole_digits = v.count + v.exponent;
  if (v.count == 0 || whole_digits <= 0) return 0;
  if (whole_digits > 10) return v.negative ? INT32_MIN : INT32_MAX;
  const auto magnitude = static_cast<long long>(leading_digits(v, static_cast<int>(whole_digits)));
  const long long value = v.negative ? -magnitude : magnitude;  // below 10^10
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// A repeat count of up to 40 digits; more values than this cannot be asked for by a statement.
long long to_count(const decimal& v) {
  if (v.count > head_digits || v.head > static_cast<std::uint64_t>(LLONG_MAX)) return LLONG_MAX;
  return static_cast<long long>(v.head);
}

// A value of the common form in text, the characters the stream's buffer holds: blanks and
// newlines, [sign] digits [. digits] with at most 19 significant digits, then blanks and tabs
// up to a character that is not a comma, all within text. Answers how many characters come
// before that character, with the value in v; 0 when the text holds no such value, which the
// character-by-character rule then reads (repeats, nulls, exponents, commas, failures, a value
// that the buffer cuts). Both follow the same rule, so they give the same value and leave the
// stream at the same character.
std::size_t scan_plain_value(std::string_view text, bool integer, decimal& v) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\n')) ++p;
  if (p < end && (*p == '+' || *p == '-')) {
    v.negative = *p == '-';
    ++p;
  }
  std::uint64_t head = 0;
  int count = 0;
  long long exponent = 0;
  bool any_digit = false;
  if (p < end && is_digit(*p)) {
    any_digit = true;
    while (p < end && *p == '0') ++p;
    for (; p < end && is_digit(*p); ++p) {
      if (count == head_digits) return 0;
      head = head * 10 + static_cast<unsigned>(*p - '0');
      ++count;
    }
  }
  if (p < end && *p == '.') {
    if (integer) return 0;
    ++p;
    if (p < end && is_digit(*p)) {
      any_digit = true;
      if (count == 0) {
        for (; p < end && *p == '0'; ++p) --exponent;
      }
      for (; p < end && is_digit(*p); ++p) {
        if (count == head_digits) return 0;
        head = head * 10 + static_cast<unsigned>(*p - '0');
        ++count;
        --exponent;
      }
    }
  }
  if (!any_digit || p == end) return 0;
  if (*p == '*' || *p == '+' || *p == '-' || is_exponent_letter(*p)) return 0;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p == end || *p == ',') return 0;
  v.head = head;
  v.count = count;
  v.shift(exponent);
  v.any_digit = true;
  return static_cast<std::size_t>(p - text.data());
}

}  // namespace

void values_reader::skip_separators() {
  int c = chars_.get();
  while (c == ' ' || c == '\t') c = chars_.next();
  // The comma after a repeated value belongs to its last repetition: left alone while more
  // are pending, so that '2*5,,7' still gives 5, 5, null, 7.
  if (c == ',' && repeat_ <= 1) return;
  chars_.hold(c);
}

bool values_reader::transfer(target_kind kind) {
  if (quit_) return false;
  // Checked before a pending repeat too: a statement that met the end of its stream reads no
  // further target, even one that a repeat would serve.
  if (chars_.source().statement_eof) fail(failure::end_of_file, "list in");
  if (repeat_ == 0) {
    // Most values are read straight from the stream's buffer, with no call per character.
    const std::string_view buffered = chars_.buffered();
    decimal value;
    if (const std::size_t used = scan_plain_value(buffered, kind == target_kind::integer, value);
        used != 0) {
      end_if_signalled();
      chars_.take(used);
      pending_null_ = false;
      if (kind == target_kind::real) {
        pending_real_ = to_double(value);
      } else {
        pending_int_ = to_int(value);
      }
      check_read_error();
      return true;  // no repeat: the value serves this target only
    }
    int c = chars_.get();
    while (c == ' ' || c == '\t' || c == '\n') c = chars_.next();
    if (c == EOF) {
      check_read_error();  // a failing stream also answers EOF; its error is the one to report
      fail(failure::end_of_file, "list in");
    }
    if (c == ',') {
      check_read_error();
      return false;
    }
    if (c == '/') {
      quit_ = true;
      return false;
    }
    read_value(kind, c);
  }
  skip_separators();
  // The character after the separators stays held for the next transfer: nothing reads the
  // stream between the transfers of one statement, and the statement's end or failure gives it
  // back (held_chars), so an ungetc per value is saved.
  check_read_error();
  --repeat_;
  return !pending_null_;
}

namespace {

// Takes digits from c on into the value (see decimal::keep), answering the first character that
// is not a digit; counts the digits kept and those that did not fit. The digits so far live in
// locals, so that the loop keeps them in registers.
struct digit_run {
  long long kept = 0;
  long long not_kept = 0;
};

int take_digits(held_chars& in, std::FILE* stream, int c, decimal& v, digit_run& run) {
  std::uint64_t head = v.head;
  int count = v.count;
  for (; is_digit(c); c = in.next(stream)) {
    if (count < head_digits) {
      head = head * 10 + static_cast<unsigned>(c - '0');
    } else if (count < max_digits) {
      v.tail[count - head_digits] = static_cast<char>(c);
    } else {
      ++run.not_kept;
      continue;
    }
    ++count;
    ++run.kept;
  }
  v.head = head;
  v.count = count;
  return c;
}

}  // namespace

void values_reader::read_value(target_kind kind, int c) {
  held_chars& in = chars_;
  std::FILE* const stream = in.stream();
  decimal value;
  long long repeat = 1;
  bool after_star = false;
  // Sign and digits; a second round reads the value that follows a repeat prefix. Within a run
  // of digits nothing is held, so the next character comes from the stream (in.next()).
  for (;;) {
    value.reset();
    if (c == '+' || c == '-') {
      value.negative = c == '-';
      c = in.get();
    }
    if (is_digit(c)) {
      value.any_digit = true;
      while (c == '0') c = in.next(stream);  // leading zeros
      digit_run run;
      c = take_digits(in, stream, c, value, run);
      if (run.not_kept > 0) {
        value.dropped = true;
        value.shift(run.not_kept);
      }
    }
    if (c != '*' || after_star) break;
    // A star with no digit before it gives a count of zero, refused like '0*'.
    if (value.negative || value.count == 0 || value.dropped) {
      fail(failure::incomprehensible_list_input, "bad repetition count");
    }
    repeat = to_count(value);
    after_star = true;
    c = in.get();
  }

  if (c == '.') {
    if (kind == target_kind::integer) fail(failure::read_unexpected_character, "invalid integer");
    c = in.get();
    if (is_digit(c)) {
      value.any_digit = true;
      // Zeros before the first significant digit only place the point, so '0.000…01' and
      // '.000…01' keep the same digits however many zeros they hold. Digits beyond the 40th
      // are ignored.
      long long zeros = 0;
      if (value.count == 0) {
        for (; c == '0'; c = in.next(stream)) ++zeros;
      }
      digit_run run;
      c = take_digits(in, stream, c, value, run);
      value.shift(-(zeros + run.kept));
    }
  }

  const bool sign_exponent = c == '+' || c == '-';
  if (sign_exponent || (value.any_digit && is_exponent_letter(c))) {
    if (!sign_exponent) {
      if (kind == target_kind::integer) fail(failure::read_unexpected_character, "invalid integer");
      c = in.get();
    }
    bool negative = false;
    if (c == '+' || c == '-') {
      negative = c == '-';
      c = in.get();
    }
    if (!is_digit(c)) fail(failure::incomprehensible_list_input, "exponent field");
    long long field = 0;
    for (; is_digit(c); c = in.next(stream)) {
      field = field * 10 + (c - '0');
      if (field > max_exponent_field) fail(failure::incomprehensible_list_input, "exponent field");
    }
    value.shift(negative ? -field : field);
  }

  in.hold(c);

  if (!value.any_digit) {
    const bool null_value = c == ',' || c == '/' ||
                            (after_star && (c == ' ' || c == '\t' || c == '\n'));
    if (!null_value) fail(failure::incomprehensible_list_input, "invalid number");
    pending_null_ = true;
  } else {
    pending_null_ = false;
    // A value that stays pending for more targets serves either kind; otherwise only the
    // target at hand needs it.
    if (kind == target_kind::real || repeat > 1) pending_real_ = to_double(value);
    if (kind == target_kind::integer || repeat > 1) pending_int_ = to_int(value);
  }
  repeat_ = repeat;
}

void values_reader::check_read_error() {
  if (error_checked_) return;
  error_checked_ = true;
  if (const int error = chars_.source().take_error(); error != 0) fail(error, "list in");
}

void values_reader::fail(int number, const char* label) {
  chars_.give_back();
  fail_run(number, label);
}

void values_reader::finish() {
  if (*chars_.source().unit_at_eof) return;
  int c;
  do {
    c = chars_.get();
  } while (c != EOF && c != '\n');
}

}  // namespace recio::detail
