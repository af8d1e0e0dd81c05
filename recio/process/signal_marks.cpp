// The marks a signal handler touches, and the watched descriptors' flags.
#include "process/signal_marks.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace recio::detail {

volatile std::sig_atomic_t pending_signal = 0;
volatile std::sig_atomic_t operation_depth = 0;

namespace {

// Descriptors made non-blocking by a pending signal, with the flags they had.
constexpr int watch_room = 3;
volatile std::sig_atomic_t watched_fd[watch_room] = {-1, -1, -1};
volatile std::sig_atomic_t watched_flags[watch_room] = {};
volatile std::sig_atomic_t waits_stopped = 0;

}  // namespace

void enter_closing() { operation_depth = 1; }

void watch_descriptor(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) return;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  for (int i = 0; i < watch_room; ++i) {
    if (watched_fd[i] >= 0) continue;
    watched_flags[i] = flags;
    watched_fd[i] = fd;
    return;
  }
}

void stop_waits() {
  for (int i = 0; i < watch_room; ++i) {
    if (watched_fd[i] >= 0) fcntl(watched_fd[i], F_SETFL, watched_flags[i] | O_NONBLOCK);
  }
  waits_stopped = 1;
}

void restore_descriptors() {
  if (!waits_stopped) return;
  for (int i = 0; i < watch_room; ++i) {
    if (watched_fd[i] >= 0) fcntl(watched_fd[i], F_SETFL, watched_flags[i]);
  }
  waits_stopped = 0;
}

}  // namespace recio::detail
