// The thread count of the stepping: from the affinity mask and the amount of work at the start,
// and from how long the scheduler keeps the threads from a processor while they run.
#include "thread_count.hpp"

#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <thread>
#include <vector>

namespace soilcol {

namespace {

// Below this many nodes per thread the meetings between neighbours and the recomputed margins
// cost more than another core gains.
constexpr int least_nodes_per_thread = 128;

// Below this many face evaluations in the whole run, starting threads costs more than it gains.
constexpr std::int64_t least_faces_for_threads = 2'000'000;

// A thread that lost more than this share of its time to other work makes the count go down;
// below the calm share the count may go up again.
constexpr double lost_too_much = 0.10;
constexpr double lost_calm = 0.03;
// Shorter intervals than this say nothing reliable about the processor time.
constexpr double least_measured_seconds = 200e-6;
// The longest wait, in meetings, before another thread is tried.
constexpr int most_patience = 64;
// A try of one more thread is given up only when the stepping went slower by more than this:
// one thread more gains less than the rate of a single interval moves on a shared machine, so a
// try that had to step faster would mostly fail by chance, and the count would stay low for
// ever after a passing load had lowered it.
constexpr double more_may_lose = 0.05;

}  // namespace

std::vector<int> usable_processors() {
  std::vector<int> found;
#if defined(CPU_ALLOC) && defined(CPU_ISSET_S)
  // The mask may be wider than cpu_set_t on very large machines; grow it until it fits.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const int rc = sched_getaffinity(0, size, set);
    if (rc == 0) {
      for (int cpu = 0; cpu < cpus; ++cpu) {
        if (CPU_ISSET_S(cpu, size, set)) found.push_back(cpu);
      }
    }
    CPU_FREE(set);
    if (rc == 0) break;
  }
#endif
  return found;
}

int usable_cores() {
  const int masked = static_cast<int>(usable_processors().size());
  if (masked > 0) return masked;
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int column_threads(int requested, int iz, int tmax) {
  const int nodes = iz + 1;
  if (nodes <= 1 || tmax <= 0) return 1;
  if (requested > 0) return std::min(requested, nodes);
  if (static_cast<std::int64_t>(iz) * tmax < least_faces_for_threads) return 1;
  return std::clamp(nodes / least_nodes_per_thread, 1, usable_cores());
}

double thread_cpu_seconds() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
  timespec ts{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0) {
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
  }
#endif
  return std::numeric_limits<double>::quiet_NaN();
}

#if defined(__linux__)
namespace {

// The first line of a short file the system keeps, ended by '\0'; false where it cannot be read.
template <std::size_t size>
bool read_system_text(const char* path, char (&text)[size]) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = read(fd, text, size - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  return true;
}

}  // namespace
#endif

double thread_queued_seconds() {
#if defined(__linux__)
  // "run time, time waiting on a run queue, time slices", the first two in nanoseconds.
  char text[96];
  unsigned long long waited = 0;
  if (read_system_text("/proc/thread-self/schedstat", text) &&
      std::sscanf(text, "%*s %llu", &waited) == 1) {
    return 1e-9 * static_cast<double>(waited);
  }
#endif
  return std::numeric_limits<double>::quiet_NaN();
}

int tasks_ready_to_run() {
#if defined(__linux__)
  // "load averages, running/existing scheduling entities, last process id"
  char text[128];
  int running = -1;
  if (read_system_text("/proc/loadavg", text) &&
      std::sscanf(text, "%*s %*s %*s %d/", &running) == 1) {
    return running;
  }
#endif
  return -1;
}

double lost_share(const thread_time& t) {
  if (!(t.wall >= least_measured_seconds)) return std::numeric_limits<double>::quiet_NaN();
  if (std::isfinite(t.queued)) return std::clamp(t.queued / t.wall, 0.0, 1.0);
  if (!std::isfinite(t.cpu)) return std::numeric_limits<double>::quiet_NaN();
  return std::clamp((t.wall - t.cpu) / t.wall, 0.0, 1.0);
}

bool lost_its_processor(const thread_time& t) { return lost_share(t) > lost_too_much; }

namespace {

// The count after a meeting whose interval ran with the current count.
int judged_count(std::span<const thread_time> times, double rate, active_threads& a) {
  if (a.settling) {
    a.settling = false;
    return a.count;
  }
  double had = 0.0;  // processors' worth of time the threads got
  double worst = 0.0;
  for (const thread_time& t : times) {
    const double lost = lost_share(t);
    if (std::isnan(lost)) return a.count;  // nothing to go by
    had += 1.0 - lost;
    worst = std::max(worst, lost);
  }
  if (a.trying) {
    const bool more = a.count > a.count_before_try;
    int& patience = more ? a.patience : a.patience_fewer;
    a.trying = false;
    const double least_rate = more ? (1.0 - more_may_lose) * a.rate_before_try : a.rate_before_try;
    if (!(rate > least_rate) || (more && worst > lost_too_much)) {
      a.count = a.count_before_try;
      patience = std::min(2 * patience, most_patience);
      a.calm = 0;
      return a.count;
    }
    patience = std::max(1, patience / 2);
  }
  if (worst > lost_too_much) {
    if (a.count > 1) {
      a.count = std::clamp(std::max(static_cast<int>(had), a.count / 2), 1, a.count - 1);
    }
    a.calm = 0;
  } else if (worst < lost_calm) {
    ++a.calm;
    int tried = a.count;
    if (a.count > 1 && a.calm >= a.patience_fewer) {
      tried = a.count - std::max(1, a.count / 4);
    } else if (a.count < a.most && a.calm >= a.patience) {
      tried = a.count + 1;
    }
    if (tried != a.count) {
      a.rate_before_try = rate;
      a.count_before_try = a.count;
      a.trying = true;
      a.count = tried;
      a.calm = 0;
    }
  } else {
    a.calm = 0;
  }
  return a.count;
}

}  // namespace

int next_thread_count(std::span<const thread_time> times, double rate, active_threads& a) {
  const int before = a.count;
  const int after = judged_count(times, rate, a);
  if (after != before) a.settling = true;
  return after;
}

}  // namespace soilcol
