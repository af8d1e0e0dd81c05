// The balance figures as pure functions: the storage added upward without node 0, the scale of
// the steady distance, the distance of a column at its steady state, and a series that turns
// nothing away giving the constant inflow's bits.
#include "model/balance.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "model/hydraulics.hpp"
#include "model/stability_columns.hpp"
#include "model/top_series.hpp"

namespace soilcol_test {
namespace {

using soilcol::column_params;

// Node 0 is the water table's; the others are added from the bottom up, which here loses the
// 1 in 1e16 before -1e16 takes the 1e16 away again (from the top down the sum would be 1).
TEST(column_storage, adds_nodes_one_to_iz_upward) {
  const std::vector<double> th{5.0, 1.0, 1e16, -1e16};
  EXPECT_EQ(soilcol::column_storage(th, 3, 1.0), 0.0);
  EXPECT_EQ(soilcol::column_storage(th, 1, 0.5), 0.5);
  EXPECT_EQ(soilcol::column_storage(th, 0, 0.5), 0.0);
}

struct scale_row {
  int line;
  double p, r0;
  double scale;  // NaN: k(thmin)
};

// The inflow's size where it is at least k(thmin) (kv·exp(−a), some 1e-9 here), else
// k(thmin): a column fed nothing, or less than the dry end carries, still has a finite distance.
TEST(flux_scale, is_the_inflow_or_the_dry_ends_conductivity_whichever_is_larger) {
  const double dry_end = std::numeric_limits<double>::quiet_NaN();
  for (const scale_row& row : {scale_row{__LINE__, 1.0, 1e-8, 1e-8},
                               scale_row{__LINE__, -1.0, 1e-8, 1e-8},
                               scale_row{__LINE__, 0.0, 1e-8, dry_end},
                               scale_row{__LINE__, 1e-6, 1e-8, dry_end}}) {
    SCOPED_TRACE(row.line);
    column_params p = column_with(1e-8, 1e-5, 1e-6, 1e-9, 1, 0.001, 0.25);
    p.p = row.p;
    p.r0 = row.r0;
    const double k_dry = soilcol::k(p.kv, p.a, p.thmin, p.thmin, p.thmax);
    ASSERT_LT(k_dry, 1e-8);
    ASSERT_GT(k_dry, 1e-14);
    EXPECT_EQ(soilcol::flux_scale(p), std::isnan(row.scale) ? k_dry : row.scale);
  }
  // A conductivity that is not a number leaves the inflow alone.
  column_params nan_exponent = column_with(1e-8, 1e-5, 1e-6, 1e-9, 1, 0.001, 0.25);
  nan_exponent.a = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(soilcol::flux_scale(nan_exponent), 1e-8);
}

// A saturated column fed kv carries kv through every face: it is at its steady state. One node
// drier somewhere moves the distance off 0; a column of node 0 alone is at 0.
TEST(steady_distance, is_zero_at_the_steady_state_and_grows_with_a_departure) {
  column_params p = column_with(1e-8, 1e-5, 1e-6, 1e-9, 1, 0.001, 0.25);
  p.r0 = p.kv;
  std::vector<double> th(11, p.thmax);
  EXPECT_EQ(soilcol::steady_distance(p, th, 10), 0.0);
  th[5] = 0.39;
  const double off = soilcol::steady_distance(p, th, 10);
  EXPECT_GT(off, 0.0);
  th[5] = 0.35;
  EXPECT_GT(soilcol::steady_distance(p, th, 10), off);
  EXPECT_EQ(soilcol::steady_distance(p, th, 0), 0.0);
}

// A series of one flux that turns nothing away gives the figures of the constant inflow of that
// flux, bit for bit, the signs of zeros included; runoff then counts against the residual.
TEST(balance_at, a_series_that_turns_nothing_away_gives_the_constant_inflows_bits) {
  const column_params p = column_with(1e-8, 1e-5, 1e-6, 1e-9, 1, 0.001, 0.25);
  const std::vector<double> th{0.40, 0.30, 0.25, 0.20, 0.15};
  const double start_storage = soilcol::column_storage(th, 4, p.dz) - 1e-7;
  const std::vector<soilcol::flux_record> records{{0.0, 2e-8}};
  const soilcol::top_series series = soilcol::series_steps(records, p.dt, 100);
  for (const int step : {0, 40, 100}) {
    SCOPED_TRACE(step);
    const double bottom_sum = -3e-8 * step;
    const soilcol::balance_figures constant =
        soilcol::balance_at(soilcol::fed_by(p, 2e-8), 4, step, th, bottom_sum, start_storage);
    const soilcol::balance_figures under_series =
        soilcol::balance_at(p, 4, step, th, bottom_sum, start_storage, series, {});
    for (const auto& [a, b] : {std::pair{constant.inflow, under_series.inflow},
                               std::pair{constant.drainage, under_series.drainage},
                               std::pair{constant.storage_change, under_series.storage_change},
                               std::pair{constant.residual, under_series.residual},
                               std::pair{constant.steady_distance, under_series.steady_distance}}) {
      EXPECT_EQ(a, b);
      EXPECT_EQ(std::signbit(a), std::signbit(b));
    }
    const soilcol::balance_figures with_runoff =
        soilcol::balance_at(p, 4, step, th, bottom_sum, start_storage, series, {.runoff = 4e-9});
    EXPECT_EQ(with_runoff.runoff, 4e-9 * p.dt);
    EXPECT_EQ(with_runoff.residual,
              with_runoff.storage_change -
                  ((with_runoff.inflow - with_runoff.runoff) - with_runoff.drainage));
  }
}

}  // namespace
}  // namespace soilcol_test
