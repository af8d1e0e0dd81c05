// Start mode 1: the profile integrated upward from the water table for the steady inflow; start
// mode 3: the stepping's own steady profile.
#include "model/start_profile.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/face_flux.hpp"
#include "model/parameters.hpp"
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

// Start mode 3: the stepping's own steady profile, node by node from the water table.

column_params column_of_values(const soilcol_test::soil_values& v, double dz) {
  const soil_params s = soilcol_test::soil_params_of(v);
  return {.kv = s.kv, .a = s.a, .d0 = s.d0, .b = s.b, .thmin = s.thmin, .thmax = s.thmax,
          .p = s.p, .r0 = s.r0, .dz = dz, .dt = 0.25};
}

// The face's flux minus the inflow, as the stepping computes it.
double excess(const column_params& p, double lo, double hi) {
  const step_consts c = make_step_consts(p);
  return face_flux(c, lo, hi) - c.top_flux;
}

struct steady_case {
  int line;
  const char* name;
  soilcol_test::soil_values soil;
  double dz;
  int iz;
};

// The worked soil smooth (cell Péclet number 0.26) and zigzagging (5.3); a fast soil fed half
// its kv (33); a diffusivity that falls twice as fast as k (b = 2a), whose equation has three
// roots at some nodes; no inflow, where the profile falls through thmin to below zero.
const steady_case steady_cases[] = {
    {__LINE__, "worked_soil", {}, 0.001, 400},
    {__LINE__, "worked_soil_coarse", {}, 0.02, 50},
    {__LINE__, "fast_soil", {.kv = 1.0e-3, .p = 5.0e4}, 0.001, 400},
    {__LINE__, "steep_diffusivity", {.dth0 = 1.0e-12}, 0.001, 100},
    {__LINE__, "no_inflow", {.p = 0}, 0.001, 100},
};

TEST(steady_start_profile, every_face_carries_the_inflow) {
  for (const steady_case& c : steady_cases) {
    SCOPED_TRACE(c.line);
    const column_params p = column_of_values(c.soil, c.dz);
    std::vector<double> th(c.iz + 2, -7.0);
    steady_start_profile(p, c.iz, th);
    EXPECT_EQ(th[0], p.thmax);
    EXPECT_EQ(th[c.iz + 1], -7.0);  // above iz: untouched
    for (int i = 1; i <= c.iz; ++i) {
      // Each node is bisected to neighbouring doubles: the flux is off by no more than the
      // change that one unit in the last place of the node makes.
      const double here = std::fabs(excess(p, th[i - 1], th[i]));
      const double ulp = std::fabs(std::nextafter(th[i], 1e9) - th[i]);
      const double next = std::fabs(excess(p, th[i - 1], th[i] + ulp)) +
                          std::fabs(excess(p, th[i - 1], th[i] - ulp));
      ASSERT_LE(here, next) << "node " << i << " at " << th[i];
    }
  }
}

// Each node is the root nearest the node below. Scanned independently on a grid a thousand
// times finer than the solve's, the equation of the b = 2a soil has several roots at some
// nodes, and the one taken is always the nearest.
TEST(steady_start_profile, takes_the_root_nearest_the_node_below) {
  const steady_case& c = steady_cases[3];
  const column_params p = column_of_values(c.soil, c.dz);
  std::vector<double> th(c.iz + 1);
  steady_start_profile(p, c.iz, th);
  const double grid = 1e-5;
  int most_roots = 0;
  for (int i = 1; i <= 40; ++i) {
    SCOPED_TRACE(i);
    const double lo = th[i - 1];
    std::vector<double> roots;
    double before = excess(p, lo, lo - 1.0);
    for (double x = lo - 1.0 + grid; x <= lo + 1.0; x += grid) {
      const double now = excess(p, lo, x);
      if ((before < 0) != (now < 0)) roots.push_back(x);
      before = now;
    }
    ASSERT_FALSE(roots.empty());
    most_roots = std::max(most_roots, static_cast<int>(roots.size()));
    double nearest = roots[0];
    for (double r : roots) {
      if (std::fabs(r - lo) < std::fabs(nearest - lo)) nearest = r;
    }
    EXPECT_NEAR(th[i], nearest, grid);
  }
  EXPECT_GE(most_roots, 3);
}

// A root that lies exactly on a water content the scan steps to is that root, not a crossing to
// look for beyond it. With k and d constant (a = b = 0) and every number a power of two, face i
// carries the inflow exactly when node i lies one scanning step, (thmax - thmin)/256 = 2^-9,
// below node i-1.
TEST(steady_start_profile, a_root_on_a_scanned_water_content_is_taken_exactly) {
  const double step = std::ldexp(1.0, -9);
  const column_params p{.kv = std::ldexp(1.0, -8), .a = 0, .d0 = 1, .b = 0, .thmin = 0,
                        .thmax = 0.5, .p = 0.5, .r0 = std::ldexp(1.0, -8), .dz = 1, .dt = 1};
  std::vector<double> th(6);
  steady_start_profile(p, 5, th);
  for (int i = 0; i <= 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(th[i], 0.5 - i * step);
  }
}

// Where the cell Péclet number passes 2 the profile zigzags about the inflow's water content
// 0.1375: a node may lie above the node below. These are the nodes that 400 000 steps of the
// same column reach (ten decimals).
TEST(steady_start_profile, zigzags_above_a_peclet_number_of_2) {
  const column_params p = column_of_values({}, 0.02);
  std::vector<double> th(51);
  steady_start_profile(p, 50, th);
  const char* reached[] = {"0.4000000000", "0.2026826124", "0.1156983352", "0.1479418009",
                           "0.1329712844", "0.1395638823"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ten_decimals(th[i]), reached[i]) << "node " << i;
  EXPECT_GT(th[3], th[2]);
}

TEST(steady_start_profile, inflow_equal_to_kv_holds_the_column_at_thmax) {
  const column_params p = column_of_values({.p = 1000}, 0.001);
  std::vector<double> th(101);
  steady_start_profile(p, 100, th);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(th[i], 0.40) << "node " << i;
  EXPECT_EQ(steady_start_refusal(p), std::nullopt);
}

TEST(steady_start_profile, refused_for_an_inflow_above_kv) {
  EXPECT_EQ(steady_start_refusal(column_of_values({.p = 1001}, 0.001)),
            "soilcol: refused: start mode 3 asks for the steady profile, but the inflow p*r0 = "
            "1.001e-05 exceeds the saturated conductivity kv = 1e-05: no steady profile lies at or "
            "below thmax");
  // Six digits would show the two as the same number.
  EXPECT_EQ(steady_start_refusal(column_of_values({.p = 1000.000001}, 0.001)),
            "soilcol: refused: start mode 3 asks for the steady profile, but the inflow p*r0 = "
            "1.0000000010000001e-05 exceeds the saturated conductivity kv = "
            "1.0000000000000001e-05: no steady profile lies at or below thmax");
}

TEST(steady_start_profile, short_columns_and_parameters_without_a_flux) {
  for (int iz : {0, -1}) {
    std::vector<double> th(3, -1.0);
    steady_start_profile(column_of_values({}, 0.001), iz, th);
    EXPECT_EQ(th[0], 0.40);
    EXPECT_EQ(th[1], -1.0);
  }
  // A spacing that is not a number (a run refuses it) makes every flux not a number: no node
  // above node 0 has a root.
  std::vector<double> th(4, -1.0);
  steady_start_profile(column_of_values({}, std::nan("")), 3, th);
  EXPECT_EQ(th[0], 0.40);
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(std::isnan(th[i])) << "node " << i;
}

}  // namespace
}  // namespace soilcol
