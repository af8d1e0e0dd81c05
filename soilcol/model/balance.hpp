// The water balance of the column at one step: what came in at the top, what left through the
// bottom face into the water table, what the column holds, and how far the fluxes are from the
// steady state. Pure functions of the profile; balance_file.hpp writes them.
#pragma once

#include <cstdint>
#include <span>

#include "model/parameters.hpp"
#include "model/top_face.hpp"
#include "model/top_series.hpp"

namespace soilcol {

struct balance_figures {
  std::int32_t step;
  double time;            // step·dt
  double inflow;          // water that entered through the top since the start: step·(p·r0)·dt
  double drainage;        // water that left through the bottom face: −(Σ q(1))·dt
  double storage;         // Σ th(i)·dz over nodes 1 .. iz, added upward
  double storage_change;  // storage − storage at the start
  double residual;        // storage_change − (inflow − drainage): zero but for rounding
  double steady_distance; // max over faces 1 .. iz of |q(i) − q(iz+1)| / flux_scale
  // With a top-flux series only (inflow is then the series' water, negative where it takes):
  double runoff;          // inflow the top node could not take: (Σ runoff fluxes)·dt
  double unmet;           // evaporation it could not give: (Σ unmet fluxes)·dt
};

// Σ th(i)·dz for i = 1 .. iz in increasing order (node 0 is the water table's and holds none).
double column_storage(std::span<const double> th, int iz, double dz);

// The flux against which the distance to steady state is measured: the inflow |p·r0|, or where
// that is smaller, k(thmin), the least flux that gravity carries through a face. So a column
// without inflow (p = 0) has a finite distance, which tells how far its faces are from carrying
// nothing in units of its slowest drainage; for any inflow of k(thmin) or more it is the inflow.
double flux_scale(const column_params& p);

// The largest departure of a face's flux from the inflow, relative to flux_scale, with the face
// fluxes that the next step would compute from th (face_flux.hpp). The top face carries the
// inflow itself, so a column without inner faces (iz = 0) is at 0. A NaN departure makes the
// result NaN; a scale of 0 (no inflow, and k(thmin) = 0) makes it infinite.
double steady_distance(const column_params& p, std::span<const double> th, int iz);

// The figures after `step` steps whose bottom face fluxes add up to bottom_flux_sum, with th the
// profile as it then stands and start_storage the storage of the starting profile.
balance_figures balance_at(const column_params& p, int iz, std::int32_t step,
                           std::span<const double> th, double bottom_flux_sum,
                           double start_storage);

// The same under a top-flux series, top the sums of steps 1 .. step: the inflow is the series'
// (series_inflow), the residual storage_change − (inflow − runoff + unmet − drainage), each of
// runoff and unmet left out of it while it is zero, and the steady distance measured against the
// series flux of the next step (at the end of the run: of the last).
balance_figures balance_at(const column_params& p, int iz, std::int32_t step,
                           std::span<const double> th, double bottom_flux_sum,
                           double start_storage, const top_series& series, top_sums top);

}  // namespace soilcol
