// Warnings on standard error for a run whose results cannot be trusted; the run goes on and
// ends as it would without them. Each check gives the text of its warning line, or nothing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "parameters.hpp"

namespace soilcol {

// The explicit step is unstable for diffusion once dmax·dt/dz² exceeds 1/2, with dmax the
// largest diffusivity the rule can give: d0 at saturation or d0·exp(−b) at and below thmin (the
// larger of the two ends of the exponential, since b may be negative).
std::optional<std::string> unstable_step_warning(const column_params& p);

// An inflow above the saturated conductivity cannot drain: the model has no ponding, so the
// water piles up in the column above thmax.
std::optional<std::string> inflow_warning(const column_params& p);

// After the run: water contents of nodes 0 .. iz that are not finite, and those above thmax.
std::vector<std::string> profile_warnings(std::span<const double> th, int iz, double thmax);

// Writes one warning line on standard error.
void warn(const std::string& line);

}  // namespace soilcol
