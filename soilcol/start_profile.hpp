// The starting profile computed from the parameters (start mode 1): the column integrated
// upward from the water table for the steady inflow p·r0.
#pragma once

#include <span>

#include "parameters.hpp"

namespace soilcol {

// Sets th[0] = thmax and th[1..iz] by the steady-flow slope; th must hold max(iz, 0) + 1
// entries. With iz < 0 only th[0] is set. Nothing else of th is touched.
void inflow_start_profile(const soil_params& s, double dz, int iz, std::span<double> th);

}  // namespace soilcol
