// The stepping under a top-flux series against the plain port's own series stepping: the same
// bits in every node and face, the same bottom-flux, runoff and unmet sums at every report, for
// every thread count and lane path, on series where the top both runs off and cannot evaporate.
// A constant series of p·r0 steps as the constant inflow does.
#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "column_cases.hpp"
#include "lanes/lane_paths.hpp"
#include "lanes/lane_soils.hpp"
#include "model/top_series.hpp"
#include "plain_stepping.hpp"
#include "threads/stepping.hpp"

namespace soilcol_test {
namespace {

struct series_case {
  int line;
  std::string name;
  column_case column;
  std::vector<plain::series_record> series;
  bool turns_away = true;  // the case must both run off and leave evaporation unmet
};

struct series_result {
  std::vector<double> th, q;
  double bottom_sum = 0.0;
  plain::turned_away top;
  std::vector<int> steps;
  std::vector<double> sums;  // at each report: bottom, runoff, unmet
  std::vector<std::vector<double>> profiles;
};

series_result fresh(const column_case& c) {
  series_result r;
  r.th.assign(static_cast<std::size_t>(std::max(c.iz + 1, 1001)), 0.0);
  r.q.assign(static_cast<std::size_t>(c.iz + 2), 0.0);
  start_profile(c, r.th);
  return r;
}

void record(series_result& r, int iz, int j, std::span<const double> th, double bottom,
            double runoff, double unmet) {
  r.steps.push_back(j);
  r.sums.insert(r.sums.end(), {bottom, runoff, unmet});
  r.profiles.emplace_back(th.begin(), th.begin() + iz + 1);
}

series_result plain_run(const series_case& s) {
  const column_case& c = s.column;
  series_result r = fresh(c);
  for (int done = 0; done < c.tmax;) {
    const int steps = std::min(10000 - done % 10000, c.tmax - done);
    plain::step_column_series(params_of(c), c.iz, done + 1, steps, r.th, r.q, s.series,
                              &r.bottom_sum, &r.top);
    done += steps;
    if (done % 10000 == 0) {
      record(r, c.iz, done, r.th, r.bottom_sum, r.top.runoff, r.top.unmet);
    }
  }
  return r;
}

std::vector<soilcol::flux_record> records_of(const series_case& s) {
  std::vector<soilcol::flux_record> records;
  for (const auto& r : s.series) records.push_back({r.start, r.flux});
  return records;
}

series_result stepped(const series_case& s, soilcol::step_options options) {
  const column_case& c = s.column;
  const std::vector<soilcol::flux_record> records = records_of(s);
  const soilcol::top_series series = soilcol::series_steps(records, c.dt, c.tmax);
  options.series = &series;
  series_result r = fresh(c);
  const soilcol::column_totals totals = soilcol::step_column(
      params_of(c), c.iz, c.tmax, r.th, r.q,
      [&](const soilcol::progress_report& at) {
        record(r, c.iz, at.j, at.th, at.bottom_flux_sum, at.top.runoff, at.top.unmet);
      },
      options);
  r.bottom_sum = totals.bottom_flux_sum;
  r.top = {totals.top.runoff, totals.top.unmet};
  return r;
}

::testing::AssertionResult same_bits(const std::vector<double>& want,
                                     const std::vector<double>& got, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (value_bits(want[i]) != value_bits(got[i])) {
      return ::testing::AssertionFailure()
             << "entry " << i << ": " << want[i] << " against " << got[i];
    }
  }
  return ::testing::AssertionSuccess();
}

void expect_same(const series_result& want, const series_result& got, int iz) {
  const auto nodes = static_cast<std::size_t>(iz + 1);
  EXPECT_TRUE(same_bits(want.th, got.th, nodes)) << "th";
  EXPECT_TRUE(same_bits(want.q, got.q, nodes + 1)) << "q";
  EXPECT_EQ(value_bits(want.bottom_sum), value_bits(got.bottom_sum)) << "bottom sum";
  EXPECT_EQ(value_bits(want.top.runoff), value_bits(got.top.runoff)) << "runoff";
  EXPECT_EQ(value_bits(want.top.unmet), value_bits(got.top.unmet)) << "unmet evaporation";
  ASSERT_EQ(want.steps, got.steps);
  EXPECT_TRUE(same_bits(want.sums, got.sums, want.sums.size())) << "sums at the reports";
  for (std::size_t r = 0; r < want.profiles.size(); ++r) {
    EXPECT_TRUE(same_bits(want.profiles[r], got.profiles[r], nodes)) << "report " << r;
  }
}

// Storms far above kv, dry spells that evaporate more than the top node holds, calm records,
// and records that fall inside one step (taken by no step), repeated every `period` seconds.
std::vector<plain::series_record> weather(double period, int cycles) {
  const double pattern[][2] = {{0.0, 1e-8},    {0.10, 2e-3},  {0.25, 0.0},  {0.40, -3e-5},
                               {0.55, 1e-6},   {0.70, -1e-3}, {0.80, 5e-5}, {0.8001, 7.0},
                               {0.8002, -2e-4}, {0.90, -2e-7}};
  std::vector<plain::series_record> out;
  for (int n = 0; n < cycles; ++n) {
    for (const auto& p : pattern) out.push_back({(n + p[0]) * period, p[1]});
  }
  return out;
}

const soil_values worked{};

const std::vector<series_case> cases = {
    {__LINE__, "worked_storms_and_droughts", {__LINE__, "", worked, 300, 25003},
     weather(500.0, 13)},
    {__LINE__, "dt_that_tenths_do_not_hold", {__LINE__, "", worked, 120, 4000, start_kind::computed,
                                              0.001, 0.1},
     weather(37.3, 11)},
    {__LINE__, "unequal_exponents_beyond_bounds", {__LINE__, "", unequal, 157, 3000,
                                                   start_kind::beyond},
     weather(60.0, 13)},
    {__LINE__, "nan_nodes", {__LINE__, "", worked, 200, 2000, start_kind::with_nan},
     weather(100.0, 5), false},
    {__LINE__, "node_0_alone", {__LINE__, "", worked, 0, 1000}, weather(50.0, 5), false},
    {__LINE__, "one_node", {__LINE__, "", worked, 1, 3000}, weather(50.0, 15)},
    {__LINE__, "eight_nodes", {__LINE__, "", worked, 7, 3000}, weather(50.0, 15)},
    {__LINE__, "negative_start_one_record", {__LINE__, "", worked, 50, 500},
     {{-100.0, 3e-3}}, false},
};

class series_stepping : public ::testing::TestWithParam<series_case> {};

TEST_P(series_stepping, every_thread_count_and_lane_path_gives_the_plain_ports_bits) {
  const series_case& s = GetParam();
  const series_result want = plain_run(s);
  if (s.turns_away) {
    EXPECT_GT(want.top.runoff, 0.0);
    EXPECT_GT(want.top.unmet, 0.0);
  }
  std::vector<int> counts{1, 2, 3, 8};
  // One node a thread: the top node's owner holds it alone, and the margin of the thread below
  // reaches the top face.
  if (s.column.iz <= 8) counts.push_back(s.column.iz + 1);
  for (const soilcol::lane_path lanes :
       {soilcol::lane_path::best, soilcol::lane_path::portable, soilcol::lane_path::avx2,
        soilcol::lane_path::avx512}) {
    if (lanes != soilcol::lane_path::best && !runs_as_forced(lanes)) continue;
    for (const int threads : counts) {
      SCOPED_TRACE(std::string(choice_name(lanes)) + ", " + std::to_string(threads) + " threads");
      expect_same(want, stepped(s, {.threads = threads, .lanes = lanes}), s.column.iz);
    }
  }
  // The shortest blocks: the top node changes hands often and its neighbours' margins reach it.
  SCOPED_TRACE("blocks of one step");
  expect_same(want, stepped(s, {.threads = 4, .block = 1}), s.column.iz);
}

INSTANTIATE_TEST_SUITE_P(series, series_stepping, ::testing::ValuesIn(cases),
                         [](const auto& info) { return info.param.name; });

// One record of p·r0 steps as the run without a series: every node, face and report.
TEST(series_stepping_constant, a_series_of_the_inflow_alone_steps_as_the_inflow) {
  for (const column_case& c : {column_case{__LINE__, "worked", worked, 600, 20011},
                               column_case{__LINE__, "beyond", worked, 203, 10130,
                                           start_kind::beyond},
                               column_case{__LINE__, "no_inflow", soil_values{.p = 0.0}, 100,
                                           3000}}) {
    SCOPED_TRACE(c.line);
    const series_case s{c.line, c.name, c, {{0.0, c.soil.p * c.soil.r0}}, false};
    for (const int threads : {1, 3}) {
      const series_result with = stepped(s, {.threads = threads});
      series_result without = fresh(c);
      without.bottom_sum =
          soilcol::step_column(params_of(c), c.iz, c.tmax, without.th, without.q, {},
                               {.threads = threads})
              .bottom_flux_sum;
      EXPECT_TRUE(same_bits(without.th, with.th, static_cast<std::size_t>(c.iz + 1)));
      EXPECT_TRUE(same_bits(without.q, with.q, static_cast<std::size_t>(c.iz + 2)));
      EXPECT_EQ(bits(without.bottom_sum), bits(with.bottom_sum));
      EXPECT_EQ(with.top.runoff, 0.0);
      EXPECT_EQ(with.top.unmet, 0.0);
    }
  }
}

}  // namespace
}  // namespace soilcol_test
