// How the stepping threads wait for one another: a short spin while the other is expected
// soon, then a sleep that gives the processor away (perhaps to the very thread waited for).
#pragma once

#include <atomic>
#include <chrono>

#include "threads/tuning.hpp"

namespace soilcol {

// A counter that threads wait on, with the number of threads asleep on it, so that raising it
// costs no system call while nobody sleeps.
struct waitable {
  std::atomic<int> value{0};
  std::atomic<int> sleepers{0};
};

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

// Raises w to v and wakes its sleepers. Everything written before is seen by a thread whose
// wait_until returns because of it.
inline void publish(waitable& w, int v) {
  // The store and the load of sleepers are both sequentially consistent, and so are the
  // sleeper's increment and its load of the value: either the sleeper sees v or this sees it.
  w.value.store(v, std::memory_order_seq_cst);
  if (w.sleepers.load(std::memory_order_seq_cst) > 0) w.value.notify_all();
}

// Waits until w holds at least at_least: spins for about spin_seconds, then sleeps.
inline void wait_until(waitable& w, int at_least, double spin_seconds) {
  using clock = std::chrono::steady_clock;
  if (w.value.load(std::memory_order_acquire) >= at_least) return;
  const clock::time_point deadline =
      clock::now() + std::chrono::duration_cast<clock::duration>(
                         std::chrono::duration<double>(spin_seconds));
  // The clock is read only every few turns: a turn is some tens of nanoseconds.
  for (;;) {
    for (int turn = 0; turn < tuning::turns_between_clock_reads; ++turn) {
      if (w.value.load(std::memory_order_acquire) >= at_least) return;
      cpu_relax();
    }
    if (clock::now() >= deadline) break;
  }
  w.sleepers.fetch_add(1, std::memory_order_seq_cst);
  for (;;) {
    const int seen = w.value.load(std::memory_order_seq_cst);
    if (seen >= at_least) break;
    w.value.wait(seen, std::memory_order_acquire);
  }
  w.sleepers.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace soilcol
