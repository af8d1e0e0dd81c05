// The explicit time stepping of the soil column.
#pragma once

#include <span>

namespace soilcol {

struct column_params {
  double kv, a, d0, b, thmin, thmax, p, r0, dz, dt;
};

// Called after every step j that is a multiple of 10000, with the profile as it then stands.
using progress_fn = void (*)(int j, std::span<const double> th, void* context);

// Makes max(tmax, 0) steps on th[0..iz]; q[1..iz+1] receives the fluxes of the last step.
// th must hold at least iz + 1 entries and q at least iz + 2. threads = 0 chooses the count
// from the cores the process may use; another count is for tests and benchmarks.
void step_column(const column_params& p, int iz, int tmax, std::span<double> th,
                 std::span<double> q, progress_fn progress, void* context, int threads = 0);

}  // namespace soilcol
