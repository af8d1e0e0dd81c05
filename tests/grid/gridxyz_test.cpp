// Whole-process tests of gridxyz: the shapes of input that fill the grid, the point records
// with the no-data floor, cells left without a value, and input that ends too early.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "failure_report.hpp"
#include "grid_text.hpp"
#include "grid_runs.hpp"

namespace grid_test {
namespace {

const std::string gridxyz = GRIDXYZ_PROGRAM;

// Values in tenths from -1200.0 to 2000.0, so that about one cell in ten lies at or below the
// no-data threshold.
int pattern(int i, int j) { return (i * 7919 + j * 104729) % 32001 - 12000; }

struct input_shape {
  int per_line = 200;                 // values on one line
  std::string separator = " ";
  std::string line_end = "\n";
  std::string leading{};              // text at the start of every line
  bool extra_values = false;          // 50 values more after the 200th value of a row
  bool last_line_end = true;
};

// The pattern grid as gridxyz input of the given shape.
std::string pattern_input(const input_shape& shape) {
  std::string text;
  for (int i = 1; i <= grid_size; ++i) {
    for (int j = 1; j <= grid_size; ++j) {
      if ((j - 1) % shape.per_line == 0) {
        text += shape.leading;
      } else {
        text += shape.separator;
      }
      text += tenths_decimal(pattern(i, j));
      if (j == grid_size && shape.extra_values) {
        for (int extra = 0; extra < 50; ++extra) text += shape.separator + "7777.7";
      }
      if (j % shape.per_line == 0 || j == grid_size) text += shape.line_end;
    }
  }
  if (!shape.last_line_end) text.resize(text.size() - shape.line_end.size());
  return text;
}

std::string expected_pattern_output() {
  std::string text;
  for (int i = 1; i <= grid_size; ++i) {
    for (int j = 1; j <= grid_size; ++j) {
      text += point_record(i, j, floored_value_field(pattern(i, j)));
    }
  }
  return text;
}

// A grid of zeros, 200 values a line, with the first value of row 1 replaced.
std::string zero_input_with_first_value(const std::string& value) {
  std::string zero_line;
  for (int j = 0; j < grid_size; ++j) zero_line += j == 0 ? "0" : " 0";
  std::string text = value + zero_line.substr(1) + "\n";
  for (int i = 2; i <= grid_size; ++i) text += zero_line + "\n";
  return text;
}

TEST(gridxyz_run, writes_one_point_record_per_cell_in_row_order) {
  const process_result run = run_on_text(gridxyz, pattern_input({}));
  EXPECT_TRUE(run.exited_with(0)) << run.describe();
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> records = split_lines(run.out);
  ASSERT_EQ(records.size(), 40000u);
  EXPECT_EQ(records[0].substr(0, 11), "  0.5   0.5");
  EXPECT_EQ(records[1].substr(0, 11), "  1.5   0.5");
  EXPECT_EQ(records[199].substr(0, 11), "199.5   0.5");
  EXPECT_EQ(records[200].substr(0, 11), "  0.5   1.5");
  EXPECT_EQ(records[39999].substr(0, 11), "199.5 199.5");
  for (const std::string& record : records) ASSERT_EQ(record.size(), 24u) << record;
  EXPECT_EQ(first_difference(run.out, expected_pattern_output()), "");
}

// Every shape holds the same 40 000 values in the same order, and so gives the same bytes.
TEST(gridxyz_run, reads_the_grid_from_every_shape_of_input) {
  struct row {
    int line;
    input_shape shape;
  };
  const row rows[] = {
      {__LINE__, {.per_line = 100}},  // 400 lines: each read statement spans two
      {__LINE__, {.per_line = 40}},
      {__LINE__, {.per_line = 1}},
      {__LINE__, {.separator = ","}},
      {__LINE__, {.separator = " ,\t"}},
      {__LINE__, {.separator = " \t  ", .leading = "   \t"}},
      {__LINE__, {.extra_values = true}},  // lines of 250 values: the last 50 are lost
      {__LINE__, {.per_line = 100, .extra_values = true}},
      {__LINE__, {.last_line_end = false}},
      // A carriage return ends the 200th value and then goes with the rest of the line.
      {__LINE__, {.line_end = "\r\n"}},
  };
  const std::string expected = expected_pattern_output();
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    const process_result run = run_on_text(gridxyz, pattern_input(r.shape));
    EXPECT_TRUE(run.exited_with(0)) << run.describe();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(first_difference(run.out, expected), "");
  }
}

TEST(gridxyz_run, floors_no_data_values_and_writes_each_value_in_twelve_columns) {
  struct row {
    int line;
    std::string value;
    std::string field;
  };
  const row rows[] = {
      {__LINE__, "-900.0", "-1000.000000"},
      {__LINE__, "-900", "-1000.000000"},
      {__LINE__, "-9.0e2", "-1000.000000"},
      {__LINE__, "-900.000001", "-1000.000000"},
      {__LINE__, "-950", "-1000.000000"},
      {__LINE__, "-5000", "-1000.000000"},
      {__LINE__, "-1e300", "-1000.000000"},
      {__LINE__, "-899.99", " -899.990000"},
      {__LINE__, "-899.9", " -899.900000"},
      {__LINE__, "-899.9999994", " -899.999999"},
      {__LINE__, "12.5", "   12.500000"},
      {__LINE__, "-0.0", "    0.000000"},
      {__LINE__, "-0.0000004", "    0.000000"},
      {__LINE__, "99999.999999", "99999.999999"},
      {__LINE__, "99999.9999996", "************"},  // reaches 100000 when rounded
      {__LINE__, "100000", "************"},
      {__LINE__, "123456.7", "************"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    const process_result run = run_on_text(gridxyz, zero_input_with_first_value(r.value));
    EXPECT_TRUE(run.exited_with(0)) << run.describe();
    EXPECT_EQ(run.err, "");
    ASSERT_GE(run.out.size(), 50u);
    EXPECT_EQ(run.out.substr(0, 50),
              "  0.5   0.5 " + r.field + "\n" + "  1.5   0.5     0.000000\n");
  }
}

// An empty value between commas and a slash that ends a read statement early leave cells at
// their starting 0.0; the slash also drops the rest of its line.
TEST(gridxyz_run, keeps_zero_in_cells_that_are_left_without_a_value) {
  std::string ones_after_first;  // values 2 to 200 of a row of ones
  for (int j = 2; j <= grid_size; ++j) ones_after_first += " 1";
  std::string input;
  input += "1.5,,2.5" + ones_after_first.substr(4) + "\n";  // row 1: cell 2 empty
  input += "3.5 / 9 9 9\n";                                // row 2: cells 2 to 200 empty
  input += "," + ones_after_first.substr(1) + "\n";         // row 3: cell 1 empty
  for (int i = 4; i <= grid_size; ++i) input += "1" + ones_after_first + "\n";

  std::vector<std::string> fields(40000, "    1.000000");
  auto cell = [&fields](int i, int j) -> std::string& { return fields[200 * (i - 1) + (j - 1)]; };
  cell(1, 1) = "    1.500000";
  cell(1, 2) = "    0.000000";
  cell(1, 3) = "    2.500000";
  cell(2, 1) = "    3.500000";
  for (int j = 2; j <= grid_size; ++j) cell(2, j) = "    0.000000";
  cell(3, 1) = "    0.000000";
  std::string expected;
  for (int i = 1; i <= grid_size; ++i) {
    for (int j = 1; j <= grid_size; ++j) expected += point_record(i, j, cell(i, j));
  }

  const process_result run = run_on_text(gridxyz, input);
  EXPECT_TRUE(run.exited_with(0)) << run.describe();
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(first_difference(run.out, expected), "");
  const std::vector<std::string> records = split_lines(run.out);
  ASSERT_EQ(records.size(), 40000u);
  EXPECT_EQ(records[1], "  1.5   0.5     0.000000");
  EXPECT_EQ(records[201], "  1.5   1.5     0.000000");
  EXPECT_EQ(records[400], "  0.5   2.5     0.000000");
  EXPECT_EQ(records[401], "  1.5   2.5     1.000000");
}

// Input that ends before the 40 000th value, or holds something that is no number: the report
// and the abnormal end come before anything is written.
TEST(gridxyz_run, fails_before_writing_when_the_input_falls_short) {
  const std::string full = pattern_input({});
  const std::size_t last_line_start = full.rfind('\n', full.size() - 2) + 1;
  const std::string last_value_start = full.substr(0, full.rfind(' ') + 1);
  std::string with_word = full;
  with_word.insert(full.find('\n', full.size() / 2) + 1, "abc ");
  struct row {
    int line;
    std::string input;
    std::string first_report_line;
  };
  const row rows[] = {
      {__LINE__, "", "list in: end of file"},
      {__LINE__, "\n\n", "list in: end of file"},
      {__LINE__, full.substr(0, last_line_start), "list in: end of file"},  // 199 rows
      {__LINE__, last_value_start, "list in: end of file"},                 // 39 999 values
      {__LINE__, with_word, "invalid number: incomprehensible list input"},
      {__LINE__, "1.5e " + full, "exponent field: incomprehensible list input"},
      {__LINE__, "T " + full, "invalid number: incomprehensible list input"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    const process_result run = run_on_text(gridxyz, r.input);
    EXPECT_TRUE(run.killed_by(SIGABRT)) << run.describe();
    EXPECT_EQ(run.err, test_support::failure_report(r.first_report_line));
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace grid_test
