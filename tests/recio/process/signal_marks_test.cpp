// The descriptors whose waits a pending signal stops: which ones are watched, made non-blocking
// by stop_waits and given their flags back by restore_descriptors, once.
#include "process/signal_marks.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace recio::detail;

enum class act { watch_pipes, watch_file, stop, restore, set_nonblocking };

struct watch_row {
  int line;
  const char* what;
  int pipes;  // read ends of this many pipes, then one regular file
  std::vector<act> acts;
  std::string blocking;  // per descriptor: "n" non-blocking, "b" blocking
};

bool nonblocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }

// Runs the acts on fresh descriptors and tells how each one blocks.
std::string run_acts(const watch_row& row) {
  std::vector<int> fds;
  for (int i = 0; i < row.pipes; ++i) {
    int p[2];
    if (pipe(p) != 0) return "no pipe";
    fds.push_back(p[0]);
  }
  std::FILE* file = std::tmpfile();
  const int file_fd = fileno(file);
  for (act a : row.acts) {
    switch (a) {
      case act::watch_pipes:
        for (int fd : fds) watch_descriptor(fd);
        break;
      case act::watch_file:
        watch_descriptor(file_fd);
        break;
      case act::stop:
        stop_waits();
        break;
      case act::restore:
        restore_descriptors();
        break;
      case act::set_nonblocking:  // as a program might set its own descriptors
        for (int fd : fds) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        break;
    }
  }
  std::string shown;
  for (int fd : fds) shown += nonblocking(fd) ? "n" : "b";
  shown += nonblocking(file_fd) ? "n" : "b";
  return shown;
}

// The watched descriptors are the process's own: each row runs in a child of its own.
std::string in_child(const watch_row& row) {
  int result[2];
  if (pipe(result) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string shown = run_acts(row);
    (void)!write(result[1], shown.data(), shown.size());
    _exit(0);
  }
  close(result[1]);
  std::string shown;
  char buffer[64];
  for (ssize_t n; (n = read(result[0], buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
  close(result[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return shown;
}

const watch_row rows[] = {
    {__LINE__, "a pending signal's stop makes the watched pipes non-blocking", 3,
     {act::watch_pipes, act::watch_file, act::stop}, "nnnb"},
    {__LINE__, "a regular file never waits and is not watched", 0, {act::watch_file, act::stop}, "b"},
    {__LINE__, "room for three: a fourth descriptor is not watched", 4, {act::watch_pipes, act::stop},
     "nnnbb"},
    {__LINE__, "the end gives the flags back", 2, {act::watch_pipes, act::stop, act::restore}, "bbb"},
    {__LINE__, "without a stop the end leaves the flags as the run set them", 1,
     {act::watch_pipes, act::set_nonblocking, act::restore}, "nb"},
    {__LINE__, "the flags are given back once, by the first end", 1,
     {act::watch_pipes, act::stop, act::restore, act::set_nonblocking, act::restore}, "nb"},
};

TEST(watched_descriptors, are_stopped_and_restored_as_the_marks_say) {
  for (const watch_row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.line << ": " << row.what);
    EXPECT_EQ(in_child(row), row.blocking);
  }
}

}  // namespace
