// The print steps, found one after the other from their rules.
#include "threads/print_steps.hpp"

#include <algorithm>
#include <utility>

namespace soilcol {

print_steps::print_steps(std::vector<int> intervals, std::vector<int> listed, int tmax)
    : intervals_(std::move(intervals)), listed_(std::move(listed)), tmax_(tmax) {
  // after() and most() divide by each interval, so none below 1 may remain.
  std::erase_if(intervals_, [](int n) { return n < 1; });
  std::sort(intervals_.begin(), intervals_.end());
  intervals_.erase(std::unique(intervals_.begin(), intervals_.end()), intervals_.end());
  std::erase_if(listed_, [tmax](int s) { return s < 1 || s > tmax; });
  std::sort(listed_.begin(), listed_.end());
  // Sorted and unique: after() searches the list by bisection and most() counts its entries.
  listed_.erase(std::unique(listed_.begin(), listed_.end()), listed_.end());
}

std::int64_t print_steps::after(std::int64_t j) const {
  std::int64_t next = none;
  for (const int n : intervals_) {
    // The first multiple above j: for n = 10, 19 gives 20 and 20 gives 30. A negative j counts as
    // 0, so step 0 is not returned. In 64 bits the multiple may pass the int range before tmax_
    // rules it out.
    const std::int64_t multiple = (std::max<std::int64_t>(j, 0) / n + 1) * n;
    if (multiple <= tmax_) next = std::min(next, multiple);
  }
  const auto listed = std::upper_bound(listed_.begin(), listed_.end(), j);
  if (listed != listed_.end()) next = std::min<std::int64_t>(next, *listed);
  return next;
}

std::int64_t print_steps::most() const {
  std::int64_t count = static_cast<std::int64_t>(listed_.size());
  // Intervals 4 and 6 with tmax 12 count 3 + 2 = 5, though 12 is shared and only four steps
  // differ.
  for (const int n : intervals_) count += std::max(tmax_, 0) / n;
  return count;
}

}  // namespace soilcol
