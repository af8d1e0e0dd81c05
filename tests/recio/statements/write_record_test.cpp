// Whole write statements: layouts walked over item lists, records ended and handed on.
#include <cmath>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "layer_fixture.hpp"
#include "writing/layout.hpp"

namespace {

using item = std::variant<std::int32_t, double, std::string>;

// One statement over items of mixed kinds, as recio::write_record runs it.
void write_items(const std::string& layout, const std::vector<item>& items) {
  recio::detail::statement_guard guard;
  recio::detail::write_record_begin(out_unit, layout);
  for (const item& it : items) {
    if (auto* i = std::get_if<std::int32_t>(&it)) recio::detail::write_record_int(*i);
    if (auto* r = std::get_if<double>(&it)) recio::detail::write_record_real(*r);
    if (auto* t = std::get_if<std::string>(&it)) recio::detail::write_record_text(*t);
  }
  recio::detail::write_record_end();
}

std::vector<item> reals(int n, double first, double step) {
  std::vector<item> v;
  for (int i = 0; i < n; ++i) v.emplace_back(first + step * i);
  return v;
}

std::string fields(int n, const std::string& field) {
  std::string s;
  for (int i = 0; i < n; ++i) s += field;
  return s;
}

// A layout of n times the item, each followed by a comma.
std::string layout_of(int n, const std::string& item) {
  std::string layout = "(";
  layout += fields(n, item + ",");
  layout += ")";
  return layout;
}

struct record_case {
  int line;
  std::string layout;
  std::vector<item> items;
  std::string records;  // every record with its newline
};

class write_record : public layer_test {};

TEST_F(write_record, writes_the_records_of_each_layout) {
  const record_case cases[] = {
      // The layouts of the programs.
      {__LINE__, "(A,E17.10)", {"# kv     = ", 1.0e-5}, "# kv     =  0.1000000000E-04\n"},
      {__LINE__, "(A,I7)", {"# iz     = ", 100}, "# iz     =     100\n"},
      {__LINE__, "(I4,A3,I4,3(2X,F12.10))", {1, " / ", 100, 0.25, 0.3, 0.35},
       "   1 /  100  0.2500000000  0.3000000000  0.3500000000\n"},
      {__LINE__, "(I4,2X,F12.10,2X,E17.10)", {0, 0.3, -1.5e-7},
       "   0  0.3000000000  -0.1500000000E-06\n"},
      {__LINE__, "(I4,2(1X,I2),1X,I3,1X,F9.6,1X,F11.6,1X,F5.1,1X,F6.1)",
       {1999, 1, 12, 1, 0.5, 123.4, 12.3, 123.4},
       "1999  1 12   1  0.500000  123.400000  12.3  123.4\n"},
      {__LINE__, "(F5.1,1X,F5.1,1X,F12.6)", {0.5, 199.5, -1000.0}, "  0.5 199.5 -1000.000000\n"},
      // Only the first layout of the text is in force.
      {__LINE__, "(A,E17.10)(A,I7)", {"# a      = ", 9.2103403720}, "# a      =  0.9210340372E+01\n"},
      // Blanks anywhere, inside numbers too; commas may be left out.
      {__LINE__, "( I4 , 2 X , F12 . 10 )", {7, 0.5}, "   7  0.5000000000\n"},
      {__LINE__, "(i4,2x,f12.10)", {7, 0.5}, "   7  0.5000000000\n"},
      // Blanks inside numbers are skipped, so "I4 2X" is I42 followed by X.
      {__LINE__, "(I4 2X F12.10)", {7, 0.5}, std::string(41, ' ') + "7 0.5000000000\n"},
      {__LINE__, "(1 0X,I2)", {5}, "           5\n"},
      {__LINE__, "(I4,)", {5}, "   5\n"},
      {__LINE__, "()", {5, 6.0}, "\n"},
      // Fewer items: the walk stops at the next data item, and pending moves add no blanks.
      {__LINE__, "(I4,A3,I4,3(2X,F12.10))", {1, " / ", 100}, "   1 /  100\n"},
      {__LINE__, "(I2,5X)", {1}, " 1\n"},
      // More items: the record ends and the layout starts again at its reversion point.
      {__LINE__, "(A,I7)", {"# iz     = ", 100, "# tmax   = ", 25000},
       "# iz     =     100\n# tmax   =   25000\n"},
      {__LINE__, "(A,E17.10)", {"# p      = ", 1.0, "# r0     = ", 1.0e-8},
       "# p      =  0.1000000000E+01\n# r0     =  0.1000000000E-07\n"},
      {__LINE__, "(I4,2(1X,I2))", {1, 2, 3, 4, 5}, "   1  2  3\n  4  5\n"},
      {__LINE__, "(I1,2(I2,3(I3)),I4)", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       "1 2  3  4  5 6  7  8  9  10\n11 12\n"},
      {__LINE__, "(3I2)", {1, 2, 3, 4}, " 1 2 3\n 4\n"},
      // Widths of 0 leave the count alone; the item goes to the next data item.
      {__LINE__, "(I0,I3)", {1, 2}, "  1\n  2\n"},
      // Texts under A take their length, under Aw the width.
      {__LINE__, "(A,A3,A3,A3)", {"xy", " / ", "ab", "abcd"}, "xy /  ababc\n"},
  };
  for (const record_case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string before = written();
    write_items(c.layout, c.items);
    EXPECT_EQ(written().substr(before.size()), c.records);
  }
}

TEST_F(write_record, grid_rows_are_written_whole_and_revert_after_two_hundred_fields) {
  write_items("(200(1X,F6.1))", reals(200, 0.5, 1.0));
  std::string one = written();
  ASSERT_EQ(one.size(), 1401u);
  EXPECT_EQ(one.substr(0, 14), "    0.5    1.5");
  EXPECT_EQ(one.substr(1393), "  199.5\n");

  write_items("(200(1X,F6.1))", reals(201, 0.0, 0.0));
  std::string two = written().substr(one.size());
  EXPECT_EQ(two, fields(200, "    0.0") + "\n" + "    0.0\n");
}

TEST_F(write_record, a_record_of_millions_of_characters_is_written_whole) {
  write_items("(A)", {std::string(3'000'000, 'x')});
  EXPECT_EQ(written(), std::string(3'000'000, 'x') + "\n");
  write_items("(A)", {std::string("a\0b", 3)});
  EXPECT_EQ(written().substr(3'000'001), std::string("a\0b\n", 4));
}

TEST_F(write_record, a_layout_without_data_items_drops_the_items) {
  write_items("(2X,3(1X))", {1, 2.0, "x"});
  EXPECT_EQ(written(), "\n");
}

TEST_F(write_record, a_layout_that_cannot_be_parsed_fails_the_begin) {
  auto f = failure_of([] { write_items("(I4,Q)", {1}); });
  EXPECT_EQ(f.number, 100);
  EXPECT_EQ(f.label, "startio");
}

TEST_F(write_record, three_hundred_steps_parse_and_the_three_hundred_and_first_stops) {
  // One return mark, two steps per item and the reversion point.
  std::vector<item> ones(149, std::int32_t{1});
  write_items(layout_of(149, "I1"), ones);
  EXPECT_EQ(written(), fields(149, "1") + "\n");
  auto f = failure_of([] { write_items(layout_of(150, "I1"), {1}); });
  EXPECT_EQ(f.label, "format too complicated");
}

TEST_F(write_record, begin_checks_unit_numbers_and_recursion) {
  auto bad_unit = failure_of([] { write_items("(I4)", {1}); recio::detail::write_record_begin(100, "(I4)"); });
  EXPECT_EQ(bad_unit.number, 101);
  EXPECT_EQ(bad_unit.label, "startio");
  recio::testing::start_layer();
  recio::detail::statement_guard outer;
  auto nested = failure_of([] { recio::write_record(6, "(I4)", 1); });
  EXPECT_EQ(nested.number, 131);
  EXPECT_EQ(nested.label, "I/O recursion");
}

TEST_F(write_record, a_preconnected_unit_that_was_read_cannot_be_switched_to_writing) {
  auto f = failure_of([] { recio::detail::write_record_begin(5, "(I4)"); });
  EXPECT_EQ(f.number, 127);
  EXPECT_EQ(f.label, "write start");
}

}  // namespace
