// The explicit time stepping of the soil column, spread over the cores the process may use.
#pragma once

#include <span>

namespace soilcol {

struct column_params {
  double kv, a, d0, b, thmin, thmax, p, r0, dz, dt;
};

// Called on the calling thread after every step j that is a multiple of 10000, with th as it
// then stands (only nodes 0 .. iz change). It should not throw; if it does, the remaining steps
// are still made, without further calls, and the exception is rethrown at the end.
using progress_fn = void (*)(int j, std::span<const double> th, void* context);

// Makes max(tmax, 0) steps on th[0..iz]; q[1..iz+1] receives the fluxes of the last step (q is
// not touched without a step). th must hold at least iz + 1 entries and q at least iz + 2; with
// iz < 0 nothing is computed but the calls of progress are made. The results are the same bits
// for every thread count, and those of the water balance computed one node after the other.
// threads = 0 chooses the count from the cores in the process's affinity mask and the size of
// the run; a positive count (for tests and benchmarks) is taken as it is, but no thread is given
// an empty range of nodes. Worker threads run with every signal blocked; nothing is allocated
// once the stepping has begun.
void step_column(const column_params& p, int iz, int tmax, std::span<double> th,
                 std::span<double> q, progress_fn progress, void* context, int threads = 0);

}  // namespace soilcol
