// The processors of the stepping threads: one each from the affinity mask while nothing else
// runs, the whole mask for a thread that lost time to other work, and a processor of its own for
// one that lost time to another stepping thread.
#include "thread_places.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace soilcol {

thread_places::thread_places(std::vector<int> processors, int threads, int others)
    : processors_(std::move(processors)),
      place_(static_cast<std::size_t>(std::max(threads, 0)), -1),
      other_work_(processors_.size(), -1) {
  if (threads < 1 || others < 0) return;
  if (processors_.size() < static_cast<std::size_t>(threads) + static_cast<std::size_t>(others)) {
    return;
  }
  std::copy(processors_.begin(), processors_.begin() + threads, place_.begin());
}

int thread_places::processor(int t) const { return place_[static_cast<std::size_t>(t)]; }

bool thread_places::after_meeting(const std::vector<int>& seen, const std::vector<bool>& lost,
                                  int meeting) {
  const std::size_t stepped = std::min({seen.size(), lost.size(), place_.size()});
  const auto index_of = [this](int processor) {
    const auto at = std::find(processors_.begin(), processors_.end(), processor);
    return at == processors_.end() ? -1 : static_cast<int>(at - processors_.begin());
  };
  const auto shared = [&](std::size_t t, std::size_t from, std::size_t to) {
    for (std::size_t u = from; u < to; ++u) {
      if (u != t && seen[u] == seen[t]) return true;
    }
    return false;
  };
  // First every processor where other work was seen, so that no thread is moved onto one.
  for (std::size_t t = 0; t < stepped; ++t) {
    const int i = index_of(seen[t]);
    if (lost[t] && i >= 0 && !shared(t, 0, stepped)) {
      other_work_[static_cast<std::size_t>(i)] = meeting;
    }
  }
  bool moved = false;
  std::vector<bool> taken(processors_.size(), false);
  for (std::size_t t = 0; t < place_.size(); ++t) {
    const int i = t < stepped ? index_of(seen[t]) : -1;
    if (i >= 0) taken[static_cast<std::size_t>(i)] = true;
    const int bound = index_of(place_[t]);
    if (bound >= 0) taken[static_cast<std::size_t>(bound)] = true;
  }
  for (std::size_t t = 0; t < stepped; ++t) {
    if (!lost[t] || seen[t] < 0) continue;
    if (!shared(t, 0, stepped)) {
      place_[t] = -1;  // other work wants this processor
      continue;
    }
    if (!shared(t, 0, t)) continue;  // the first on the processor stays
    int best = -1;
    for (std::size_t i = 0; i < processors_.size(); ++i) {
      const int when = other_work_[i];
      if (taken[i] || (when >= 0 && when + 1 >= meeting)) continue;
      if (best < 0 || when < other_work_[static_cast<std::size_t>(best)]) {
        best = static_cast<int>(i);
      }
    }
    if (best < 0) continue;
    taken[static_cast<std::size_t>(best)] = true;
    place_[t] = processors_[static_cast<std::size_t>(best)];
    moved = true;
  }
  return moved;
}

void thread_places::bind_calling_thread(int processor) const {
#if defined(__linux__) && defined(CPU_ALLOC)
  const std::vector<int> one{processor};
  const std::vector<int>& to = processor >= 0 ? one : processors_;
  if (to.empty()) return;
  const int cpus = *std::max_element(to.begin(), to.end()) + 1;
  cpu_set_t* set = CPU_ALLOC(cpus);
  if (set == nullptr) return;
  const std::size_t size = CPU_ALLOC_SIZE(cpus);
  CPU_ZERO_S(size, set);
  for (int p : to) CPU_SET_S(p, size, set);
  pthread_setaffinity_np(pthread_self(), size, set);  // a refusal leaves the thread where it is
  CPU_FREE(set);
#else
  (void)processor;  // no per-thread affinity on this system
#endif
}

int current_processor() {
#if defined(__linux__)
  return sched_getcpu();
#else
  return -1;
#endif
}

}  // namespace soilcol
