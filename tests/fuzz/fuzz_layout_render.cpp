// Fuzzes layout parsing with rendering: a write_record statement of fuzzed items under a fuzzed
// layout, and each number rendered on its own under fuzzed I, F and E fields, checked against
// fields built from the C library's exact decimal conversion.
//
// Input: a length byte and that many bytes of layout text, then items until the input ends,
// each a kind byte and its value: an integer (4 bytes), a real (8 bytes, any bit pattern) or a
// text (a length byte up to 31 and its characters); numbers carry 3 more bytes for the widths
// and decimals of their own fields.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "recio/recio.hpp"
#include "recio/testing.hpp"
#include "writing/layout.hpp"
#include "writing/render.hpp"

namespace {

using recio::detail::record_buffer;

constexpr int out_unit = 7;
constexpr int max_items = 64;
// What the layer converts exactly; further requested digits are zeros.
constexpr int fixed_decimals_converted = 344;
constexpr int exponent_digits_converted = 41;

struct item {
  enum kind { integer, real, text } what;
  std::int32_t i = 0;
  double r = 0;
  std::string_view t;
  int w = 0, d = 0;  // the field of the item's own rendering check
};

// The record buffer lives as long as the process, as the layer's own does.
record_buffer& scratch() {
  static record_buffer buffer;
  buffer.clear();
  return buffer;
}

std::string rendered(void (*render)(record_buffer&, int, int, double), int w, int d, double v) {
  record_buffer& out = scratch();
  render(out, w, d, v);
  return std::string(out.text());
}

std::string asterisks(int w) { return std::string(static_cast<std::size_t>(w), '*'); }

std::string right_justified(const std::string& text, int w) {
  if (static_cast<int>(text.size()) > w) return asterisks(w);
  return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
}

std::string non_finite(double v, int w) {
  return right_justified(std::string(v < 0 ? "-" : "") + (std::isnan(v) ? "nan" : "inf"), w);
}

// Fw.d from printf's digits, which are exact and round half to even on the binary value.
std::string expected_f(int w, int d, double v) {
  if (w <= 0) return "";
  if (!std::isfinite(v)) return non_finite(v, w);
  const int converted = d < fixed_decimals_converted ? d : fixed_decimals_converted;
  std::vector<char> room(static_cast<std::size_t>(converted) + 400);
  std::snprintf(room.data(), room.size(), "%.*f", converted, std::fabs(v));
  std::string digits = room.data();
  if (converted == 0) digits += '.';
  digits.append(static_cast<std::size_t>(d - converted), '0');
  bool negative = v < 0 && digits.find_first_not_of("0.") != std::string::npos;
  long long needed = static_cast<long long>(digits.size()) + (negative ? 1 : 0);
  if (needed > w) {
    if (digits.rfind("0.", 0) == 0 && needed - 1 == w) {
      digits.erase(0, 1);
    } else {
      return asterisks(w);
    }
  }
  return right_justified((negative ? "-" : "") + digits, w);
}

// Ew.d (d >= 1) from printf's digits: 0.m1...md with a two-digit exponent, or three digits in
// the column of the "E".
std::string expected_e(int w, int d, double v) {
  if (w <= 0) return "";
  if (!std::isfinite(v)) return non_finite(v, w);
  const bool negative = v < 0;
  long long spare = static_cast<long long>(w) - d - 2 - 3 - (negative ? 1 : 0);
  if (spare < 0) return asterisks(w);
  const bool zero_before_point = spare > 0;
  const int converted = d < exponent_digits_converted ? d : exponent_digits_converted;
  std::string mantissa;
  int k = 0;
  if (v == 0) {
    mantissa.assign(static_cast<std::size_t>(converted), '0');
  } else {
    char room[128];
    std::snprintf(room, sizeof room, "%.*e", converted - 1, std::fabs(v));
    char* e = std::strchr(room, 'e');
    for (char* p = room; p < e; ++p) {
      if (*p != '.') mantissa += *p;
    }
    k = std::atoi(e + 1) + 1;
  }
  mantissa.append(static_cast<std::size_t>(d - converted), '0');
  const int magnitude = k < 0 ? -k : k;
  char exponent[8];
  if (magnitude <= 99) {
    std::snprintf(exponent, sizeof exponent, "E%c%02d", k < 0 ? '-' : '+', magnitude);
  } else {
    std::snprintf(exponent, sizeof exponent, "%c%03d", k < 0 ? '-' : '+', magnitude);
  }
  std::string field = (negative ? "-" : "") + std::string(zero_before_point ? "0" : "") + "." +
                      mantissa + exponent;
  return right_justified(field, w);
}

std::string expected_i(int w, std::int64_t v) {
  if (w <= 0) return "";
  return right_justified(std::to_string(v), w);
}

void check_field(const char* what, const std::string& expected, const std::string& actual, int w,
                 int d, double v) {
  if (expected == actual) return;
  char head[160];
  std::snprintf(head, sizeof head, "%s w=%d d=%d value=%.17g", what, w, d, v);
  std::string detail = std::string(head) + "\nexpected '" + expected.substr(0, 200) +
                       "'\nrendered '" + actual.substr(0, 200) + "'";
  fuzz::finding("field differs from its rule", detail);
}

void check_own_fields(const item& it) {
  if (it.what == item::integer) {
    record_buffer& out = scratch();
    recio::detail::render_i(out, it.w, it.i);
    check_field("I", expected_i(it.w, it.i), std::string(out.text()), it.w, 0, it.i);
  } else if (it.what == item::real) {
    check_field("F", expected_f(it.w, it.d, it.r), rendered(recio::detail::render_f, it.w, it.d, it.r),
                it.w, it.d, it.r);
    if (it.d >= 1) {
      check_field("E", expected_e(it.w, it.d, it.r), rendered(recio::detail::render_e, it.w, it.d, it.r),
                  it.w, it.d, it.r);
    }
  }
}

// What the parse leaves must hold together: a step list the walk can follow, and a report
// length within the text that ends at the closing parenthesis when the parse succeeded.
void check_parse(std::string_view text, bool parsed, const recio::detail::parsed_layout& l) {
  using recio::detail::step_kind;
  if (l.report_length > text.size()) fuzz::finding("report length beyond the layout text");
  if (!parsed) {
    if (l.report_length > 81) fuzz::finding("report length of a failed parse beyond 81");
    return;
  }
  if (l.report_length == 0 || text[l.report_length - 1] != ')') {
    fuzz::finding("report length does not end at the closing parenthesis");
  }
  if (l.size < 2 || l.size > recio::detail::max_steps) fuzz::finding("step count out of range");
  if (l.steps[0].kind != step_kind::return_mark || l.steps[static_cast<std::size_t>(l.size - 1)].kind != step_kind::reversion) {
    fuzz::finding("layout not framed by the outer list");
  }
  for (int i = 0; i < l.size; ++i) {
    const auto& s = l.steps[static_cast<std::size_t>(i)];
    if ((s.kind == step_kind::return_mark || s.kind == step_kind::reversion) && (s.index < 0 || s.index >= l.size)) {
      fuzz::finding("step index out of the layout");
    }
    if (s.index < 0 || s.repeats < 0 || s.width < 0 || s.decimals < 0 || s.columns < 0) {
      fuzz::finding("negative step parameter");
    }
  }
}

bool has_data_step(const recio::detail::parsed_layout& l) {
  using recio::detail::step_kind;
  for (int i = 0; i < l.size; ++i) {
    switch (l.steps[static_cast<std::size_t>(i)].kind) {
      case step_kind::i:
      case step_kind::f:
      case step_kind::e:
      case step_kind::a:
      case step_kind::aw:
        return true;
      default:
        break;
    }
  }
  return false;
}

std::vector<item> read_items(fuzz::byte_reader& in) {
  std::vector<item> items;
  while (!in.empty() && items.size() < max_items) {
    item it{};
    switch (in.byte() % 3) {
      case 0:
        it.what = item::integer;
        it.i = in.value<std::int32_t>();
        break;
      case 1:
        it.what = item::real;
        it.r = in.value<double>();
        break;
      default:
        it.what = item::text;
        it.t = in.text(in.byte() % 32);
        break;
    }
    if (it.what != item::text) {
      const std::uint8_t a = in.byte(), b = in.byte(), c = in.byte();
      it.w = a | (c & 0x03) << 8;       // 0 to 1023
      it.d = b | (c & 0x0c) << 6;       // 0 to 1023, past the 344 decimals converted
    }
    items.push_back(it);
  }
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::byte_reader in(data, size);
  const std::string_view layout = in.text(in.byte());
  const std::vector<item> items = read_items(in);

  for (const item& it : items) check_own_fields(it);

  fuzz::fresh_layer fresh;
  recio::testing::failure_capture capture;

  static recio::detail::parsed_layout parsed;
  const fuzz::parse_outcome parse = fuzz::parse_fuzzed(layout, parsed);
  if (parse == fuzz::parse_outcome::too_long) return 0;
  const bool ok = parse == fuzz::parse_outcome::parsed;
  check_parse(layout, ok, parsed);
  if (ok && !fuzz::walk_within(parsed, static_cast<int>(items.size()), fuzz::max_walk_work)) return 0;

  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  recio::testing::attach_stream(out_unit, out, true);
  bool failed = false;
  try {
    recio::detail::write_record_begin(out_unit, layout);
    for (const item& it : items) {
      switch (it.what) {
        case item::integer:
          recio::detail::write_record_int(it.i);
          break;
        case item::real:
          recio::detail::write_record_real(it.r);
          break;
        case item::text:
          recio::detail::write_record_text(it.t);
          break;
      }
    }
    recio::detail::write_record_end();
  } catch (const recio::testing::run_failure& f) {
    failed = true;
    if (ok) fuzz::finding("a layout that parses failed its statement", f.label);
    fuzz::expect_designed(f, {{100, "startio"}});
  }
  recio::testing::close_all();
  std::fclose(out);
  const std::string_view written(text, length);

  if (!failed) {
    if (written.empty() || written.back() != '\n') fuzz::finding("statement did not end its record");
    if (!has_data_step(parsed) && written != "\n") {
      fuzz::finding("a layout without data items rendered something", written.substr(0, 80));
    }
  } else if (!written.empty()) {
    fuzz::finding("a layout that cannot be parsed wrote a record");
  }
  std::free(text);
  return 0;
}
