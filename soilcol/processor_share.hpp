// Which processors the stepping threads run on, decided at every meeting of the threads.
#pragma once

#include <span>
#include <vector>

#include "processor_locks.hpp"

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
// - a run holds at most its share, the mask's processors divided by the runs registered
//   (rounded up), and takes only processors no other run holds;
// - a processor on which a thread was crowded out is given up, and tried again only after a
//   wait of 1, 2, 4 ... meetings (at most most_wait), doubled each time it is given up again and
//   forgotten once a thread has held it through a calm interval.
class shared_processors final : public processor_pool {
 public:
  // Waits longer than this would keep a run from processors long after the other work there
  // ended; a failed try costs one interval in most_wait.
  static constexpr int most_wait = 64;

  shared_processors(std::vector<int> mask, processor_locks& locks);

  int most() const override { return static_cast<int>(mask_.size()); }
  std::span<const int> claim(int wanted, std::span<const int> crowded) override;

 private:
  int index_of(int processor) const;

  std::vector<int> mask_;
  processor_locks& locks_;
  std::vector<int> held_;      // processors, in the order they were taken
  std::vector<int> wait_;      // by mask index: meetings to wait after the last give-up, or 0
  std::vector<long> free_at_;  // by mask index: the first meeting it may be taken again
  long meeting_ = 0;
};

}  // namespace soilcol
