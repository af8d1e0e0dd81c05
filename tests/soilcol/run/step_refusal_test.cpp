// Run files whose spacing or step soilcol refuses, and start mode 3 with an inflow above kv: one
// line on standard error and an abort before any file is opened; every file stays as it was. And
// the spacing and step that look odd but define a run.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "refused_run.hpp"
#include "run_folder.hpp"
#include "run/run_refusal.hpp"

namespace soilcol_test {
namespace {

struct step_case {
  int line;
  const char* name;
  soil_values soil;
  std::string dz, dt, cnt;
  std::string err;
};

void PrintTo(const step_case& c, std::ostream* os) { *os << c.name; }

class refused_step : public ::testing::TestWithParam<step_case> {};

TEST_P(refused_step, leaves_every_file_as_it_was) {
  const step_case& c = GetParam();
  expect_refused(c.soil, {.dz = c.dz, .dt = c.dt, .tmax = "20000", .cnt = c.cnt}, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    soilcol, refused_step,
    ::testing::Values(
        step_case{__LINE__, "negative_step", {}, "0.001", "-0.25", "1",
                  "soilcol: refused: dt = -0.25 in parameter.txt is below 0; the time step "
                  "must be 0 or more\n"},
        step_case{__LINE__, "no_spacing", {}, "0", "0.25", "1",
                  "soilcol: refused: dz = 0 in parameter.txt is not above 0; the node spacing "
                  "must be positive\n"},
        step_case{__LINE__, "negative_spacing_and_step", {}, "-0.001", "-1", "1",
                  "soilcol: refused: dz = -0.001 in parameter.txt is not above 0; the node "
                  "spacing must be positive\n"},
        step_case{__LINE__, "steady_start_for_an_inflow_above_kv", {.p = 1001}, "0.001", "0.25",
                  "3",
                  "soilcol: refused: start mode 3 asks for the steady profile, but the inflow "
                  "p*r0 = 1.001e-05 exceeds the saturated conductivity kv = 1e-05: no steady "
                  "profile lies at or below thmax\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The decision itself, for values no run file of the table holds.
TEST(step_refusal, refuses_a_spacing_a_face_uses_and_a_step_backwards_or_not_a_number) {
  struct row {
    int line;
    double dz, dt;
    int iz;
    bool refused;
  };
  for (const row& r : {
           row{__LINE__, 0.001, 0.25, 100, false},
           row{__LINE__, 1e-300, 1e-300, 100, false},
           row{__LINE__, std::nan(""), 0.25, 1, true},
           row{__LINE__, 0.0, 0.25, 1, true},      // face 1 uses dz
           row{__LINE__, 0.0, 0.25, 0, false},     // node 0 alone: no face
           row{__LINE__, -1.0, 0.25, 0, false},
           row{__LINE__, std::nan(""), 0.25, 0, false},
           row{__LINE__, 0.001, 0.0, 100, false},  // nothing moves
           row{__LINE__, 0.001, -0.0, 100, false},
           row{__LINE__, 0.001, -1e-300, 100, true},
           row{__LINE__, 0.001, std::nan(""), 100, true},
           row{__LINE__, 0.0, std::nan(""), 0, true},
       }) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(soilcol::step_refusal(r.dz, r.dt, r.iz).has_value(), r.refused);
  }
}

// Runs that are well defined although a value looks odd: node 0 alone needs no spacing, and a
// step of 0 leaves the starting profile as it was, written with its fluxes.
TEST(unrefused_step, node_0_alone_runs_without_a_spacing) {
  for (const std::string dz : {"0", "-0.5"}) {
    SCOPED_TRACE(dz);
    run_folder folder(soil_values{}, {.dz = dz, .iz = "0", .tmax = "20000"});
    const process_result result = folder.run_soilcol();
    ASSERT_TRUE(result.exited_with(0)) << result.describe() << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(folder.lines("log.txt").size(), 18u);  // the header and two progress lines
    EXPECT_EQ(folder.read("steady.txt"), "   0  0.4000000000  -0.1000000000E-07\n");
  }
}

TEST(unrefused_step, a_step_of_0_ends_with_the_start_profile_and_says_that_nothing_moves) {
  run_folder zero(soil_values{}, {.iz = "50", .dt = "0", .tmax = "3"});
  const process_result result = zero.run_soilcol();
  ASSERT_TRUE(result.exited_with(0)) << result.describe() << result.err;
  EXPECT_EQ(result.err,
            "soilcol: warning: dt = 0: no water moves in this run; it ends with the starting "
            "profile and its fluxes\n");
  // The same column stepped once with any dt shows the start profile's fluxes; its water
  // contents are the start profile itself when no step is made.
  run_folder unstepped(soil_values{}, {.iz = "50", .tmax = "0"});
  run_folder one_step(soil_values{}, {.iz = "50", .tmax = "1"});
  ASSERT_TRUE(unstepped.run_soilcol().exited_with(0));
  ASSERT_TRUE(one_step.run_soilcol().exited_with(0));
  const auto got = zero.lines("steady.txt"), start = unstepped.lines("steady.txt"),
             fluxes = one_step.lines("steady.txt");
  ASSERT_EQ(got.size(), 51u);
  ASSERT_EQ(start.size(), got.size());
  ASSERT_EQ(fluxes.size(), got.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].substr(0, 18), start[i].substr(0, 18));     // node and water content
    EXPECT_EQ(got[i].substr(18), fluxes[i].substr(18));          // the face flux
  }
}

}  // namespace
}  // namespace soilcol_test
