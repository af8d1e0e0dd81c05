// Observed nodes recorded at the print steps without meetings of their own: every thread count,
// block and lane path hands over the plain port's th and q of each observed node at each print
// step, in step order, on the calling thread, before the report of the same step; a stepping
// whose records would overflow its storage meets early instead.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "column_cases.hpp"
#include "lanes/lane_paths.hpp"
#include "plain_stepping.hpp"
#include "threads/processor_mask.hpp"
#include "threads/stepping.hpp"

namespace soilcol_test {
namespace {

struct observation_case {
  int line;
  std::string name;
  column_case column;
  std::vector<int> nodes;
  std::vector<int> every, listed;
};

void PrintTo(const observation_case& c, std::ostream* os) { *os << c.name; }

soilcol::print_steps prints_of(const observation_case& c) {
  return soilcol::print_steps(c.every, c.listed, c.column.tmax);
}

// What the observer and the reports saw, in the order they saw it.
struct observed_run {
  std::vector<int> steps;
  std::vector<std::vector<double>> th, q;
  std::vector<int> events;  // a print step as itself, a report as -(its step)
  bool all_on_caller = true;
  std::vector<double> final_th;
};

std::vector<double> start_of(const column_case& c) {
  std::vector<double> th(static_cast<std::size_t>(std::max(c.iz + 1, 1001)), 0.0);
  start_profile(c, th);
  return th;
}

// The plain port stopped after every print step to look at the observed nodes.
observed_run plain_run(const observation_case& c) {
  observed_run r;
  std::vector<double> th = start_of(c.column), q(static_cast<std::size_t>(c.column.iz) + 2, 0.0);
  const soilcol::column_params p = params_of(c.column);
  const soilcol::print_steps prints = prints_of(c);
  int done = 0;
  for (std::int64_t j = prints.after(0); j != soilcol::print_steps::none; j = prints.after(j)) {
    plain::step_column(p, c.column.iz, static_cast<int>(j) - done, th, q);
    done = static_cast<int>(j);
    r.steps.push_back(done);
    r.th.emplace_back();
    r.q.emplace_back();
    for (const int node : c.nodes) {
      r.th.back().push_back(th[node]);
      r.q.back().push_back(q[node]);
    }
  }
  plain::step_column(p, c.column.iz, c.column.tmax - done, th, q);
  r.final_th.assign(th.begin(), th.begin() + c.column.iz + 1);
  return r;
}

observed_run stepped_run(const observation_case& c, const soilcol::step_options& options) {
  observed_run r;
  std::vector<double> th = start_of(c.column), q(static_cast<std::size_t>(c.column.iz) + 2, 0.0);
  const std::thread::id caller = std::this_thread::get_id();
  soilcol::step_column(
      params_of(c.column), c.column.iz, c.column.tmax, th, q,
      [&](const soilcol::progress_report& at) {
        r.events.push_back(-at.j);
        r.all_on_caller = r.all_on_caller && std::this_thread::get_id() == caller;
      },
      options, {c.nodes, prints_of(c)},
      [&](const soilcol::observation_record& at) {
        r.events.push_back(at.j);
        r.steps.push_back(at.j);
        r.th.emplace_back(at.th.begin(), at.th.end());
        r.q.emplace_back(at.q.begin(), at.q.end());
        r.all_on_caller = r.all_on_caller && std::this_thread::get_id() == caller;
      });
  r.final_th.assign(th.begin(), th.begin() + c.column.iz + 1);
  return r;
}

// Every bit between steppings; against the plain port any NaN matches any NaN (the sign of a
// NaN out of two NaN operands depends on the compiler's operand order, and no output shows it).
bool agree(double want, double got, bool nan_any_nan) {
  if (std::bit_cast<std::uint64_t>(want) == std::bit_cast<std::uint64_t>(got)) return true;
  return nan_any_nan && std::isnan(want) && std::isnan(got);
}

void expect_same(const observed_run& want, const observed_run& got, bool nan_any_nan) {
  ASSERT_EQ(want.steps, got.steps);
  for (std::size_t r = 0; r < want.steps.size(); ++r) {
    ASSERT_EQ(want.th[r].size(), got.th[r].size());
    for (std::size_t p = 0; p < want.th[r].size(); ++p) {
      EXPECT_TRUE(agree(want.th[r][p], got.th[r][p], nan_any_nan))
          << "th of point " << p << " at step " << want.steps[r];
      EXPECT_TRUE(agree(want.q[r][p], got.q[r][p], nan_any_nan))
          << "q of point " << p << " at step " << want.steps[r];
    }
  }
  ASSERT_EQ(want.final_th.size(), got.final_th.size());
  for (std::size_t i = 0; i < want.final_th.size(); ++i) {
    ASSERT_TRUE(agree(want.final_th[i], got.final_th[i], nan_any_nan)) << "final node " << i;
  }
}

// Print steps in order, each before the report of the same step and after the one before.
void expect_in_order(const observed_run& r) {
  EXPECT_TRUE(r.all_on_caller);
  for (std::size_t e = 1; e < r.events.size(); ++e) {
    const auto key = [](int event) { return event > 0 ? 2 * event : -2 * event + 1; };
    EXPECT_LT(key(r.events[e - 1]), key(r.events[e])) << "event " << e;
  }
}

class stepping_observation : public ::testing::TestWithParam<observation_case> {};

TEST_P(stepping_observation, every_count_and_block_hands_over_the_plain_ports_values) {
  const observation_case& c = GetParam();
  const observed_run one = stepped_run(c, {.threads = 1});
  {
    SCOPED_TRACE("one thread against the plain port");
    expect_same(plain_run(c), one, true);
    expect_in_order(one);
  }
  const int cores = soilcol::usable_cores();
  std::vector<soilcol::step_options> others{
      {.threads = 2}, {.threads = 3}, {.threads = std::max(cores, 4)}, {},
      {.threads = 3, .block = 1}, {.threads = 2, .block = 1000}};
  // One node a thread, where the run is short enough for that many threads on a few cores.
  if (static_cast<long long>(c.column.tmax) * std::max(c.column.iz, 1) <= 400000) {
    others.push_back({.threads = c.column.iz + 1});
  }
  for (const soilcol::step_options& options : others) {
    SCOPED_TRACE("threads " + std::to_string(options.threads) + ", block " +
                 std::to_string(options.block));
    const observed_run got = stepped_run(c, options);
    expect_same(one, got, false);
    expect_in_order(got);
  }
}

const soil_values worked{};

std::vector<int> every_node(int iz) {
  std::vector<int> nodes;
  for (int i = 1; i <= iz; ++i) nodes.push_back(i);
  return nodes;
}

column_case worked_column(int iz, int tmax, start_kind start = start_kind::computed) {
  return {__LINE__, "worked", worked, iz, tmax, start};
}

INSTANTIATE_TEST_SUITE_P(
    columns, stepping_observation,
    ::testing::Values(
        // Nodes at the column's ends and twice, intervals and listed steps that meet, steps at
        // block ends and beside them, at a report and at the last step.
        observation_case{__LINE__, "worked_mixed", worked_column(600, 20017),
                         {300, 1, 600, 599, 150, 300, 2}, {1000, 3000},
                         {1, 2, 47, 48, 49, 96, 97, 10000, 20017, 5}},
        observation_case{__LINE__, "every_step_iz400", worked_column(400, 3000),
                         {40, 80, 120, 160, 200, 240, 280, 320, 360, 400}, {1}, {}},
        // 4001 nodes leave room for 65 records between meetings: the threads meet early.
        observation_case{__LINE__, "every_node_every_step", worked_column(4001, 150),
                         every_node(4001), {1}, {}},
        observation_case{__LINE__, "beyond_bounds", worked_column(257, 10001, start_kind::beyond),
                         {1, 2, 3, 128, 255, 256, 257}, {7}, {10001}},
        observation_case{__LINE__, "nan_nodes", worked_column(300, 2000, start_kind::with_nan),
                         {149, 150, 151, 300}, {13}, {}},
        observation_case{__LINE__, "one_node_one_step", worked_column(1, 30), {1},
                         {}, {30}}),
    [](const ::testing::TestParamInfo<observation_case>& info) { return info.param.name; });

// The lane paths record what the portable loops do, with one thread and with several.
class observation_paths : public ::testing::TestWithParam<soilcol::lane_path> {};

TEST_P(observation_paths, record_the_portable_loops_values) {
  const soilcol::lane_path lanes = GetParam();
  if (!runs_as_forced(lanes)) GTEST_SKIP() << lane_path_missing(lanes);
  const observation_case c{__LINE__, "beyond", worked_column(603, 700, start_kind::beyond),
                           {1, 17, 301, 302, 603}, {3}, {1, 2}};
  const observed_run want = stepped_run(c, {.threads = 1, .lanes = soilcol::lane_path::portable});
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    expect_same(want, stepped_run(c, {.threads = threads, .lanes = lanes}), false);
  }
}

INSTANTIATE_TEST_SUITE_P(paths, observation_paths,
                         ::testing::Values(soilcol::lane_path::avx512, soilcol::lane_path::avx2),
                         lane_path_name);

// A throwing observer ends the calls, strands no thread, and reaches the caller after the last
// step; a node outside the column is refused before anything is stepped.
TEST(stepping_observation_ends, a_throwing_observer_and_a_node_outside_the_column) {
  const column_case column = worked_column(500, 12000);
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::vector<double> th = start_of(column), q(502, 0.0);
    int calls = 0, reports = 0;
    EXPECT_THROW(soilcol::step_column(
                     params_of(column), column.iz, column.tmax, th, q,
                     [&reports](const soilcol::progress_report&) { ++reports; },
                     {.threads = threads}, {{250}, soilcol::print_steps({100}, {}, column.tmax)},
                     [&calls](const soilcol::observation_record&) {
                       ++calls;
                       throw std::runtime_error("observer failed");
                     }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reports, 0);
  }
  for (const int node : {0, 501, -1}) {
    SCOPED_TRACE("node " + std::to_string(node));
    EXPECT_THROW(soilcol::column_stepping(params_of(column), column.iz, column.tmax, {},
                                          {{node}, soilcol::print_steps({1}, {}, 10)}),
                 std::invalid_argument);
  }
}

// The print steps from their rules: the union of the intervals' multiples and the listed steps,
// in order, each once, within 1 .. tmax.
TEST(print_steps, union_of_intervals_and_listed_steps) {
  struct row {
    int line;
    std::vector<int> every, listed;
    int tmax;
    std::vector<int> want;
  };
  for (const row& r : {
           row{__LINE__, {3}, {}, 10, {3, 6, 9}},
           row{__LINE__, {4, 6}, {}, 13, {4, 6, 8, 12}},
           row{__LINE__, {}, {7, 2, 7, 0, 11, -3}, 10, {2, 7}},
           row{__LINE__, {5}, {5, 1, 10}, 10, {1, 5, 10}},
           row{__LINE__, {11}, {}, 10, {}},
           row{__LINE__, {1}, {}, 3, {1, 2, 3}},
           row{__LINE__, {0, -2}, {}, 3, {}},
           row{__LINE__, {1000000000}, {}, 2147483647, {1000000000, 2000000000}},
       }) {
    SCOPED_TRACE(r.line);
    const soilcol::print_steps prints(r.every, r.listed, r.tmax);
    std::vector<int> got;
    for (std::int64_t j = prints.after(0); j != soilcol::print_steps::none; j = prints.after(j)) {
      got.push_back(static_cast<int>(j));
    }
    EXPECT_EQ(got, r.want);
    EXPECT_EQ(prints.empty(), r.want.empty());
    EXPECT_GE(prints.most(), static_cast<std::int64_t>(r.want.size()));
  }
}

}  // namespace
}  // namespace soilcol_test
