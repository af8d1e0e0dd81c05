// Field rendering of I, F, E, A and Aw items: exact field texts, including the edges of width,
// rounding, conversion limits, exponent forms and non-finite values.
#include "writing/render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

using recio::detail::record_buffer;

// One buffer for the whole run, as the layer keeps it; each field starts on an empty record.
record_buffer& empty_buffer() {
  static record_buffer buffer;
  buffer.clear();
  return buffer;
}

std::string real_field(char form, int w, int d, double value) {
  record_buffer& out = empty_buffer();
  if (form == 'F') {
    recio::detail::render_f(out, w, d, value);
  } else {
    recio::detail::render_e(out, w, d, value);
  }
  return std::string(out.text());
}

std::string integer_field(int w, std::int64_t value) {
  record_buffer& out = empty_buffer();
  recio::detail::render_i(out, w, value);
  return std::string(out.text());
}

// w < 0 stands for the A item without a width.
std::string text_field(int w, std::string_view text) {
  record_buffer& out = empty_buffer();
  if (w < 0) {
    recio::detail::render_a(out, text);
  } else {
    recio::detail::render_aw(out, w, text);
  }
  return std::string(out.text());
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double largest = std::numeric_limits<double>::max();
constexpr double smallest = std::numeric_limits<double>::denorm_min();

struct real_case {
  int line;
  char form;
  int w;
  int d;
  double value;
  std::string_view field;
};

constexpr real_case worked_real_items[] = {
    {__LINE__, 'E', 17, 10, 1.5, " 0.1500000000E+01"},
    {__LINE__, 'E', 17, 10, -0.000123, "-0.1230000000E-03"},
    {__LINE__, 'E', 17, 10, 0.0, " 0.0000000000E+00"},
    {__LINE__, 'E', 17, 10, -0.0, " 0.0000000000E+00"},
    {__LINE__, 'E', 17, 10, 123456.789, " 0.1234567890E+06"},
    {__LINE__, 'E', 17, 10, 1.0e100, " 0.1000000000+101"},
    {__LINE__, 'E', 17, 10, -2.5e-150, "-0.2500000000-149"},
    {__LINE__, 'E', 16, 10, -1.5, "-.1500000000E+01"},
    {__LINE__, 'E', 14, 10, 1.5, "**************"},
    {__LINE__, 'F', 12, 10, 0.25, "0.2500000000"},
    {__LINE__, 'F', 12, 10, -0.25, "-.2500000000"},
    {__LINE__, 'F', 12, 10, 1.0, "1.0000000000"},
    {__LINE__, 'F', 12, 10, -1.0, "************"},
    {__LINE__, 'F', 12, 10, 10.0, "************"},
    {__LINE__, 'F', 12, 10, -4.0e-11, "0.0000000000"},
    {__LINE__, 'F', 6, 1, -0.04, "   0.0"},
    {__LINE__, 'F', 6, 1, -0.05, "  -0.1"},
    {__LINE__, 'F', 6, 1, 0.25, "   0.2"},
    {__LINE__, 'F', 6, 1, 1234.5, "1234.5"},
    {__LINE__, 'F', 6, 1, 12345.6, "******"},
    {__LINE__, 'F', 5, 1, -99.95, "*****"},
    {__LINE__, 'F', 5, 0, 2.5, "   2."},
    {__LINE__, 'F', 5, 0, 3.5, "   4."},
    {__LINE__, 'F', 9, 6, 0.123456789, " 0.123457"},
    {__LINE__, 'F', 11, 6, -123.4567891, "-123.456789"},
    {__LINE__, 'F', 12, 6, -1000.0, "-1000.000000"},
};

TEST(render_real, worked_examples) {
  for (const real_case& row : worked_real_items) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(real_field(row.form, row.w, row.d, row.value), row.field);
  }
}

constexpr real_case exponent_edges[] = {
    // The "0" before the point gives way only when the field is exactly as wide as the digits need.
    {__LINE__, 'E', 15, 10, 1.5, ".1500000000E+01"},
    {__LINE__, 'E', 14, 10, 1.5, "**************"},
    {__LINE__, 'E', 15, 10, -1.5, "***************"},
    {__LINE__, 'E', 20, 10, 1.5, "    0.1500000000E+01"},
    // Rounding carries into the power.
    {__LINE__, 'E', 17, 10, 9.99999999996e-5, " 0.1000000000E-03"},
    {__LINE__, 'E', 17, 10, 9.999999999e-5, " 0.9999999999E-04"},
    {__LINE__, 'E', 8, 1, 0.96, " 0.1E+01"},
    // Exact ties go to the even digit.
    {__LINE__, 'E', 8, 1, 0.25, " 0.2E+00"},
    {__LINE__, 'E', 8, 1, 0.75, " 0.8E+00"},
    // Two-digit powers up to 99, then the sign and three digits take the "E"'s column.
    {__LINE__, 'E', 17, 10, 1.0e98, " 0.1000000000E+99"},
    {__LINE__, 'E', 17, 10, 1.0e99, " 0.1000000000+100"},
    {__LINE__, 'E', 17, 10, 1.0e-100, " 0.1000000000E-99"},
    {__LINE__, 'E', 17, 10, 1.0e-101, " 0.1000000000-100"},
    {__LINE__, 'E', 17, 10, -1.0e-101, "-0.1000000000-100"},
    {__LINE__, 'E', 17, 10, largest, " 0.1797693135+309"},
    {__LINE__, 'E', 17, 10, -largest, "-0.1797693135+309"},
    {__LINE__, 'E', 17, 10, smallest, " 0.4940656458-323"},
    {__LINE__, 'E', 17, 10, 1.0e-320, " 0.9999888672-320"},
    // d = 0 writes no digits; the power is that of the value rounded to one digit.
    {__LINE__, 'E', 6, 0, 1.5, "0.E+01"},
    {__LINE__, 'E', 7, 0, 9.6, " 0.E+02"},
    {__LINE__, 'E', 5, 0, 1.5, ".E+01"},
    {__LINE__, 'E', 6, 0, -1.5, "-.E+01"},
    {__LINE__, 'E', 4, 0, 1.5, "****"},
    {__LINE__, 'E', 6, 0, 0.0, "0.E+00"},
    {__LINE__, 'E', 6, -4, 1.5, "0.E+01"},
    // Infinities and NaNs: the platform's text right-justified, "-" only for a value below zero.
    {__LINE__, 'E', 17, 10, inf, "              inf"},
    {__LINE__, 'E', 17, 10, -inf, "             -inf"},
    {__LINE__, 'E', 17, 10, nan, "              nan"},
    {__LINE__, 'E', 17, 10, -nan, "              nan"},
    {__LINE__, 'E', 3, 1, inf, "inf"},
    {__LINE__, 'E', 3, 1, -inf, "***"},
    {__LINE__, 'E', 2, 1, nan, "**"},
};

TEST(render_real, exponent_form_edges) {
  for (const real_case& row : exponent_edges) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(real_field(row.form, row.w, row.d, row.value), row.field);
  }
}

constexpr real_case fixed_edges[] = {
    // d = 0: the point stays, ties go to the even digit.
    {__LINE__, 'F', 5, 0, 0.5, "   0."},
    {__LINE__, 'F', 5, 0, 1.5, "   2."},
    {__LINE__, 'F', 5, 0, -2.5, "  -2."},
    {__LINE__, 'F', 3, 0, 12.0, "12."},
    {__LINE__, 'F', 2, 0, 12.0, "**"},
    {__LINE__, 'F', 1, 0, 0.4, "."},
    {__LINE__, 'F', 2, 0, -0.4, "0."},
    {__LINE__, 'F', 5, -3, 2.5, "   2."},
    // One column short and a leading "0": the "0" is dropped, whatever the sign.
    {__LINE__, 'F', 5, 4, 0.25, ".2500"},
    {__LINE__, 'F', 4, 4, 0.25, "****"},
    {__LINE__, 'F', 5, 4, -0.25, "*****"},
    {__LINE__, 'F', 6, 4, -0.25, "-.2500"},
    {__LINE__, 'F', 7, 4, -0.25, "-0.2500"},
    // Rounding up to a leading "1" leaves nothing to drop.
    {__LINE__, 'F', 4, 2, 0.999, "1.00"},
    {__LINE__, 'F', 4, 2, -0.999, "****"},
    {__LINE__, 'F', 4, 2, -0.004, "0.00"},
    {__LINE__, 'F', 5, 2, -0.005, "-0.01"},
    {__LINE__, 'F', 30, 2, 1.0e22, "    10000000000000000000000.00"},
    {__LINE__, 'F', 12, 6, -0.0, "    0.000000"},
    // Infinities and NaNs by the usual width rules.
    {__LINE__, 'F', 6, 1, inf, "   inf"},
    {__LINE__, 'F', 6, 1, -inf, "  -inf"},
    {__LINE__, 'F', 6, 1, nan, "   nan"},
    {__LINE__, 'F', 6, 1, -nan, "   nan"},
    {__LINE__, 'F', 3, 1, inf, "inf"},
    {__LINE__, 'F', 3, 1, -inf, "***"},
    {__LINE__, 'F', 2, 1, nan, "**"},
};

TEST(render_real, fixed_form_edges) {
  for (const real_case& row : fixed_edges) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(real_field(row.form, row.w, row.d, row.value), row.field);
  }
}

// The F rules on fields whose width follows d, so that each row is met with few decimals (the
// text formed by exact scaling) and with many (formed by the general conversion).
struct fixed_rule_row {
  int line;
  double value;
  int columns_beyond_d;  // w = d + this
  std::string_view head;      // the field up to its first decimal; "*" for a field of asterisks
  std::string_view decimals;  // the leading decimals; the rest of the d are "0"
};

constexpr fixed_rule_row fixed_rules[] = {
    {__LINE__, 0.25, 3, " 0.", "25"},
    {__LINE__, 0.25, 2, "0.", "25"},
    {__LINE__, 0.25, 1, ".", "25"},  // one column short: the "0" gives way
    {__LINE__, 0.25, 0, "*", ""},
    {__LINE__, -0.25, 3, "-0.", "25"},
    {__LINE__, -0.25, 2, "-.", "25"},
    {__LINE__, -0.25, 1, "*", ""},
    {__LINE__, 1.5, 2, "1.", "5"},
    {__LINE__, 1.5, 1, "*", ""},  // no leading "0" to drop
    {__LINE__, -9.5, 3, "-9.", "5"},
    // A value that shows only zeros takes no sign, also when its "0" gives way.
    {__LINE__, -0.0, 3, " 0.", ""},
    {__LINE__, -1.0e-70, 2, "0.", ""},
    {__LINE__, -1.0e-70, 1, ".", ""},
};

TEST(render_real, fixed_form_rules_hold_for_few_and_many_decimals) {
  for (int d : {2, 4, 17, 18, 25, 60}) {
    SCOPED_TRACE(d);
    for (const fixed_rule_row& row : fixed_rules) {
      SCOPED_TRACE(row.line);
      const int w = d + row.columns_beyond_d;
      std::string expected(static_cast<std::size_t>(w), '*');
      if (row.head != "*") {
        expected = std::string(row.head) + std::string(row.decimals);
        expected += std::string(static_cast<std::size_t>(d) - row.decimals.size(), '0');
      }
      EXPECT_EQ(real_field('F', w, d, row.value), expected);
    }
  }
}

// The exact integer value of the double nearest 1e308.
constexpr std::string_view digits_of_1e308 =
    "10000000000000000109790636294404554174049230967731184633681068290315758540491149153716332897849468"
    "88990612496697211725156115902837431400883283070091981460460312716645029330271856974896995885590433"
    "38384466165001178426897626212945177628091195786707458122783970171784415105291802893207873272974885"
    "715430223118336";

TEST(render_real, fixed_form_shows_every_integer_digit) {
  ASSERT_EQ(digits_of_1e308.size(), 309u);
  EXPECT_EQ(real_field('F', 320, 1, 1.0e308), std::string(9, ' ') + std::string(digits_of_1e308) + ".0");
  EXPECT_EQ(real_field('F', 310, 0, 1.0e308), std::string(digits_of_1e308) + ".");
  EXPECT_EQ(real_field('F', 309, 0, 1.0e308), std::string(309, '*'));
  std::string negative = "-";
  negative += digits_of_1e308;
  negative += '.';
  EXPECT_EQ(real_field('F', 311, 0, -1.0e308), negative);

  std::string widest = real_field('F', 1000, 344, -largest);
  ASSERT_EQ(widest.size(), 1000u);
  EXPECT_EQ(widest.substr(0, 1000 - 654 - 1), std::string(345, ' '));
  EXPECT_EQ(widest.substr(345, 18), "-17976931348623157");
  EXPECT_EQ(widest[1000 - 345], '.');
  EXPECT_EQ(widest.substr(1000 - 344), std::string(344, '0'));
}

TEST(render_real, fixed_form_converts_at_most_344_decimals) {
  // 2^-1074 = 4.9406564584124654417656879...e-324: decimals 324 to 344 are rounded there (…176|56 up),
  // and the six decimals asked beyond 344 are zeros.
  std::string expected = std::string(8, ' ') + "0." + std::string(323, '0') + "494065645841246544177" +
                         std::string(6, '0');
  EXPECT_EQ(real_field('F', 360, 350, smallest), expected);
  EXPECT_EQ(real_field('F', 360, 344, smallest), std::string(14, ' ') + "0." + std::string(323, '0') +
                                                     "494065645841246544177");
  EXPECT_EQ(real_field('F', 400, 390, 0.5), std::string(8, ' ') + "0.5" + std::string(389, '0'));
}

TEST(render_real, exponent_form_converts_at_most_41_digits) {
  // 0.1 is 0.1000000000000000055511151231257827021181583…; its 41st digit rounds up (…1815|83).
  std::string expected = "    0.10000000000000000555111512312578270211816" + std::string(9, '0') + "E+00";
  EXPECT_EQ(real_field('E', 60, 50, 0.1), expected);
  EXPECT_EQ(real_field('E', 48, 41, -2.0 / 3.0), "-0.66666666666666662965923251249478198587894E+00");
}

TEST(render_real, huge_widths_and_decimals) {
  constexpr int huge = 100000;
  EXPECT_EQ(real_field('F', huge, 10, 1.5), std::string(huge - 12, ' ') + "1.5000000000");
  EXPECT_EQ(real_field('E', huge, 10, 1.5), std::string(huge - 17, ' ') + " 0.1500000000E+01");
  EXPECT_EQ(real_field('F', huge + 2, huge, 0.25), "0.25" + std::string(huge - 2, '0'));
  EXPECT_EQ(real_field('F', huge + 1, huge, 0.25), ".25" + std::string(huge - 2, '0'));
  EXPECT_EQ(real_field('F', huge, huge, 0.25), std::string(huge, '*'));
  EXPECT_EQ(real_field('E', huge + 5, huge, 1.5), ".15" + std::string(huge - 2, '0') + "E+01");
  EXPECT_EQ(real_field('E', huge + 4, huge, 1.5), std::string(huge + 4, '*'));
  EXPECT_EQ(real_field('E', 10, huge, 1.5), std::string(10, '*'));
  EXPECT_EQ(real_field('F', 3, huge, 1.5), "***");
}

TEST(render_real, no_width_writes_nothing) {
  for (int w : {0, -1, -100000, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(w);
    for (int d : {0, 1, 10, -5, 100000}) {
      SCOPED_TRACE(d);
      EXPECT_EQ(real_field('F', w, d, 1.5), "");
      EXPECT_EQ(real_field('E', w, d, 1.5), "");
      EXPECT_EQ(real_field('F', w, d, -inf), "");
      EXPECT_EQ(real_field('E', w, d, nan), "");
    }
    EXPECT_EQ(integer_field(w, 7), "");
    EXPECT_EQ(text_field(w < 0 ? 0 : w, "abc"), "");
  }
  record_buffer& out = empty_buffer();
  recio::detail::render_aw(out, -3, "abc");
  EXPECT_EQ(out.text(), "");
}

// Whatever the width and decimals, an F or E field takes exactly w columns.
TEST(render_real, field_is_always_w_columns) {
  constexpr double values[] = {0.0, -0.0, 1.5, -1.5, 0.999, -9.5, 1.0e-5, 123456.789,
                               1.0e308, -largest, smallest, inf, -inf, nan};
  constexpr int decimals[] = {-1, 0, 1, 2, 5, 10, 17, 40, 41, 42, 343, 344, 345, 700};
  for (char form : {'F', 'E'}) {
    for (double value : values) {
      for (int d : decimals) {
        for (int w = 0; w <= 720; w += (w < 60 ? 1 : 33)) {
          std::string field = real_field(form, w, d, value);
          ASSERT_EQ(field.size(), static_cast<std::size_t>(w))
              << form << w << '.' << d << " of " << value << ": '" << field << "'";
        }
      }
    }
  }
}

struct integer_case {
  int line;
  int w;
  std::int64_t value;
  std::string_view field;
};

constexpr integer_case integer_items[] = {
    // The worked examples.
    {__LINE__, 7, 123456789, "*******"},
    {__LINE__, 7, -123456, "-123456"},
    {__LINE__, 4, -5, "  -5"},
    {__LINE__, 4, 0, "   0"},
    // The sign counts toward the width.
    {__LINE__, 6, -123456, "******"},
    {__LINE__, 1, 0, "0"},
    {__LINE__, 1, -1, "*"},
    {__LINE__, 2, -1, "-1"},
    // The most negative values have no positive counterpart of their width.
    {__LINE__, 11, std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    {__LINE__, 10, std::numeric_limits<std::int32_t>::min(), "**********"},
    {__LINE__, 12, std::numeric_limits<std::int32_t>::max(), "  2147483647"},
    {__LINE__, 20, std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    {__LINE__, 19, std::numeric_limits<std::int64_t>::min(), "*******************"},
    {__LINE__, 19, std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
};

TEST(render_integer, fields) {
  for (const integer_case& row : integer_items) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(integer_field(row.w, row.value), row.field);
  }
  EXPECT_EQ(integer_field(100000, -5), std::string(100000 - 2, ' ') + "-5");
}

struct text_case {
  int line;
  int w;  // below 0: A without a width
  std::string_view text;
  std::string_view field;
};

constexpr text_case text_items[] = {
    // The worked examples.
    {__LINE__, 3, " / ", " / "},
    {__LINE__, 3, "ab", " ab"},
    {__LINE__, 3, "abcd", "abc"},
    // A takes the item whole, blanks included.
    {__LINE__, -1, "# kv     = ", "# kv     = "},
    {__LINE__, -1, "", ""},
    {__LINE__, 1, "", " "},
    {__LINE__, 2, std::string_view("a\0b", 3), std::string_view("a\0", 2)},
    {__LINE__, 4, std::string_view("a\0b", 3), std::string_view(" a\0b", 4)},
};

TEST(render_text, fields) {
  for (const text_case& row : text_items) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(text_field(row.w, row.text), row.field);
  }
  EXPECT_EQ(text_field(100000, "xyz"), std::string(100000 - 3, ' ') + "xyz");
}

// Fields go after what the record already holds, and nothing else is touched.
TEST(render_record, fields_follow_each_other) {
  record_buffer& out = empty_buffer();
  recio::detail::render_i(out, 4, 1);
  recio::detail::render_aw(out, 3, " / ");
  recio::detail::render_i(out, 4, 100);
  out.put(' ', 2);
  recio::detail::render_f(out, 12, 10, 0.25);
  out.put(' ', 2);
  recio::detail::render_e(out, 17, 10, -1.5e-7);
  recio::detail::render_a(out, "|");
  EXPECT_EQ(out.text(), "   1 /  100  0.2500000000  -0.1500000000E-06|");
}

// A record that grows far past its first room keeps every earlier field.
TEST(render_record, long_record_of_fields) {
  record_buffer& out = empty_buffer();
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    double value = i * 0.5 - 50.0;  // exact halves: the reference text needs no rounding
    out.put(' ');
    recio::detail::render_f(out, 6, 1, value);
    char reference[16];
    std::snprintf(reference, sizeof reference, " %6.1f", value);
    expected += reference;
  }
  ASSERT_EQ(expected.size(), 1400u);
  EXPECT_EQ(out.text(), expected);
}

}  // namespace
