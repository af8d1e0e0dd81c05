// Evaporation terms: vapour pressures, latent heat, wind function, net radiation and the day's
// evaporation against known figures, and how they behave at the edges of their inputs.
#include "evaporation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>

#include "figure_match.hpp"

namespace {

using evapday_test::matches_figure;

struct figure_row {
  int line;
  const char* what;
  std::function<double()> value;
  std::string_view figure;
};

TEST(evaporation_terms, known_figures) {
  using namespace evapday;
  const figure_row rows[] = {
      {__LINE__, "es(0)", [] { return es(0.0); }, "6.106607"},
      {__LINE__, "es(20)", [] { return es(20.0); }, "23.37637"},
      {__LINE__, "ea(20, 70)", [] { return ea(20.0, 70.0); }, "16.36346"},
      {__LINE__, "de(20)", [] { return de(20.0); }, "1.447012"},
      {__LINE__, "l(20)", [] { return l(20.0); }, "2.45228"},
      {__LINE__, "f(3, 2)", [] { return f(3.0, 2.0); }, "0.6812"},
      {__LINE__, "f(3, 10)", [] { return f(3.0, 10.0); }, "0.583065"},
      // Below the roughness length the height correction turns the wind around.
      {__LINE__, "f(3, 0.005)", [] { return f(3.0, 0.005); }, "-2.959592"},
      // The worked day: 1 July 2010 at 52 degrees north.
      {__LINE__, "S worked day", [] { return s(182, 0.23, 52.0, 20.0, 70.0, 8.0); }, "9.663086"},
      {__LINE__, "S without sun", [] { return s(182, 0.23, 52.0, 20.0, 70.0, 0.0); }, "4.884945"},
      {__LINE__, "E0 worked day",
       [] { return et(0.23, 52.0, 2.0, 2010, 7, 1, 20.0, 70.0, 8.0, 3.0); }, "4.203097"},
      {__LINE__, "E0 second day",
       [] { return et(0.23, 52.0, 2.0, 2010, 7, 2, 18.0, 80.0, 2.0, 4.0); }, "2.797281"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_TRUE(matches_figure(row.value(), row.figure)) << row.what;
  }
}

TEST(evaporation_terms, saturation_pressure_at_zero_is_the_base_factor) {
  EXPECT_EQ(evapday::es(0.0), std::pow(10.0, 0.7858));
}

// The slope is the derivative of es: a central difference agrees with it.
TEST(evaporation_terms, slope_is_the_derivative_of_saturation_pressure) {
  for (double t : {-20.0, 0.0, 15.0, 35.0}) {
    const double h = 1e-4;
    const double numeric = (evapday::es(t + h) - evapday::es(t - h)) / (2.0 * h);
    EXPECT_NEAR(evapday::de(t), numeric, 1e-7 * numeric) << t;
  }
}

TEST(evaporation_terms, net_emissivity_constant_is_the_double_product) {
  // One unit in the last place below the double nearest to 0.079672.
  EXPECT_EQ(evapday::emissivity_slope, 0.07967199999999999);
  EXPECT_EQ(std::nextafter(evapday::emissivity_slope, 1.0), 0.079672);
}

struct wind_row {
  int line;
  double u, z;
  double expected;  // NaN: not a number expected
};

TEST(wind_function, heights_and_speeds) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const wind_row rows[] = {
      // At 2 m the wind needs no correction.
      {__LINE__, 0.0, 2.0, 0.26},
      {__LINE__, 1.0, 2.0, 0.26 * (1.0 + 0.54 * 1.0)},
      {__LINE__, 5.5, 2.0, 0.26 * (1.0 + 0.54 * 5.5)},
      // Calm air gives the base value at every height above the roughness length.
      {__LINE__, 0.0, 0.02, 0.26},
      {__LINE__, 0.0, 10.0, 0.26},
      {__LINE__, 0.0, 100.0, 0.26},
      // At the roughness length itself the logarithm is zero.
      {__LINE__, 3.0, 0.01, inf},
      {__LINE__, 0.0, 0.01, nan},
      // Height zero: ln 0 is minus infinity and the corrected wind is zero.
      {__LINE__, 3.0, 0.0, 0.26},
      {__LINE__, 3.0, -1.0, nan},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const double got = evapday::f(row.u, row.z);
    if (std::isnan(row.expected)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else if (std::isinf(row.expected)) {
      EXPECT_EQ(got, row.expected);
    } else {
      EXPECT_NEAR(got, row.expected, 1e-15);
    }
  }
  // Between zero and the roughness length the correction reverses: below the base value.
  EXPECT_LT(evapday::f(3.0, 0.005), 0.26);
}

TEST(net_radiation, without_sun_only_the_fixed_fractions_remain) {
  const std::int32_t j = 182;
  const double alb = 0.23, lat = 52.0, t = 20.0, rh = 70.0;
  const double tk = t + 273.15;
  const double rs = 0.18 * (1.0 - alb) * evapday::qa(j, lat);
  const double rl = 0.1 * (0.56 - evapday::emissivity_slope * std::sqrt(evapday::ea(t, rh))) *
                    evapday::stefan_boltzmann * (tk * tk * tk * tk);
  EXPECT_NEAR(evapday::s(j, alb, lat, t, rh, 0.0), rs - rl, 1e-12);
}

TEST(net_radiation, sunshine_beyond_day_length_is_not_limited) {
  const std::int32_t j = 182;
  const double nmax = evapday::np(j, 52.0);
  const double at_max = evapday::s(j, 0.23, 52.0, 20.0, 70.0, nmax);
  EXPECT_GT(evapday::s(j, 0.23, 52.0, 20.0, 70.0, nmax + 4.0), at_max);
}

TEST(evaporation, saturated_air_leaves_only_the_energy_term) {
  // With es = ea the wind no longer matters.
  const double calm = evapday::et(0.23, 52.0, 2.0, 2010, 7, 1, 20.0, 100.0, 8.0, 0.0);
  const double windy = evapday::et(0.23, 52.0, 2.0, 2010, 7, 1, 20.0, 100.0, 8.0, 9.0);
  EXPECT_NEAR(windy, calm, 1e-12);
  EXPECT_GT(calm, 0.0);
}

TEST(evaporation, dull_cold_winter_day_goes_negative) {
  // 21 December at 52 degrees north, frost, saturated air, no sun: S < 0 and so is E0.
  EXPECT_LT(evapday::s(355, 0.23, 52.0, -5.0, 100.0, 0.0), 0.0);
  EXPECT_LT(evapday::et(0.23, 52.0, 2.0, 2010, 12, 21, -5.0, 100.0, 0.0, 1.0), 0.0);
}

struct nan_row {
  int line;
  double latitude, z, u;
  std::int32_t month, day;
};

// No sunrise or sunset, a height at the roughness length in calm air, or a month without a day
// of the year: the day's evaporation is not a number and is passed on as such.
TEST(evaporation, undefined_days_give_not_a_number) {
  const nan_row rows[] = {
      {__LINE__, 67.0, 2.0, 3.0, 6, 21}, {__LINE__, -70.0, 2.0, 3.0, 6, 21},
      {__LINE__, 52.0, 0.01, 0.0, 7, 1}, {__LINE__, 52.0, 2.0, 3.0, 0, 1},
      {__LINE__, 52.0, 2.0, 3.0, 14, 1}, {__LINE__, 52.0, 2.0, 3.0, -3, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_TRUE(std::isnan(
        evapday::et(0.23, row.latitude, row.z, 2010, row.month, row.day, 15.0, 70.0, 8.0, row.u)));
  }
  // Month 13 has its table entry and gives a number.
  EXPECT_FALSE(std::isnan(evapday::et(0.23, 52.0, 2.0, 2010, 13, 1, 5.0, 90.0, 1.0, 3.0)));
}

}  // namespace
