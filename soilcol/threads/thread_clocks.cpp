// Thread clocks from clock_gettime and, on Linux, the scheduler's statistics of the thread.
#include "threads/thread_clocks.hpp"
#include "threads/tuning.hpp"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace soilcol {

namespace {

using tuning::crowded_share;
using tuning::least_measured_seconds;

// "/proc/thread-self/schedstat" holds three numbers of at most twenty digits.
constexpr std::size_t schedstat_bytes = 96;

}  // namespace

double thread_cpu_seconds() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
  timespec ts{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0) {
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
  }
#endif
  return std::numeric_limits<double>::quiet_NaN();
}

double thread_queued_seconds() {
#if defined(__linux__)
  // "run time, time waiting on a run queue, time slices", the first two in nanoseconds.
  const int fd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[schedstat_bytes];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    unsigned long long waited = 0;
    if (n > 0) {
      text[n] = '\0';
      if (std::sscanf(text, "%*s %llu", &waited) == 1) return 1e-9 * static_cast<double>(waited);
    }
  }
#endif
  return std::numeric_limits<double>::quiet_NaN();
}

double lost_share(const thread_time& t) {
  if (!(t.wall >= least_measured_seconds)) return std::numeric_limits<double>::quiet_NaN();
  if (std::isfinite(t.queued)) return std::clamp(t.queued / t.wall, 0.0, 1.0);
  if (!std::isfinite(t.cpu)) return std::numeric_limits<double>::quiet_NaN();
  return std::clamp((t.wall - t.cpu) / t.wall, 0.0, 1.0);
}

bool crowded_out(const thread_time& t) { return lost_share(t) > crowded_share; }

}  // namespace soilcol
