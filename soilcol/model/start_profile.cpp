// Start modes 1 and 3: each node from the one below it. Mode 1 takes the slope (p·r0 − k)/d of a
// steady flux; mode 3 solves the face flux of the stepping itself for the inflow.
#include "model/start_profile.hpp"

#include <cmath>
#include <limits>

#include "model/face_flux.hpp"
#include "model/hydraulics.hpp"
#include "model/number_text.hpp"

namespace soilcol {

void inflow_start_profile(const soil_params& s, double dz, int iz, std::span<double> th) {
  th[0] = s.thmax;
  for (int i = 1; i <= iz; ++i) {
    // The diffusivity is taken at node 0 (which holds thmax), the conductivity at the node below.
    double g = (s.p * s.r0 - k(s.kv, s.a, th[i - 1], s.thmin, s.thmax)) /
               d(s.d0, s.b, th[0], s.thmin, s.thmax);
    if (g >= 0) {
      th[i] = s.th0;
    } else {
      th[i] = th[i - 1] + g * dz;
      if (th[i] <= s.th0) th[i] = s.th0;
    }
  }
}

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Scanning steps per width thmax − thmin: fine against the scale (thmax − thmin)/|b| on which the
// flux bends for any exponent up to some 25.
constexpr double scan_steps_per_width = 256;

// Enough steps to cross the band where the face's mean lies between thmin and thmax (twice the
// width) and then to double the step out to any double.
constexpr int most_scan_steps = 2 * 256 + 2200;

}  // namespace

// The node above `lo` whose face carries the inflow, the root nearest lo (see the header).
double steady_node_above(const step_consts& c, double lo) {
  const auto excess = [&](double hi) { return face_flux(c, lo, hi) - c.top_flux; };
  double fa = excess(lo);
  if (fa == 0) return lo;
  if (std::isnan(fa)) return not_a_number;
  // A node as wet as the one below carries k(lo) down; above the inflow, the node must be drier.
  const double dir = fa < 0 ? -1.0 : 1.0;
  const bool width_usable = c.span > 0 && std::isfinite(c.span);
  double step = (width_usable ? c.span : 1.0) / scan_steps_per_width;
  double a = lo;
  double b = lo, fb = fa;
  bool crossed = false;
  for (int n = 0; n < most_scan_steps && !crossed; ++n) {
    // Outside [thmin, thmax] the face's k and d are constant and the excess is linear in the
    // node, with one root at most: moving away from the band the step may double, moving
    // towards it the scan may jump to its edge.
    const double mean = (lo + a) / 2;
    double next = a + dir * step;
    if (mean < c.thmin || mean > c.thmax) {
      const bool away = (mean < c.thmin) == (dir < 0);
      if (away) {
        step *= 2;
      } else {
        next = 2 * (mean < c.thmin ? c.thmin : c.thmax) - lo;
      }
    }
    // A jump that rounding leaves short of a is a plain step.
    if (!(dir * (next - a) > 0)) next = a + dir * step;
    b = next;
    fb = excess(b);
    if (std::isnan(fb)) return not_a_number;
    crossed = fa < 0 ? fb >= 0 : fb <= 0;
    if (!crossed) {
      a = b;
      fa = fb;
    }
  }
  if (!crossed) return not_a_number;
  // Halving keeps fa on the side of lo's excess and fb on the other, down to neighbouring doubles.
  for (;;) {
    if (fb == 0) return b;
    const double mid = a + (b - a) / 2;
    if (mid == a || mid == b) break;
    const double fm = excess(mid);
    if (std::isnan(fm)) return not_a_number;
    if ((fm < 0) == (fa < 0) && fm != 0) {
      a = mid;
      fa = fm;
    } else {
      b = mid;
      fb = fm;
    }
  }
  return std::fabs(fa) <= std::fabs(fb) ? a : b;
}

void steady_start_profile(const column_params& p, int iz, std::span<double> th) {
  const step_consts c = make_step_consts(p);
  th[0] = p.thmax;
  for (int i = 1; i <= iz; ++i) th[i] = steady_node_above(c, th[i - 1]);
}

std::optional<std::string> steady_start_refusal(const column_params& p) {
  const double inflow = p.p * p.r0;
  if (!(inflow > p.kv)) return std::nullopt;
  const auto [shown_inflow, shown_kv] = shown_apart(inflow, p.kv);
  return "soilcol: refused: start mode 3 asks for the steady profile, but the inflow p*r0 = " +
         shown_inflow + " exceeds the saturated conductivity kv = " + shown_kv +
         ": no steady profile lies at or below thmax";
}

}  // namespace soilcol
