// Warnings of soilcol on standard error: the limits of the explicit step before the run, an
// inflow above kv, and after the run water contents beyond the bounds or a zigzag profile. Each
// row of the table runs a soil on one side of a limit and checks both the warnings and what the
// run really did, read from its own output: whether it blew up, did not settle, zigzags, or
// stayed smooth.
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/parameters.hpp"
#include "model/start_profile.hpp"
#include "run/run_warnings.hpp"
#include "model/stability_columns.hpp"
#include "run_folder.hpp"

namespace soilcol_test {
namespace {

// The kind of each warning line, by the words that set it apart.
std::string kind_of(const std::string& line) {
  for (const char* kind : {"diffusive limit", "gravity limit", "cell Peclet number", "the inflow",
                           "not finite", "below zero", "below thmin", "exceed thmax", "do not fit",
                           "zigzags"}) {
    if (line.find(kind) != std::string::npos) return kind;
  }
  return line;
}

enum class behaviour { smooth, zigzags, unsettled, blows_up };

std::ostream& operator<<(std::ostream& os, behaviour b) {
  const char* names[] = {"smooth", "zigzags", "unsettled", "blows_up"};
  return os << names[static_cast<int>(b)];
}

// What the run did, from steady.txt and the last record of balance.txt alone: a water content
// that is not a number or beyond the field, a final distance to steady state above 1e-3 (for a
// run long enough to settle), or two neighbouring nodes that each lie above or below both of
// their neighbours by more than the last decimal.
behaviour observed(const run_folder& folder, bool long_enough_to_settle) {
  std::vector<double> th;
  for (const std::string& record : folder.lines("steady.txt")) {
    th.push_back(std::strtod(record.substr(6, 12).c_str(), nullptr));
    if (record.substr(6, 12).find('*') != std::string::npos) th.back() = NAN;
  }
  for (double v : th) {
    if (!std::isfinite(v)) return behaviour::blows_up;
  }
  if (long_enough_to_settle) {
    const std::string last = folder.lines("balance.txt").back();
    if (!(std::strtod(last.substr(last.size() - 17).c_str(), nullptr) < 1e-3)) {
      return behaviour::unsettled;
    }
  }
  const auto turns = [&](std::size_t i) {
    const double down = th[i] - th[i - 1], up = th[i + 1] - th[i];
    return std::fabs(down) > 1e-10 && std::fabs(up) > 1e-10 && (down > 0) != (up > 0);
  };
  for (std::size_t i = 1; i + 2 < th.size(); ++i) {
    if (turns(i) && turns(i + 1)) return behaviour::zigzags;
  }
  return behaviour::smooth;
}

// Runs soilcol in the folder on the files of a case; start mode 2 reads steady_tmp.
process_result run_case(run_folder& folder, const soil_values& soil, const run_file& run,
                        const std::string& steady_tmp) {
  folder.write_soil(soil);
  folder.write_run(run);
  if (!steady_tmp.empty()) folder.write("steady.tmp", steady_tmp);
  return folder.run_soilcol();
}

struct limit_case {
  int line;
  const char* name;
  soil_values soil;
  run_file run;
  std::vector<std::string> warned;  // the kinds of the warning lines, in order
  behaviour does;
  bool long_enough_to_settle = false;
  std::string steady_tmp = {};
};

void PrintTo(const limit_case& c, std::ostream* os) { *os << c.name; }

run_file run_of(const char* dz, const char* iz, const char* dt, const char* tmax,
                const char* cnt = "1") {
  return {.dz = dz, .iz = iz, .dt = dt, .tmax = tmax, .cnt = cnt};
}

// d0 below dth0 makes b negative: the diffusivity is largest at and below thmin, d0·10^(4/3),
// and with no inflow a column cleared to zero (start mode 0) stays there but for the bottom.
const soil_values dry_end_wettest{.dth0 = 1.0e-5, .p = 0};
// A fast soil fed half its saturated conductivity: its column settles at 0.3842 with a cell
// Péclet number of 33, where v²·dt/d reaches 4 at dt = 0.005488.
const soil_values fast_soil{.kv = 1.0e-3, .p = 5.0e4};
const soil_values fed_a_fifth{.kv = 1.0e-3, .p = 2.0e4};
// b above a: the diffusivity falls faster than the conductivity towards the dry end, and the
// cell Péclet number at the inflow's water content 0.1375 is 2.63 for dz = 0.001; with the
// smaller b of the second soil it is 0.87.
const soil_values steep_diffusivity{.dth0 = 1.0e-10};
const soil_values mild_diffusivity{.dth0 = 3.0e-10};

class step_limits : public ::testing::TestWithParam<limit_case> {};

TEST_P(step_limits, warn_where_the_run_goes_wrong) {
  const limit_case& c = GetParam();
  SCOPED_TRACE(c.line);
  run_folder folder;
  const process_result result = run_case(folder, c.soil, c.run, c.steady_tmp);
  ASSERT_TRUE(result.exited_with(0)) << result.describe();

  std::vector<std::string> kinds;
  for (const std::string& line : split_lines(result.err)) kinds.push_back(kind_of(line));
  EXPECT_EQ(kinds, c.warned) << result.err;
  EXPECT_EQ(observed(folder, c.long_enough_to_settle), c.does);
  // The usual output all the same: a progress line per block, both profile files.
  const int tmax = std::atoi(c.run.tmax.c_str());
  EXPECT_EQ(split_lines(result.out).size(), static_cast<std::size_t>(tmax / 10000));
  EXPECT_EQ(folder.read("steady.tmp"), folder.read("steady.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    soilcol, step_limits,
    ::testing::Values(
        // The diffusive limit where the diffusivity is the same over a long dry stretch: dt =
        // 0.0232079 at the dry end. Below it the wetting from the water table overshoots zero by
        // some 5e-6; above it the errors of that front grow into a zigzag of the whole column, down
        // to water contents beyond the field (-1 and less).
        limit_case{__LINE__, "dry_column_below_the_diffusive_limit", dry_end_wettest,
                   run_of("0.001", "1000", "0.0230", "20000", "0"), {"below zero", "below thmin"},
                   behaviour::smooth},
        limit_case{__LINE__, "dry_column_above_the_diffusive_limit", dry_end_wettest,
                   run_of("0.001", "1000", "0.0235", "20000", "0"),
                   {"diffusive limit", "below zero", "below thmin", "exceed thmax", "do not fit",
                    "zigzags"},
                   behaviour::blows_up},
        // The worked soil is held at its limit, 0.719 at node 1's water content, only in the few
        // nodes next to the water table: runs went wrong from dt = 0.9 to 1.0 on.
        limit_case{__LINE__, "worked_soil_below_the_diffusive_limit", soil_values{},
                   run_of("0.001", "400", "0.7", "20000"), {}, behaviour::smooth},
        limit_case{__LINE__, "worked_soil_far_above_the_diffusive_limit", soil_values{},
                   run_of("0.001", "400", "1.2", "20000"), {"diffusive limit", "not finite"},
                   behaviour::blows_up},
        // The gravity limit: the same simulated time 400 on both sides of dt = 0.005488.
        limit_case{__LINE__, "fast_soil_below_the_gravity_limit", fast_soil,
                   run_of("0.001", "400", "0.005", "80000"), {"cell Peclet number", "zigzags"},
                   behaviour::zigzags, true},
        limit_case{__LINE__, "fast_soil_above_the_gravity_limit", fast_soil,
                   run_of("0.001", "400", "0.006", "66667"),
                   {"gravity limit", "cell Peclet number", "exceed thmax", "zigzags"},
                   behaviour::unsettled, true},
        // The same soil fed a fifth of kv settles at 0.3633, with a limit of dt = 0.01979.
        limit_case{__LINE__, "fast_soil_slower_fed_below_the_gravity_limit", fed_a_fifth,
                   run_of("0.001", "400", "0.0188", "159574"), {"cell Peclet number", "zigzags"},
                   behaviour::zigzags, true},
        limit_case{__LINE__, "fast_soil_slower_fed_above_the_gravity_limit", fed_a_fifth,
                   run_of("0.001", "400", "0.0208", "144230"),
                   {"gravity limit", "cell Peclet number", "zigzags"}, behaviour::unsettled, true},
        // The cell Péclet number, from the stepping's own steady profile (start mode 3), which
        // the run keeps: for the worked soil 2 at dz = 0.0076.
        limit_case{__LINE__, "worked_soil_below_the_peclet_limit", soil_values{},
                   run_of("0.005", "200", "2.5", "20000", "3"), {}, behaviour::smooth, true},
        limit_case{__LINE__, "worked_soil_above_the_peclet_limit", soil_values{},
                   run_of("0.01", "100", "10", "20000", "3"), {"cell Peclet number", "zigzags"},
                   behaviour::zigzags, true},
        limit_case{__LINE__, "worked_soil_far_above_the_peclet_limit", soil_values{},
                   run_of("0.02", "50", "40", "20000", "3"), {"cell Peclet number", "zigzags"},
                   behaviour::zigzags, true},
        limit_case{__LINE__, "mild_diffusivity_below_the_peclet_limit", mild_diffusivity,
                   run_of("0.001", "400", "0.25", "20000", "3"), {}, behaviour::smooth, true},
        limit_case{__LINE__, "steep_diffusivity_above_the_peclet_limit", steep_diffusivity,
                   run_of("0.001", "400", "0.25", "20000", "3"),
                   {"cell Peclet number", "zigzags"}, behaviour::zigzags, true},
        // A column settles at the inflow's water content only where it is tall enough. Fed below
        // k(thmin) this dry soil (b < 0: d is 1e-5 at thmin, d*dt/dz^2 = 1 there) would settle
        // below thmin, but its steady profile over 400 nodes stays above 0.18, where the
        // diffusivity is far smaller.
        limit_case{__LINE__, "dry_soil_fed_below_k_thmin_too_short_to_settle",
                   soil_values{.d0 = 1.0e-9, .dth0 = 1.0e-6, .p = 0.05},
                   run_of("0.001", "400", "0.1", "20000"), {}, behaviour::smooth},
        // A drainage column falls away from thmax: d0*dt/dz^2 = 0.6 there, but only face 1, next
        // to the water table, comes near it.
        limit_case{__LINE__, "drainage_column_far_from_thmax", soil_values{.p = 0},
                   run_of("0.001", "400", "0.6", "20000"), {}, behaviour::smooth},
        // An inflow above kv cannot drain.
        limit_case{__LINE__, "inflow_just_below_kv", soil_values{.p = 999},
                   run_of("0.001", "100", "0.25", "10"), {}, behaviour::smooth},
        limit_case{__LINE__, "inflow_above_kv_wets_the_column_beyond_thmax",
                   soil_values{.p = 2.0e3}, run_of("0.001", "100", "0.25", "20000"),
                   {"the inflow", "exceed thmax"}, behaviour::smooth}),
    [](const auto& info) { return std::string(info.param.name); });

// The texts themselves, for runs whose figures are known.
struct text_case {
  int line;
  const char* name;
  soil_values soil;
  run_file run;
  std::string steady_tmp;
  std::vector<std::string> err;
};

void PrintTo(const text_case& c, std::ostream* os) { *os << c.name; }

class warning_texts : public ::testing::TestWithParam<text_case> {};

TEST_P(warning_texts, name_the_figure_the_limit_and_what_passes) {
  const text_case& c = GetParam();
  SCOPED_TRACE(c.line);
  run_folder folder;
  const process_result result = run_case(folder, c.soil, c.run, c.steady_tmp);
  ASSERT_TRUE(result.exited_with(0)) << result.describe();
  EXPECT_EQ(split_lines(result.err), c.err);
}

INSTANTIATE_TEST_SUITE_P(
    soilcol, warning_texts,
    ::testing::Values(
        text_case{__LINE__, "diffusive_limit_at_the_dry_end", dry_end_wettest,
                  run_of("0.001", "100", "0.0235", "0", "0"), "",
                  {"soilcol: warning: diffusive limit: d*dt/dz^2 = 0.506292 exceeds 1/2 at water "
                   "content 0 (d = 2.15443e-05, dt = 0.0235, dz = 0.001), so errors grow from "
                   "node to node; a dt up to 0.0232079 keeps it within 1/2",
                   "soilcol: warning: 101 of 101 water contents are below thmin = 0.05 at the end "
                   "of the run, by up to 0.05 (at node 0)"}},
        // From the steady profile the wettest face but one, 0.3849, sets the limits: 4% below
        // those at the inflow's water content.
        text_case{__LINE__, "gravity_limit_and_peclet_number", fast_soil,
                  run_of("0.001", "400", "0.006", "0", "3"), "",
                  {"soilcol: warning: gravity limit: v^2*dt/d = 4.56744 exceeds 4 at water "
                   "content 0.384903 (v = dk/dth = 0.0226199, d = 6.72142e-07, dt = 0.006), so "
                   "errors grow in place and the run does not settle; a dt up to 0.00525458 "
                   "keeps it within 4",
                   "soilcol: warning: cell Peclet number v*dz/d = 33.6535 exceeds 2 at water "
                   "content 0.384903 (v = dk/dth = 0.0226199, d = 6.72142e-07, dz = 0.001), so "
                   "the profile zigzags from node to node there, its steady state too; a dz up to "
                   "5.94291e-05 keeps it within 2",
                   "soilcol: warning: the profile zigzags at the end of the run: 161 nodes lie "
                   "above or below both neighbours next to another such node (the first at node "
                   "1)"}},
        text_case{__LINE__, "inflow_just_above_kv", soil_values{.p = 1001},
                  run_of("0.001", "100", "0.25", "0"), "",
                  {"soilcol: warning: the inflow p*r0 = 1.001e-05 exceeds the saturated "
                   "conductivity kv = 1e-05; with no ponding in this model the water contents "
                   "will rise above thmax"}},
        // Water contents beyond every bound, without a step: an excess of 8.91e-8 over thmax is
        // shown as such, not as a number that reads as thmax.
        text_case{__LINE__, "profile_beyond_the_bounds", soil_values{},
                  run_of("0.001", "7", "0.25", "0", "2"),
                  "   0  0.40\n   1  1e999\n   2  0.3\n   3  0.4000000891\n   4  -1e999\n"
                  "   5  -0.05\n   6  0.03\n   7  0.2\n",
                  {"soilcol: warning: 2 of 8 water contents are not finite at the end of the run "
                   "(the first, inf, at node 1)",
                   "soilcol: warning: 1 of 8 water contents are below zero at the end of the run "
                   "(the lowest, -0.05, at node 5)",
                   "soilcol: warning: 2 of 8 water contents are below thmin = 0.05 at the end of "
                   "the run, by up to 0.1 (at node 5)",
                   "soilcol: warning: 1 of 8 water contents exceed thmax = 0.4 at the end of the "
                   "run, by up to 8.91e-08 (at node 3)"}},
        // Water contents the profile files' F12.10 cannot hold: 10 and more, -1 and less, after
        // rounding to ten decimals. A continued run could not read them back.
        text_case{__LINE__, "profile_beyond_the_field", soil_values{},
                  run_of("0.001", "6", "0.25", "0", "2"),
                  "   0  0.40\n   1  9.99999999994\n   2  -0.99999999994\n   3  9.99999999996\n"
                  "   4  0.2\n   5  -0.99999999996\n   6  0.2\n",
                  {"soilcol: warning: 2 of 7 water contents are below zero at the end of the run "
                   "(the lowest, -1, at node 5)",
                   "soilcol: warning: 2 of 7 water contents are below thmin = 0.05 at the end of "
                   "the run, by up to 1.05 (at node 5)",
                   "soilcol: warning: 2 of 7 water contents exceed thmax = 0.4 at the end of the "
                   "run, by up to 9.6 (at node 3)",
                   "soilcol: warning: 2 of 7 water contents do not fit the F12.10 field of "
                   "steady.txt and steady.tmp, which hold asterisks for them (nodes 3 to 5; node 3 "
                   "holds 10): a run in start mode 2 cannot go on from this profile",
                   "soilcol: warning: the profile zigzags at the end of the run: 3 nodes lie "
                   "above or below both neighbours next to another such node (the first at node "
                   "1)"}},
        // A drainage column from the steady start falls below -1 far from the water table.
        text_case{__LINE__, "drainage_steady_start_beyond_the_field", soil_values{.p = 0},
                  run_of("0.001", "400", "0.25", "20000", "3"), "",
                  {"soilcol: warning: 361 of 401 water contents are below zero at the end of the "
                   "run (the lowest, -3.6, at node 400)",
                   "soilcol: warning: 366 of 401 water contents are below thmin = 0.05 at the end "
                   "of the run, by up to 3.65 (at node 400)",
                   "soilcol: warning: 261 of 401 water contents do not fit the F12.10 field of "
                   "steady.txt and steady.tmp, which hold asterisks for them (nodes 140 to 400; "
                   "node 140 holds -1): a run in start mode 2 cannot go on from this profile"}},
        // One smooth extremum is no zigzag; two turning nodes side by side are.
        text_case{__LINE__, "one_dip_is_smooth", soil_values{},
                  run_of("0.001", "5", "0.25", "0", "2"),
                  "   0  0.40\n   1  0.3\n   2  0.2\n   3  0.25\n   4  0.3\n   5  0.35\n", {}},
        text_case{__LINE__, "a_zigzag", soil_values{}, run_of("0.001", "5", "0.25", "0", "2"),
                  "   0  0.40\n   1  0.3\n   2  0.35\n   3  0.25\n   4  0.2\n   5  0.15\n",
                  {"soilcol: warning: the profile zigzags at the end of the run: 2 nodes lie "
                   "above or below both neighbours next to another such node (the first at node "
                   "1)"}},
        // Differences of 1e-10 and less are flat, whatever their signs.
        text_case{__LINE__, "a_zigzag_below_the_last_decimal", soil_values{},
                  run_of("0.001", "5", "0.25", "0", "2"),
                  "   0  0.40\n   1  0.2000000001\n   2  0.2\n   3  0.2000000001\n   4  0.2\n"
                  "   5  0.2000000001\n",
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The warnings' texts at water contents and limits a run file cannot pin down exactly (the
// figures themselves are tested in tests/soilcol/model/stability_test.cpp).

// d*dt/dz^2 of exactly 1/2 is within the limit; the next double of dt is not.
TEST(warning_figures, the_diffusive_limit_is_met_at_exactly_one_half) {
  const soilcol::water_content_span at_thmax{0.40, 0.40};
  EXPECT_EQ(soilcol::diffusive_limit_warning(column_with(1e-8, 1e-5, 1.0, 1e-3, 1, 1.0, 0.5),
                                             at_thmax),
            std::nullopt);
  EXPECT_NE(soilcol::diffusive_limit_warning(
                column_with(1e-8, 1e-5, 1.0, 1e-3, 1, 1.0, std::nextafter(0.5, 1.0)), at_thmax),
            std::nullopt);
}

// r0 above kv makes a, and so the slope of k, negative: the cell Peclet number is the size of
// v*dz/d, whichever way k slopes (293 here at 0.3, where d is least).
TEST(warning_figures, the_peclet_number_of_a_soil_whose_conductivity_falls_with_water) {
  const soilcol::column_params falling = column_with(1e-4, 1e-5, 1e-6, 1e-9, 1, 0.1, 0.25);
  ASSERT_LT(falling.a, 0);
  const auto line = soilcol::peclet_warning(falling, {0.30, 0.39});
  ASSERT_TRUE(line.has_value());
  EXPECT_NE(line->find("v*dz/d = 293.019 exceeds 2 at water content 0.3"), std::string::npos)
      << *line;
  EXPECT_NE(line->find("v = dk/dth = -"), std::string::npos) << *line;
  // The same soil with dz two hundred times smaller stays within 2.
  EXPECT_EQ(soilcol::peclet_warning(column_with(1e-4, 1e-5, 1e-6, 1e-9, 1, 0.0005, 0.25),
                                    {0.30, 0.39}),
            std::nullopt);
}

// The worked example prints no warning: its limits are far off and its profile smooth.
TEST(warnings_of_the_worked_soil, none_for_the_shipped_run_file) {
  run_folder folder;
  const process_result result =
      run_case(folder, soil_values{}, run_of("0.001", "4000", "0.25", "20000"), "");
  ASSERT_TRUE(result.exited_with(0)) << result.describe();
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace soilcol_test
