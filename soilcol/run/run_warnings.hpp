// Warnings on standard error for a run whose results cannot be trusted; the run goes on and
// ends as it would without them. Each check gives the text of its warning line, or nothing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/parameters.hpp"
#include "model/stability.hpp"

namespace soilcol {

// The limits of the linearised step over the span (model/stability.hpp), each at the water
// content of the span where it is tightest. With v = dk/dth, d the diffusivity:
// d·dt/dz² <= 1/2, else errors grow from node to node;
std::optional<std::string> diffusive_limit_warning(const column_params& p, water_content_span r);
// v²·dt/d <= 4, else errors grow in place and the run never settles;
std::optional<std::string> gravity_limit_warning(const column_params& p, water_content_span r);
// the cell Péclet number v·dz/d <= 2, else the profile zigzags from node to node, its steady
// state included.
std::optional<std::string> peclet_warning(const column_params& p, water_content_span r);

// An inflow above the saturated conductivity cannot drain: the model has no ponding, so the
// water piles up in the column above thmax.
std::optional<std::string> inflow_warning(const column_params& p);

// A time step of 0: every step leaves the profile as it was (only the fluxes are computed).
std::optional<std::string> nothing_moves_warning(const column_params& p);

// Successive differences of the profile smaller than this are taken as flat: the profile files
// show ten decimals.
constexpr double flat_difference = 1e-10;

// After the run, for nodes 0 .. iz: water contents that are not finite, below zero, below thmin
// and above thmax (count, worst value or excess, node), and a profile that zigzags (nodes where
// the successive differences change sign, beyond flat_difference, next to another such node).
std::vector<std::string> profile_warnings(std::span<const double> th, int iz, double thmin,
                                          double thmax);

// Writes one warning line on standard error.
void warn(const std::string& line);

}  // namespace soilcol
