// The explicit time stepping of the soil column, spread over the processors the run holds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "lanes/lane_path.hpp"
#include "model/parameters.hpp"
#include "model/top_face.hpp"
#include "model/top_series.hpp"
#include "threads/print_steps.hpp"

namespace soilcol {

class processor_pool;
struct shared_stepping;

// What a progress report sees after step j, the same for every thread count and lane path.
struct progress_report {
  int j;
  std::span<const double> th;  // the profile as it then stands (only nodes 0 .. iz change)
  std::span<const double> q;   // q[1 .. iz+1]: the face fluxes of step j (q[0] unused)
  double bottom_flux_sum;      // q(1) of steps 1 .. j, added one step after the other
  top_sums top;                // what the top face turned away in steps 1 .. j (with a series)
};

// Steps between two progress reports, which the run log counts as its progress intervals.
inline constexpr std::int32_t progress_interval = 10000;

// Called on the calling thread after every step j that is a multiple of progress_interval. It
// should not throw; if it does, the remaining steps are still made, without further calls, and
// the exception is rethrown at the end.
using progress_fn = std::function<void(const progress_report&)>;

// Nodes recorded at the print steps, each by the thread that steps it, with no meeting for it.
struct observed_nodes {
  std::vector<int> nodes;  // each in 1 .. iz, in the order of the records' entries
  print_steps steps;
};

// What the observer sees of print step j: for each observed node in order, th after the step
// and q of the face below it (face `node`) in that step; the same for every thread count and
// lane path.
struct observation_record {
  int j;
  std::span<const double> th;
  std::span<const double> q;
};

// Called on the calling thread for every print step in step order, before the report of the
// same step; with several threads the records wait for the next meeting, which comes early
// where the stepping's storage for them would run out. A throwing observer ends the calls as a
// throwing report does.
using observation_fn = std::function<void(const observation_record&)>;

struct step_options {
  // 0: as many threads as the pool gives processors, up to what the column keeps busy; a
  // positive count steps with exactly that many (but no thread gets an empty range of nodes).
  int threads = 0;
  lane_path lanes = lane_path::best;
  // The most steps between two meetings of neighbouring threads (0 chooses; never more than
  // the fewest nodes a thread owns).
  int block = 0;
  // Where the threads run; null: the machine's processors, shared with the user's other runs.
  processor_pool* processors = nullptr;
  // The top face's flux series, or null: the constant inflow -(p·r0). Must outlive the stepping.
  const top_series* series = nullptr;
};

// What the whole stepping adds up, over every step made.
struct column_totals {
  double bottom_flux_sum = 0.0;  // q(1) of every step, added in step order
  top_sums top;                  // runoff and unmet evaporation of every step, in step order
};

// A stepping made in two parts: the constructor takes all storage, that of the observed nodes'
// records included, and starts the threads (a failure throws, std::bad_alloc among others,
// before anything is stepped; std::invalid_argument for a node outside 1 .. iz); run() makes
// the steps and allocates nothing. Worker threads run with every signal blocked.
class column_stepping {
 public:
  column_stepping(const column_params& p, int iz, int tmax, const step_options& options = {},
                  observed_nodes observed = {});
  ~column_stepping();
  column_stepping(const column_stepping&) = delete;
  column_stepping& operator=(const column_stepping&) = delete;

  // Makes max(tmax, 0) steps on th[0..iz]; q[1..iz+1] receives the fluxes of each reported step
  // before its report and those of the last step at the end (q is not touched without a step).
  // th must hold at least iz + 1 entries and q at least iz + 2; with iz < 0 nothing is computed
  // but the reports are made. The results, the sums included, are the same bits for every
  // thread count, processor and lane path, and those of the water balance computed one node
  // after the other. Called at most once.
  column_totals run(std::span<double> th, std::span<double> q, const progress_fn& progress,
                    const observation_fn& observe = {});

 private:
  std::unique_ptr<shared_stepping> shared_;
};

// A column_stepping made and run at once.
column_totals step_column(const column_params& p, int iz, int tmax, std::span<double> th,
                          std::span<double> q, const progress_fn& progress,
                          const step_options& options = {}, observed_nodes observed = {},
                          const observation_fn& observe = {});

}  // namespace soilcol
