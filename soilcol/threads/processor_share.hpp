// Which processors the stepping threads run on, decided at every meeting of the threads.
#pragma once

#include <span>
#include <vector>

#include "threads/idle_account.hpp"
#include "threads/processor_locks.hpp"
#include "threads/tuning.hpp"

namespace soilcol {

// The processors of a run's stepping threads.
class processor_pool {
 public:
  virtual ~processor_pool() = default;

  // The most threads the pool can give a processor each.
  virtual int most() const = 0;

  // At a meeting: the processors to step on until the next one, one thread each, at most
  // `wanted` (-1 for a thread the system places). `crowded` lists the processors on which a
  // thread lost most of its time since the last meeting. An empty answer: one thread steps,
  // placed by the system.
  virtual std::span<const int> claim(int wanted, std::span<const int> crowded) = 0;
};

// The machine's processors, shared with the other runs of the same lock file:
// - a run holds at most its share, the mask's processors divided by the runs registered whose
//   masks meet this one (rounded up), and takes only processors no other run holds;
// - a processor on which a thread was crowded out is given up, and taken again only once the
//   system has counted it idle for at least half of the time between two looks at least
//   least_look_seconds apart (where the system does not tell, after that time).
class shared_processors final : public processor_pool {
 public:
  // The least time between two looks at the idle account (tuning.hpp).
  static constexpr double least_look_seconds = tuning::least_look_seconds;

  shared_processors(std::vector<int> mask, processor_locks& locks, idle_account& idle);

  int most() const override { return static_cast<int>(mask_.size()); }
  std::span<const int> claim(int wanted, std::span<const int> crowded) override;

 private:
  int index_of(int processor) const;
  bool free_again(std::size_t i, double now);

  std::vector<int> mask_;
  processor_locks& locks_;
  idle_account& idle_;
  std::vector<int> held_;  // thread t steps on held_[t]; the last taken is given back first
  // By mask index, for a processor given up: the time and its idle seconds at the last look
  // (the time is NaN for one not given up).
  std::vector<double> looked_at_, idle_then_;
  std::vector<double> idle_now_;
};

}  // namespace soilcol
