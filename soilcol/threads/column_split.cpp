// The node ranges of the stepping threads from their measured speeds.
#include "threads/column_split.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace soilcol {

void balance_split(std::span<const double> speed, int nodes, int least, double margin,
                   std::span<int> first_node) {
  const int n = static_cast<int>(speed.size());
  double known = 0;
  int counted = 0;
  for (double v : speed) {
    if (std::isfinite(v) && v > 0) {
      known += v;
      ++counted;
    }
  }
  const double fallback = counted > 0 ? known / counted : 1.0;
  auto speed_of = [&](int t) {
    const double v = speed[static_cast<std::size_t>(t)];
    return std::isfinite(v) && v > 0 ? v : fallback;
  };
  auto margin_of = [&](int t) { return n == 1 ? 0.0 : margin * ((t > 0) + (t + 1 < n)); };

  // Equal time T for all: nodes_t = T·speed_t - margin_t, summing to the column.
  double total_speed = 0;
  double total_margin = 0;
  for (int t = 0; t < n; ++t) {
    total_speed += speed_of(t);
    total_margin += margin_of(t);
  }
  const double time = (nodes + total_margin) / total_speed;

  // Each thread first gets its `least` nodes; the rest goes by what each wants beyond that.
  double wanted_total = 0;
  for (int t = 0; t < n; ++t) {
    wanted_total += std::max(0.0, time * speed_of(t) - margin_of(t) - least);
  }
  const int rest = nodes - n * least;
  double wanted_before = 0;
  for (int t = 0; t < n; ++t) {
    const double share = wanted_total > 0 ? wanted_before / wanted_total
                                          : static_cast<double>(t) / n;
    first_node[static_cast<std::size_t>(t)] =
        t * least + static_cast<int>(std::lround(rest * share));
    wanted_before += std::max(0.0, time * speed_of(t) - margin_of(t) - least);
  }
  first_node[static_cast<std::size_t>(n)] = nodes;
}

}  // namespace soilcol
