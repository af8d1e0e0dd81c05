// The explicit time stepping of the soil column, spread over the cores the process may use.
#pragma once

#include <functional>
#include <span>

#include "kernel_choice.hpp"
#include "parameters.hpp"

namespace soilcol {

// What a progress report sees after step j.
struct progress_report {
  int j;
  std::span<const double> th;  // the profile as it then stands (only nodes 0 .. iz change)
  double bottom_flux_sum;      // q(1) of steps 1 .. j, added one step after the other
};

// Called on the calling thread after every step j that is a multiple of 10000. It should not
// throw; if it does, the remaining steps are still made, without further calls, and the
// exception is rethrown at the end.
using progress_fn = std::function<void(const progress_report&)>;

struct step_options {
  // 0 chooses the count from the cores in the process's affinity mask and the size of the run;
  // a positive count (for tests and benchmarks) is taken as it is, but no thread is given an
  // empty range of nodes. Either way fewer of them step while the machine is found too busy to
  // give each its own core.
  int threads = 0;
  kernel_choice kernel = kernel_choice::best;
  // For tests and benchmarks: the most steps between two meetings of neighbouring threads
  // (0 chooses from the nodes a thread owns; no more than the fewest nodes a thread may own).
  int block = 0;
  // For tests: called on the calling thread at every meeting of all threads, after step j with
  // `stepping` threads at work; returns how many step on (taken between 1 and the threads
  // started) instead of the count measured from their processor time.
  std::function<int(int j, int stepping)> threads_at_meeting = {};
};

// What the whole stepping adds up, over every step made.
struct column_totals {
  double bottom_flux_sum = 0.0;  // q(1) of every step, added in step order
};

// Makes max(tmax, 0) steps on th[0..iz]; q[1..iz+1] receives the fluxes of the last step (q is
// not touched without a step). th must hold at least iz + 1 entries and q at least iz + 2; with
// iz < 0 nothing is computed but the reports are made. The results, the sums included, are the
// same bits for every thread count and kernel, and those of the water balance computed one
// node after the other. Worker threads run with every signal blocked; nothing is allocated
// once the stepping has begun.
column_totals step_column(const column_params& p, int iz, int tmax, std::span<double> th,
                          std::span<double> q, const progress_fn& progress,
                          const step_options& options = {});

}  // namespace soilcol
