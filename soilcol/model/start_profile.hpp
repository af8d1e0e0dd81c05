// The starting profiles computed from the parameters: start mode 1, the column integrated upward
// from the water table for the steady inflow p·r0, and start mode 3, the stepping's own steady
// profile for that inflow.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "model/face_flux.hpp"
#include "model/parameters.hpp"

namespace soilcol {

// Sets th[0] = thmax and th[1..iz] by the steady-flow slope; th must hold max(iz, 0) + 1
// entries. With iz < 0 only th[0] is set. Nothing else of th is touched.
void inflow_start_profile(const soil_params& s, double dz, int iz, std::span<double> th);

// Sets th[0] = thmax and each node i = 1 .. iz so that face i carries exactly the inflow
// −(p·r0) under the stepping's own flux (face_flux.hpp): stepped from it, no node changes but
// for rounding. Node i is the root nearest th[i-1]: a scan away from th[i-1] (down where
// k(th[i-1]) exceeds the inflow, up where it falls short) in steps of (thmax − thmin)/256, then
// halving to the last bit; further roots, and two roots closer than the scan step, are passed
// over. Past a cell Péclet number v·dz/d of 2 the profile zigzags (a node may lie above the one
// below, or above thmax). Without a root (a flux that is not a number) that node and all above
// it are NaN. th holds max(iz, 0) + 1 entries; nothing else of it is touched.
void steady_start_profile(const column_params& p, int iz, std::span<double> th);

// One node of that profile: the node above `below` whose face carries the inflow (NaN where
// none does), for a caller that walks the steady profile without keeping it.
double steady_node_above(const step_consts& c, double below);

// Why start mode 3 cannot be honoured, or nothing: an inflow above kv has no steady profile at or
// below thmax (the face above node 0 carries at most kv from a node at or below it).
std::optional<std::string> steady_start_refusal(const column_params& p);

}  // namespace soilcol
