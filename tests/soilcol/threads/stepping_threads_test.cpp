// step_column with one thread against the plain port of the water balance, and with two,
// three, all usable and more threads against one: the same bits in every node and face, the
// same reports at the same steps with the same profiles and faces, and nothing written outside
// the column.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "column_cases.hpp"
#include "plain_stepping.hpp"
#include "threads/processor_mask.hpp"
#include "threads/processor_share.hpp"
#include "threads/stepping.hpp"

namespace soilcol_test {
namespace {

// A signalling NaN with a payload that no arithmetic produces: marks entries that must stay.
const double untouched = std::bit_cast<double>(std::uint64_t{0x7ff40000deadbeef});

struct column_result {
  int nodes = 0;
  std::vector<double> th, q;
  std::vector<int> report_steps;
  std::vector<std::vector<double>> report_profiles;  // nodes 0 .. iz at each report
  std::vector<std::vector<double>> report_fluxes;    // faces 1 .. iz+1 of each report's step
  std::vector<double> report_bottom_sums;            // q(1) summed up to each report
  double bottom_sum = 0.0;                           // q(1) summed over the whole run
  std::vector<bool> reported_on_caller;
  std::thread::id caller;
};

// Room as the program gives it: nodes up to at least 1000 for the progress line, one more
// beyond, q[0] unused and one face beyond the top; all marked before the start profile is set.
column_result fresh(const column_case& c) {
  column_result r;
  r.nodes = std::max(c.iz + 1, 0);
  r.th.assign(static_cast<std::size_t>(std::max(c.iz + 1, 1001) + 1), untouched);
  r.q.assign(static_cast<std::size_t>(std::max(c.iz + 3, 2)), untouched);
  if (c.iz >= 0) start_profile(c, r.th);
  r.caller = std::this_thread::get_id();
  return r;
}

void record(column_result& r, int j, std::span<const double> th, std::span<const double> q,
            double bottom_sum) {
  r.report_steps.push_back(j);
  r.report_bottom_sums.push_back(bottom_sum);
  r.report_profiles.emplace_back(th.begin(), th.begin() + r.nodes);
  r.report_fluxes.emplace_back(q.begin() + 1, q.begin() + 1 + r.nodes);
  r.reported_on_caller.push_back(std::this_thread::get_id() == r.caller);
}

// The plain port, stopped at every multiple of 10000 steps to take the report.
column_result plain_run(const column_case& c) {
  column_result r = fresh(c);
  const soilcol::column_params p = params_of(c);
  for (int done = 0; done < c.tmax;) {
    const int steps = std::min(10000 - done % 10000, c.tmax - done);
    plain::step_column(p, c.iz, steps, r.th, r.q, &r.bottom_sum);
    done += steps;
    if (done % 10000 == 0) record(r, done, r.th, r.q, r.bottom_sum);
  }
  return r;
}

column_result threaded_run(const column_case& c, const soilcol::step_options& options) {
  column_result r = fresh(c);
  r.bottom_sum =
      soilcol::step_column(params_of(c), c.iz, c.tmax, r.th, r.q,
                           [&r](const soilcol::progress_report& at) {
                             record(r, at.j, at.th, at.q, at.bottom_flux_sum);
                           },
                           options)
          .bottom_flux_sum;
  return r;
}

column_result threaded_run(const column_case& c, int threads) {
  return threaded_run(c, soilcol::step_options{.threads = threads});
}

std::string bits(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a (0x%016llx)", v,
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
  return text;
}

// How two results must agree. Between thread counts every bit, NaNs included: all counts run
// the same instructions on every node. Against the plain port a NaN matches any NaN: the sign a
// NaN carries out of a commutative operation on two NaNs depends on which operand the compiler
// puts first, which differs even between two builds of the plain port, and no output shows it.
enum class agreement { every_bit, nan_any_nan };

bool agree(double want, double got, agreement how) {
  if (std::bit_cast<std::uint64_t>(want) == std::bit_cast<std::uint64_t>(got)) return true;
  return how == agreement::nan_any_nan && std::isnan(want) && std::isnan(got);
}

// Names the first entry that differs.
::testing::AssertionResult same_values(const std::vector<double>& want,
                                       const std::vector<double>& got, agreement how) {
  if (want.size() != got.size()) {
    return ::testing::AssertionFailure() << "sizes " << want.size() << " and " << got.size();
  }
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (!agree(want[i], got[i], how)) {
      return ::testing::AssertionFailure()
             << "entry " << i << ": want " << bits(want[i]) << ", got " << bits(got[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

void expect_same_run(const column_result& want, const column_result& got, agreement how) {
  EXPECT_TRUE(same_values(want.th, got.th, how)) << "th";
  EXPECT_TRUE(same_values(want.q, got.q, how)) << "q";
  EXPECT_TRUE(agree(want.bottom_sum, got.bottom_sum, how)) << "bottom face sum";
  EXPECT_TRUE(same_values(want.report_bottom_sums, got.report_bottom_sums, how))
      << "bottom face sums at the reports";
  ASSERT_EQ(want.report_steps, got.report_steps);
  for (std::size_t r = 0; r < want.report_profiles.size(); ++r) {
    EXPECT_TRUE(same_values(want.report_profiles[r], got.report_profiles[r], how))
        << "report after step " << want.report_steps[r];
    EXPECT_TRUE(same_values(want.report_fluxes[r], got.report_fluxes[r], how))
        << "faces of the report after step " << want.report_steps[r];
  }
  for (bool on_caller : got.reported_on_caller) EXPECT_TRUE(on_caller);
}

// Thread counts besides one: small ones whose ranges meet inside the column, every usable core,
// and for short runs more threads than cores (down to one node per thread). Each is a test of its
// own, so that no one test waits for all of them on a loaded machine; a count that the column
// caps at the same number of threads as a smaller count (no thread gets an empty range) is the
// same run and is left out.
enum class count_kind { one, two, three, every_core, more_than_cores, one_per_node };

const char* count_name(count_kind k) {
  const char* names[] = {"one_thread", "two", "three", "every_core", "more_than_cores",
                         "one_per_node"};
  return names[static_cast<int>(k)];
}

int thread_count(count_kind k, const column_case& c) {
  const int cores = soilcol::usable_cores();
  switch (k) {
    case count_kind::one: return 1;
    case count_kind::two: return 2;
    case count_kind::three: return 3;
    case count_kind::every_core: return std::max(cores, 4);
    case count_kind::more_than_cores: return 2 * cores + 1;
    case count_kind::one_per_node: return c.iz + 1;
  }
  return 1;
}

struct counted_case {
  column_case column;
  count_kind kind;
};

// The counts of a column: every kind that makes a run of its own.
std::vector<counted_case> with_counts(const std::vector<column_case>& columns) {
  std::vector<counted_case> cases;
  for (const column_case& c : columns) {
    const bool short_run = static_cast<long long>(c.tmax) * std::max(c.iz, 1) <= 400000;
    std::vector<int> made;
    for (count_kind k : {count_kind::one, count_kind::two, count_kind::three,
                         count_kind::every_core, count_kind::more_than_cores,
                         count_kind::one_per_node}) {
      if (!short_run && (k == count_kind::more_than_cores || k == count_kind::one_per_node)) {
        continue;
      }
      // The threads the run takes: the count, but no more than the nodes (one for none).
      const int threads = std::max(1, std::min(thread_count(k, c), std::max(c.iz + 1, 1)));
      if (k != count_kind::one &&
          std::find(made.begin(), made.end(), threads) != made.end()) {
        continue;
      }
      made.push_back(threads);
      cases.push_back({c, k});
    }
  }
  return cases;
}

void PrintTo(const counted_case& c, std::ostream* os) {
  *os << c.column.name << " with " << count_name(c.kind);
}

class stepping_threads : public ::testing::TestWithParam<counted_case> {};

// One thread against the plain port; every other count against one thread.
TEST_P(stepping_threads, every_count_gives_the_plain_ports_bits) {
  const column_case& c = GetParam().column;
  const count_kind kind = GetParam().kind;
  const column_result one = threaded_run(c, 1);
  if (kind == count_kind::one) {
    SCOPED_TRACE("one thread against the plain port");
    expect_same_run(plain_run(c), one, agreement::nan_any_nan);
    return;
  }
  const int threads = thread_count(kind, c);
  SCOPED_TRACE("threads " + std::to_string(threads));
  expect_same_run(one, threaded_run(c, threads), agreement::every_bit);
}

// A report that throws strands no worker: the steps are all made, no further report comes, and
// the exception reaches the caller with the final profile in place.
TEST(stepping_report, a_throwing_report_ends_the_run_normally_and_is_rethrown) {
  const column_case c{__LINE__, "worked", soil_values{}, 600, 20001};
  const column_result want = plain_run(c);
  for (int threads : {1, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    column_result got = fresh(c);
    int calls = 0;
    auto throwing = [&calls](const soilcol::progress_report&) {
      ++calls;
      throw std::runtime_error("report failed");
    };
    EXPECT_THROW(soilcol::step_column(params_of(c), c.iz, c.tmax, got.th, got.q, throwing,
                                      {.threads = threads}),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(same_values(want.th, got.th, agreement::every_bit));
    EXPECT_TRUE(same_values(want.q, got.q, agreement::every_bit));
  }
}

// With the computed profile of the worked soil a long column is the common run.
const soil_values worked{};
const soil_values unequal_exponents{.dth0 = 1.0e-10};  // b from a smaller anchor diffusivity: b != a
const soil_values thmin_above_thmax{.thmin = 0.40, .thmax = 0.30, .th0 = 0.10};
const soil_values th0_at_thmax{.th0 = worked.thmax};  // a = b = +infinity
const soil_values nan_exponent{.kv = -1.0e-5};        // a from the logarithm of a negative ratio; b finite
const soil_values nan_exponents{.th0 = worked.thmax, .kv = worked.r0, .d0 = worked.dth0};  // a = b = 0/0
const soil_values zero_exponent{.kv = worked.r0};  // a = 0: every exponential of k is exp(0) or exp(-0)
// Arguments beyond -700 and results below the normal range.
const soil_values huge_exponents{.r0 = 1.0e-200, .kv = 1.0e100, .d0 = 1.0e50, .dth0 = 1.0e-250};

// A pool whose claims follow a script: at meeting m (0 for the start) it gives count_at(m, most)
// processors, none of them bound, so that the threads that step change at every meeting.
class scripted_pool final : public soilcol::processor_pool {
 public:
  scripted_pool(int most, int (*count_at)(int meeting, int most))
      : most_(most), count_at_(count_at), free_(static_cast<std::size_t>(most), -1) {}
  int most() const override { return most_; }
  std::span<const int> claim(int wanted, std::span<const int>) override {
    const int n = std::clamp(count_at_(meetings_++, most_), 0, std::min(wanted, most_));
    return std::span<const int>(free_.data(), static_cast<std::size_t>(n));
  }
  int meetings() const { return meetings_; }

 private:
  int most_;
  int (*count_at_)(int, int);
  std::vector<int> free_;
  int meetings_ = 0;
};

// Threads that stop and start again at the meetings, and the shortest and longest blocks a split
// allows: the nodes change hands and the windows their places, the bits stay those of one thread.
// Each row is a test of its own.
struct schedule_row {
  int line;
  std::string name;
  column_case column;
  int threads, block;
  // The pool's count at each meeting, or none: the threads are forced and the machine's pool
  // places them.
  int (*count_at)(int meeting, int threads);
};

void PrintTo(const schedule_row& r, std::ostream* os) { *os << r.name; }

int down_and_up(int meeting, int threads) {
  return 1 + (threads - 1 - meeting % threads);  // all, one fewer, ..., one, all again
}
int one_then_all(int meeting, int threads) { return meeting % 2 ? 1 : threads; }
// None claimed: one thread steps, placed by the system.
int none_then_all(int meeting, int threads) { return meeting % 3 ? 0 : threads; }
int two_three(int meeting, int) { return 2 + meeting % 2; }
constexpr int (*forced)(int, int) = nullptr;

class stepping_threads_schedule : public ::testing::TestWithParam<schedule_row> {};

TEST_P(stepping_threads_schedule, counts_changed_at_meetings_and_forced_blocks_keep_the_bits) {
  const schedule_row& r = GetParam();
  const column_result one = threaded_run(r.column, 1);
  soilcol::step_options options{.threads = r.threads, .block = r.block};
  scripted_pool pool(r.threads, r.count_at ? r.count_at : down_and_up);
  if (r.count_at) {
    options.threads = 0;
    options.processors = &pool;
  }
  expect_same_run(one, threaded_run(r.column, options), agreement::every_bit);
  // The threads meet at the start, early on and at every report before the last step.
  if (r.count_at) {
    EXPECT_GE(pool.meetings(), 3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    schedules, stepping_threads_schedule,
    ::testing::Values(
        schedule_row{__LINE__, "down_and_up", {__LINE__, "worked", worked, 700, 30017}, 5, 0,
                     down_and_up},
        schedule_row{__LINE__, "one_then_all",
                     {__LINE__, "beyond", worked, 520, 30033, start_kind::beyond}, 4, 0,
                     one_then_all},
        schedule_row{__LINE__, "none_then_all", {__LINE__, "worked", worked, 520, 20011}, 4, 0,
                     none_then_all},
        schedule_row{__LINE__, "two_three_block_1", {__LINE__, "worked", worked, 400, 30001}, 3,
                     1, two_three},
        schedule_row{__LINE__, "longest_block", {__LINE__, "worked", worked, 99, 10007}, 3, 33,
                     forced},
        schedule_row{__LINE__, "block_beyond_the_least_range",
                     {__LINE__, "worked", worked, 99, 301}, 4, 1000, forced},
        schedule_row{__LINE__, "nan_nodes_one_then_all",
                     {__LINE__, "nan", worked, 800, 30000, start_kind::with_nan}, 6, 5,
                     one_then_all}),
    [](const ::testing::TestParamInfo<schedule_row>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    columns, stepping_threads,
    ::testing::ValuesIn(with_counts({
        column_case{__LINE__, "worked_full_column", worked, 4001, 10001},
        column_case{__LINE__, "worked_iz257_past_a_report", worked, 257, 10001},
        column_case{__LINE__, "worked_iz50_odd_steps", worked, 50, 20017},
        column_case{__LINE__, "worked_iz3", worked, 3, 10033},
        column_case{__LINE__, "worked_iz0", worked, 0, 10000},
        column_case{__LINE__, "worked_iz0_one_step", worked, 0, 1},
        column_case{__LINE__, "worked_iz257_one_block", worked, 257, 32},
        column_case{__LINE__, "worked_iz257_block_and_one", worked, 257, 33},
        column_case{__LINE__, "worked_iz1000_short", worked, 1000, 31},
        column_case{__LINE__, "worked_iz1000_one_block", worked, 1000, 48},
        column_case{__LINE__, "worked_iz1000_block_and_one", worked, 1000, 49},
        column_case{__LINE__, "unequal_exponents", unequal_exponents, 257, 20000},
        column_case{__LINE__, "unequal_exponents_beyond_bounds", unequal_exponents, 257, 10064,
                    start_kind::beyond},
        column_case{__LINE__, "beyond_bounds", worked, 1500, 10000, start_kind::beyond},
        column_case{__LINE__, "beyond_bounds_iz50", worked, 50, 2000, start_kind::beyond},
        column_case{__LINE__, "thmin_above_thmax", thmin_above_thmax, 257, 10032, start_kind::beyond},
        column_case{__LINE__, "infinite_exponents", th0_at_thmax, 257, 10000, start_kind::beyond},
        column_case{__LINE__, "nan_exponent", nan_exponent, 257, 1000, start_kind::beyond},
        column_case{__LINE__, "nan_exponents", nan_exponents, 50, 1000, start_kind::beyond},
        column_case{__LINE__, "zero_exponent", zero_exponent, 257, 3000, start_kind::beyond},
        column_case{__LINE__, "huge_exponents", huge_exponents, 257, 3000, start_kind::beyond},
        column_case{__LINE__, "nan_nodes", worked, 257, 10000, start_kind::with_nan},
        column_case{__LINE__, "zero_profile", worked, 257, 10000, start_kind::zero},
        column_case{__LINE__, "no_steps", worked, 257, 0},
        column_case{__LINE__, "negative_steps", worked, 257, -5},
        column_case{__LINE__, "no_nodes", worked, -1, 20000},
        column_case{__LINE__, "no_nodes_no_report", worked, -3, 9999}})),
    [](const ::testing::TestParamInfo<counted_case>& info) {
      return info.param.column.name + "_" + count_name(info.param.kind);
    });

}  // namespace
}  // namespace soilcol_test
