// The share rules of shared_processors; the storage is taken once, so a meeting allocates
// nothing.
#include "processor_share.hpp"

#include <algorithm>

namespace soilcol {

// A call to claim gives up crowded processors, recomputes the run's share, then returns or takes
// locks towards it. The mask must ascend, since index_of bisects it, and its indices also address
// wait_ and free_at_.
shared_processors::shared_processors(std::vector<int> mask, processor_locks& locks)
    : mask_(std::move(mask)), locks_(locks) {
  held_.reserve(mask_.size());
  wait_.assign(mask_.size(), 0);
  free_at_.assign(mask_.size(), 0);
}

int shared_processors::index_of(int processor) const {
  const auto at = std::lower_bound(mask_.begin(), mask_.end(), processor);
  return at != mask_.end() && *at == processor ? static_cast<int>(at - mask_.begin()) : -1;
}

std::span<const int> shared_processors::claim(int wanted, std::span<const int> crowded) {
  ++meeting_;
  for (const int p : crowded) {
    const auto at = std::find(held_.begin(), held_.end(), p);
    const int i = index_of(p);
    if (at == held_.end() || i < 0) continue;
    held_.erase(at);
    locks_.give_back(p);
    // With no earlier wait, a processor given up at meeting 5 waits 1: the taking loop below skips
    // it now and may retry it at meeting 6.
    wait_[i] = std::min(std::max(2 * wait_[i], 1), most_wait);
    free_at_[i] = meeting_ + wait_[i];
  }
  // Runs before the taking loop, so a processor retaken in this call keeps its wait until it
  // survives an interval.
  for (const int p : held_) wait_[index_of(p)] = 0;  // held through a calm interval

  const int runs = std::max(locks_.runs(), 1);
  // Rounds up: 8 processors among 3 runs give (8 + 2) / 3 = 3.
  const int share = std::min((most() + runs - 1) / runs, std::max(wanted, 0));
  while (static_cast<int>(held_.size()) > share) {
    locks_.give_back(held_.back());
    held_.pop_back();
  }
  for (std::size_t i = 0; i < mask_.size() && static_cast<int>(held_.size()) < share; ++i) {
    const int p = mask_[i];
    if (free_at_[i] > meeting_ || std::find(held_.begin(), held_.end(), p) != held_.end()) {
      continue;
    }
    if (locks_.take(p)) held_.push_back(p);
  }
  // The span views held_, so the next claim changes what it shows.
  return held_;
}

}  // namespace soilcol
