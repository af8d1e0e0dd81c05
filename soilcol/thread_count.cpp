// The thread count of the stepping, from the affinity mask and the amount of work.
#include "thread_count.hpp"

#include <sched.h>

#include <algorithm>
#include <cstdint>

namespace soilcol {

namespace {

// Below this many nodes per thread the meetings between neighbours and the recomputed margins
// cost more than another core gains.
constexpr int least_nodes_per_thread = 128;

// Below this many face evaluations in the whole run, starting threads costs more than it gains.
constexpr std::int64_t least_faces_for_threads = 2'000'000;

}  // namespace

int usable_cores() {
  // The mask may be wider than cpu_set_t on very large machines; grow it until it fits.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const int rc = sched_getaffinity(0, size, set);
    const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (rc == 0) return std::max(count, 1);
  }
  return 1;
}

int column_threads(int requested, int iz, int tmax) {
  const int nodes = iz + 1;
  if (nodes <= 1 || tmax <= 0) return 1;
  if (requested > 0) return std::min(requested, nodes);
  if (static_cast<std::int64_t>(iz) * tmax < least_faces_for_threads) return 1;
  return std::clamp(nodes / least_nodes_per_thread, 1, usable_cores());
}

}  // namespace soilcol
