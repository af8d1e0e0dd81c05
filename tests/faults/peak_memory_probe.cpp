// Runs a program and writes its peak resident size in KiB to a file, then ends the way the
// program ended (same exit status, or same signal). A test cannot measure this itself: a child
// forked from the test counts the test's own pages until it executes the program.
//
// usage: peak_memory_probe REPORT_FILE PROGRAM [ARGUMENT...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>

namespace {

volatile sig_atomic_t measured_child = 0;

// A test that gives up on the probe ends the program with it, rather than leaving it running.
void pass_on(int sig) {
  if (measured_child > 0) kill(static_cast<pid_t>(measured_child), sig);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s REPORT_FILE PROGRAM [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  const pid_t probe = getpid();
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
#ifdef __linux__
    // Killed outright, the probe takes the program with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != probe) _exit(127);
#endif
    execv(argv[2], argv + 2);
    _exit(127);
  }
  measured_child = child;
  struct sigaction forward {};
  forward.sa_handler = pass_on;
  sigemptyset(&forward.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(sig, &forward, nullptr);

  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 2;
  }
  if (std::FILE* report = std::fopen(argv[1], "w")) {
    std::fprintf(report, "%ld\n", usage.ru_maxrss);
    std::fclose(report);
  }
  if (WIFSIGNALED(status)) {
    std::signal(WTERMSIG(status), SIG_DFL);
    std::raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
