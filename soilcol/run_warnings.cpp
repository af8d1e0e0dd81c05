// The warning texts, in plain ASCII; numbers are shown with six significant digits.
#include "run_warnings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include <recio/recio.hpp>

namespace soilcol {

namespace {

constexpr int error_unit = 0;

// Cuts the text at 511 characters; arguments must match the format items in type and order.
std::string text(const char* format, auto... values) {
  char line[512];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

}  // namespace

std::optional<std::string> unstable_step_warning(const column_params& p) {
  // The rule is monotone between its two ends, and clamps every other water content to them.
  const double dmax = std::max(p.d0, p.d0 * std::exp(-p.b));
  // With dmax = 0.6, dt = 1 and dz = 1 the ratio is 0.6, so the warning is given and offers dt up
  // to 1 / 1.2, about 0.83. A ratio of exactly 1/2 or NaN gives none.
  const double ratio = dmax * p.dt / (p.dz * p.dz);
  if (!(ratio > 0.5)) return std::nullopt;
  return text(
      "soilcol: warning: unstable time step: dmax*dt/dz^2 = %g exceeds 1/2 (dmax = %g, the "
      "largest diffusivity; dt = %g; dz = %g); the explicit step is stable for dt up to %g",
      ratio, dmax, p.dt, p.dz, p.dz * p.dz / (2 * dmax));
}

// An inflow equal to kv can still drain and gives no warning.
std::optional<std::string> inflow_warning(const column_params& p) {
  const double inflow = p.p * p.r0;
  if (!(inflow > p.kv)) return std::nullopt;
  return text(
      "soilcol: warning: the inflow p*r0 = %g exceeds the saturated conductivity kv = %g; "
      "with no ponding in this model the water contents will rise above thmax",
      inflow, p.kv);
}

std::vector<std::string> profile_warnings(std::span<const double> th, int iz, double thmax) {
  long long not_finite = 0, above = 0;
  int first_not_finite = -1, wettest = -1;
  for (int i = 0; i <= iz; ++i) {
    // The finite test comes first, so an infinite value counts as not finite and never as above
    // thmax; the largest value reported is therefore a finite one.
    if (!std::isfinite(th[i])) {
      if (not_finite++ == 0) first_not_finite = i;
    } else if (th[i] > thmax) {
      ++above;
      if (wettest < 0 || th[i] > th[wettest]) wettest = i;
    }
  }
  // Widened before the addition, since iz + 1 would overflow for the largest int; it also matches
  // the %lld items below.
  const long long nodes = static_cast<long long>(iz) + 1;
  std::vector<std::string> lines;
  if (not_finite > 0) {
    lines.push_back(text("soilcol: warning: %lld of %lld water contents are not finite at the "
                         "end of the run (the first at node %d)",
                         not_finite, nodes, first_not_finite));
  }
  // The test also guards th[wettest], as wettest is still -1 while the count is 0.
  if (above > 0) {
    lines.push_back(text("soilcol: warning: %lld of %lld water contents exceed thmax = %g at "
                         "the end of the run (the largest, %g, at node %d)",
                         above, nodes, thmax, th[wettest], wettest));
  }
  return lines;
}

void warn(const std::string& line) {
  recio::write_record(error_unit, "(A)", std::string_view(line));
}

}  // namespace soilcol
