// Calendar and solar geometry: day of year and its leap rules, declination, hour angle, day
// length, Earth-Sun distance and extraterrestrial radiation against known figures.
#include "solar.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "figure_match.hpp"

namespace {

using evapday_test::matches_figure;

struct doy_row {
  int line;
  std::int32_t year, month, day;
  std::int32_t expected;
};

TEST(doy, days_of_year_and_leap_rules) {
  const doy_row rows[] = {
      {__LINE__, 2001, 1, 1, 1},
      {__LINE__, 2001, 12, 31, 365},
      {__LINE__, 2000, 12, 31, 366},
      // 1 March under each leap rule.
      {__LINE__, 2000, 3, 1, 61},  // divisible by 400
      {__LINE__, 2004, 3, 1, 61},  // divisible by 4
      {__LINE__, 1900, 3, 1, 60},  // divisible by 100 only
      {__LINE__, 2001, 3, 1, 60},
      {__LINE__, 2100, 3, 1, 60},
      {__LINE__, 0, 3, 1, 61},  // year 0 is divisible by 400
      {__LINE__, -4, 3, 1, 61},
      {__LINE__, -100, 3, 1, 60},
      {__LINE__, -400, 3, 1, 61},
      {__LINE__, -1, 3, 1, 60},
      // The day is not checked against the month.
      {__LINE__, 2001, 2, 30, 61},
      {__LINE__, 2001, 3, 0, 59},
      {__LINE__, 2001, 1, -5, -5},
      // Month 13 reads the length of the year.
      {__LINE__, 2001, 13, 5, 370},
      {__LINE__, 2000, 13, 0, 366},
      {__LINE__, 2010, 7, 1, 182},
      {__LINE__, 2010, 7, 2, 183},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(evapday::doy(row.year, row.month, row.day), row.expected)
        << row.year << "-" << row.month << "-" << row.day;
  }
}

TEST(doy, month_lengths_follow_from_the_table) {
  const std::int32_t common[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (std::int32_t year : {2001, 2004}) {
    for (std::int32_t m = 1; m <= 12; ++m) {
      SCOPED_TRACE(testing::Message() << year << " month " << m);
      const std::int32_t length = common[m - 1] + (m == 2 && year == 2004 ? 1 : 0);
      EXPECT_EQ(evapday::doy(year, m + 1, 0) - evapday::doy(year, m, 0), length);
    }
  }
}

// A month without a table entry reads the nearest entry: nothing outside the table, and the
// driver refuses such months before it gets here.
TEST(doy, months_outside_the_table_are_clamped) {
  const doy_row rows[] = {
      {__LINE__, 2001, 0, 5, 5},
      {__LINE__, 2001, -7, 5, 5},
      {__LINE__, 2001, std::numeric_limits<std::int32_t>::min(), 1, 1},
      {__LINE__, 2001, 14, 5, 370},
      {__LINE__, 2000, 99, 5, 371},
      {__LINE__, 2000, std::numeric_limits<std::int32_t>::max(), 0, 366},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_FALSE(evapday::month_in_table(row.month));
    EXPECT_EQ(evapday::doy(row.year, row.month, row.day), row.expected);
  }
  for (std::int32_t m = 1; m <= 13; ++m) EXPECT_TRUE(evapday::month_in_table(m)) << m;
}

constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();

struct wide_doy_row {
  int line;
  std::int32_t year, month, day;
  evapday::day_of_year expected;
};

// Every 32-bit date has its exact day of year, past the 32-bit range too; the leap rule holds
// for the extreme years.
TEST(doy, extreme_32_bit_dates_are_exact) {
  const evapday::day_of_year top = int32_max;
  const evapday::day_of_year bottom = int32_min;
  const wide_doy_row rows[] = {
      {__LINE__, 2001, 1, int32_max, top},
      {__LINE__, 2001, 12, int32_max, top + 334},
      {__LINE__, 2000, 13, int32_max, top + 366},
      {__LINE__, int32_max, int32_max, int32_max, top + 365},
      {__LINE__, 2001, 1, int32_min, bottom},
      {__LINE__, 2000, 13, int32_min, bottom + 366},
      {__LINE__, int32_min, int32_min, int32_min, bottom},
      {__LINE__, int32_max, 3, 1, 60},    // odd
      {__LINE__, int32_min, 3, 1, 61},    // -2^31: divisible by 4, not by 100
      {__LINE__, 2147483600, 3, 1, 61},   // divisible by 400
      {__LINE__, -2147483600, 3, 1, 61},
      {__LINE__, 2147483500, 3, 1, 60},   // divisible by 100 only
      {__LINE__, -2147483500, 3, 1, 60},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(evapday::doy(row.year, row.month, row.day), row.expected);
  }
}

TEST(doy, nearest_int32_keeps_every_32_bit_day_and_bounds_the_rest) {
  const evapday::day_of_year top = int32_max;
  const evapday::day_of_year bottom = int32_min;
  EXPECT_EQ(evapday::nearest_int32(182), 182);
  EXPECT_EQ(evapday::nearest_int32(-5), -5);
  EXPECT_EQ(evapday::nearest_int32(top), int32_max);
  EXPECT_EQ(evapday::nearest_int32(bottom), int32_min);
  EXPECT_EQ(evapday::nearest_int32(top + 1), int32_max);
  EXPECT_EQ(evapday::nearest_int32(top + 366), int32_max);
  EXPECT_EQ(evapday::nearest_int32(bottom - 1), int32_min);
}

// cos is even, and a product with a negated factor is the negated product, so the declination
// and the distance are exactly symmetric about their reference days: a day difference that
// wrapped around or was rounded at the extremes breaks the symmetry.
TEST(solar, day_differences_stay_exact_at_the_extremes) {
  for (std::int32_t month = 1; month <= 12; ++month) {
    SCOPED_TRACE(month);
    const evapday::day_of_year late = evapday::doy(2001, month, int32_max);
    ASSERT_GT(late, evapday::day_of_year{int32_max} - 1);

    const auto early_d = evapday::doy(2001, 1, static_cast<std::int32_t>(2 * 173 - late));
    EXPECT_EQ(early_d + late, 2 * 173);
    EXPECT_EQ(evapday::d(late), evapday::d(early_d));
    EXPECT_LE(std::fabs(evapday::d(late)), evapday::d(173));

    const auto early_r = evapday::doy(2001, 1, static_cast<std::int32_t>(2 * 186 - late));
    EXPECT_EQ(early_r + late, 2 * 186);
    EXPECT_EQ(evapday::doda(late), evapday::doda(early_r));
    EXPECT_LE(evapday::doda(late), evapday::doda(186));
    EXPECT_GE(evapday::doda(late), 0.98324 - 1e-12);

    // At the equator the day is twelve hours whatever the day of year.
    EXPECT_DOUBLE_EQ(evapday::np(late, 0.0), 12.0);
    EXPECT_FALSE(std::isnan(evapday::qa(late, 52.0)));
  }
}

TEST(declination, maximum_on_day_173) {
  const double dmax = evapday::d(173);
  EXPECT_TRUE(matches_figure(dmax, "0.409280"));
  EXPECT_DOUBLE_EQ(dmax, 23.45 * evapday::pi() / 180.0);
  for (std::int32_t j = 1; j <= 366; ++j) EXPECT_LE(evapday::d(j), dmax) << "day " << j;
  // The minimum falls at 173 + 180 / 0.966, between days 359 and 360.
  EXPECT_LT(evapday::d(359), evapday::d(358));
  EXPECT_LT(evapday::d(360), evapday::d(361));
  EXPECT_NEAR(evapday::d(359), -dmax, 1e-4);
}

TEST(day_length, twelve_hours_on_the_equator_every_day) {
  for (std::int32_t j = 1; j <= 366; ++j) {
    SCOPED_TRACE(j);
    EXPECT_DOUBLE_EQ(evapday::omega(j, 0.0), evapday::pi() / 2.0);
    EXPECT_DOUBLE_EQ(evapday::np(j, 0.0), 12.0);
  }
}

TEST(solar, latitude_52_on_day_182) {
  EXPECT_TRUE(matches_figure(evapday::d(182), "0.404577"));
  EXPECT_TRUE(matches_figure(evapday::omega(182, 52.0), "2.150851"));
  EXPECT_TRUE(matches_figure(evapday::np(182, 52.0), "16.43129"));
  EXPECT_TRUE(matches_figure(evapday::doda(182), "1.016721"));
  EXPECT_TRUE(matches_figure(evapday::qa(182, 52.0), "41.44997"));
  // The southern mirror has the short day: hour angles add up to pi.
  EXPECT_NEAR(evapday::omega(182, 52.0) + evapday::omega(182, -52.0), evapday::pi(), 1e-12);
}

TEST(earth_sun_distance, extremes) {
  EXPECT_DOUBLE_EQ(evapday::doda(186), 1.01676);
  // Half a period is 180 / 0.977, about 184.2 days, so day 370 (and day 2) are nearest it.
  EXPECT_TRUE(matches_figure(evapday::doda(370), "0.98324"));
  EXPECT_TRUE(matches_figure(evapday::doda(2), "0.98324"));
  for (std::int32_t j = 1; j <= 366; ++j) {
    EXPECT_LE(evapday::doda(j), evapday::doda(186)) << j;
    EXPECT_GE(evapday::doda(j), 0.98324 - 1e-12) << j;
  }
}

struct polar_row {
  int line;
  double latitude;
  std::int32_t j;
  std::string_view omega;  // empty: not a number
};

// Where the sun neither rises nor sets the hour angle and everything built on it is NaN.
TEST(solar, polar_day_and_night_give_not_a_number) {
  const polar_row rows[] = {
      {__LINE__, 66.6, 172, ""},
      {__LINE__, 66.6, 173, ""},
      {__LINE__, 66.6, 355, "0.03476"},
      {__LINE__, 67.0, 172, ""},
      {__LINE__, 67.0, 173, ""},
      {__LINE__, 67.0, 355, ""},
      // The southern mirror: polar night where the north has polar day, pi - w elsewhere.
      {__LINE__, -67.0, 173, ""},
      {__LINE__, -66.6, 173, ""},
      {__LINE__, -66.6, 355, "3.106832"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const double ws = evapday::omega(row.j, row.latitude);
    if (row.omega.empty()) {
      EXPECT_TRUE(std::isnan(ws)) << ws;
      EXPECT_TRUE(std::isnan(evapday::np(row.j, row.latitude)));
      EXPECT_TRUE(std::isnan(evapday::qa(row.j, row.latitude)));
    } else {
      EXPECT_TRUE(matches_figure(ws, row.omega));
      EXPECT_FALSE(std::isnan(evapday::qa(row.j, row.latitude)));
    }
  }
}

}  // namespace
