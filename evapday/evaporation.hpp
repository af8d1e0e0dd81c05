// Evaporation terms of evapday: vapour pressures, latent heat, wind function, net radiation and
// the day's evaporation combining an energy term and an aerodynamic term. Each formula is
// evaluated in the order it is written, so results are the same bits on every build.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "solar.hpp"

namespace evapday {

inline constexpr double psychrometric = 0.662;          // gamma, hPa K-1
inline constexpr double stefan_boltzmann = 4.89888e-9;  // sigma, MJ m-2 K-4 day-1
inline constexpr double kelvin_offset = 273.15;
// One constant of net emissivity, the product taken once in double precision
// (0.07967199999999999, not the double nearest to 0.079672).
inline constexpr double emissivity_slope = 0.092 * 0.866;

// Saturation vapour pressure, hPa.
inline double es(double t) { return std::pow(10.0, 7.5 * t / (t + 237.3) + 0.7858); }

// Slope of the saturation vapour pressure curve, hPa K-1: the exact derivative of es, with the
// square written as a product so it does not go through pow.
inline double de(double t) {
  return std::log(10.0) * es(t) * 7.5 * 237.3 / ((t + 237.3) * (t + 237.3));
}

// Actual vapour pressure, hPa, from the relative humidity in percent.
inline double ea(double t, double rh) { return es(t) * rh / 100.0; }

// Latent heat of vaporisation, MJ kg-1.
inline double l(double t) { return 2.5 - 0.002386 * t; }

// Wind function, mm day-1 hPa-1. The wind measured at height z is brought to 2 m along a
// logarithmic profile with roughness length 0.01 m: ln 200 = ln(2 / 0.01), ln(100 z) = ln(z /
// 0.01).
inline double f(double u, double z) {
  const double u2 = (std::log(200.0) * u) / std::log(z * 100.0);
  return (u2 * 0.54 + 1.0) * 0.26;
}

// Net radiation, MJ m-2 day-1: shortwave gain less longwave loss, neither limited.
inline double s(day_of_year j, double alb, double latitude, double t, double rh, double n) {
  const double nmax = np(j, latitude);
  const double qext = qa(j, latitude);
  const double rs = (0.55 * n / nmax + 0.18) * (qext * (1.0 - alb));
  const double tk = t + kelvin_offset;
  const double tk4 = (tk * tk) * (tk * tk);  // paired squares, not pow: fixes the rounding
  const double rl = (0.9 * n / nmax + 0.1) *
                    ((0.56 - emissivity_slope * std::sqrt(ea(t, rh))) * (tk4 * stefan_boltzmann));
  return rs - rl;
}

// The day's evaporation, mm day-1. A month outside 1 to 13 names no day of the year, so the day
// has no evaporation either: the result is a quiet not-a-number rather than a value for some
// other day.
inline double et(double alb, double latitude, double z, std::int32_t year, std::int32_t month,
                 std::int32_t day, double t, double rh, double n, double u) {
  if (!month_in_table(month)) return std::numeric_limits<double>::quiet_NaN();
  const day_of_year j = doy(year, month, day);
  const double delta = de(t);
  const double gamma = psychrometric;
  const double a = delta / (delta + gamma) * (s(j, alb, latitude, t, rh, n) / l(t));
  const double b = gamma / (delta + gamma) * f(u, z) * (es(t) - ea(t, rh));
  return a + b;
}

}  // namespace evapday
