// The column's own limits on its threads.
#include "threads/thread_count.hpp"

#include <algorithm>
#include <cstdint>

#include "threads/tuning.hpp"

namespace soilcol {

namespace {

using tuning::least_faces_for_threads;
using tuning::least_nodes_per_thread;

}  // namespace

// Settles the cases in order: trivial columns run alone, a positive request is capped at the node
// count, zero or less chooses by work and size.
int column_threads(int requested, int iz, int tmax, int most) {
  const int nodes = iz + 1;
  if (nodes <= 1 || tmax <= 0) return 1;
  if (requested > 0) return std::min(requested, nodes);
  // Widened before multiplying, as iz * tmax can overflow an int.
  if (static_cast<std::int64_t>(iz) * tmax < least_faces_for_threads) return 1;
  // The inner max keeps clamp's upper bound from falling below 1, which would be undefined.
  return std::clamp(nodes / least_nodes_per_thread, 1, std::max(most, 1));
}

}  // namespace soilcol
