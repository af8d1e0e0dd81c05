// Fuzzes fixed-field reading: read_record statements over arbitrary records until the input ends
// in a designed failure. Under a fuzzed layout only the failures are checked; under layouts of
// the form (Ia,pX,nIb), the shape of tenthgrid's (I9,200I5), every value, failure and the
// place where each statement leaves the stream are compared with a model of the field rules.
//
// Input: a mode byte. Even: a length byte, that many bytes of layout, a target count byte, the
// records. Odd: bytes for a, p, n, b and the target count (bit 7 of the mode picks (I9,200I5)
// with 201 targets), then the records.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "recio/recio.hpp"
#include "recio/testing.hpp"
#include "writing/layout.hpp"

namespace {

constexpr int in_unit = 8;

// A statement's result: its targets, or the failure that ended it.
struct outcome {
  bool failed = false;
  int number = 0;
  std::string label;
  std::vector<std::int32_t> values;
};

// The records as the field rules see them: a newline is returned but left in place, so fields
// beyond a record's end see only its newline; the end of the text sets the at-end-of-file flag.
class record_model {
 public:
  explicit record_model(std::string_view text) : text_(text) {}

  std::size_t position() const { return pos_; }

  outcome statement(int a, int p, int n, int b, int targets) {
    outcome o;
    o.values.assign(static_cast<std::size_t>(targets), 0);
    if (at_eof_) return fail(o, -1, "read start");
    const int per_record = 1 + n;
    for (int i = 0; i < targets; ++i) {
      const int in_record = i % per_record;
      if (i > 0 && in_record == 0) skip_record();
      if (in_record == 1) {
        for (int k = 0; k < p; ++k) {
          if (field_char() == EOF) return fail(o, -1, "fmt");
        }
      }
      int result = integer_field(in_record == 0 ? a : b, o.values[static_cast<std::size_t>(i)]);
      if (result != 0) return fail(o, result, "fmt");
    }
    skip_record();
    return o;
  }

 private:
  static outcome& fail(outcome& o, int number, const char* label) {
    o.failed = true;
    o.number = number;
    o.label = label;
    return o;
  }

  int raw_char() {
    if (at_eof_) return EOF;
    if (pos_ >= text_.size()) {
      at_eof_ = true;
      return EOF;
    }
    return static_cast<unsigned char>(text_[pos_++]);
  }
  int field_char() {
    int c = raw_char();
    if (c == '\n') --pos_;
    return c;
  }
  void skip_record() {
    for (int c = raw_char(); c != '\n' && c != EOF; c = raw_char()) {
    }
  }

  // 0 on success, -1 at the end of the text, 115 for an unexpected character.
  int integer_field(int w, std::int32_t& target) {
    int taken = 0;
    int c = ' ';
    while (c == ' ') {
      if (taken == w) {
        target = 0;
        return 0;
      }
      c = field_char();
      if (c == EOF) return -1;
      ++taken;
    }
    if (c == ',' || c == '\n') {
      target = 0;
      return 0;
    }
    bool negative = c == '-';
    long long value = 0;
    auto discard_rest = [&]() {
      for (; taken < w; ++taken) {
        if (field_char() == EOF) return -1;
      }
      return 115;
    };
    if (c >= '0' && c <= '9') {
      value = c - '0';
    } else if (c != '+' && c != '-') {
      target = 0;
      return discard_rest();
    }
    while (taken < w) {
      c = field_char();
      if (c == EOF) return -1;
      ++taken;
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
      } else if (c == ',' || c == '\n') {
        break;
      } else if (c != ' ') {
        return discard_rest();
      }
    }
    const long long signed_value = negative ? -value : value;
    target = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(signed_value)));
    return 0;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool at_eof_ = false;
};

outcome layer_statement(std::string_view layout, int targets) {
  outcome o;
  o.values.assign(static_cast<std::size_t>(targets), -555);
  try {
    recio::detail::read_record_begin(in_unit, layout);
    for (auto& v : o.values) recio::detail::read_record_int(v);
    recio::detail::read_record_end();
  } catch (const recio::testing::run_failure& f) {
    o.failed = true;
    o.number = f.number;
    o.label = f.label;
  }
  return o;
}

std::string describe(const outcome& o) {
  if (o.failed) return "failure " + std::to_string(o.number) + " '" + o.label + "'";
  std::string text = "values";
  for (std::int32_t v : o.values) text += " " + std::to_string(v);
  return text.substr(0, 400);
}

void against_model(fuzz::byte_reader& in, std::uint8_t mode) {
  int a = 9, p = 0, n = 200, b = 5, targets = 201;
  if (!(mode & 0x80)) {
    a = 1 + in.byte() % 12;
    p = in.byte() % 4;
    n = 1 + in.byte() % 8;
    b = 1 + in.byte() % 12;
    targets = in.byte() % 40;
  }
  std::string layout = "(I" + std::to_string(a) + "," +
                       (p > 0 ? std::to_string(p) + "X," : std::string()) + std::to_string(n) +
                       "I" + std::to_string(b) + ")";
  const std::string_view text = in.rest();

  fuzz::fresh_layer fresh;
  std::FILE* stream = fuzz::stream_over(text);
  if (stream == nullptr) return;
  recio::testing::attach_stream(in_unit, stream, false);
  record_model model(text);
  {
    recio::testing::failure_capture capture;
    for (;;) {
      const outcome expected = model.statement(a, p, n, b, targets);
      const outcome actual = layer_statement(layout, targets);
      const bool same = expected.failed ? actual.failed && actual.number == expected.number &&
                                              actual.label == expected.label
                                        : !actual.failed && actual.values == expected.values;
      if (!same) {
        fuzz::finding(("statement under " + layout + " differs from the field rules").c_str(),
                      "expected " + describe(expected) + "\nread     " + describe(actual));
      }
      if (expected.failed) break;
      if (std::ftell(stream) != static_cast<long>(model.position())) {
        fuzz::finding("statement ended elsewhere than after its record", layout);
      }
    }
  }
  recio::testing::close_all();
  std::fclose(stream);
}

void any_layout(fuzz::byte_reader& in) {
  const std::string_view layout = in.text(in.byte());
  const int targets = in.byte() % 65;
  const std::string_view text = in.rest();

  fuzz::fresh_layer fresh;
  recio::testing::failure_capture capture;
  static recio::detail::parsed_layout parsed;
  const fuzz::parse_outcome parse = fuzz::parse_fuzzed(layout, parsed);
  if (parse == fuzz::parse_outcome::too_long) return;
  const bool ok = parse == fuzz::parse_outcome::parsed;
  // Every record is read by a statement of its own.
  const double records = 1.0 + static_cast<double>(std::count(text.begin(), text.end(), '\n'));
  if (ok && !fuzz::walk_within(parsed, targets, fuzz::max_walk_work / records)) return;

  std::FILE* stream = fuzz::stream_over(text);
  if (stream == nullptr) return;
  recio::testing::attach_stream(in_unit, stream, false);
  // Every statement passes over at least a record or fails, so this ends with the text.
  for (;;) {
    const outcome o = layer_statement(layout, targets);
    if (!o.failed) continue;
    if (ok) {
      // Only integer fields are read; another data item under reading is refused (117).
      fuzz::expect_designed(recio::testing::run_failure{o.number, o.label},
                            {{-1, "fmt"}, {-1, "read start"}, {115, "fmt"}, {117, "fmt"}});
    } else {
      fuzz::expect_designed(recio::testing::run_failure{o.number, o.label}, {{100, "startio"}});
    }
    break;
  }
  recio::testing::close_all();
  std::fclose(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::byte_reader in(data, size);
  const std::uint8_t mode = in.byte();
  if (mode & 1) {
    against_model(in, mode);
  } else {
    any_layout(in);
  }
  return 0;
}
