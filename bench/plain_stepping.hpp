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
