// The processors of the stepping threads: one each from the affinity mask until a thread loses
// time there, and the whole mask again afterwards.
#include "thread_places.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>

namespace soilcol {

thread_places::thread_places(std::vector<int> processors, int threads, int others)
    : processors_(std::move(processors)) {
  if (threads < 1 || others < 0) return;
  if (processors_.size() < static_cast<std::size_t>(threads) + static_cast<std::size_t>(others)) {
    return;
  }
  place_.assign(processors_.begin(), processors_.begin() + threads);
}

int thread_places::processor(int t) const {
  return placing() ? place_[static_cast<std::size_t>(t)] : -1;
}

void thread_places::free(int t) {
  if (placing()) place_[static_cast<std::size_t>(t)] = -1;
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

int tasks_ready_to_run() {
#if defined(__linux__)
  // "load averages, running/existing scheduling entities, last process id"
  const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[128];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return -1;
  text[n] = '\0';
  int running = -1;
  if (std::sscanf(text, "%*s %*s %*s %d/", &running) != 1) return -1;
  return running;
#else
  return -1;
#endif
}

}  // namespace soilcol
