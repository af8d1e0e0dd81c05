// The stability figures: where the column's faces go and how the step's figures stand there.
#include "model/stability.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/face_flux.hpp"
#include "model/hydraulics.hpp"
#include "model/start_profile.hpp"
#include "model/top_series.hpp"

namespace soilcol {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

double diffusivity(const column_params& p, double th) { return d(p.d0, p.b, th, p.thmin, p.thmax); }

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

// The worst water content for a figure of v and d over the part of the span where k has a slope.
template <class Figure>
std::optional<tightest_point> sloped_worst(const column_params& p, water_content_span r,
                                           Figure figure) {
  const auto sloped = sloped_part(p, r);
  if (!sloped) return std::nullopt;
  const worst_point w = worst_of(sloped->lo, sloped->hi, [&](double th) {
    return figure(k_slope(p, th), diffusivity(p, th));
  });
  return tightest_point{w.th, w.figure, k_slope(p, w.th), diffusivity(p, w.th)};
}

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

double k_slope(const column_params& p, double th) {
  return p.a * k(p.kv, p.a, th, p.thmin, p.thmax) / (p.thmax - p.thmin);
}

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

std::optional<tightest_point> diffusive_number(const column_params& p, water_content_span r) {
  if (!(r.lo <= r.hi)) return std::nullopt;
  const double dz2 = p.dz * p.dz;
  const worst_point w =
      worst_of(r.lo, r.hi, [&](double th) { return diffusivity(p, th) * p.dt / dz2; });
  return tightest_point{w.th, w.figure, k_slope(p, w.th), diffusivity(p, w.th)};
}

std::optional<tightest_point> gravity_number(const column_params& p, water_content_span r) {
  return sloped_worst(p, r, [&](double v, double dd) { return v * v * p.dt / dd; });
}

std::optional<tightest_point> peclet_number(const column_params& p, water_content_span r) {
  return sloped_worst(p, r, [&](double v, double dd) { return std::fabs(v) * p.dz / dd; });
}

}  // namespace soilcol
