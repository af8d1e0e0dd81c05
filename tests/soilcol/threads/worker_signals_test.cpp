// The stepping's worker threads block every signal, so that the record layer's handlers run on
// the calling thread, and the calling thread's own mask is as it was afterwards.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "column_cases.hpp"
#include "threads/stepping.hpp"

namespace soilcol_test {
namespace {

struct task_masks {
  int before = 0;      // threads of the process besides the caller before the stepping
  std::vector<int> other_tasks;  // the same at each report
  std::vector<std::string> unblocked;  // "task: signal" for every signal a worker lets in
};

// Reads the blocked-signal mask of every thread of this process but the calling one.
int other_threads() {
  int count = -1;  // the caller
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

void inspect_tasks(task_masks& seen) {
  seen.other_tasks.push_back(other_threads());
  const std::string self = std::to_string(gettid());
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    const std::string id = task.path().filename().string();
    if (id == self) continue;
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigBlk:", 0) != 0) continue;
      const std::uint64_t mask = std::stoull(line.substr(7), nullptr, 16);
      for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGFPE, SIGABRT, SIGTRAP, SIGHUP, SIGUSR1,
                      SIGPIPE, SIGALRM}) {
        if ((mask & (std::uint64_t{1} << (sig - 1))) == 0) {
          seen.unblocked.push_back(id + ": " + std::to_string(sig));
        }
      }
    }
  }
}

TEST(worker_signals, workers_block_every_signal_and_the_callers_mask_is_kept) {
  sigset_t before, after;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);

  // Both reports come before the last step, while every worker waits for the next block.
  const column_case c{__LINE__, "worked", soil_values{}, 400, 25000};
  std::vector<double> th(1001), q(403);
  start_profile(c, th);
  task_masks seen;
  seen.before = other_threads();
  soilcol::step_column(params_of(c), c.iz, c.tmax, th, q,
                       [&seen](const soilcol::progress_report&) { inspect_tasks(seen); },
                       {.threads = 4});

  // Three workers at each report (a sanitizer's runtime may add a thread of its own).
  ASSERT_EQ(seen.other_tasks.size(), 2u);
  for (int count : seen.other_tasks) EXPECT_GE(count, seen.before + 3);
  EXPECT_TRUE(seen.unblocked.empty()) << ::testing::PrintToString(seen.unblocked);
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  for (int sig = 1; sig < SIGRTMIN; ++sig) {
    EXPECT_EQ(sigismember(&before, sig), sigismember(&after, sig)) << "signal " << sig;
  }
}

}  // namespace
}  // namespace soilcol_test
