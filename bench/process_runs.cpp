// Starting, binding, timing and reaping the bench's child processes. The bench runs on one thread,
// so a forked child may prepare itself freely before it execs or spins.
#include "process_runs.hpp"

#include "threads/processor_mask.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <set>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace scenario {

namespace {

// Busy loops reaped while waiting for runs (only a loop killed from outside ends on its own):
// their numbers may be reused, so they are never signalled again.
std::set<pid_t> loops_ended_early;

volatile std::sig_atomic_t continues = 0;  // only the handler writes it
long child_stops = 0;

void note_continue(int) { continues = continues + 1; }

#ifdef __linux__
cpu_set_t as_set(const cpu_list& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) CPU_SET(c, &set);
  return set;
}
#endif

// In a child: binds it to the processors (nothing where masks are not supported).
void bind_self(const cpu_list& cpus) {
#ifdef __linux__
  if (cpus.empty()) return;
  const cpu_set_t set = as_set(cpus);
  if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
#else
  (void)cpus;
#endif
}

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

}  // namespace

bool masks_supported() {
#ifdef __linux__
  return true;
#else
  return false;
#endif
}

void count_stops() {
  struct sigaction action {};
  action.sa_handler = note_continue;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCONT, &action, nullptr);
}

long stops_seen() { return continues + child_stops; }

cpu_list usable_processors() {
  cpu_list cpus = soilcol::usable_processors();
  if (cpus.empty()) {  // no mask kept: the processors the system counts
    for (int c = 0; c < soilcol::usable_cores(); ++c) cpus.push_back(c);
  }
  return cpus;
}

started_process start_process(const process_request& request) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> words{request.program};
  words.insert(words.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string folder = request.folder.string();
  const std::string errors = (request.folder / "stderr.txt").string();

  started_process run{.pid = -1, .start = wall_clock::now()};
  run.pid = fork();
  if (run.pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(125);
    const int quiet = open("/dev/null", O_RDWR);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (quiet < 0 || err < 0) _exit(125);
    dup2(quiet, 0);
    dup2(quiet, 1);
    dup2(err, 2);
    bind_self(request.mask);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (run.pid < 0) std::perror("fork");
  return run;
}

std::vector<process_times> wait_for(const std::vector<started_process>& runs) {
  std::vector<process_times> times(runs.size());
  std::size_t left = 0;
  for (const started_process& r : runs) left += r.pid > 0 ? 1 : 0;
  while (left > 0) {
    int status = 0;
    rusage usage{};
    const pid_t pid = wait4(-1, &status, WUNTRACED, &usage);
    const wall_clock::time_point end = wall_clock::now();
    if (pid < 0) {
      if (errno == EINTR) continue;
      std::perror("wait4");
      break;
    }
    if (WIFSTOPPED(status)) {
      ++child_stops;
      continue;
    }
    const auto it = std::find_if(runs.begin(), runs.end(),
                                 [pid](const started_process& r) { return r.pid == pid; });
    if (it == runs.end()) {
      std::fprintf(stderr, "a busy loop (process %d) ended while a run was measured\n", pid);
      loops_ended_early.insert(pid);
      continue;
    }
    process_times& t = times[static_cast<std::size_t>(it - runs.begin())];
    t.wall = std::chrono::duration<double>(end - it->start).count();
    t.cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    t.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    t.end = end;
    --left;
  }
  return times;
}

busy_loops::busy_loops(const cpu_list& cpus) {
  for (int cpu : cpus) {
    const pid_t pid = fork();
    if (pid == 0) {
#ifdef __linux__
      // A loop must not outlive a bench that is killed.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
      bind_self({cpu});
      volatile unsigned long spins = 0;
      for (;;) spins = spins + 1;
    }
    if (pid < 0) {
      std::perror("fork");
      continue;
    }
    pids_.push_back(pid);
  }
}

busy_loops::~busy_loops() {
  for (pid_t pid : pids_) {
    if (loops_ended_early.erase(pid) > 0) continue;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

}  // namespace scenario
