// The lane loops under the stepping: each lane path's exponential against std::exp bit for bit, its
// table against long double, and each lane path's window steps against the scalar ones and
// against the plain port on windows of every length. A path that this build or this processor
// lacks is skipped, and says so.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "column_cases.hpp"
#include "lanes/lane_soils.hpp"
#include "lanes/column_window.hpp"
#include "lanes/exp_table.hpp"
#include "lanes/lane_choice.hpp"
#include "lanes/lane_paths.hpp"
#include "plain_stepping.hpp"

namespace soilcol_test {
namespace {

class lane_exp : public ::testing::TestWithParam<soilcol::lane_path> {
 protected:
  void SetUp() override {
    path_ = runnable_lane_path(GetParam());
    if (path_ == nullptr) GTEST_SKIP() << lane_path_missing(GetParam());
  }

  // Every argument through the path's exponential at once (so that lanes mix), each result
  // against std::exp.
  void expect_std_exp_bits(const std::vector<double>& x) const {
    std::vector<double> y(x.size());
    path_->exp_array(x.data(), y.data(), static_cast<int>(x.size()));
    int wrong = 0;
    for (std::size_t i = 0; i < x.size() && wrong < 10; ++i) {
      const double want = std::exp(x[i]);
      if (bits(y[i]) != bits(want)) {
        ++wrong;
        ADD_FAILURE() << "exp(" << std::hexfloat << x[i] << ") = " << want << ", got " << y[i];
      }
    }
  }

  const soilcol::built_path* path_ = nullptr;
};

TEST_P(lane_exp, special_arguments_give_std_exp_bits) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  expect_std_exp_bits({0.0, -0.0, inf, -inf, nan, -nan,
                       std::bit_cast<double>(std::uint64_t{0x7ff8000000012345}),
                       699.9999999999999, 700.0, -700.0, -699.9999999999999, 709.78, 709.79, 710,
                       -708.4, -708.5, -745.13, -745.14, -1000, 1e-320, -1e-320, 0x1p-60,
                       -0x1p-60, 0x1p-1022, 1.0, -1.0, 0.5, std::log(2.0), -std::log(2.0),
                       1e308, -1e308});
}

TEST_P(lane_exp, the_whole_range_and_the_soil_range_give_std_exp_bits) {
  std::mt19937_64 random(7);
  struct range {
    double lo, hi;
  };
  for (const range r : {range{-700.0, 700.0}, range{-40.0, 0.0}, range{-1e-3, 1e-3},
                        range{-750.0, -690.0}}) {
    SCOPED_TRACE(std::to_string(r.lo) + " .. " + std::to_string(r.hi));
    std::uniform_real_distribution<double> u(r.lo, r.hi);
    std::vector<double> x(1 << 18);
    for (double& v : x) v = u(random);
    expect_std_exp_bits(x);
  }
}

// Arguments whose exponential lies within a hundredth of an ulp of the midpoint between two
// doubles: where a less careful lane exp would round the other way.
TEST_P(lane_exp, arguments_next_to_rounding_midpoints_give_std_exp_bits) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> u(-12.0, 0.0);
  std::vector<double> hard;
  while (hard.size() < 2000) {
    const double x = u(random);
    const long double exact = std::exp(static_cast<long double>(x));
    const double nearest = static_cast<double>(exact);
    const long double ulp =
        static_cast<long double>(std::nextafter(nearest, 1e300)) - static_cast<long double>(nearest);
    const long double from_midpoint =
        std::fabs(std::fabs(exact - static_cast<long double>(nearest)) / ulp - 0.5L);
    if (from_midpoint < 0.01L) hard.push_back(x);
  }
  expect_std_exp_bits(hard);
}

// std::exp may stray up to 0.011 of a spacing beyond the midpoint between two doubles, and where
// it does, its double is not the nearest one. So what the lanes decide themselves must lie farther
// than that from every midpoint: the tests against std::exp do not see a lane too close unless
// this platform's exp happens to stray there. Measured against long double's exp, whose own error
// is a twentieth of that margin.
TEST_P(lane_exp, a_decided_lane_lies_farther_from_a_midpoint_than_std_exp_may_stray) {
  if (std::numeric_limits<long double>::digits < 64) {
    GTEST_SKIP() << "long double is no wider than double here";
  }
  std::mt19937_64 random(13);
  std::vector<double> x;
  for (const auto& [lo, hi] : {std::pair{-40.0, 0.0}, std::pair{-700.0, 700.0},
                              std::pair{-1e-3, 1e-3}}) {
    std::uniform_real_distribution<double> u(lo, hi);
    for (int i = 0; i < (1 << 17); ++i) x.push_back(u(random));
  }
  std::vector<double> y(x.size());
  path_->decided_exp(x.data(), y.data(), static_cast<int>(x.size()));
  std::size_t decided = 0;
  int wrong = 0;
  for (std::size_t i = 0; i < x.size() && wrong < 10; ++i) {
    if (std::isnan(y[i])) continue;
    ++decided;
    const long double exact = std::exp(static_cast<long double>(x[i]));
    const double nearest = static_cast<double>(exact);
    const double inf = std::numeric_limits<double>::infinity();
    const double other = std::nextafter(nearest, exact > nearest ? inf : -inf);
    const long double spacing = std::fabs(static_cast<long double>(other) - nearest);
    const long double from_midpoint = 0.5L - std::fabs(exact - nearest) / spacing;
    if (bits(y[i]) != bits(nearest) || from_midpoint <= 0.011L) {
      ++wrong;
      ADD_FAILURE() << "exp(" << std::hexfloat << x[i] << ") decided as " << y[i]
                    << ", nearest " << nearest << std::defaultfloat << ", " << from_midpoint
                    << " of a spacing from the midpoint";
    }
  }
  // Most lanes decide (about 97%): the lanes' own results were looked at.
  EXPECT_GT(decided, x.size() * 9 / 10);
}

// Arguments next to n·ln2, whose exponentials fall just below a power of two: there the doubles
// below are twice as dense as above, and the nearest double may be the lower neighbour.
TEST_P(lane_exp, results_just_below_a_power_of_two_give_std_exp_bits) {
  std::vector<double> x;
  int just_below = 0;
  for (int n = -60; n <= 60; ++n) {
    double v = static_cast<double>(n * std::log(2.0L));
    for (int step = 0; step < 64; ++step) v = std::nextafter(v, -1e300);
    for (int step = 0; step < 128; ++step, v = std::nextafter(v, 1e300)) {
      x.push_back(v);
      const long double e = std::exp(static_cast<long double>(v));
      const long double below = std::ldexp(1.0L, n) - e;
      if (below > 0 && below < std::ldexp(1.0L, n - 54)) ++just_below;
    }
  }
  EXPECT_GE(just_below, 3);  // a few fall within half a spacing below the power
  expect_std_exp_bits(x);
}

// Arguments on and next to every k·ln2/256 over several powers of two, and half-way between two
// of them, where k rounds one way or the other: every table entry, and both sides of each.
TEST_P(lane_exp, every_table_entry_and_the_steps_between_give_std_exp_bits) {
  const long double step = std::log(2.0L) / 256;
  std::vector<double> x;
  for (int k = -2048; k <= 2048; ++k) {
    for (const long double at : {k * step, (k + 0.5L) * step}) {
      const double v = static_cast<double>(at);
      x.insert(x.end(), {std::nextafter(v, -1e300), v, std::nextafter(v, 1e300)});
    }
  }
  expect_std_exp_bits(x);
}

TEST_P(lane_exp, every_length_of_a_tail) {
  for (int n = 0; n <= 17; ++n) {
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[i] = -0.37 * (i + 1);
    expect_std_exp_bits(x);
  }
}

INSTANTIATE_TEST_SUITE_P(paths, lane_exp, lane_path_choices, lane_path_name);

TEST(exp_fraction_table, holds_powers_of_two_to_more_than_long_double_precision) {
  const soilcol::exp2_fraction_table& t = soilcol::exp2_fractions();
  for (int j = 0; j < 256; ++j) {
    SCOPED_TRACE(j);
    const long double exact = std::exp2(static_cast<long double>(j) / 256.0L);
    // hi is the nearest double; hi + lo agrees with long double to its last bits.
    EXPECT_EQ(bits(t.pair[j][0]), bits(static_cast<double>(exact)));
    EXPECT_LE(std::fabs(t.pair[j][1]), std::ldexp(std::fabs(t.pair[j][0]), -53));
    const long double sum = static_cast<long double>(t.pair[j][0]) + t.pair[j][1];
    EXPECT_LE(std::fabs(sum - exact) / exact, std::ldexp(1.0L, -62));
  }
}

// The two tables of sixteen: entries of 26 significant bits at most, so that each product of a
// coarse and a fine one is a double exactly, and with the exponential of their sigmas each
// product gives every entry: 2^(j/256) = 2^((j>>4)/16)·2^((j&15)/256).
TEST(exp_fraction_table, split_tables_multiply_exactly_to_every_entry) {
  const soilcol::exp2_fraction_table& t = soilcol::exp2_fractions();
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    for (const double entry : {t.coarse[i], t.fine[i]}) {
      ASSERT_GE(entry, 1.0);
      ASSERT_LT(entry, 2.0);
      EXPECT_EQ(std::ldexp(entry, 25), std::floor(std::ldexp(entry, 25)));
    }
    EXPECT_LT(std::fabs(t.coarse_sigma[i]), 0x1p-26);
    EXPECT_LT(std::fabs(t.fine_sigma[i]), 0x1p-26);
  }
  for (int j = 0; j < 256; ++j) {
    SCOPED_TRACE(j);
    const double coarse = t.coarse[j >> 4];
    const double fine = t.fine[j & 15];
    const double product = coarse * fine;
    EXPECT_EQ(std::fma(coarse, fine, -product), 0.0);
    const long double sigma = static_cast<long double>(t.coarse_sigma[j >> 4]) + t.fine_sigma[j & 15];
    const long double entry = product * (1.0L + sigma + sigma * sigma / 2);
    const long double exact = std::exp2(static_cast<long double>(j) / 256.0L);
    EXPECT_LE(std::fabs(entry - exact) / exact, std::ldexp(1.0L, -62));
  }
}

// The quotients by dz that the window step takes without a divide: x·RN(1/dz) corrected by its
// remainder, where the run's dz passes the check and the dividend is certified, else x/dz.
class lane_quotients : public ::testing::TestWithParam<soilcol::lane_path> {
 protected:
  void SetUp() override {
    path_ = runnable_lane_path(GetParam());
    if (path_ == nullptr) GTEST_SKIP() << lane_path_missing(GetParam());
  }

  static soilcol::step_consts divisor(double dz, double reciprocal) {
    soilcol::step_consts c{};
    c.dz = dz;
    c.dz_reciprocal = reciprocal;
    c.dz_quotients_exact = soilcol::quotient_by_reciprocal_exact(dz, reciprocal);
    return c;
  }

  // How many of the path's quotients differ from x/dz (each one reported, up to ten).
  int wrong_quotients(const soilcol::step_consts& c, const std::vector<double>& x,
                      bool report = true) const {
    std::vector<double> q(x.size());
    path_->dz_quotients(c, x.data(), q.data(), static_cast<int>(x.size()));
    int wrong = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (value_bits(q[i]) == value_bits(x[i] / c.dz)) continue;
      if (report && ++wrong <= 10) {
        ADD_FAILURE() << std::hexfloat << x[i] << " / " << c.dz << " = " << x[i] / c.dz
                      << ", got " << q[i];
      } else if (!report) {
        ++wrong;
      }
    }
    return wrong;
  }

  const soilcol::built_path* path_ = nullptr;
};

// Dividends of every magnitude the certification takes, zeros among them, by divisors that pass
// the check: the quotients of the corrected product are x/dz to the last bit.
TEST_P(lane_quotients, certified_dividends_give_the_quotients_bits) {
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  std::uniform_int_distribution<int> exponent(-512, 511);
  std::vector<double> x(1 << 16);
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = i % 97 == 0 ? 0.0 : std::ldexp(mantissa(random), exponent(random));
    if (i % 2) x[i] = -x[i];
  }
  for (const double dz : {0.001, 0.0025, 0.3, 0.7, 1.0, 7.0 / 3.0}) {
    SCOPED_TRACE(dz);
    const soilcol::step_consts c = divisor(dz, 1.0 / dz);
    ASSERT_TRUE(c.dz_quotients_exact);
    wrong_quotients(c, x);
  }
}

struct failing_divisor {
  int line;
  double dz, reciprocal;
  int least_wrong;  // of the quotients the corrected product would miss
};

// Divisors that fail the check have their quotients divided. Taken as they are, the corrected
// product misses quotients: a reciprocal off in its twentieth bit most of them, a negative divisor
// the sign of +0/dz. The check is what keeps them right.
TEST_P(lane_quotients, a_divisor_failing_the_check_is_divided) {
  std::mt19937_64 random(19);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x(4096);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = i % 16 == 0 ? 0.0 : u(random);
  const failing_divisor rows[] = {{__LINE__, 0.001, 1000.0 * (1.0 + 0x1p-20), 1000},
                                  {__LINE__, -0.001, -1000.0, 100}};
  for (const failing_divisor& row : rows) {
    SCOPED_TRACE(row.line);
    soilcol::step_consts c = divisor(row.dz, row.reciprocal);
    EXPECT_FALSE(c.dz_quotients_exact);
    wrong_quotients(c, x);
    c.dz_quotients_exact = true;
    EXPECT_GE(wrong_quotients(c, x, false), row.least_wrong);
  }
}

// Dividends outside the certified range, each in a group of ordinary ones and alone in a group:
// those groups are divided, with whatever reciprocal the run holds.
TEST_P(lane_quotients, a_dividend_outside_the_range_is_divided) {
  const double inf = std::numeric_limits<double>::infinity();
  const double outside[] = {inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1e308, -1e308,
                            0x1p512, -0x1p512, 0x1.fffffffffffffp-513, -0x1p-901, 1e-310,
                            -0x1p-1074, std::numeric_limits<double>::min()};
  const int lanes = path_->lanes;
  std::vector<double> x;
  for (const double v : outside) {
    for (int i = 0; i < lanes; ++i) x.push_back(i == lanes / 2 ? v : 0.37 * (i + 1));
    x.insert(x.end(), static_cast<std::size_t>(lanes), v);
  }
  const soilcol::step_consts right = divisor(0.001, 1000.0);
  ASSERT_TRUE(right.dz_quotients_exact);
  wrong_quotients(right, x);
  // With a wrong reciprocal taken as exact, only the divided groups come out right.
  soilcol::step_consts off = divisor(0.001, 1000.0 * (1.0 + 0x1p-20));
  off.dz_quotients_exact = true;
  wrong_quotients(off, x);
}

struct range_edge {
  int line;
  double x;
  bool certified;
};

// Either side of each end of the certified range, in a group of its own: with a reciprocal off
// in its twentieth bit taken as exact, a certified group's quotients come out wrong (they were
// not divided) and the others right.
TEST_P(lane_quotients, the_certified_range_ends_where_it_says) {
  const range_edge rows[] = {
      {__LINE__, 0x1p-512, true},      {__LINE__, -0x1p-512, true},
      {__LINE__, 0x1.fffffffffffffp-513, false}, {__LINE__, -0x1.fffffffffffffp-513, false},
      {__LINE__, 0x1.fffffffffffffp511, true},   {__LINE__, -0x1.fffffffffffffp511, true},
      {__LINE__, 0x1p512, false},      {__LINE__, -0x1p512, false},
      {__LINE__, 0x1.8p-100, true},    {__LINE__, -0x1.8p100, true},
  };
  soilcol::step_consts off = divisor(0.001, 1000.0 * (1.0 + 0x1p-20));
  off.dz_quotients_exact = true;
  for (const range_edge& row : rows) {
    SCOPED_TRACE(row.line);
    const std::vector<double> x(static_cast<std::size_t>(path_->lanes), row.x);
    EXPECT_EQ(wrong_quotients(off, x, false), row.certified ? path_->lanes : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(paths, lane_quotients, lane_path_choices, lane_path_name);

struct divisor_row {
  int line;
  double dz;
  bool exact;
};

// The check of a run's divisor: RN(1/dz)·dz within 2^-54 of 1, dz between 2^-60 and 2^60 (a
// negative one would give +0 for +0/dz).
TEST(quotient_by_reciprocal, holds_where_the_reciprocal_is_close_enough) {
  const double inf = std::numeric_limits<double>::infinity();
  const divisor_row rows[] = {
      {__LINE__, 0.001, true},      {__LINE__, 0.0025, true},  {__LINE__, 1.0, true},
      {__LINE__, -0.001, false},     {__LINE__, 0.1, false},    {__LINE__, 0.05, false},
      {__LINE__, 3.0, false},       {__LINE__, 0x1p-60, true}, {__LINE__, 0x1p-61, false},
      {__LINE__, 0x1p60, true},     {__LINE__, 0x1p61, false}, {__LINE__, 0.0, false},
      {__LINE__, inf, false},       {__LINE__, std::numeric_limits<double>::quiet_NaN(), false},
  };
  for (const divisor_row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(soilcol::quotient_by_reciprocal_exact(row.dz, 1.0 / row.dz), row.exact);
  }
}

// A window of a column through `steps` steps with one set of lane loops.
std::vector<double> window_after(const column_case& c, soilcol::lane_loops loops, int wlo,
                                 int whi, int steps, std::vector<double>* faces) {
  std::vector<double> th(static_cast<std::size_t>(std::max(c.iz + 1, 1001)));
  start_profile(c, th);
  std::vector<double> u(th.begin() + wlo, th.begin() + whi);
  std::vector<double> q(static_cast<std::size_t>(whi - wlo + 1), 0.0);
  const soilcol::step_consts k = soilcol::make_step_consts(params_of(c));
  double bottom_sum = 0.0;
  soilcol::advance_window(k, loops, c.iz, wlo, whi, steps, u.data(), q.data(), bottom_sum);
  if (faces) *faces = q;
  return u;
}

using window_param = std::tuple<soilcol::lane_path, column_case>;

std::string window_param_name(const ::testing::TestParamInfo<window_param>& info) {
  return std::string(choice_name(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
}

class lane_windows : public ::testing::TestWithParam<window_param> {};

// Windows inside the column and at both ends, of every length modulo eight, stepped until their
// margins are used up: the lane path and the plain loops leave the same bits everywhere.
TEST_P(lane_windows, lane_and_scalar_windows_agree) {
  const auto& [choice, c] = GetParam();
  const soilcol::built_path* path = runnable_lane_path(choice);
  if (path == nullptr) GTEST_SKIP() << lane_path_missing(choice);
  struct window {
    int wlo, whi, steps;
  };
  const int top = c.iz + 1;
  std::vector<window> windows{{0, top, 7}, {0, 41, 9}, {top - 45, top, 9}, {30, 39, 4}};
  for (int lo = 10; lo < 18; ++lo) windows.push_back({lo, 60, 12});
  for (const window w : windows) {
    SCOPED_TRACE("window " + std::to_string(w.wlo) + " .. " + std::to_string(w.whi));
    std::vector<double> scalar_q, lane_q;
    const std::vector<double> scalar = window_after(c, soilcol::plain_lane_loops, w.wlo, w.whi,
                                                    w.steps, &scalar_q);
    const std::vector<double> lanes =
        window_after(c, path->loops, w.wlo, w.whi, w.steps, &lane_q);
    // Only the nodes and faces still known after the steps are compared.
    const int keep_lo = w.wlo == 0 ? 0 : w.steps;
    const int keep_hi = (w.whi == top ? w.whi - w.wlo : w.whi - w.wlo - w.steps);
    for (int i = keep_lo; i < keep_hi; ++i) {
      EXPECT_EQ(value_bits(scalar[i]), value_bits(lanes[i])) << "node " << w.wlo + i;
      if (w.wlo + i >= 1) {
        EXPECT_EQ(value_bits(scalar_q[i]), value_bits(lane_q[i])) << "face " << w.wlo + i;
      }
    }
  }
}

class chosen_windows : public ::testing::TestWithParam<window_param> {};

// The whole column stepped as one window by the loops the stepping picks, or by a forced one
// (the portable loops where the processor lacks it), against the plain port.
TEST_P(chosen_windows, the_chosen_loops_give_the_plain_ports_bits) {
  const auto& [choice, c] = GetParam();
  const soilcol::column_params p = params_of(c);
  const soilcol::step_consts k = soilcol::make_step_consts(p);
  std::vector<double> q;
  const std::vector<double> got =
      window_after(c, soilcol::choose_lane_loops(k, choice), 0, c.iz + 1, c.tmax, &q);
  std::vector<double> th(static_cast<std::size_t>(std::max(c.iz + 1, 1001)));
  std::vector<double> plain_q(static_cast<std::size_t>(c.iz + 2), 0.0);
  start_profile(c, th);
  plain::step_column(p, c.iz, c.tmax, th, plain_q);
  for (int i = 0; i <= c.iz; ++i) {
    EXPECT_EQ(value_bits(th[i]), value_bits(got[i])) << "node " << i;
    EXPECT_EQ(value_bits(plain_q[i + 1]), value_bits(q[i + 1])) << "face " << i + 1;
  }
}

const auto window_cases = ::testing::Values(
    column_case{__LINE__, "worked", soil_values{}, 100, 50},
    column_case{__LINE__, "worked_beyond_bounds", soil_values{}, 100, 50, start_kind::beyond},
    column_case{__LINE__, "unequal_beyond_bounds", unequal, 100, 50, start_kind::beyond},
    column_case{__LINE__, "reversed_bounds", reversed_bounds, 100, 50, start_kind::beyond},
    column_case{__LINE__, "nan_nodes", soil_values{}, 100, 50, start_kind::with_nan},
    column_case{__LINE__, "infinite_nodes", soil_values{}, 100, 50, start_kind::infinite},
    column_case{__LINE__, "unequal_infinite_nodes", unequal, 100, 50, start_kind::infinite},
    column_case{__LINE__, "inside_range_edge", inside_range_edge, 100, 20, start_kind::beyond},
    column_case{__LINE__, "outside_range_edge", outside_range_edge, 100, 20, start_kind::beyond},
    column_case{__LINE__, "across_range_edge", across_range_edge, 100, 20, start_kind::beyond},
    column_case{__LINE__, "negative_exponents", negative_exponents, 100, 50, start_kind::beyond},
    column_case{__LINE__, "tiny_dividends", tiny_diffusivity, 100, 50, start_kind::beyond},
    // RN(1/0.1)·0.1 is 2^-54 from 1: the window step divides.
    column_case{__LINE__, "dz_failing_the_check", soil_values{}, 100, 50, start_kind::beyond,
                0.1});

INSTANTIATE_TEST_SUITE_P(columns, lane_windows,
                         ::testing::Combine(lane_path_choices, window_cases), window_param_name);

INSTANTIATE_TEST_SUITE_P(columns, chosen_windows,
                         ::testing::Combine(::testing::Values(soilcol::lane_path::best,
                                                              soilcol::lane_path::avx512,
                                                              soilcol::lane_path::avx2,
                                                              soilcol::lane_path::portable),
                                            window_cases),
                         window_param_name);

}  // namespace
}  // namespace soilcol_test
