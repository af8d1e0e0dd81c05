// Whole runs of soilcol that end normally: progress lines, the log, the profile files and the
// start modes, each in a fresh folder laid out like a user's.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/hydraulics.hpp"
#include "model/parameters.hpp"
#include "model/start_profile.hpp"
#include "record_text.hpp"
#include "run_folder.hpp"
#include "worked_header.hpp"
#include "worked_soil.hpp"

namespace soilcol_test {
namespace {

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

class soilcol_run : public ::testing::Test {
 protected:
  // Writes both parameter files and runs; a run that does not end normally fails the test.
  process_result run_normally() {
    folder.write_soil(soil);
    folder.write_run(run);
    process_result result = folder.run_soilcol();
    EXPECT_TRUE(result.exited_with(0) && result.err.empty()) << result.describe();
    return result;
  }

  // Both profile files, identical, with one 37-character record per node in order.
  std::vector<std::string> profile(int iz) {
    const std::string txt = folder.read("steady.txt");
    EXPECT_EQ(txt, folder.read("steady.tmp"));
    std::vector<std::string> lines = split_lines(txt);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(iz + 1));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].size(), 37u) << lines[i];
      EXPECT_EQ(lines[i].substr(0, 4), i4(static_cast<int>(i))) << lines[i];
    }
    return lines;
  }

  std::vector<std::string> header() const {
    return worked_header(std::atoi(run.iz.c_str()), std::atoi(run.tmax.c_str()),
                         std::atoi(run.cnt.c_str()));
  }

  run_folder folder;
  soil_values soil;
  run_file run;
};

TEST_F(soilcol_run, progress_line_after_each_block_of_10000_steps) {
  run.iz = "150";
  run.tmax = "25000";
  const process_result result = run_normally();

  const std::vector<std::string> out = split_lines(result.out);
  ASSERT_EQ(out.size(), 2u) << result.out;
  EXPECT_EQ(out[0].substr(0, 11), "   1 /    2");
  EXPECT_EQ(out[1].substr(0, 11), "   2 /    2");
  for (const std::string& line : out) {
    SCOPED_TRACE(line);
    ASSERT_EQ(line.size(), 53u);
    const double th10 = number(line.substr(13, 12));
    const double th100 = number(line.substr(27, 12));
    EXPECT_GT(th10, 0.10);
    EXPECT_LE(th10, 0.40);
    EXPECT_GE(th100, 0.10);
    EXPECT_EQ(line.substr(39), "  0.0000000000");  // node 1000 lies above iz
  }

  std::vector<std::string> log = header();
  log.insert(log.end(), out.begin(), out.end());
  EXPECT_EQ(folder.lines("log.txt"), log);
  profile(150);
}

// When the run ends on a block, its last progress line shows the final profile.
TEST_F(soilcol_run, progress_line_shows_the_profile_of_its_step) {
  run.iz = "150";
  run.tmax = "20000";
  const std::vector<std::string> out = split_lines(run_normally().out);
  ASSERT_EQ(out.size(), 2u);
  const std::vector<std::string> records = profile(150);
  EXPECT_EQ(out[1].substr(13, 12), records[10].substr(6, 12));
  EXPECT_EQ(out[1].substr(27, 12), records[100].substr(6, 12));
  EXPECT_NE(out[0], out[1]);
}

TEST_F(soilcol_run, no_progress_line_below_10000_steps) {
  for (const char* tmax : {"9999", "1", "0", "-7"}) {
    SCOPED_TRACE(tmax);
    run.tmax = tmax;
    const process_result result = run_normally();
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(folder.lines("log.txt"), header());
    profile(100);
  }
}

// Without steps the files hold the starting profile and the fluxes stay at zero.
TEST_F(soilcol_run, no_steps_writes_the_computed_starting_profile) {
  run.tmax = "0";
  run_normally();
  const std::vector<std::string> records = profile(100);
  EXPECT_EQ(records[0], "   0  0.4000000000   0.0000000000E+00");
  EXPECT_EQ(records[1], "   1  0.3900100000   0.0000000000E+00");
  EXPECT_EQ(records[2], "   2  0.3823317310   0.0000000000E+00");
  EXPECT_EQ(records[3], "   3  0.3760600348   0.0000000000E+00");
  std::vector<double> th(101, 0.0);
  soilcol::inflow_start_profile(soil_params_of(soil), 0.001, 100, th);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(records[i], profile_record(i, th[i], 0.0));
}

// Modes other than 1, 2 and 3 (the stepping's steady profile, steady_start_test.cpp).
TEST_F(soilcol_run, other_start_modes_start_from_zero) {
  // 39999999999999999-16 is 3.9999999999999999, whose nearest double is 4: mode 4, not 3.
  for (const char* cnt : {"0", "4", "-1", "39999999999999999-16"}) {
    SCOPED_TRACE(cnt);
    run.cnt = cnt;
    folder.write_soil(soil);
    folder.write_run(run);
    const process_result result = folder.run_soilcol();
    EXPECT_TRUE(result.exited_with(0)) << result.describe();
    EXPECT_EQ(result.err, "soilcol: warning: 101 of 101 water contents are below thmin = 0.05 at "
                          "the end of the run, by up to 0.05 (at node 0)\n");
    const std::vector<std::string> records = profile(100);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(records[i], profile_record(i, 0.0, 0.0));
  }
  EXPECT_EQ(folder.lines("log.txt")[15], "# cnt    =       4");
}

// From node 10000 on the I4 field holds asterisks; start mode 2 takes them for the discarded
// index, so a column of any length can be continued, and the records keep their bytes.
TEST_F(soilcol_run, a_column_wider_than_the_node_field_is_continued) {
  run.iz = "10005";
  run.tmax = "0";
  run_normally();
  const std::string first = folder.read("steady.txt");
  const std::vector<std::string> records = split_lines(first);
  ASSERT_EQ(records.size(), 10006u);
  EXPECT_EQ(records[9999].substr(0, 4), "9999");
  for (std::size_t i = 10000; i < records.size(); ++i) EXPECT_EQ(records[i].substr(0, 6), "****  ");

  run.cnt = "2";
  run_normally();
  EXPECT_EQ(folder.read("steady.txt"), first);  // the same water contents, no step made
  run.tmax = "10000";
  const process_result stepped = run_normally();
  EXPECT_EQ(split_lines(stepped.out).size(), 1u);
  EXPECT_EQ(folder.read("steady.tmp"), folder.read("steady.txt"));
}

// The top record always carries the inflow through the top surface, -(p·r0).
TEST_F(soilcol_run, top_record_carries_the_inflow) {
  struct row {
    int line;
    const char *iz, *tmax, *cnt;
    double p;
  };
  const row rows[] = {
      {__LINE__, "0", "1", "1", 1.0},  // node 0 alone, held at thmax
      {__LINE__, "0", "20000", "1", 1.0},
      {__LINE__, "60", "1", "1", 1.5},
      {__LINE__, "60", "12345", "1", 1.5},
      {__LINE__, "60", "7", "3", 0.5},
      {__LINE__, "5000", "1", "1", 1.0},  // a column beyond the least room of 4002 nodes
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    run.iz = r.iz;
    run.tmax = r.tmax;
    run.cnt = r.cnt;
    soil.p = r.p;
    run_normally();
    const int iz = std::atoi(r.iz);
    const std::vector<std::string> records = profile(iz);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().substr(20), e17_10(-(r.p * soil.r0)));
    if (iz == 0) {
      EXPECT_EQ(records[0], "   0  0.4000000000  -0.1000000000E-07");
    }
  }
}

// A column of node 0 alone still reports progress, with the nodes it lacks shown as 0.
TEST_F(soilcol_run, single_node_column_reports_zeros_above_it) {
  run.iz = "0";
  run.tmax = "10000";
  const process_result result = run_normally();
  EXPECT_EQ(result.out, "   1 /    1  0.0000000000  0.0000000000  0.0000000000\n");
}

// A hand-made "steady.tmp" with more records than the column needs, indices that do not
// count up and node 0 below saturation, on a soil whose two exponents differ.
class soilcol_restart : public soilcol_run {
 protected:
  static constexpr int iz = 40;

  void SetUp() override {
    soil = {.d0 = 2.0e-6, .dth0 = 1.0e-8, .p = 1.5};
    run.dz = "0.002";
    run.dt = "0.5";
    run.iz = std::to_string(iz);
    run.cnt = "2";
    std::string text;
    for (int i = 0; i <= iz + 5; ++i) {
      char th[32];
      std::snprintf(th, sizeof th, "%.10f", 0.38 - 0.0061234567 * i + 0.0003 * (i % 3));
      start_th.push_back(th);
      text += i4(7 - i) + "  " + th + "   0.1234567890E-07\n";
    }
    folder.write("steady.tmp", text);
  }

  std::vector<std::string> start_th;
};

TEST_F(soilcol_restart, takes_the_first_records_in_file_order) {
  run.tmax = "0";
  run_normally();
  const std::vector<std::string> records = profile(iz);
  for (int i = 0; i <= iz; ++i) {
    EXPECT_EQ(records[i], i4(i) + "  " + start_th[i] + "   0.0000000000E+00");
  }
}

// Two steps from the file's profile, computed here as the water balance is written: the first
// flux through face 1 comes from the file's node 0, which the step then resets to thmax.
TEST_F(soilcol_restart, steps_from_the_read_profile) {
  run.tmax = "2";
  run_normally();
  const soilcol::soil_params s = soil_params_of(soil);
  const double dz = number(run.dz), dt = number(run.dt);
  std::vector<double> th, thold(iz + 1), q(iz + 2, 0.0);
  for (int i = 0; i <= iz; ++i) th.push_back(number(start_th[i]));
  for (int j = 1; j <= 2; ++j) {
    thold = th;
    for (int i = 1; i <= iz; ++i) {
      const double thm = (thold[i - 1] + thold[i]) / 2;
      q[i] = -(soilcol::d(s.d0, s.b, thm, s.thmin, s.thmax) * (thold[i] - thold[i - 1]) / dz) -
             soilcol::k(s.kv, s.a, thm, s.thmin, s.thmax);
    }
    q[iz + 1] = -(s.p * s.r0);
    th[0] = s.thmax;
    for (int i = 1; i <= iz; ++i) th[i] = thold[i] - (q[i + 1] - q[i]) * dt / dz;
  }
  ASSERT_NE(s.a, s.b);
  const std::vector<std::string> records = profile(iz);
  for (int i = 0; i <= iz; ++i) EXPECT_EQ(records[i], profile_record(i, th[i], q[i + 1]));
}

// A second run in start mode 2 goes on from where the first ended. "steady.tmp" carries the
// water contents to ten decimals only, so the continued run agrees with one long run to within
// that rounding, not bit for bit.
TEST_F(soilcol_run, start_mode_2_continues_the_run) {
  run.iz = "60";
  run.tmax = "10000";
  run_normally();
  run.cnt = "2";
  const process_result second = run_normally();
  EXPECT_EQ(second.out.substr(0, 11), "   1 /    1");
  const std::vector<profile_row> continued = parse_profile(profile(60));

  run_folder single;
  single.write_soil(soil);
  run_file whole = run;
  whole.cnt = "1";
  whole.tmax = "20000";
  single.write_run(whole);
  ASSERT_TRUE(single.run_soilcol().exited_with(0));
  const std::vector<profile_row> reference = parse_profile(single.lines("steady.txt"));

  ASSERT_EQ(continued.size(), reference.size());
  for (std::size_t i = 0; i < reference.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(continued[i].th, reference[i].th, 2e-10);
    EXPECT_NEAR(continued[i].q, reference[i].q, 1e-6 * std::fabs(reference[i].q));
  }
}

}  // namespace
}  // namespace soilcol_test
