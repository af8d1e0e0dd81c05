// Reference texts of the fields soilcol writes, built with the C library's correctly rounded
// conversions, and the reading of profile records back into numbers.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace soilcol_test {

// F12.10 of a value that rounds to less than 10 in magnitude; a negative one drops its "0".
inline std::string f12_10(double v) {
  char text[400];
  std::snprintf(text, sizeof text, "%.10f", std::fabs(v));
  std::string field = text;
  const bool negative = v < 0 && field.find_first_not_of("0.") != std::string::npos;
  if (negative) field[0] = '-';  // "0.dddd" becomes "-.dddd"
  if (field.size() > 12) return std::string(12, '*');
  return std::string(12 - field.size(), ' ') + field;
}

// E17.10 of a finite value: 0.d1..d10 and a two-digit exponent, or three digits without "E".
inline std::string e17_10(double v) {
  if (v == 0) return " 0.0000000000E+00";
  char text[64];
  std::snprintf(text, sizeof text, "%.9e", std::fabs(v));  // d.ddddddddde±x
  const std::string t = text;
  const std::string digits = t.substr(0, 1) + t.substr(2, 9);
  const int k = std::atoi(t.c_str() + 12) + 1;
  char exponent[16];
  if (std::abs(k) <= 99) {
    std::snprintf(exponent, sizeof exponent, "E%c%02d", k < 0 ? '-' : '+', std::abs(k));
  } else {
    std::snprintf(exponent, sizeof exponent, "%c%03d", k < 0 ? '-' : '+', std::abs(k));
  }
  return std::string(v < 0 ? "-" : " ") + "0." + digits + exponent;
}

inline std::string i4(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%4d", v);
  return text;
}

inline std::string profile_record(int i, double th, double q) {
  return i4(i) + "  " + f12_10(th) + "  " + e17_10(q);
}

// One profile record read back: columns 1-4, 7-18 and 21-37.
struct profile_row {
  int node;
  double th;
  double q;
};

inline std::vector<profile_row> parse_profile(const std::vector<std::string>& lines) {
  std::vector<profile_row> rows;
  for (const std::string& l : lines) {
    rows.push_back({std::atoi(l.substr(0, 4).c_str()),
                    std::strtod(l.substr(6, 12).c_str(), nullptr),
                    std::strtod(l.substr(20).c_str(), nullptr)});
  }
  return rows;
}

}  // namespace soilcol_test
