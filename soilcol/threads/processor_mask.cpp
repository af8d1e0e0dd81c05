// Affinity masks through sched_getaffinity and pthread_setaffinity_np where Linux has them.
#include "threads/processor_mask.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <thread>

namespace soilcol {

std::vector<int> usable_processors() {
  std::vector<int> found;
#if defined(CPU_ALLOC) && defined(CPU_ISSET_S)
  // The mask may be wider than cpu_set_t on very large machines; grow it until it fits.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    // The system refuses a set smaller than its own mask, so a failure leads to another try at
    // twice the size. If all sizes fail, the result stays empty.
    const int rc = sched_getaffinity(0, size, set);
    if (rc == 0) {
      for (int cpu = 0; cpu < cpus; ++cpu) {
        if (CPU_ISSET_S(cpu, size, set)) found.push_back(cpu);
      }
    }
    CPU_FREE(set);
    // Tested only after the set is freed, so neither a success nor a retry leaks it.
    if (rc == 0) break;
  }
#endif
  return found;
}

int usable_cores() {
  const int masked = static_cast<int>(usable_processors().size());
  if (masked > 0) return masked;
  // hardware_concurrency may return 0 where the count is unknown.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

thread_binder::thread_binder(std::vector<int> mask, int threads) : mask_(std::move(mask)) {
#if defined(__linux__) && defined(CPU_ALLOC)
  if (mask_.empty()) return;
  // Processors are numbered from 0, so a mask of 2 and 5 needs room for 6.
  cpus_ = *std::max_element(mask_.begin(), mask_.end()) + 1;
  set_bytes_ = CPU_ALLOC_SIZE(cpus_);
  for (int t = 0; t < threads; ++t) {
    // Each thread has its own set, so threads may bind at the same time without a lock. The
    // pointer owns the set at once, and a throw below frees those already made.
    sets_.emplace_back(CPU_ALLOC(cpus_));
    if (sets_.back() == nullptr) throw std::bad_alloc();
  }
#else
  (void)threads;
#endif
}

void thread_binder::set_free::operator()(void* set) const {
#if defined(__linux__) && defined(CPU_ALLOC)
  // Memory from CPU_ALLOC must go back through CPU_FREE, not delete.
  CPU_FREE(static_cast<cpu_set_t*>(set));
#else
  (void)set;
#endif
}

void thread_binder::bind_calling_thread(int t, int processor) {
#if defined(__linux__) && defined(CPU_ALLOC)
  // An empty mask made no sets, so every call returns here. A processor at or beyond cpus_ has no
  // bit in the set.
  if (t < 0 || static_cast<std::size_t>(t) >= sets_.size() || processor >= cpus_) return;
  auto* set = static_cast<cpu_set_t*>(sets_[static_cast<std::size_t>(t)].get());
  CPU_ZERO_S(set_bytes_, set);
  if (processor >= 0) {
    CPU_SET_S(processor, set_bytes_, set);
  } else {
    for (int p : mask_) CPU_SET_S(p, set_bytes_, set);
  }
  // Binds whichever thread calls; t only picks the storage, so threads binding at once must pass
  // different t.
  pthread_setaffinity_np(pthread_self(), set_bytes_, set);  // a refusal leaves the thread be
#else
  (void)t;
  (void)processor;
#endif
}

}  // namespace soilcol
