// Run files whose spacing or step soilcol refuses, and start mode 3 with an inflow above kv: one
// line on standard error and an abort before any file is opened; every file stays as it was.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "refused_run.hpp"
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
                  "soilcol: refused: dt = -0.25 in parameter.txt is not above 0; the time step "
                  "must be positive\n"},
        step_case{__LINE__, "no_step", {}, "0.001", "0", "2",
                  "soilcol: refused: dt = 0 in parameter.txt is not above 0; the time step must "
                  "be positive\n"},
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
TEST(step_refusal, refuses_what_is_not_above_0) {
  EXPECT_EQ(soilcol::step_refusal(0.001, 0.25), std::nullopt);
  EXPECT_EQ(soilcol::step_refusal(1e-300, 1e-300), std::nullopt);
  EXPECT_NE(soilcol::step_refusal(std::nan(""), 0.25), std::nullopt);
  EXPECT_NE(soilcol::step_refusal(0.001, std::nan("")), std::nullopt);
  EXPECT_EQ(soilcol::step_refusal(0.001, -0.0),
            "soilcol: refused: dt = -0 in parameter.txt is not above 0; the time step must be "
            "positive");
}

}  // namespace
}  // namespace soilcol_test
