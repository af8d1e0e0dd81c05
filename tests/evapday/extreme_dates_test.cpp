// Whole evapday runs on dates at the ends of the 32-bit range: every day gets the evaporation of
// its exact day of year, and fields too narrow for a value show asterisks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "evaporation.hpp"
#include "process.hpp"

namespace {

constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();

struct extreme_day {
  int line;
  std::int32_t year, month, day;
  const char* date_fields;  // year, month, day and day of year as the line shows them
};

TEST(evapday_run, extreme_dates_give_the_exact_day_of_year) {
  const extreme_day days[] = {
      {__LINE__, int32_max, 12, int32_max, "**** 12 ** ***"},
      {__LINE__, 2000, 13, int32_max, "2000 13 ** ***"},
      {__LINE__, int32_min, 1, int32_min, "****  1 ** ***"},
      {__LINE__, 2001, 13, int32_min, "2001 13 ** ***"},
      {__LINE__, -2147483600, 3, 1, "****  3  1  61"},  // a leap year
      {__LINE__, int32_max, 3, 1, "****  3  1  60"},
      {__LINE__, 2010, 7, 1, "2010  7  1 182"},
  };
  const double alb = 0.23, scale = 1.0, lat = 52.0, z = 2.0;
  const double t = 20.0, rh = 70.0, n = 8.0, u = 3.0, pass = 1.5;

  std::string input = "0.23 1.0 52.0 2.0 " + std::to_string(std::size(days)) + "\n";
  std::string expected;
  double total_e = 0.0, total_pass = 0.0;
  for (const auto& d : days) {
    input += std::to_string(d.year) + " " + std::to_string(d.month) + " " + std::to_string(d.day) +
             " 20.0 70.0 8.0 3.0 1.5\n";
    const double e = evapday::et(alb, lat, z, d.year, d.month, d.day, t, rh, n, u) * scale;
    total_e = total_e + e;
    total_pass = total_pass + pass;
    char line[80];
    std::snprintf(line, sizeof line, "%s %9.6f %11.6f %5.1f %6.1f\n", d.date_fields, e, total_e,
                  pass, total_pass);
    expected += line;
  }

  test_support::temp_folder folder;
  test_support::process_options options;
  options.cwd = folder.path();
  options.input = input;
  const auto r = test_support::run_process(EVAPDAY_PROGRAM, options);
  ASSERT_TRUE(r.exited_with(0)) << r.describe();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expected);

  // The far days are not some wrapped-around day: the evaporation of 31 December of the largest
  // year lies 2^31 - 1 days past day 334 of the year, not at a day 2^32 before it.
  const double far = evapday::et(alb, lat, z, int32_max, 12, int32_max, t, rh, n, u);
  const evapday::day_of_year j = evapday::doy(int32_max, 12, int32_max);
  const double wrapped = evapday::et(alb, lat, z, 2001, 1, static_cast<std::int32_t>(
                                                                j - (std::int64_t{1} << 32)),
                                     t, rh, n, u);
  EXPECT_NE(far, wrapped);
}

}  // namespace
