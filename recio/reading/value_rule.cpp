// Free-form reading: scans values one character at a time from the stream's buffer, keeps
// repeats pending across targets, and converts the kept digits to the target's kind.
#include "reading/value_rule.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "reading/fast_values.hpp"
#include "recio/failures.hpp"

namespace recio::detail {
namespace {
constexpr int max_digits = 40;  // kept digits of a value; more only shift its point
}  // namespace

double digits_to_double_in_general(std::uint64_t head, int count, long long exponent, bool negative,
                                   const char* tail) {
  const int tail_count = count - std::min(count, head_digits);
  // "-", the digits, "e" and the exponent of at most 19 digits with its sign.
  char text[1 + max_digits + 1 + 21];
  char* const end = text + sizeof text;
  char* p = text;
  if (negative) *p++ = '-';
  p = std::to_chars(p, end, head).ptr;  // its first digit is not 0: exactly the head's digits
  if (tail_count > 0) std::memcpy(p, tail, static_cast<std::size_t>(tail_count));
  p += tail_count;
  *p++ = 'e';
  p = std::to_chars(p, end, exponent).ptr;
  double result = 0;
  if (std::from_chars(text, p, result).ec == std::errc::result_out_of_range) {
    // The conversion leaves the result alone when it overflows or underflows; the leading digit
    // is non-zero, so the value is at least one exactly when the point lies after it.
    result = count + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) result = -result;
  }
  return result;
}

namespace {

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
};

double to_double(const decimal& v) {
  return digits_to_double(v.head, v.count, v.exponent, v.negative, v.tail);
}

std::int32_t to_int(const decimal& v) {
  return digits_to_int(v.head, v.count, v.exponent, v.negative, v.tail);
}

// A repeat count of up to 40 digits; more values than this cannot be asked for by a statement.
long long to_count(const decimal& v) {
  if (v.count > head_digits || v.head > static_cast<std::uint64_t>(LLONG_MAX)) return LLONG_MAX;
  return static_cast<long long>(v.head);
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
  // The next character stays held (no ungetc per value): nothing else reads the stream
  // before the statement's end or failure gives it back.
  check_read_error();
  --repeat_;
  return !pending_null_;
}

namespace {

// Digits from c on into the value (head, then tail), counting those kept and those that did not
// fit; answers the first non-digit. Locals keep the digits in registers.
struct digit_run {
  long long kept = 0;
  long long not_kept = 0;
};

int take_held_digits(held_chars& in, std::FILE* stream, int c, decimal& v, digit_run& run) {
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

off_t values_reader::value_start() const {
  const off_t after_first = ftello(chars_.stream());
  return after_first > 0 ? after_first - 1 : -1;
}

void values_reader::keep_text(off_t start) {
  if (start < 0) return;
  off_t end = ftello(chars_.stream());
  if (end < 0) return;
  if (chars_.holds_char()) --end;  // the character that ended the value
  const int fd = fileno(chars_.stream());
  const off_t length = std::max<off_t>(end - start, 0);
  constexpr off_t room = sizeof keep_->chars;
  keep_->size = 0;
  if (length <= room) {
    const ssize_t n = pread(fd, keep_->chars, static_cast<std::size_t>(length), start);
    keep_->size = static_cast<unsigned char>(n > 0 ? n : 0);
    return;
  }
  // Too long to keep whole: its sign and first digits and its last digits and exponent decide
  // what it is, so both ends are kept and the middle is shortened to "...".
  constexpr std::string_view cut = "...";
  constexpr off_t end_size = (room - static_cast<off_t>(cut.size())) / 2;
  char* const out = keep_->chars;
  if (pread(fd, out, end_size, start) != end_size) return;
  std::memcpy(out + end_size, cut.data(), cut.size());
  if (pread(fd, out + end_size + cut.size(), end_size, end - end_size) != end_size) return;
  keep_->size = static_cast<unsigned char>(2 * end_size + static_cast<off_t>(cut.size()));
}

void values_reader::read_stars() {
  held_chars& in = chars_;
  int c = in.next();
  while (c == '*') c = in.next();
  in.hold(c);
  // Stars that a value goes on from are a repeat prefix without its count.
  if (c != ' ' && c != '\t' && c != '\n' && c != ',' && c != '/' && c != EOF) {
    fail(failure::incomprehensible_list_input, "bad repetition count");
  }
  pending_null_ = true;
  repeat_ = 1;
}

void values_reader::read_value(target_kind kind, int c) {
  if (kind == target_kind::index && c == '*') {
    read_stars();
    return;
  }
  if (keep_ != nullptr) {
    const off_t start = value_start();
    read_value_of(kind, c);
    keep_text(start);
    return;
  }
  read_value_of(kind, c);
}

void values_reader::read_value_of(target_kind kind, int c) {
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
      c = take_held_digits(in, stream, c, value, run);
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
    if (is_integer(kind)) fail(failure::read_unexpected_character, "invalid integer");
    c = in.get();
    if (is_digit(c)) {
      value.any_digit = true;
      // Leading zeros only place the point, however many; digits beyond the 40th are ignored.
      long long zeros = 0;
      if (value.count == 0) {
        for (; c == '0'; c = in.next(stream)) ++zeros;
      }
      digit_run run;
      c = take_held_digits(in, stream, c, value, run);
      value.shift(-(zeros + run.kept));
    }
  }

  const bool sign_exponent = c == '+' || c == '-';
  if (sign_exponent || (value.any_digit && is_exponent_letter(c))) {
    if (!sign_exponent) {
      if (is_integer(kind)) fail(failure::read_unexpected_character, "invalid integer");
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
  // A NUL byte is no text: one inside a number (a block of a file the system zeroed in a crash)
  // would otherwise end the value early and leave the rest of its digits unread.
  if (c == '\0') fail(failure::incomprehensible_list_input, "invalid number");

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
    if (is_integer(kind) || repeat > 1) pending_int_ = to_int(value);
  }
  repeat_ = repeat;
}

void values_reader::check_read_error_once() {
  error_checked_ = true;
  if (const int error = chars_.source().take_error(); error != 0) fail(error, "list in");
}

void values_reader::fail(int number, const char* label) {
  chars_.give_back();
  fail_run(number, label);
}

void values_reader::finish() {
  if (*chars_.source().unit_at_eof) return;
  // Most records end within the stream's buffer: passed in one step, with no search where the
  // value was the record's last.
  if (const std::string_view rest = chars_.buffered(); !rest.empty()) {
    const void* newline =
        rest.front() == '\n' ? rest.data() : std::memchr(rest.data(), '\n', rest.size());
    if (newline != nullptr) {
      end_if_signalled();
      chars_.take(static_cast<const char*>(newline) - rest.data() + 1);
      return;
    }
  }
  int c;
  do {
    c = chars_.get();
  } while (c != EOF && c != '\n');
}

}  // namespace recio::detail
