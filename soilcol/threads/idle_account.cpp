// Each processor's idle time from the system's account.
// /proc/stat holds a line "cpuN user nice system idle iowait ..." per processor, in clock ticks.
#include "threads/idle_account.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <limits>

namespace soilcol {

namespace {

constexpr double unknown = std::numeric_limits<double>::quiet_NaN();

// A processor's line is some hundred bytes; the longer lines (the interrupt counts) are skipped.
constexpr std::size_t stat_buffer_bytes = 8192;

// Reads an unsigned number at p (blanks skipped); p moves past it. -1 where there is none.
long long take_number(const char*& p, const char* end) {
  while (p < end && *p == ' ') ++p;
  if (p == end || *p < '0' || *p > '9') return -1;
  long long v = 0;
  while (p < end && *p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
  return v;
}

}  // namespace

void take_stat_line(std::string_view line, std::span<const int> processors,
                    std::span<double> idle, double tick) {
  const char* p = line.data();
  const char* const end = p + line.size();
  if (end - p < 4 || std::memcmp(p, "cpu", 3) != 0 || p[3] < '0' || p[3] > '9') return;
  p += 3;
  const long long cpu = take_number(p, end);
  long long field[4] = {};  // user nice system idle
  for (long long& f : field) {
    f = take_number(p, end);
    if (f < 0) return;
  }
  for (std::size_t i = 0; i < processors.size(); ++i) {
    if (processors[i] == cpu) idle[i] = static_cast<double>(field[3]) * tick;
  }
}

double system_idle_account::now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void system_idle_account::read(std::span<const int> processors, std::span<double> idle) {
  for (double& v : idle) v = unknown;
#if defined(__linux__)
  const long ticks = sysconf(_SC_CLK_TCK);
  const int fd = open("/proc/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ticks <= 0) {
    if (fd >= 0) close(fd);
    return;
  }
  // Lines are taken whole from a buffer refilled as it empties; a longer line than the buffer
  // (the interrupt counts) is skipped, and no processor line comes near that length.
  char buffer[stat_buffer_bytes];
  std::size_t held = 0;
  bool skipping = false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer + held, sizeof buffer - held);
    if (n <= 0) break;
    held += static_cast<std::size_t>(n);
    std::size_t start = 0;
    for (std::size_t i = 0; i < held; ++i) {
      if (buffer[i] != '\n') continue;
      if (!skipping) {
        take_stat_line({buffer + start, i - start}, processors, idle, 1.0 / ticks);
      }
      skipping = false;
      start = i + 1;
    }
    if (start == 0 && held == sizeof buffer) {
      skipping = true;  // a line longer than the buffer
      held = 0;
    } else {
      std::memmove(buffer, buffer + start, held - start);
      held -= start;
    }
  }
  close(fd);
#else
  (void)processors;
#endif
}

}  // namespace soilcol
