// Whole runs in start mode 3: the stepping's own steady profile, which a run keeps, and which a
// long run of the same column, continued from steady.tmp, reaches.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_folder.hpp"

namespace soilcol_test {
namespace {

double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::vector<double> water_contents(const run_folder& folder) {
  std::vector<double> th;
  for (const std::string& record : folder.lines("steady.txt")) {
    th.push_back(number(record.substr(6, 12)));
  }
  return th;
}

// The distance to steady state of each record of balance.txt.
std::vector<double> distances(const run_folder& folder) {
  std::vector<double> d;
  for (const std::string& record : folder.lines("balance.txt")) {
    if (record[0] != '#') d.push_back(number(record.substr(record.size() - 17)));
  }
  return d;
}

process_result run_in(run_folder& folder, const soil_values& soil, run_file run) {
  folder.write_soil(soil);
  folder.write_run(run);
  process_result result = folder.run_soilcol();
  EXPECT_TRUE(result.exited_with(0)) << result.describe();
  return result;
}

// The worked soil, whose faces carry within 3.3e-6 of the inflow when each node is solved from
// a slope: the solve to the last bit is steady at step 0 and stays so.
TEST(steady_start, is_steady_from_step_0) {
  run_folder folder;
  const process_result result =
      run_in(folder, soil_values{}, {.dz = "0.001", .iz = "400", .tmax = "10000", .cnt = "3"});
  EXPECT_EQ(result.err, "");
  const std::vector<double> d = distances(folder);
  ASSERT_EQ(d.size(), 2u);
  // One unit in the last place of a node near the water table moves its face's flux by some
  // 5e-12 of the inflow: the floor of rounding.
  EXPECT_LT(d[0], 1e-11);
  EXPECT_LT(d[1], 1e-11);
  // The profile after the steps is the one it started from.
  const std::vector<double> stepped = water_contents(folder);
  run_in(folder, soil_values{}, {.dz = "0.001", .iz = "400", .tmax = "0", .cnt = "3"});
  EXPECT_EQ(water_contents(folder), stepped);
}

// Without inflow the steady state is a column whose faces carry nothing: below thmin k and d are
// constant, so the profile falls at the slope k(thmin)/d(thmin), through zero. The distance,
// measured against k(thmin), is finite and near zero.
TEST(steady_start, without_inflow_falls_below_zero_and_stays) {
  run_folder folder;
  const process_result result =
      run_in(folder, soil_values{.p = 0}, {.dz = "0.001", .iz = "100", .tmax = "10000", .cnt = "3"});
  EXPECT_EQ(result.err,
            "soilcol: warning: 61 of 101 water contents are below zero at the end of the run (the "
            "lowest, -0.6, at node 100)\n"
            "soilcol: warning: 66 of 101 water contents are below thmin = 0.05 at the end of the "
            "run, by up to 0.65 (at node 100)\n");
  for (double d : distances(folder)) EXPECT_LT(d, 1e-10);
  const std::vector<double> th = water_contents(folder);
  EXPECT_EQ(th[1], 0.39);
  EXPECT_EQ(th[100], -0.6);
}

struct long_run_case {
  int line;
  const char* name;
  soil_values soil;
  run_file run;  // start mode 1, then continued in start mode 2 as often again
};

void PrintTo(const long_run_case& c, std::ostream* os) { *os << c.name; }

class steady_start_against : public ::testing::TestWithParam<long_run_case> {};

TEST_P(steady_start_against, a_long_continued_run_of_the_same_column) {
  const long_run_case& c = GetParam();
  run_folder folder;
  run_file run = c.run;
  run_in(folder, c.soil, run);
  run.cnt = "2";
  run_in(folder, c.soil, run);
  const std::vector<double> reached = water_contents(folder);
  EXPECT_LT(distances(folder).back(), 1e-9);

  run.cnt = "3";
  run.tmax = "0";
  run_in(folder, c.soil, run);
  const std::vector<double> solved = water_contents(folder);
  ASSERT_EQ(solved.size(), reached.size());
  double largest = 0;
  for (std::size_t i = 0; i < solved.size(); ++i) {
    largest = std::max(largest, std::fabs(solved[i] - reached[i]));
  }
  EXPECT_LE(largest, 2e-10);
}

INSTANTIATE_TEST_SUITE_P(
    soilcol, steady_start_against,
    ::testing::Values(
        // Cell Péclet number 5.3: the profile zigzags, run and solve alike.
        long_run_case{__LINE__, "worked_soil_coarse", soil_values{},
                      {.dz = "0.02", .iz = "50", .dt = "40", .tmax = "200000", .cnt = "1"}},
        long_run_case{__LINE__, "fast_soil", soil_values{.kv = 1.0e-3, .p = 5.0e4},
                      {.dz = "0.001", .iz = "400", .dt = "0.004", .tmax = "50000", .cnt = "1"}},
        long_run_case{__LINE__, "worked_soil_wet_inflow", soil_values{.p = 500},
                      {.dz = "0.001", .iz = "200", .dt = "0.25", .tmax = "100000", .cnt = "1"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace soilcol_test
