// The stability figures of the explicit step: the water contents a run's faces can hold (the
// reach), where the column settles, the slope of k, and the three figures of the linearised step
// at the water content of the reach where each is tightest.
#pragma once

#include <optional>
#include <span>

#include "model/parameters.hpp"

namespace soilcol {

// The water contents a run's faces can hold, from lo to hi: those of the starting profile's faces
// 2 .. iz (the means of neighbouring nodes) and the inflow's water content, where k equals p·r0
// and where the column settles, if its steady profile gets there within iz nodes; a column too
// short for that reaches only its steady profile's top face. Face 1 is left out: it leans on the
// water table's fixed node, and one face alone carries no growing error. Empty (lo > hi) for a
// column of node 0 alone, which makes no step of its own.
struct water_content_span {
  double lo, hi;
};
water_content_span reach_of(const column_params& p, std::span<const double> th, int iz);
// The same under a top-flux series: the water contents of both its smallest and its largest
// flux, where k equals each, beside the starting profile's faces.
water_content_span series_reach_of(const column_params& p, std::span<const double> th, int iz,
                                   double smallest, double largest);

// The water content where k equals the inflow: thmin or thmax where the inflow lies beyond the
// conductivities of the two ends (the one with the nearer conductivity), NaN where k is flat.
double inflow_water_content(const column_params& p);

// v = dk/dth: k's rule is a·k/(thmax − thmin) between thmin and thmax and flat outside. At the
// ends the slope from inside is taken, since faces just inside see it.
double k_slope(const column_params& p, double th);

// The limits of the linearised step (README: why the step goes wrong).
inline constexpr double diffusive_limit = 0.5;  // d·dt/dz², else errors grow from node to node
inline constexpr double gravity_limit = 4.0;    // v²·dt/d, else errors grow in place
inline constexpr double peclet_limit = 2.0;     // |v|·dz/d, else the profile zigzags

// A figure at the water content th of the span where it is largest, with v and d there.
struct tightest_point {
  double th, figure, v, d;
};

// d·dt/dz² over the span; nothing for an empty span.
std::optional<tightest_point> diffusive_number(const column_params& p, water_content_span r);
// v²·dt/d and the cell Péclet number |v|·dz/d over the part of the span where k has a slope;
// nothing where k is flat over all of it (the gravity flux then carries no error).
std::optional<tightest_point> gravity_number(const column_params& p, water_content_span r);
std::optional<tightest_point> peclet_number(const column_params& p, water_content_span r);

}  // namespace soilcol
