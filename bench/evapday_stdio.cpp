// evapday written plainly on C stdio around the program's own model functions, for the filter
// benchmark: the site and day records read with scanf (the rest of each line passed over), one
// printf line per day. It handles the well-formed input the benchmark feeds it, nothing more.
#include <cstdint>
#include <cstdio>

#include "evaporation.hpp"
#include "solar.hpp"

namespace {

void skip_line() {
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
}

}  // namespace

int main() {
  double alb = 0, scale = 0, lat = 0, z = 0;
  int days = 0;
  if (std::scanf("%lf %lf %lf %lf %d", &alb, &scale, &lat, &z, &days) != 5) return 1;
  skip_line();
  double total_e = 0.0;
  double total_pass = 0.0;
  for (int i = 0; i < days; ++i) {
    int year = 0, month = 0, day = 0;
    double t = 0, rh = 0, sun = 0, u = 0, pass = 0;
    if (std::scanf("%d %d %d %lf %lf %lf %lf %lf", &year, &month, &day, &t, &rh, &sun, &u, &pass) != 8) return 1;
    skip_line();
    const double e = evapday::et(alb, lat, z, year, month, day, t, rh, sun, u) * scale;
    total_e = total_e + e;
    total_pass = total_pass + pass;
    std::printf("%4d %2d %2d %3d %9.6f %11.6f %5.1f %6.1f\n", year, month, day,
                static_cast<int>(evapday::doy(year, month, day)), e, total_e, pass, total_pass);
  }
  return 0;
}
