// Start mode 1: the profile integrated upward from the water table for the steady inflow.
#include "start_profile.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parameters.hpp"
#include "worked_soil.hpp"

namespace soilcol {
namespace {

using soilcol_test::worked_soil;

std::string ten_decimals(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10f", v);
  return text;
}

TEST(inflow_start_profile, worked_example_first_nodes) {
  std::vector<double> th(4002, 0.0);
  inflow_start_profile(worked_soil(), 0.001, 4000, th);
  EXPECT_EQ(th[0], 0.40);
  EXPECT_EQ(ten_decimals(th[1]), "0.3900100000");
  // From node 2 on the conductivity of the node below has fallen, while the divisor stays d0.
  EXPECT_EQ(ten_decimals(th[2]), "0.3823317310");
  EXPECT_EQ(ten_decimals(th[3]), "0.3760600348");
  EXPECT_EQ(th[4001], 0.0);  // above iz: untouched
}

// The profile falls from thmax and never goes below th0. With the worked inflow it levels off
// above th0, where k equals p·r0; with a tenth of it k(th0) exceeds the inflow, and on a
// coarser spacing the profile reaches th0 (near node 1180) and stays there.
TEST(inflow_start_profile, falls_towards_th0_and_stays_once_there) {
  struct row {
    int line;
    double p, dz;
    bool reaches_th0;
  };
  const row rows[] = {
      {__LINE__, 1.0, 0.001, false},
      {__LINE__, 0.1, 0.001, false},
      {__LINE__, 0.1, 0.01, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    soil_params s = worked_soil();
    s.p = r.p;
    std::vector<double> th(4001, 0.0);
    inflow_start_profile(s, r.dz, 4000, th);
    bool reached = false;
    for (std::size_t i = 1; i < th.size(); ++i) {
      ASSERT_LE(th[i], th[i - 1]) << "node " << i;
      ASSERT_GE(th[i], s.th0) << "node " << i;
      if (reached) {
        ASSERT_EQ(th[i], s.th0) << "node " << i;
      }
      reached = reached || th[i] == s.th0;
    }
    EXPECT_EQ(reached, r.reaches_th0);
  }
}

// Whenever the conductivity of the node below is no more than the inflow, or the step would
// land at or below th0, the node is th0.
TEST(inflow_start_profile, clamps_to_th0) {
  struct row {
    int line;
    double kv, p, dz;
  };
  const row rows[] = {
      {__LINE__, 1.0e-8, 1.0, 0.001},   // kv = p·r0: slope 0
      {__LINE__, 1.0e-9, 1.0, 0.001},   // kv below the inflow: positive slope
      {__LINE__, 1.0e-5, 2000.0, 0.001},  // p·r0 twice kv
      {__LINE__, 1.0e-5, 1.0, 0.1},     // one step of -9.99·0.1 goes far below th0
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    soil_params s = worked_soil();
    s.kv = r.kv;
    s.p = r.p;
    std::vector<double> th(50, -1.0);
    inflow_start_profile(s, r.dz, 40, th);
    EXPECT_EQ(th[0], s.thmax);
    for (int i = 1; i <= 40; ++i) EXPECT_EQ(th[i], s.th0) << "node " << i;
    EXPECT_EQ(th[41], -1.0);
  }
}

TEST(inflow_start_profile, column_without_nodes_above_the_water_table) {
  for (int iz : {0, -1, -5000}) {
    SCOPED_TRACE(iz);
    std::vector<double> th(3, -1.0);
    inflow_start_profile(worked_soil(), 0.001, iz, th);
    EXPECT_EQ(th[0], 0.40);
    EXPECT_EQ(th[1], -1.0);
  }
}

}  // namespace
}  // namespace soilcol
