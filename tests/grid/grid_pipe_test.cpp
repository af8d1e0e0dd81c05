// The example grid of tenths through tenthgrid alone and through tenthgrid | gridxyz.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid_text.hpp"
#include "grid_runs.hpp"

namespace grid_test {
namespace {

// One program of the pipe as a run result, for its end and the message that shows it.
process_result end_of(int status, const std::string& err) { return {"", err, status}; }

const std::string tenthgrid = TENTHGRID_PROGRAM;
const std::string gridxyz = GRIDXYZ_PROGRAM;
const std::string example_input = EXAMPLES_DIR "/grid/tenths.txt";

// The example's no-data patch (see examples/grid/make_tenths.awk).
bool in_patch(int i, int j) { return i >= 150 && i <= 169 && j >= 20 && j <= 49; }

TEST(grid_example, tenthgrid_writes_the_example_as_rows_of_reals) {
  const process_result run = run_on_file(tenthgrid, example_input);
  EXPECT_TRUE(run.exited_with(0)) << run.describe();
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> rows = split_lines(run.out);
  // This has to be an assertion, since field() below indexes rows without a check and a short
  // output must end the test here. A row is 200 fields of 7 columns, 1400 in all.
  ASSERT_EQ(rows.size(), 200u);
  for (const std::string& row : rows) ASSERT_EQ(row.size(), 1400u);
  // i and j count from 1, and a field is a blank plus six columns: field(150, 20) is the 7
  // characters from offset 133 of rows[149].
  auto field = [&rows](int i, int j) { return rows[i - 1].substr(7 * (j - 1), 7); };
  EXPECT_EQ(field(1, 1), " -480.1");
  EXPECT_EQ(field(100, 100), "  500.0");
  // Column 19 lies just outside the no-data patch. The next two cells are opposite corners of the
  // patch, still -999.9 because the floor comes later, in gridxyz.
  EXPECT_EQ(field(150, 19), "   47.0");
  EXPECT_EQ(field(150, 20), " -999.9");
  EXPECT_EQ(field(169, 49), " -999.9");
  EXPECT_EQ(field(200, 200), " -500.0");
}

TEST(grid_example, pipeline_gives_one_point_per_cell_with_the_no_data_floor) {
  const test_support::pipeline_result run =
      test_support::run_pipeline(tenthgrid, gridxyz, example_input);
  const process_result first = end_of(run.first_status, run.first_err);
  const process_result second = end_of(run.second_status, run.second_err);
  EXPECT_TRUE(first.exited_with(0)) << first.describe();
  EXPECT_TRUE(second.exited_with(0)) << second.describe();
  EXPECT_EQ(run.first_err, "");
  EXPECT_EQ(run.second_err, "");
  const std::vector<std::string> records = split_lines(run.out);
  ASSERT_EQ(records.size(), 40000u);
  // Records run row by row with j changing fastest, so record(150, 19) is records[29818]. Within a
  // record the centre for j comes before the one for i.
  auto record = [&records](int i, int j) { return records[200 * (i - 1) + (j - 1)]; };
  EXPECT_EQ(record(1, 1), "  0.5   0.5  -480.100000");
  EXPECT_EQ(record(1, 2), "  1.5   0.5  -470.200000");
  EXPECT_EQ(record(100, 100), " 99.5  99.5   500.000000");
  EXPECT_EQ(record(150, 1), "  0.5 149.5  -115.000000");
  EXPECT_EQ(record(150, 19), " 18.5 149.5    47.000000");
  EXPECT_EQ(record(150, 50), " 49.5 149.5   250.000000");
  EXPECT_EQ(record(200, 200), "199.5 199.5  -500.000000");

  int no_data = 0;
  for (int i = 1; i <= grid_size; ++i) {
    for (int j = 1; j <= grid_size; ++j) {
      const std::string& r = records[200 * (i - 1) + (j - 1)];
      // Two five-column centres, each followed by a blank, fill the first 12 columns; the value
      // field is the rest.
      ASSERT_EQ(r.substr(0, 12), centre_field(j) + " " + centre_field(i) + " ");
      const bool floored = r.substr(12) == "-1000.000000";
      // Equality tests both directions: a patch cell left unfloored fails, and so does a floored
      // cell outside the patch.
      ASSERT_EQ(floored, in_patch(i, j)) << "cell " << i << ", " << j << ": " << r;
      no_data += floored ? 1 : 0;
    }
  }
  // Rows 150 to 169 by columns 20 to 49 make 20 * 30 = 600 cells.
  EXPECT_EQ(no_data, 600);
}

}  // namespace
}  // namespace grid_test
