// Warnings of soilcol on standard error: an unstable explicit step, an inflow above the
// saturated conductivity, and water contents at the end that are not finite or above thmax.
// Each appears exactly when its condition holds, on both sides of each limit, and the run still
// ends normally with its usual output.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "record_text.hpp"
#include "run_folder.hpp"

namespace soilcol_test {
namespace {

const std::string unstable_worked =
    "soilcol: warning: unstable time step: dmax*dt/dz^2 = 0.51 exceeds 1/2 (dmax = 1e-06, the "
    "largest diffusivity; dt = 0.51; dz = 0.001); the explicit step is stable for dt up to 0.5";
// d0 below dth0 makes b negative: the diffusivity is largest at and below thmin, d0·10^(4/3).
const std::string unstable_dry_end =
    "soilcol: warning: unstable time step: dmax*dt/dz^2 = 0.517064 exceeds 1/2 (dmax = "
    "2.15443e-05, the largest diffusivity; dt = 0.024; dz = 0.001); the explicit step is stable "
    "for dt up to 0.0232079";
const std::string unstable_nan =
    "soilcol: warning: unstable time step: dmax*dt/dz^2 = 3 exceeds 1/2 (dmax = 1e-06, the "
    "largest diffusivity; dt = 3; dz = 0.001); the explicit step is stable for dt up to 0.5";
const std::string too_much_inflow =
    "soilcol: warning: the inflow p*r0 = 1.001e-05 exceeds the saturated conductivity kv = "
    "1e-05; with no ponding in this model the water contents will rise above thmax";
const std::string double_inflow =
    "soilcol: warning: the inflow p*r0 = 2e-05 exceeds the saturated conductivity kv = 1e-05; "
    "with no ponding in this model the water contents will rise above thmax";

// The end-of-run warnings as the final profile in steady.txt shows them: the nodes whose water
// content is written as a NaN or an infinity, and those above thmax = 0.4.
std::vector<std::string> end_warnings_from(const std::vector<std::string>& profile) {
  long long not_finite = 0, above = 0;
  int first = -1, wettest = -1;
  double largest = 0;
  for (std::size_t i = 0; i < profile.size(); ++i) {
    const double th = std::strtod(profile[i].substr(6, 12).c_str(), nullptr);
    if (!std::isfinite(th)) {
      if (not_finite++ == 0) first = static_cast<int>(i);
    } else if (th > 0.4) {
      ++above;
      if (wettest < 0 || th > largest) {
        wettest = static_cast<int>(i);
        largest = th;
      }
    }
  }
  std::vector<std::string> lines;
  char line[256];
  const long long nodes = static_cast<long long>(profile.size());
  if (not_finite > 0) {
    std::snprintf(line, sizeof line,
                  "soilcol: warning: %lld of %lld water contents are not finite at the end of "
                  "the run (the first at node %d)",
                  not_finite, nodes, first);
    lines.push_back(line);
  }
  if (above > 0) {
    std::snprintf(line, sizeof line,
                  "soilcol: warning: %lld of %lld water contents exceed thmax = 0.4 at the end "
                  "of the run (the largest, %g, at node %d)",
                  above, nodes, largest, wettest);
    lines.push_back(line);
  }
  return lines;
}

struct warning_case {
  int line;
  const char* name;
  std::function<void(soil_values&, run_file&)> change;
  std::vector<std::string> before;  // the warnings before stepping, in order
  bool end_warnings = false;        // the end-of-run warnings follow, as steady.txt shows them
  std::string steady_tmp = {};      // a starting profile for start mode 2
};

void PrintTo(const warning_case& c, std::ostream* os) { *os << c.name; }

class run_warnings : public ::testing::TestWithParam<warning_case> {};

TEST_P(run_warnings, appear_exactly_when_their_condition_holds) {
  const warning_case& c = GetParam();
  SCOPED_TRACE(c.line);
  soil_values soil;
  run_file run;
  run.tmax = "10";
  c.change(soil, run);
  run_folder folder;
  folder.write_soil(soil);
  folder.write_run(run);
  if (!c.steady_tmp.empty()) folder.write("steady.tmp", c.steady_tmp);

  const process_result result = folder.run_soilcol();
  EXPECT_TRUE(result.exited_with(0)) << result.describe();
  std::vector<std::string> expected = c.before;
  const std::vector<std::string> profile = folder.lines("steady.txt");
  if (c.end_warnings) {
    const std::vector<std::string> end = end_warnings_from(profile);
    EXPECT_FALSE(end.empty()) << "the case should end beyond the bounds";
    expected.insert(expected.end(), end.begin(), end.end());
  } else {
    EXPECT_TRUE(end_warnings_from(profile).empty()) << "the case should end within the bounds";
  }
  EXPECT_EQ(split_lines(result.err), expected);

  // The usual output: a progress line per block, the log after them, both profile files.
  const int tmax = std::atoi(run.tmax.c_str());
  EXPECT_EQ(split_lines(result.out).size(), static_cast<std::size_t>(std::max(tmax, 0) / 10000));
  EXPECT_EQ(folder.lines("log.txt").size(), 16u + std::max(tmax, 0) / 10000);
  EXPECT_EQ(profile.size(), static_cast<std::size_t>(std::atoi(run.iz.c_str()) + 1));
  EXPECT_EQ(folder.read("steady.tmp"), folder.read("steady.txt"));
}

// A start profile beyond both bounds: node 1 and node 4 infinite, node 3 above thmax.
const std::string beyond_bounds = "   0  0.40\n   1  1e999\n   2  0.3\n   3  0.45\n   4  -1e999\n";

INSTANTIATE_TEST_SUITE_P(
    soilcol, run_warnings,
    ::testing::Values(warning_case{__LINE__, "worked_step", [](soil_values&, run_file&) {}, {}},
                      warning_case{__LINE__,
                                   "step_just_below_the_diffusive_limit",
                                   [](soil_values&, run_file& r) { r.dt = "0.49"; },
                                   {}},
                      // The ratio exactly 1/2 is still stable.
                      warning_case{__LINE__,
                                   "step_at_the_diffusive_limit",
                                   [](soil_values&, run_file& r) { r.dt = "0.5"; },
                                   {}},
                      warning_case{__LINE__,
                                   "step_just_above_the_diffusive_limit",
                                   [](soil_values&, run_file& r) { r.dt = "0.51"; },
                                   {unstable_worked}},
                      // With b < 0 the limit comes from the dry end: d0·dt/dz² alone would pass both steps.
                      warning_case{__LINE__,
                                   "dry_end_below_its_limit",
                                   [](soil_values& s, run_file& r) {
                                     s.dth0 = 1.0e-5;
                                     r.dt = "0.023";
                                   },
                                   {}},
                      warning_case{__LINE__,
                                   "dry_end_above_its_limit",
                                   [](soil_values& s, run_file& r) {
                                     s.dth0 = 1.0e-5;
                                     r.dt = "0.024";
                                   },
                                   {unstable_dry_end}},
                      // The same ratio for a coarser column: the limit scales with dz².
                      warning_case{__LINE__,
                                   "coarser_column_takes_a_longer_step",
                                   [](soil_values&, run_file& r) {
                                     r.dz = "0.002";
                                     r.dt = "1.9";
                                   },
                                   {}},
                      warning_case{__LINE__,
                                   "unstable_step_fills_the_column_with_nan",
                                   [](soil_values&, run_file& r) {
                                     r.dt = "3";
                                     r.tmax = "20000";
                                   },
                                   {unstable_nan},
                                   true},
                      warning_case{
                          __LINE__, "inflow_just_below_kv", [](soil_values& s, run_file&) { s.p = 999; }, {}},
                      warning_case{__LINE__,
                                   "inflow_just_above_kv",
                                   [](soil_values& s, run_file&) { s.p = 1001; },
                                   {too_much_inflow}},
                      warning_case{__LINE__,
                                   "inflow_above_kv_wets_the_column_beyond_thmax",
                                   [](soil_values& s, run_file& r) {
                                     s.p = 2.0e3;
                                     r.tmax = "20000";
                                   },
                                   {double_inflow},
                                   true},
                      warning_case{__LINE__,
                                   "start_profile_beyond_both_bounds_without_a_step",
                                   [](soil_values&, run_file& r) {
                                     r.iz = "4";
                                     r.tmax = "0";
                                     r.cnt = "2";
                                   },
                                   {},
                                   true,
                                   beyond_bounds}),
    [](const auto& info) { return std::string(info.param.name); });

// The end warnings of the hand-made profile above, as literal text: with the case of that
// profile, this pins the program's exact wording.
TEST(run_warnings_text, start_profile_beyond_both_bounds) {
  EXPECT_EQ(end_warnings_from({"   0  0.4000000000   0.0000000000E+00",
                               "   1           inf   0.0000000000E+00",
                               "   2  0.3000000000   0.0000000000E+00",
                               "   3  0.4500000000   0.0000000000E+00",
                               "   4          -inf   0.0000000000E+00"}),
            (std::vector<std::string>{
                "soilcol: warning: 2 of 5 water contents are not finite at the end of the run "
                "(the first at node 1)",
                "soilcol: warning: 1 of 5 water contents exceed thmax = 0.4 at the end of the run "
                "(the largest, 0.45, at node 3)"}));
}

}  // namespace
}  // namespace soilcol_test
