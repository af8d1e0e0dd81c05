// The share rules of shared_processors; the storage is taken once, so a meeting allocates
// nothing.
#include "threads/processor_share.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace soilcol {

namespace {

constexpr double never = std::numeric_limits<double>::quiet_NaN();

}  // namespace

shared_processors::shared_processors(std::vector<int> mask, processor_locks& locks,
                                     idle_account& idle)
    : mask_(std::move(mask)), locks_(locks), idle_(idle) {
  held_.reserve(mask_.size());
  looked_at_.assign(mask_.size(), never);
  idle_then_.assign(mask_.size(), never);
  idle_now_.assign(mask_.size(), never);
  locks_.announce(mask_);
}

int shared_processors::index_of(int processor) const {
  const auto at = std::lower_bound(mask_.begin(), mask_.end(), processor);
  return at != mask_.end() && *at == processor ? static_cast<int>(at - mask_.begin()) : -1;
}

// Whether processor mask_[i], given up, has room again; a look that finds none starts the next.
bool shared_processors::free_again(std::size_t i, double now) {
  const double elapsed = now - looked_at_[i];
  if (!(elapsed >= least_look_seconds)) return false;
  const double idle = idle_now_[i] - idle_then_[i];
  if (std::isnan(idle) || idle >= tuning::idle_share_to_come_back * elapsed) return true;
  looked_at_[i] = now;
  idle_then_[i] = idle_now_[i];
  return false;
}

std::span<const int> shared_processors::claim(int wanted, std::span<const int> crowded) {
  // The system's account is read only when a processor is given up or due for a look.
  const double now = idle_.now();
  const bool due = std::any_of(looked_at_.begin(), looked_at_.end(),
                               [now](double t) { return now - t >= least_look_seconds; });
  if (!crowded.empty() || due) idle_.read(mask_, idle_now_);
  for (const int p : crowded) {
    const auto at = std::find(held_.begin(), held_.end(), p);
    const int i = index_of(p);
    if (at == held_.end() || i < 0) continue;
    // The last one takes its place: one thread moves, not every thread after it.
    *at = held_.back();
    held_.pop_back();
    locks_.give_back(p);
    looked_at_[i] = now;
    idle_then_[i] = idle_now_[i];
  }

  // Runs on processors apart from this mask take nothing from it.
  const int runs = std::max(locks_.runs_meeting(mask_), 1);
  const int share = std::min((most() + runs - 1) / runs, std::max(wanted, 0));
  while (static_cast<int>(held_.size()) > share) {
    locks_.give_back(held_.back());
    held_.pop_back();
  }
  for (std::size_t i = 0; i < mask_.size() && static_cast<int>(held_.size()) < share; ++i) {
    const int p = mask_[i];
    if (std::find(held_.begin(), held_.end(), p) != held_.end()) continue;
    if (!std::isnan(looked_at_[i]) && !free_again(i, now)) continue;
    if (locks_.take(p)) {
      held_.push_back(p);
      looked_at_[i] = never;
    }
  }
  return held_;
}

}  // namespace soilcol
