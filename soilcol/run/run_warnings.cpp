// The warning texts, in plain ASCII; numbers are shown with six significant digits (more where
// six would hide the difference that a warning is about).
#include "run/run_warnings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include <recio/recio.hpp>

#include "model/hydraulics.hpp"
#include "model/number_text.hpp"
#include "model/start_profile.hpp"
#include "model/top_series.hpp"

namespace soilcol {

namespace {

constexpr int error_unit = 0;
constexpr double infinity = std::numeric_limits<double>::infinity();

double diffusivity(const column_params& p, double th) { return d(p.d0, p.b, th, p.thmin, p.thmax); }

// dk/dth: k's rule is a·k/(thmax − thmin) between thmin and thmax and flat outside. At the ends
// the slope from inside is taken, since faces just inside see it.
double k_slope(const column_params& p, double th) {
  return p.a * k(p.kv, p.a, th, p.thmin, p.thmax) / (p.thmax - p.thmin);
}

// The water content of the span where figure(th) is largest. Every figure here is a product of
// exponentials of th between thmin and thmax, so it is largest at an end of what it looks at.
struct worst_point {
  double th, figure;
};

template <class Figure>
worst_point worst_of(double lo, double hi, Figure figure) {
  const double at_lo = figure(lo), at_hi = figure(hi);
  return at_hi > at_lo ? worst_point{hi, at_hi} : worst_point{lo, at_lo};
}

// The part of the span where k has a slope, or nothing: outside (thmin, thmax) k and d are flat
// and the gravity flux carries no error from node to node.
std::optional<water_content_span> sloped_part(const column_params& p, water_content_span r) {
  if (!(r.lo <= r.hi) || !(r.lo < p.thmax) || !(r.hi > p.thmin)) return std::nullopt;
  return water_content_span{std::max(r.lo, p.thmin), std::min(r.hi, p.thmax)};
}

// The worst water content for a figure of v = dk/dth and d over the part of the span where k
// has a slope, with v and d there and the words that name them; nothing where k is flat.
struct sloped_point {
  double figure, v, d;
  std::string where;
};

template <class Figure>
std::optional<sloped_point> sloped_worst(const column_params& p, water_content_span r,
                                         Figure figure) {
  const auto sloped = sloped_part(p, r);
  if (!sloped) return std::nullopt;
  const worst_point w = worst_of(sloped->lo, sloped->hi, [&](double th) {
    return figure(k_slope(p, th), diffusivity(p, th));
  });
  const double v = k_slope(p, w.th), dd = diffusivity(p, w.th);
  return sloped_point{w.figure, v, dd,
                      " at water content " + shown(w.th) + " (v = dk/dth = " + shown(v) +
                          ", d = " + shown(dd)};
}

// Whether the profile files' F12.10 field holds th: up to ten decimals before ten ("9.9999999999")
// and, with the "0" before the point given up, above -1 ("-.9999999999"), after rounding.
bool fits_profile_field(double th) {
  if (!std::isfinite(th)) return true;  // written as nan or inf, and warned of as not finite
  char text[400];
  std::snprintf(text, sizeof text, "%.10f", std::fabs(th));
  const std::string_view digits(text);
  const std::size_t point = digits.find('.');
  if (point != 1) return false;
  return !(th < 0) || digits[0] == '0';
}

std::string node_count(long long n, int iz) {
  return std::to_string(n) + " of " + std::to_string(static_cast<long long>(iz) + 1);
}

std::string shown_or_nan(double v) {
  if (std::isnan(v)) return "nan";
  return shown(v);
}

}  // namespace

double inflow_water_content(const column_params& p) {
  const double inflow = p.p * p.r0;
  const double k_dry = k(p.kv, p.a, p.thmin, p.thmin, p.thmax);
  const double k_wet = p.kv;
  if (!(k_dry != k_wet) || std::isnan(inflow)) return std::numeric_limits<double>::quiet_NaN();
  const double k_low = std::min(k_dry, k_wet), k_high = std::max(k_dry, k_wet);
  if (inflow <= k_low) return k_low == k_wet ? p.thmax : p.thmin;
  if (inflow >= k_high) return k_high == k_wet ? p.thmax : p.thmin;
  // k = kv·exp(a·(s − 1)) with s the scaled water content.
  const double s = 1.0 + std::log(inflow / p.kv) / p.a;
  return std::clamp(p.thmin + s * (p.thmax - p.thmin), std::min(p.thmin, p.thmax),
                    std::max(p.thmin, p.thmax));
}

namespace {

void widen(water_content_span& r, double face) {
  if (!std::isfinite(face)) return;
  r.lo = std::min(r.lo, face);
  r.hi = std::max(r.hi, face);
}

// How far the column's steady profile, towards which a run moves, gets from the water table:
// whether it reaches the inflow's water content within iz nodes, and else the water content of
// its top face. The walk ends early where the rest adds nothing: a node equal to one of the two
// below it (the profile has settled, or alternates between two doubles), or a profile falling
// away below thmin or rising away above thmax, where k and d are constant and every node above
// lies farther on the same side. A column longer than most_steady_nodes is taken to settle, as
// is one the solve cannot follow (a face with no root).
constexpr int most_steady_nodes = 20000;

struct steady_extent {
  bool settles;
  double top_face;
};

steady_extent steady_reach(const column_params& p, int iz) {
  const step_consts c = make_step_consts(p);
  const double low = std::min(p.thmin, p.thmax), high = std::max(p.thmin, p.thmax);
  double two_below = NAN, below = p.thmax;
  for (int i = 1; i <= iz; ++i) {
    if (i > most_steady_nodes) return {true, NAN};
    const double node = steady_node_above(c, below);
    if (std::isnan(node)) return {true, NAN};
    if (node == below || node == two_below) return {true, NAN};
    const double face = (below + node) / 2;
    const bool falling_away = node < below && below < low;
    const bool rising_away = node > below && below > high;
    if (falling_away || rising_away || i == iz) return {false, face};
    two_below = below;
    below = node;
  }
  return {false, NAN};
}

}  // namespace

namespace {

// The water contents of the faces' means, whatever the run feeds the column.
water_content_span profile_reach(std::span<const double> th, int iz) {
  water_content_span r{infinity, -infinity};
  for (int i = 2; i <= iz; ++i) widen(r, (th[i - 1] + th[i]) / 2);
  return r;
}

// The column settles towards the inflow's water content only as far as it is tall enough to.
double settling_water_content(const column_params& p, int iz) {
  const steady_extent steady = steady_reach(p, iz);
  return steady.settles ? inflow_water_content(p) : steady.top_face;
}

}  // namespace

water_content_span reach_of(const column_params& p, std::span<const double> th, int iz) {
  if (iz < 1) return {infinity, -infinity};
  water_content_span r = profile_reach(th, iz);
  widen(r, settling_water_content(p, iz));
  return r;
}

water_content_span series_reach_of(const column_params& p, std::span<const double> th, int iz,
                                   double smallest, double largest) {
  if (iz < 1) return {infinity, -infinity};
  water_content_span r = profile_reach(th, iz);
  // Under a series the top runs off what would lift it above thmax and gives no more than would
  // take it below thmin, so the column settles within those bounds whatever a record asks.
  for (const double flux : {smallest, largest}) {
    widen(r, std::fmin(std::fmax(settling_water_content(fed_by(p, flux), iz), p.thmin), p.thmax));
  }
  return r;
}

std::optional<std::string> diffusive_limit_warning(const column_params& p, water_content_span r) {
  if (!(r.lo <= r.hi)) return std::nullopt;
  const double dz2 = p.dz * p.dz;
  const worst_point w =
      worst_of(r.lo, r.hi, [&](double th) { return diffusivity(p, th) * p.dt / dz2; });
  if (!(w.figure > 0.5)) return std::nullopt;
  const double dd = diffusivity(p, w.th);
  return "soilcol: warning: diffusive limit: d*dt/dz^2 = " + shown_apart(w.figure, 0.5).first +
         " exceeds 1/2 at water content " + shown(w.th) + " (d = " + shown(dd) +
         ", dt = " + shown(p.dt) + ", dz = " + shown(p.dz) +
         "), so errors grow from node to node; a dt up to " + shown_at_most(dz2 / (2 * dd)) +
         " keeps it within 1/2";
}

std::optional<std::string> gravity_limit_warning(const column_params& p, water_content_span r) {
  const auto w = sloped_worst(p, r, [&](double v, double dd) { return v * v * p.dt / dd; });
  if (!w || !(w->figure > 4)) return std::nullopt;
  return "soilcol: warning: gravity limit: v^2*dt/d = " + shown_apart(w->figure, 4).first +
         " exceeds 4" + w->where + ", dt = " + shown(p.dt) +
         "), so errors grow in place and the run does not settle; a dt up to " +
         shown_at_most(4 * w->d / (w->v * w->v)) + " keeps it within 4";
}

std::optional<std::string> peclet_warning(const column_params& p, water_content_span r) {
  const auto w = sloped_worst(p, r, [&](double v, double dd) { return std::fabs(v) * p.dz / dd; });
  if (!w || !(w->figure > 2)) return std::nullopt;
  return "soilcol: warning: cell Peclet number v*dz/d = " + shown_apart(w->figure, 2).first +
         " exceeds 2" + w->where + ", dz = " + shown(p.dz) +
         "), so the profile zigzags from node to node there, its steady state too; a dz up to " +
         shown_at_most(2 * w->d / std::fabs(w->v)) + " keeps it within 2";
}

std::optional<std::string> inflow_warning(const column_params& p) {
  const double inflow = p.p * p.r0;
  if (!(inflow > p.kv)) return std::nullopt;
  const auto [shown_inflow, shown_kv] = shown_apart(inflow, p.kv);
  return "soilcol: warning: the inflow p*r0 = " + shown_inflow +
         " exceeds the saturated conductivity kv = " + shown_kv +
         "; with no ponding in this model the water contents will rise above thmax";
}

std::optional<std::string> nothing_moves_warning(const column_params& p) {
  if (p.dt != 0) return std::nullopt;
  return "soilcol: warning: dt = 0: no water moves in this run; it ends with the starting profile "
         "and its fluxes";
}

std::vector<std::string> profile_warnings(std::span<const double> th, int iz, double thmin,
                                          double thmax) {
  long long not_finite = 0, below_zero = 0, below_thmin = 0, above = 0, unwritable = 0;
  int first_not_finite = -1, lowest = -1, wettest = -1, first_unwritable = -1, last_unwritable = -1;
  for (int i = 0; i <= iz; ++i) {
    if (!fits_profile_field(th[i])) {
      if (unwritable++ == 0) first_unwritable = i;
      last_unwritable = i;
    }
    if (!std::isfinite(th[i])) {
      if (not_finite++ == 0) first_not_finite = i;
      continue;
    }
    if (th[i] < thmin) {
      ++below_thmin;
      if (th[i] < 0) ++below_zero;
      if (lowest < 0 || th[i] < th[lowest]) lowest = i;
    } else if (th[i] > thmax) {
      ++above;
      if (wettest < 0 || th[i] > th[wettest]) wettest = i;
    }
  }

  // A zigzag: turning nodes next to each other. One turning node alone is a smooth extremum.
  const auto turns = [&](int i) {
    const double down = th[i] - th[i - 1], up = th[i + 1] - th[i];
    return std::isfinite(down) && std::isfinite(up) && std::fabs(down) > flat_difference &&
           std::fabs(up) > flat_difference &&
           (down > 0) != (up > 0);
  };
  long long zigzag = 0;
  int first_zigzag = -1;
  for (int i = 1; i < iz; ++i) {
    if (!turns(i) || !((i > 1 && turns(i - 1)) || (i + 1 < iz && turns(i + 1)))) continue;
    if (zigzag++ == 0) first_zigzag = i;
  }

  std::vector<std::string> lines;
  const std::string end = " at the end of the run";
  if (not_finite > 0) {
    lines.push_back("soilcol: warning: " + node_count(not_finite, iz) +
                    " water contents are not finite" + end + " (the first, " +
                    shown_or_nan(th[first_not_finite]) + ", at node " +
                    std::to_string(first_not_finite) + ")");
  }
  if (below_zero > 0) {
    lines.push_back("soilcol: warning: " + node_count(below_zero, iz) +
                    " water contents are below zero" + end + " (the lowest, " +
                    shown(th[lowest]) + ", at node " + std::to_string(lowest) + ")");
  }
  if (below_thmin > 0) {
    lines.push_back("soilcol: warning: " + node_count(below_thmin, iz) +
                    " water contents are below thmin = " + shown(thmin) + end + ", by up to " +
                    shown(thmin - th[lowest]) + " (at node " + std::to_string(lowest) + ")");
  }
  if (above > 0) {
    lines.push_back("soilcol: warning: " + node_count(above, iz) +
                    " water contents exceed thmax = " + shown(thmax) + end + ", by up to " +
                    shown(th[wettest] - thmax) + " (at node " + std::to_string(wettest) + ")");
  }
  if (unwritable > 0) {
    const std::string nodes = unwritable == 1 ? "node " + std::to_string(first_unwritable)
                                              : "nodes " + std::to_string(first_unwritable) +
                                                    " to " + std::to_string(last_unwritable);
    lines.push_back("soilcol: warning: " + node_count(unwritable, iz) +
                    " water contents do not fit the F12.10 field of steady.txt and steady.tmp, "
                    "which hold asterisks for them (" + nodes + "; node " +
                    std::to_string(first_unwritable) + " holds " + shown(th[first_unwritable]) +
                    "): a run in start mode 2 cannot go on from this profile");
  }
  if (zigzag > 0) {
    lines.push_back("soilcol: warning: the profile zigzags" + end + ": " +
                    std::to_string(zigzag) +
                    " nodes lie above or below both neighbours next to another such node (the "
                    "first at node " +
                    std::to_string(first_zigzag) + ")");
  }
  return lines;
}

void warn(const std::string& line) {
  recio::write_record(error_unit, "(A)", std::string_view(line));
}

}  // namespace soilcol
