// Whole-process tests of tenthgrid: heading skip, field reading, row output and the failures of
// short or malformed input.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "failure_report.hpp"
#include "grid_text.hpp"
#include "grid_runs.hpp"

namespace grid_test {
namespace {

const std::string tenthgrid = TENTHGRID_PROGRAM;

// Every data record is read under this layout.
const test_support::report_state record_read{.layout = "(I9,200I5)"};

// Values in tenths within the I5 range, -9999 to 99999, with negatives, zeros and
// five-digit values scattered over every row.
int pattern(int i, int j) { return (i * 7919 + j * 104729) % 109999 - 9999; }

std::vector<int> pattern_row(int i) {
  std::vector<int> row;
  for (int j = 1; j <= grid_size; ++j) row.push_back(pattern(i, j));
  return row;
}

std::string data_record(int i) { return tenths_record(i, pattern_row(i)); }

// Data records first_row .. last_row of the pattern, each with its newline.
std::string data_records(int first_row, int last_row) {
  std::string text;
  for (int i = first_row; i <= last_row; ++i) text += data_record(i) + "\n";
  return text;
}

std::string expected_rows(int first_row, int last_row) {
  std::string text;
  for (int i = first_row; i <= last_row; ++i) text += tenthgrid_row(pattern_row(i)) + "\n";
  return text;
}

const std::string heading = "grid of tenths, 200 x 200\n";

// A run that ends normally, silent on standard error, with exactly these rows.
void expect_rows(const process_result& run, const std::string& rows) {
  EXPECT_TRUE(run.exited_with(0)) << run.describe();
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(first_difference(run.out, rows), "");
}

TEST(tenthgrid_run, converts_every_row_of_a_full_grid) {
  const process_result run = run_on_text(tenthgrid, heading + data_records(1, grid_size));
  expect_rows(run, expected_rows(1, grid_size));
  const std::vector<std::string> records = split_lines(run.out);
  ASSERT_EQ(records.size(), 200u);
  for (const std::string& record : records) EXPECT_EQ(record.size(), 1400u);
}

TEST(tenthgrid_run, skips_a_heading_of_any_content) {
  struct row {
    int line;
    std::string heading;
  };
  const row rows[] = {
      {__LINE__, "example grid, values in tenths of a metre"},
      {__LINE__, "1 2 3 4.5 -6e2"},
      {__LINE__, ""},
      {__LINE__, "'quoted', / 3* T .TRUE. abc"},
      {__LINE__, data_record(0)},  // looks like a data record, and is still only a heading
      {__LINE__, std::string(3000, 'x')},
      {__LINE__, "heading with a carriage return\r"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    const process_result run = run_on_text(tenthgrid, r.heading + "\n" + data_records(1, 200));
    expect_rows(run, expected_rows(1, 200));
  }
}

// Data record 1 as written, and the tenths its output row shows (the rest of the row is 0).
TEST(tenthgrid_run, reads_the_fields_of_a_record) {
  struct row {
    int line;
    std::string record;
    std::vector<int> tenths;
  };
  const row rows[] = {
      {__LINE__, "        1   25   -5    0", {25, -5, 0}},
      {__LINE__, "        1   25        -5", {25, 0, -5}},  // a blank field reads as 0
      {__LINE__, "        1  12399999-9999", {123, 99999, -9999}},
      {__LINE__, "        1  -12  1 212       +  -0", {-12, 12, 12, 0, 0}},
      {__LINE__, "        1", {}},  // short record: every field past its end is 0
      {__LINE__, "", {}},           // empty record
      {__LINE__, "        1   25", {25}},
      {__LINE__, "+12345678   25", {25}},
      {__LINE__, "-12345678   -5", {-5}},
      // The I9 field ends at the comma, which it consumes; the first I5 field starts at "3".
      {__LINE__, "12,34", {34}},
      // A comma ends an I5 field early; the next field starts right after it.
      {__LINE__, "        1  1,  2   30", {1, 2, 30}},
      {__LINE__, "        1,,,5,", {0, 0, 0, 5}},
      // Characters after column 1009 are passed over by the end of the statement.
      {__LINE__, data_record(1) + "   77 trailing text", pattern_row(1)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    const process_result run =
        run_on_text(tenthgrid, heading + r.record + "\n" + data_records(2, 200));
    expect_rows(run, tenthgrid_row(r.tenths) + "\n" + expected_rows(2, 200));
  }
}

TEST(tenthgrid_run, writes_fields_as_their_tenths_denote) {
  const std::vector<int> tenths{25, -5, 0, 123, 99999, -9999};
  const std::string input = heading + tenths_record(1, tenths) + "\n" + data_records(2, 200);
  const process_result run = run_on_text(tenthgrid, input);
  EXPECT_TRUE(run.exited_with(0)) << run.describe();
  ASSERT_GE(run.out.size(), 42u);
  EXPECT_EQ(run.out.substr(0, 42),
            "    2.5   -0.5    0.0   12.3 9999.9 -999.9");
}

TEST(tenthgrid_run, ignores_records_after_the_201st) {
  const std::string extra = "this is no data record\n" + data_record(1) + "\n" + "        1abc\n";
  const process_result run = run_on_text(tenthgrid, heading + data_records(1, 200) + extra);
  expect_rows(run, expected_rows(1, 200));
}

TEST(tenthgrid_run, reads_a_last_record_without_newline_that_holds_all_its_fields) {
  struct row {
    int line;
    std::string last_record;
  };
  const row rows[] = {
      {__LINE__, data_record(200)},
      {__LINE__, data_record(200) + "  123 more"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    const process_result run =
        run_on_text(tenthgrid, heading + data_records(1, 199) + r.last_record);
    expect_rows(run, expected_rows(1, 200));
  }
}

// Input that ends too early: the rows before the failing one are written, the failing one is
// not, and the report names where the end of the input was met.
TEST(tenthgrid_run, fails_when_the_input_ends_early) {
  struct row {
    int line;
    std::string input;
    int rows_written;
    std::string first_report_line;
  };
  const row rows[] = {
      {__LINE__, heading + data_records(1, 150), 150, "fmt: end of file"},
      {__LINE__, heading + data_records(1, 199), 199, "fmt: end of file"},
      {__LINE__, heading, 0, "fmt: end of file"},
      {__LINE__, "", 0, "read start: end of file"},
      {__LINE__, "a heading without its newline", 0, "read start: end of file"},
      // A last record complete in its 1009 characters but without a newline: its end meets the
      // end of the input, and the next statement fails at its begin.
      {__LINE__, heading + data_records(1, 149) + data_record(150), 150,
       "read start: end of file"},
      // A shorter last record without a newline: the first field past its end fails.
      {__LINE__, heading + data_records(1, 149) + data_record(150).substr(0, 500), 149,
       "fmt: end of file"},
      {__LINE__, heading + data_records(1, 199) + data_record(200).substr(0, 1008), 199,
       "fmt: end of file"},
      {__LINE__, heading + data_records(1, 10) + "        1", 10, "fmt: end of file"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    const process_result run = run_on_text(tenthgrid, r.input);
    EXPECT_TRUE(run.killed_by(SIGABRT)) << run.describe();
    EXPECT_EQ(run.err, test_support::failure_report(r.first_report_line, record_read));
    const std::string expected = r.rows_written == 0 ? "" : expected_rows(1, r.rows_written);
    EXPECT_EQ(first_difference(run.out, expected), "");
  }
}

// A field holding a character that no integer field takes fails the row, also in the leading
// field whose value is never used.
TEST(tenthgrid_run, fails_on_an_unexpected_character_in_a_field) {
  const std::string tail = data_record(2).substr(9);  // the 200 I5 fields of a good record
  struct row {
    int line;
    std::string record;
  };
  const row rows[] = {
      {__LINE__, "      abc" + tail},
      {__LINE__, "  12.5   " + tail},
      {__LINE__, "       1x" + tail},
      {__LINE__, "        2  1.5"},
      {__LINE__, "        2   25 \t 12"},
      {__LINE__, "        2   25\r"},  // a record ended by CR LF is short by its CR
      {__LINE__, data_record(2).substr(0, 1004) + "   x5"},  // the last field of the record
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    const std::string input = heading + data_records(1, 1) + r.record + "\n" + data_records(3, 200);
    const process_result run = run_on_text(tenthgrid, input);
    EXPECT_TRUE(run.killed_by(SIGABRT)) << run.describe();
    EXPECT_EQ(run.err,
              test_support::failure_report("fmt: read unexpected character", record_read));
    EXPECT_EQ(first_difference(run.out, expected_rows(1, 1)), "");
  }
}

}  // namespace
}  // namespace grid_test
