// The steps after which a run's observed nodes are recorded: the multiples of each interval and
// the listed steps, within 1 .. tmax, held as rules rather than one entry a step.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace soilcol {

class print_steps {
 public:
  static constexpr std::int64_t none = std::numeric_limits<std::int64_t>::max();

  print_steps() = default;  // no print step at all
  // intervals: each at least 1; listed: any order, duplicates allowed. Steps beyond tmax (and
  // below 1) are no print steps.
  print_steps(std::vector<int> intervals, std::vector<int> listed, int tmax);

  // The first print step after step j, or none.
  std::int64_t after(std::int64_t j) const;
  bool empty() const { return after(0) == none; }
  // At least as many as there are print steps (the multiples of two intervals count twice).
  std::int64_t most() const;

 private:
  std::vector<int> intervals_;
  std::vector<int> listed_;  // sorted, each once, within 1 .. tmax
  int tmax_ = 0;
};

}  // namespace soilcol
