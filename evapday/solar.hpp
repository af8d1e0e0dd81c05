// Calendar and solar geometry of evapday: day of year, declination, sunset hour angle, day
// length, Earth-Sun distance and extraterrestrial radiation, as pure functions. Each formula is
// evaluated in the order it is written, so results are the same bits on every build.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace evapday {

// Days of the year before month m (m = 1 to 12); entry 13 is the length of the year.
inline constexpr std::int32_t day_table[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// Months that have an entry in the day table. Month 13 is one: it reads the year length.
constexpr bool month_in_table(std::int32_t month) { return month >= 1 && month <= 13; }

// The double nearest to pi, obtained the way every function here obtains it.
inline double pi() { return 2.0 * std::asin(1.0); }

// Gregorian rule as three tests in turn, each overriding the one before; holds for year 0 and
// negative years too, since a remainder of zero does not depend on the sign.
constexpr bool leap_year(std::int32_t year) {
  bool leap = year % 4 == 0;
  if (year % 100 == 0) leap = false;
  if (year % 400 == 0) leap = true;
  return leap;
}

// A day of the year. The day of a date is any 32-bit integer and a year's days are added to it,
// so it is held in 64 bits: the day of year of every 32-bit date is exact, and so is every
// difference of days formed from it below.
using day_of_year = std::int64_t;

// Day of year; the day is added unchecked (30 February 2001 is 61). A month outside 1 to 13 has
// no entry: it is clamped to the nearest one (0 or the year length) so that nothing is read
// outside the table. Callers that care refuse such months first (see month_in_table).
constexpr day_of_year doy(std::int32_t year, std::int32_t month, std::int32_t day) {
  const std::int32_t m = month < 1 ? 1 : (month > 13 ? 13 : month);
  return day_of_year{day} + day_table[leap_year(year) ? 1 : 0][m - 1];
}

// A day of year brought into 32 bits, for writing where only 32-bit integers go: the nearest
// 32-bit value. Only days past the largest 32-bit day of a month are beyond it.
constexpr std::int32_t nearest_int32(day_of_year j) {
  constexpr day_of_year low = std::numeric_limits<std::int32_t>::min();
  constexpr day_of_year high = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(j < low ? low : (j > high ? high : j));
}

// Solar declination in radians; 0.966 degrees per day from the maximum on day 173. The day
// difference is taken in integers before it becomes a double (exactly: it is far below 2^53).
inline double d(day_of_year j) {
  const double p = pi();
  return 23.45 * std::cos(static_cast<double>(j - 173) * 0.966 * p / 180.0) * p / 180.0;
}

// Sunset hour angle in radians; not a number when the sun does not rise or does not set.
// The latitude is turned to radians with -180, giving -tan(phi) without a separate negation.
inline double omega(day_of_year j, double latitude) {
  return std::acos(std::tan(d(j)) * std::tan(latitude * pi() / (-180.0)));
}

// Day length, the maximum possible hours of bright sunshine.
inline double np(day_of_year j, double latitude) {
  const double w = omega(j, latitude) * 180.0 / pi();
  return (w + w) / 15.0;
}

// Earth-Sun distance in astronomical units, farthest on day 186.
inline double doda(day_of_year j) {
  return 1.0 + 0.01676 * std::cos(static_cast<double>(j - 186) * 0.977 * pi() / 180.0);
}

// Extraterrestrial radiation on a horizontal surface, MJ m-2 day-1.
inline double qa(day_of_year j, double latitude) {
  const double p = pi();
  const double r = doda(j);
  // Solar constant (kW m-2) times seconds per day, kJ to MJ, over the squared distance.
  const double k = (0.001 / (r * r)) * 1.366 * (86400.0 / p);
  const double phi = latitude * p / 180.0;
  const double delta = d(j);
  const double ws = omega(j, latitude);
  return k * (std::cos(delta) * (std::cos(phi) * std::sin(ws)) +
              (ws * std::sin(phi)) * std::sin(delta));
}

}  // namespace evapday
