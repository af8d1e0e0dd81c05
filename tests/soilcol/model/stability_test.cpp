// The stability figures: the water content where k equals the inflow, the reach of a run's faces
// with and without a series, and the three figures at the tightest water content of a span.
#include "model/stability.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "model/hydraulics.hpp"
#include "model/start_profile.hpp"
#include "model/stability_columns.hpp"

namespace soilcol_test {
namespace {

using soilcol::column_params;
using soilcol::water_content_span;

// Where k equals the inflow: a column fed nothing settles towards the dry end (k is least at
// thmin when a > 0, at thmax when a < 0); one fed above kv towards thmax; one between, where
// kv·exp(a·(s − 1)) is the inflow.
TEST(inflow_water_content, at_the_end_nearest_an_inflow_beyond_both_and_between_them) {
  EXPECT_EQ(soilcol::inflow_water_content(column_with(1e-8, 1e-5, 1e-6, 1e-9, 0, 0.001, 0.25)),
            0.05);
  EXPECT_EQ(soilcol::inflow_water_content(column_with(1e-4, 1e-5, 1e-6, 1e-9, 0, 0.001, 0.25)),
            0.40);
  EXPECT_EQ(soilcol::inflow_water_content(column_with(1e-8, 1e-5, 1e-6, 1e-9, 2e3, 0.001, 0.25)),
            0.40);
  const column_params between = column_with(1e-8, 1e-5, 1e-6, 1e-9, 50, 0.001, 0.25);
  const double th = soilcol::inflow_water_content(between);
  EXPECT_GT(th, 0.10);
  EXPECT_LT(th, 0.40);
  EXPECT_NEAR(soilcol::k(between.kv, between.a, th, between.thmin, between.thmax) /
                  (between.p * between.r0),
              1.0, 1e-12);
  // k flat (kv equal at both ends): no water content is singled out.
  column_params flat = between;
  flat.a = 0;
  EXPECT_TRUE(std::isnan(soilcol::inflow_water_content(flat)));
}

// A drainage column's reach: its starting faces and its steady profile's top face, far below
// thmax, where d0*dt/dz^2 = 0.6 would pass the limit.
TEST(reach_of, a_drainage_column_reaches_neither_thmax_nor_a_settling_point) {
  const column_params drain = column_with(1e-8, 1e-5, 1e-6, 1e-9, 0, 0.001, 0.6);
  std::vector<double> th(401);
  soilcol::soil_params s{.r0 = 1e-8, .thmin = 0.05, .thmax = 0.40, .th0 = 0.10, .kv = 1e-5,
                         .d0 = 1e-6, .dth0 = 1e-9, .p = 0, .a = drain.a, .b = drain.b};
  soilcol::inflow_start_profile(s, drain.dz, 400, th);
  const water_content_span reach = soilcol::reach_of(drain, th, 400);
  EXPECT_LT(reach.hi, 0.39);
  EXPECT_LT(reach.lo, 0.05);  // the steady profile falls through thmin
  const auto diffusive = soilcol::diffusive_number(drain, reach);
  ASSERT_TRUE(diffusive.has_value());
  EXPECT_LE(diffusive->figure, soilcol::diffusive_limit);
}

// A column of node 0 alone makes no step: its reach is empty, and no figure stands on it.
TEST(reach_of, a_column_of_node_zero_alone_reaches_nothing) {
  const column_params worked = column_with(1e-8, 1e-5, 1e-6, 1e-9, 1, 0.001, 0.25);
  const std::vector<double> th{0.40};
  const water_content_span reach = soilcol::reach_of(worked, th, 0);
  EXPECT_GT(reach.lo, reach.hi);
  EXPECT_FALSE(soilcol::diffusive_number(worked, reach).has_value());
  EXPECT_FALSE(soilcol::gravity_number(worked, reach).has_value());
  EXPECT_FALSE(soilcol::peclet_number(worked, reach).has_value());
}

// Under a series the column settles within thmin and thmax whatever a record asks: a storm far
// above kv reaches thmax, not beyond, and a strong evaporation thmin, not below.
TEST(series_reach_of, stays_within_the_bounds_for_fluxes_beyond_them) {
  const column_params worked = column_with(1e-8, 1e-5, 1e-6, 1e-9, 1, 0.001, 0.25);
  const std::vector<double> th(101, 0.2);
  const water_content_span reach = soilcol::series_reach_of(worked, th, 100, -1.0, 1.0);
  EXPECT_GE(reach.lo, worked.thmin);
  EXPECT_LE(reach.hi, worked.thmax);
}

// The figures at the end of the span where each is largest, with v and d there.
struct figure_row {
  int line;
  column_params p;
  water_content_span span;
  double th;  // the tightest water content
};

TEST(stability_figures, each_is_taken_where_it_is_largest) {
  // a > 0 and b > a: v and d grow with th, and v²/d and v/d grow too (b < 2a) or fall (b > 2a).
  const column_params worked = column_with(1e-8, 1e-5, 1e-6, 1e-9, 1, 0.001, 0.25);
  // r0 above kv: a < 0, k falls with water; d0 small, so d is least at the wet end.
  const column_params falling = column_with(1e-4, 1e-5, 1e-6, 1e-9, 1, 0.1, 0.25);
  for (const figure_row& row : {figure_row{__LINE__, worked, {0.10, 0.40}, 0.0},
                                figure_row{__LINE__, falling, {0.30, 0.39}, 0.0},
                                figure_row{__LINE__, worked, {0.20, 0.20}, 0.20}}) {
    SCOPED_TRACE(row.line);
    const column_params& p = row.p;
    const auto d_of = [&](double th) { return soilcol::d(p.d0, p.b, th, p.thmin, p.thmax); };
    const auto v_of = [&](double th) { return soilcol::k_slope(p, th); };
    const auto diffusive = soilcol::diffusive_number(p, row.span);
    const auto gravity = soilcol::gravity_number(p, row.span);
    const auto peclet = soilcol::peclet_number(p, row.span);
    ASSERT_TRUE(diffusive && gravity && peclet);
    for (const double th : {row.span.lo, row.span.hi}) {
      EXPECT_GE(diffusive->figure, d_of(th) * p.dt / (p.dz * p.dz));
      EXPECT_GE(gravity->figure, v_of(th) * v_of(th) * p.dt / d_of(th));
      EXPECT_GE(peclet->figure, std::fabs(v_of(th)) * p.dz / d_of(th));
    }
    for (const auto& point : {*diffusive, *gravity, *peclet}) {
      EXPECT_TRUE(point.th == row.span.lo || point.th == row.span.hi);
      if (row.th > 0) EXPECT_EQ(point.th, row.th);
      EXPECT_EQ(point.v, v_of(point.th));
      EXPECT_EQ(point.d, d_of(point.th));
    }
    EXPECT_EQ(peclet->figure, std::fabs(peclet->v) * p.dz / peclet->d);
  }
}

// The falling soil's Péclet number is 293 at 0.3, where d is least, and v is negative there.
TEST(stability_figures, the_peclet_number_of_a_soil_whose_conductivity_falls_with_water) {
  const column_params falling = column_with(1e-4, 1e-5, 1e-6, 1e-9, 1, 0.1, 0.25);
  ASSERT_LT(falling.a, 0);
  const auto peclet = soilcol::peclet_number(falling, {0.30, 0.39});
  ASSERT_TRUE(peclet.has_value());
  EXPECT_EQ(peclet->th, 0.30);
  EXPECT_NEAR(peclet->figure, 293.019, 5e-4);
  EXPECT_LT(peclet->v, 0);
}

// Where the span lies outside (thmin, thmax) k is flat: no gravity or Péclet figure, while the
// diffusive one still stands.
TEST(stability_figures, none_of_the_slope_where_k_is_flat) {
  const column_params worked = column_with(1e-8, 1e-5, 1e-6, 1e-9, 1, 0.001, 0.25);
  for (const water_content_span span : {water_content_span{0.40, 0.45},
                                        water_content_span{0.01, 0.05}}) {
    EXPECT_FALSE(soilcol::gravity_number(worked, span).has_value());
    EXPECT_FALSE(soilcol::peclet_number(worked, span).has_value());
    EXPECT_TRUE(soilcol::diffusive_number(worked, span).has_value());
  }
  // A span across thmax is cut at it: the slope from inside, never beyond thmax.
  const auto across = soilcol::gravity_number(worked, {0.30, 0.45});
  ASSERT_TRUE(across.has_value());
  EXPECT_TRUE(across->th == 0.40 || across->th == 0.30) << across->th;
}

// d·dt/dz² of exactly 1/2: the figure's operations give the half itself.
TEST(stability_figures, the_diffusive_figure_of_exactly_one_half) {
  const auto at_half = soilcol::diffusive_number(column_with(1e-8, 1e-5, 1.0, 1e-3, 1, 1.0, 0.5),
                                                 {0.40, 0.40});
  ASSERT_TRUE(at_half.has_value());
  EXPECT_EQ(at_half->figure, soilcol::diffusive_limit);
}

}  // namespace
}  // namespace soilcol_test
