// The column's own limits on its threads.
#include "threads/thread_count.hpp"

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

int column_threads(int requested, int iz, int tmax, int most) {
  const int nodes = iz + 1;
  if (nodes <= 1 || tmax <= 0) return 1;
  if (requested > 0) return std::min(requested, nodes);
  if (static_cast<std::int64_t>(iz) * tmax < least_faces_for_threads) return 1;
  return std::clamp(nodes / least_nodes_per_thread, 1, std::max(most, 1));
}

}  // namespace soilcol
