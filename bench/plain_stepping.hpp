// The stepping of the soil column exactly as the water balance is written: one thread, k and d
// each with its own exponential, every loop in its written order. The reference of the bench.
#pragma once

#include <span>
#include <vector>

#include "threads/stepping.hpp"

namespace plain {

double k(double kv, double a, double th, double thmin, double thmax);
double d(double d0, double b, double th, double thmin, double thmax);

// tmax steps of th[0..iz]; q[1..iz+1] gets the fluxes of the last step. Each step's q(1), the
// flow through the bottom face, is added to *bottom_sum one step after the other.
void step_column(const soilcol::column_params& p, int iz, int tmax, std::span<double> th,
                 std::span<double> q, double* bottom_sum = nullptr);

// A top-flux series as its file gives it: (start time, flux into the soil), in time order.
struct series_record {
  double start, flux;
};

// What the top face turned away, fluxes added one step after the other.
struct turned_away {
  double runoff = 0.0, unmet = 0.0;
};

// Steps first_step .. first_step + steps - 1 of a run under a top-flux series. Step j takes the
// record with the largest start <= (j-1)·dt, looked up anew in every step. The top face takes the
// series flux f as far as the top node can hold it between thmin and thmax (for iz >= 1):
//   f > 0: room = (thmax - thold(iz))·dz/dt - q(iz); f > room: q(iz+1) = -max(room, 0), the rest
//          runs off;
//   f < 0: give = (thold(iz) - thmin)·dz/dt + q(iz); -f > give: q(iz+1) = max(give, 0), the rest
//          is unmet;
// otherwise q(iz+1) = -f.
void step_column_series(const soilcol::column_params& p, int iz, int first_step, int steps,
                        std::span<double> th, std::span<double> q,
                        const std::vector<series_record>& series, double* bottom_sum,
                        turned_away* turned);

// The computed starting profile: th[0] = thmax, each node above from the slope of a steady
// flux, never below th0.
void start_profile(const soilcol::column_params& p, double th0, int iz, std::span<double> th);

// The worked parameter set: soil 1.0E-8, 0.05, 0.40, 0.10, 1.0E-5, 1.0E-6, 1.0E-9, 1.0 and run
// 0.001, 4000, 0.25.
struct worked_column {
  soilcol::column_params p;
  double th0;
  int iz;
};
worked_column worked();

}  // namespace plain
