// The starting profiles computed from the parameters: start mode 1, the column integrated upward
// from the water table for the steady inflow p·r0, and start mode 3, the stepping's own steady
// profile for that inflow.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "model/parameters.hpp"

namespace soilcol {

// Sets th[0] = thmax and th[1..iz] by the steady-flow slope; th must hold max(iz, 0) + 1
// entries. With iz < 0 only th[0] is set. Nothing else of th is touched.
void inflow_start_profile(const soil_params& s, double dz, int iz, std::span<double> th);

// Sets th[0] = thmax and each node i = 1 .. iz, in turn, so that face i carries exactly the
// inflow: the flux the stepping computes from th[i-1] and th[i] (face_flux.hpp) is −(p·r0).
// Stepped from this profile, no node changes but for rounding.
//
// Node i is a root of a function of one variable. The root taken is the one nearest th[i-1]:
// scanning away from th[i-1] (down where k(th[i-1]) exceeds the inflow, up where it falls
// short) in steps of (thmax − thmin)/256 for the first change of sign, then halving that step
// to the last bit. Where the cell Péclet number v·dz/d passes 2 the profile zigzags about the
// inflow's water content, so a node may lie above the node below, or above thmax; and the
// equation may have further roots beyond the nearest, which are not taken. Two roots closer
// together than the scanning step are passed over together. Where no root is found (parameters
// that make the flux not a number) the node and all above it are NaN. Nothing else of th is
// touched; th must hold max(iz, 0) + 1 entries.
void steady_start_profile(const column_params& p, int iz, std::span<double> th);

// Why start mode 3 cannot be honoured, or nothing: an inflow above kv has no steady profile at or
// below thmax (the face above node 0 carries at most kv from a node at or below it).
std::optional<std::string> steady_start_refusal(const column_params& p);

}  // namespace soilcol
