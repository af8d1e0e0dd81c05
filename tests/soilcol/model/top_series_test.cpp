// Which step takes which record of a top-flux series, with the step's start time (j-1)·dt
// compared exactly as a double, and the water the steps give.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/top_series.hpp"

namespace soilcol_test {
namespace {

struct steps_case {
  int line;
  std::vector<soilcol::flux_record> records;
  double dt;
  std::int32_t tmax;
  std::vector<std::int32_t> first_step;
  std::vector<double> flux;
};

TEST(top_series, each_step_takes_the_record_in_force_at_its_start) {
  const std::vector<steps_case> cases = {
      // A record that starts exactly at a step's start holds from that step.
      {__LINE__, {{0, 1}, {1.0, 2}, {2.5, 3}}, 0.25, 20, {1, 5, 11}, {1, 2, 3}},
      // Between two starts: from the first step that begins after it.
      {__LINE__, {{0, 1}, {0.3, 2}}, 0.25, 20, {1, 3}, {1, 2}},
      // Step 4 begins at 3·0.1 = 0.30000000000000004, at or after 0.3; step 8 at 7·0.1 =
      // 0.7000000000000001, the first at or after 0.7.
      {__LINE__, {{0, 1}, {0.3, 2}, {0.7, 3}}, 0.1, 20, {1, 4, 8}, {1, 2, 3}},
      // Step 3 begins at 2·0.1 = 0.2 exactly; step 9 at 8·0.1 = 0.8 exactly.
      {__LINE__, {{0, 1}, {0.2, 2}, {0.8, 3}}, 0.1, 20, {1, 3, 9}, {1, 2, 3}},
      // Two records inside one step: only the later is taken.
      {__LINE__, {{-3, 1}, {0.26, 2}, {0.4, 3}, {0.9, 4}}, 0.25, 20, {1, 3, 5}, {1, 3, 4}},
      // Records after the last step's start are never taken.
      {__LINE__, {{0, 1}, {4.75, 2}, {5.0, 3}}, 0.25, 20, {1, 20}, {1, 2}},
      // A run without steps keeps the record of step 1.
      {__LINE__, {{-1, 1}, {0, 2}, {1, 3}}, 0.25, 0, {1}, {2}},
  };
  for (const steps_case& c : cases) {
    SCOPED_TRACE(c.line);
    const soilcol::top_series s = soilcol::series_steps(c.records, c.dt, c.tmax);
    EXPECT_EQ(s.first_step, c.first_step);
    EXPECT_EQ(s.flux, c.flux);
    // Every step against the rule as written: the largest start <= (j-1)·dt.
    for (std::int32_t j = 1; j <= c.tmax; ++j) {
      std::size_t want = 0;
      for (std::size_t r = 0; r < c.records.size(); ++r) {
        if (c.records[r].start <= (j - 1) * c.dt) want = r;
      }
      EXPECT_EQ(s.flux[soilcol::record_of_step(s, j)], c.records[want].flux) << "step " << j;
    }
  }
}

TEST(top_series, the_water_given_adds_each_records_steps_in_record_order) {
  const std::vector<soilcol::flux_record> records = {{0, 1e-8}, {1.0, -3e-7}, {2.0, 5e-6}};
  const soilcol::top_series s = soilcol::series_steps(records, 0.25, 100);
  EXPECT_EQ(soilcol::series_inflow(s, 0, 0.25), 0.0);
  EXPECT_EQ(soilcol::series_inflow(s, 3, 0.25), 3 * 1e-8 * 0.25);
  EXPECT_EQ(soilcol::series_inflow(s, 10, 0.25),
            (4 * 1e-8 * 0.25 + 4 * -3e-7 * 0.25) + 2 * 5e-6 * 0.25);
  EXPECT_EQ(s.largest, 5e-6);
  EXPECT_EQ(s.smallest, -3e-7);
  // One record gives the constant inflow's product, the sign of a zero included.
  const std::vector<soilcol::flux_record> outflow = {{0, -2e-8}};
  const soilcol::top_series o = soilcol::series_steps(outflow, 0.25, 10);
  EXPECT_EQ(soilcol::series_inflow(o, 7, 0.25), 7 * -2e-8 * 0.25);
  EXPECT_TRUE(std::signbit(soilcol::series_inflow(o, 0, 0.25)));
}

}  // namespace
}  // namespace soilcol_test
