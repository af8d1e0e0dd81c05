// k and d: the three branches of the shared rule, their order at the bounds, and its values at
// the anchor water content.
#include "model/hydraulics.hpp"

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "model/parameters.hpp"

namespace soilcol {
namespace {

using hydraulic_fn = double (*)(double, double, double, double, double);

// k and d must follow the same rule with their own top value and exponent.
struct function_case {
  const char* name;
  hydraulic_fn fn;
};

void PrintTo(const function_case& c, std::ostream* os) { *os << c.name; }

class hydraulic_rule_test : public ::testing::TestWithParam<function_case> {};

constexpr double top = 1.0e-5;
constexpr double e = 9.2103403719761836;  // ln(1000)/0.75
constexpr double thmin = 0.05;
constexpr double thmax = 0.40;

TEST_P(hydraulic_rule_test, branches_at_and_beyond_the_bounds) {
  const hydraulic_fn fn = GetParam().fn;
  const double at_thmin = top * std::exp(-e);
  const double inf = std::numeric_limits<double>::infinity();
  struct row {
    int line;
    double th;
    double expected;
  };
  const row rows[] = {
      {__LINE__, thmax, top},            // equality takes the saturated branch
      {__LINE__, 0.41, top},
      {__LINE__, 1.0e300, top},
      {__LINE__, inf, top},
      {__LINE__, thmin, at_thmin},       // equality takes the lower branch
      {__LINE__, 0.0, at_thmin},
      {__LINE__, -3.0, at_thmin},
      {__LINE__, -inf, at_thmin},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(fn(top, e, r.th, thmin, thmax), r.expected);
  }
}

TEST_P(hydraulic_rule_test, continuous_at_both_bounds) {
  const hydraulic_fn fn = GetParam().fn;
  // One step inside a bound moves S by about 1e-16, which e magnifies to some 1e-15.
  EXPECT_NEAR(fn(top, e, std::nextafter(thmax, 0.0), thmin, thmax), top, 1e-14 * top);
  const double at_thmin = top * std::exp(-e);
  EXPECT_NEAR(fn(top, e, std::nextafter(thmin, 1.0), thmin, thmax), at_thmin, 1e-14 * at_thmin);
}

TEST_P(hydraulic_rule_test, rises_through_the_scaled_range) {
  const hydraulic_fn fn = GetParam().fn;
  double below = fn(top, e, thmin, thmin, thmax);
  for (double th = 0.06; th < thmax; th += 0.01) {
    SCOPED_TRACE(th);
    const double v = fn(top, e, th, thmin, thmax);
    EXPECT_GT(v, below);
    below = v;
  }
  EXPECT_GT(top, below);
}

TEST_P(hydraulic_rule_test, not_a_number_in_gives_not_a_number_out) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(GetParam().fn(top, e, nan, thmin, thmax)));
}

// With thmin at or above thmax the middle branch is never taken, so nothing divides by a
// zero or negative span.
TEST_P(hydraulic_rule_test, empty_or_inverted_range_never_scales) {
  const hydraulic_fn fn = GetParam().fn;
  const double at_thmin = top * std::exp(-e);
  struct row {
    int line;
    double th, lo, hi, expected;
  };
  const row rows[] = {
      {__LINE__, 0.45, 0.5, 0.4, top},  // between the inverted bounds: at or above thmax
      {__LINE__, 0.40, 0.5, 0.4, top},
      {__LINE__, 0.55, 0.5, 0.4, top},
      {__LINE__, 0.30, 0.5, 0.4, at_thmin},
      {__LINE__, 0.30, 0.4, 0.4, at_thmin},  // empty range
      {__LINE__, 0.40, 0.4, 0.4, top},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(fn(top, e, r.th, r.lo, r.hi), r.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(k_and_d, hydraulic_rule_test,
                         ::testing::Values(function_case{"k", &k}, function_case{"d", &d}),
                         [](const auto& info) { return std::string(info.param.name); });

// The worked soil: with thmin = 0.05 the values at th0 are those the run log shows, and with
// thmin = 0 they return the anchors r0 and dth0.
TEST(hydraulic_values, anchored_at_th0) {
  const double a = anchored_exponent(1.0e-5, 1.0e-8, 0.10, 0.40);
  const double b = anchored_exponent(1.0e-6, 1.0e-9, 0.10, 0.40);
  EXPECT_NEAR(a, 9.2103403720, 5e-11);
  EXPECT_EQ(a, b);
  EXPECT_NEAR(k(1.0e-5, a, 0.10, 0.05, 0.40), 0.3727593720e-8, 5e-19);
  EXPECT_NEAR(d(1.0e-6, b, 0.10, 0.05, 0.40), 0.3727593720e-9, 5e-20);
  EXPECT_NEAR(k(1.0e-5, a, 0.10, 0.0, 0.40), 1.0e-8, 1e-21);
  EXPECT_NEAR(d(1.0e-6, b, 0.10, 0.0, 0.40), 1.0e-9, 1e-22);
}

TEST(hydraulic_values, ratio_is_constant_when_exponents_agree) {
  const double kv = 1.0e-5, d0 = 3.0e-7, ab = 7.5;
  for (double th = -0.1; th <= 0.5; th += 0.0125) {
    SCOPED_TRACE(th);
    EXPECT_DOUBLE_EQ(k(kv, ab, th, thmin, thmax) / d(d0, ab, th, thmin, thmax), kv / d0);
  }
}

TEST(hydraulic_values, th0_at_thmax_gives_infinite_exponents) {
  EXPECT_TRUE(std::isinf(anchored_exponent(1.0e-5, 1.0e-8, 0.40, 0.40)));
  EXPECT_TRUE(std::isnan(anchored_exponent(-1.0e-5, 1.0e-8, 0.10, 0.40)));
}

}  // namespace
}  // namespace soilcol
