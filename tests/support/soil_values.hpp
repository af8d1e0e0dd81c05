// The eight values of a soil file, the worked soil by default, so that a variant is one line:
// soil_values{.th0 = 0.40}. The stepping tests use them as they are; the whole runs write them.
#pragma once

#include <charconv>
#include <string>

namespace soilcol_test {

struct soil_values {
  double r0 = 1.0e-8, thmin = 0.05, thmax = 0.40, th0 = 0.10, kv = 1.0e-5, d0 = 1.0e-6,
         dth0 = 1.0e-9, p = 1.0;
};

// The soil file of these values: one value and a note per line, as users annotate it. Each
// value is written in its shortest form that reads back as the same double.
inline std::string soil_file_text(const soil_values& s) {
  const auto line = [](double v, const char* note) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    std::string value(digits, end);
    value.push_back(' ');
    if (value.size() < 12) value.resize(12, ' ');
    return value + note + "\n";
  };
  return line(s.r0, "r0     reference flux") +
         line(s.thmin, "thmin  lower end of the scaled water content") +
         line(s.thmax, "thmax  water content at saturation") +
         line(s.th0, "th0    anchor water content") +
         line(s.kv, "kv     conductivity at saturation") +
         line(s.d0, "d0     diffusivity at saturation") +
         line(s.dth0, "dth0   diffusivity anchor") +
         line(s.p, "p      inflow through the top is p*r0");
}

}  // namespace soilcol_test
