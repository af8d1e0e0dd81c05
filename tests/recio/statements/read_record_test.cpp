// Fixed-field reading under the grid row layout "(I9,200I5)" and a few small layouts.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "layer_fixture.hpp"

namespace {

constexpr const char* row_layout = "(I9,200I5)";

std::string i5(int value) {
  std::string s = std::to_string(value);
  return std::string(5 - s.size(), ' ') + s;
}

// A record of the I9 field and n I5 fields holding 1, 2, 3, ...
std::string row(int n) {
  std::string s = "        7";
  for (int j = 1; j <= n; ++j) s += i5(j);
  return s;
}

class read_record : public layer_test {
 protected:
  std::int32_t lead = -1;
  std::array<std::int32_t, 200> h{};

  void read_row() { recio::read_record(in_unit, row_layout, lead, std::span(h)); }

  void fill(std::int32_t v) { h.fill(v); }
};

TEST_F(read_record, a_full_record_fills_every_target_and_its_end_takes_the_newline) {
  feed(row(200) + "\n" + "next\n");
  read_row();
  EXPECT_EQ(lead, 7);
  for (int j = 0; j < 200; ++j) ASSERT_EQ(h[j], j + 1) << j;
  EXPECT_EQ(unread(), "next\n");
}

TEST_F(read_record, a_short_record_leaves_the_missing_fields_zero) {
  feed(row(150) + "\n" + "\n");
  fill(-1);
  read_row();
  EXPECT_EQ(h[149], 150);
  for (int j = 150; j < 200; ++j) ASSERT_EQ(h[j], 0) << j;
  fill(-1);
  lead = -1;
  read_row();  // an empty record
  EXPECT_EQ(lead, 0);
  for (int j = 0; j < 200; ++j) ASSERT_EQ(h[j], 0) << j;
}

TEST_F(read_record, characters_after_the_last_field_are_skipped) {
  feed(row(200) + "trailing text\n" + row(1) + "\n");
  read_row();
  read_row();
  EXPECT_EQ(h[0], 1);
  EXPECT_EQ(h[1], 0);
}

struct i5_case {
  int line;
  std::string field;
  std::int32_t value;
};

TEST_F(read_record, integer_fields_ignore_blanks_and_take_a_sign) {
  const i5_case cases[] = {
      {__LINE__, "  -12", -12}, {__LINE__, "  1 2", 12}, {__LINE__, "12   ", 12},
      {__LINE__, "    +", 0},   {__LINE__, "     ", 0},  {__LINE__, "   25", 25},
      {__LINE__, "   -5", -5},  {__LINE__, "99999", 99999}, {__LINE__, "-9999", -9999},
      {__LINE__, "+  07", 7},
  };
  for (const i5_case& c : cases) {
    SCOPED_TRACE(c.line);
    feed("        0" + c.field + "   42\n");
    fill(-1);  // a field that stored nothing would show this
    read_row();
    EXPECT_EQ(h[0], c.value);
    EXPECT_EQ(h[1], 42);
  }
}

// An all-blank field is 0, not the target's earlier value: a blank cell of a grid row never
// repeats the row before.
TEST_F(read_record, an_all_blank_field_stores_zero_over_the_earlier_value) {
  feed("    7    8\n         9\n");
  std::int32_t first = -1;
  std::int32_t second = -1;
  recio::read_record(in_unit, "(2I5)", first, second);
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, 8);
  recio::read_record(in_unit, "(2I5)", first, second);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 9);
}

TEST_F(read_record, a_comma_ends_a_field_early_and_is_consumed) {
  feed("12,34\n");
  read_row();
  EXPECT_EQ(lead, 12);
  EXPECT_EQ(h[0], 34);
  EXPECT_EQ(h[1], 0);
}

struct failing_case {
  int line;
  std::string input;
  int number;
  std::string label;
};

TEST_F(read_record, bad_characters_and_the_end_of_the_input_fail_the_statement) {
  const failing_case cases[] = {
      {__LINE__, "        0  1.5\n", 115, "fmt"},
      {__LINE__, "        0  1\t5\n", 115, "fmt"},
      {__LINE__, "        0\t\n", 115, "fmt"},
      {__LINE__, "     abcd\n", 115, "fmt"},
      {__LINE__, "    1\r\n", 115, "fmt"},
      {__LINE__, "", -1, "fmt"},
      {__LINE__, row(150), -1, "fmt"},       // a last record without its newline, too short
      {__LINE__, "        0  1.", -1, "fmt"},  // the rest of a bad field meets the end
  };
  for (const failing_case& c : cases) {
    SCOPED_TRACE(c.line);
    feed(c.input);
    auto f = failure_of([&] { read_row(); });
    EXPECT_EQ(f.number, c.number);
    EXPECT_EQ(f.label, c.label);
  }
}

TEST_F(read_record, whole_last_record_without_newline_reads_next_fails_at_begin) {
  feed(row(200));
  read_row();
  EXPECT_EQ(h[199], 200);
  auto f = failure_of([&] { read_row(); });
  EXPECT_EQ(f.number, -1);
  EXPECT_EQ(f.label, "read start");
}

TEST_F(read_record, position_items_skip_characters_within_the_record_only) {
  std::int32_t a = -1, b = -1;
  feed("ab12\n34\n");
  recio::read_record(in_unit, "(2X,I2)", a);
  EXPECT_EQ(a, 12);
  // A skip past the end of the record stops at its newline; the field then sees the newline.
  recio::read_record(in_unit, "(5X,I2)", b);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(unread(), "");
}

TEST_F(read_record, reversion_takes_the_next_fields_from_the_next_record) {
  std::array<std::int32_t, 4> v{};
  feed(" 1 2\n 3 4\n 5\n");
  recio::read_record(in_unit, "(2I2)", std::span(v));
  EXPECT_EQ(v, (std::array<std::int32_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(unread(), " 5\n");
}

TEST_F(read_record, a_layout_without_data_items_keeps_the_targets) {
  std::int32_t a = 9;
  feed(" 1\n 2\n");
  recio::read_record(in_unit, "(3X)", a);
  EXPECT_EQ(a, 9);
  EXPECT_EQ(unread(), " 2\n");
}

TEST_F(read_record, begin_refuses_bad_units_and_layouts) {
  feed("1\n");
  auto bad_unit = failure_of([&] { recio::read_record(-1, "(I4)", lead); });
  EXPECT_EQ(bad_unit.number, 101);
  EXPECT_EQ(bad_unit.label, "startio");
  auto bad_layout = failure_of([&] { recio::read_record(in_unit, "(I4", lead); });
  EXPECT_EQ(bad_layout.number, 100);
  EXPECT_EQ(bad_layout.label, "startio");
}

}  // namespace
