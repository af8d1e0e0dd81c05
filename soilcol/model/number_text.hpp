// Numbers in warning and refusal lines: six significant digits, but never so few that a line
// shows two different numbers as the same one, or a limit that the value shown would not meet.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace soilcol {

// v with six significant digits (printf's %g).
inline std::string shown(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// v and w with six significant digits, or with all seventeen where six show them as equal
// although they differ (a figure just above its limit, an inflow just above kv).
inline std::pair<std::string, std::string> shown_apart(double v, double w) {
  std::string a = shown(v), b = shown(w);
  if (a == b && v != w) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    a = text;
    std::snprintf(text, sizeof text, "%.17g", w);
    b = text;
  }
  return {a, b};
}

// A positive limit with six significant digits, rounded towards zero, so that the number shown
// meets the limit when a user writes it into the run file.
inline std::string shown_at_most(double limit) {
  if (!(limit > 0) || !std::isfinite(limit)) return shown(limit);
  char text[40];
  std::snprintf(text, sizeof text, "%.5e", limit);
  double v = std::strtod(text, nullptr);
  if (v > limit) {
    const char* e = text;
    while (*e != 'e') ++e;
    v -= std::pow(10.0, std::atoi(e + 1) - 5);
  }
  return shown(v);
}

}  // namespace soilcol
