// Two soilcol runs in one folder: the second, started while the first lives, refuses at once with
// one line naming the folder and touches no file; the first ends as if alone. A reader of the
// profiles meanwhile sees the old profile or the whole new one. A killed run leaves no lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "end_support.hpp"
// Declares namespace soilcol, so the program's path below is named faults::soilcol.
#include "threads/processor_mask.hpp"

namespace {

using namespace faults;
using namespace std::chrono_literals;
using test_support::process_result;
using test_support::running_process;

// On one processor a run of some tenths of a second, longer than the longest delay below and the
// second run's start together, so that the second meets it (the test tells when it did not);
// unoptimized, under the sanitizers, a tenth of the steps take as long.
run_values long_run() {
  run_values v;
  v.iz = "20000";
#if defined(NDEBUG)
  v.tmax = "20000";
#else
  v.tmax = "2000";
#endif
  return v;
}

// A run of the folder on the k-th processor this test may use (counted round), with its
// stepping's one thread; where the system keeps no mask, on any.
test_support::process_options on_one_processor(const run_folder& folder, int k) {
  test_support::process_options options = folder.options();
  const std::vector<int> usable = ::soilcol::usable_processors();
  if (!usable.empty()) options.processor = usable[static_cast<std::size_t>(k) % usable.size()];
  return options;
}

// The delays of the second run, each test on a processor of its own where there are enough.
constexpr int delays_ms[] = {0, 2, 10, 50, 200};

int delay_index(int ms) {
  return static_cast<int>(std::find(std::begin(delays_ms), std::end(delays_ms), ms) -
                          std::begin(delays_ms));
}

const ends::normal_files& reference() {
  static const ends::normal_files files = ends::normal_run_files(long_run());
  return files;
}

std::string refusal_of(const run_folder& folder) {
  return "soilcol: refused: another soilcol run is using the folder " +
         fs::canonical(folder.run_dir()).string() + "\n";
}

bool refused(const process_result& r, const run_folder& folder) {
  return r.killed_by(SIGABRT) && r.err == refusal_of(folder) && r.out.empty();
}

bool ended_alone(const process_result& r) {
  return r.exited_with(0) && r.err.empty() && r.out == reference().out;
}

// Still running (not yet ended): whether a run started now meets it.
bool alive(const running_process& p) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(p.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

// Stops the process once it has opened its balance (so it holds its folder); false when it ended
// first. It is then left to be waited for.
bool stopped_while_running(running_process& p, const run_folder& folder) {
  if (!ends::wait_for_path(folder.run_dir() / "balance.txt", 20s)) return false;
  p.send(SIGSTOP);
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(p.pid()), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) return false;
  return info.si_code == CLD_STOPPED;
}

// Reads both profiles over and over while the runs go on: each read must be the earlier
// profile or the whole new one.
class profile_reader {
 public:
  explicit profile_reader(const run_folder& folder)
      : thread_([this, dir = folder.run_dir()] { watch(dir); }) {}
  ~profile_reader() { stop(); }
  // Ends the reading; answers how many reads were made.
  int stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return reads_;
  }
  // One more than the size of the first read that was neither profile; 0 when there was none.
  std::size_t bad_size() const { return bad_size_; }

 private:
  void watch(const fs::path& dir) {
    while (!done_) {
      for (const char* name : {"steady.txt", "steady.tmp"}) {
        const std::string text = test_support::read_file(dir / name);
        ++reads_;
        if (text != ends::old_steady && text != reference().profile && bad_size_ == 0) {
          bad_size_ = text.size() + 1;  // an empty file counts too
        }
      }
    }
  }
  std::atomic<bool> done_{false};
  std::atomic<int> reads_{0};
  std::atomic<std::size_t> bad_size_{0};
  std::thread thread_;
};

void expect_files_of_one_run(const run_folder& folder) {
  EXPECT_EQ(folder.read("log.txt"), reference().log);
  EXPECT_EQ(folder.read("balance.txt"), reference().balance);
  EXPECT_EQ(folder.read("steady.txt"), reference().profile);
  EXPECT_EQ(folder.read("steady.tmp"), reference().profile);
  EXPECT_EQ(folder.entries(), (std::set<std::string>{"balance.txt", "log.txt", "parameter.txt",
                                                     "steady.tmp", "steady.txt"}));
}

// The second run starts after a delay; whichever takes the folder first runs alone.
class second_run_at_a_delay : public ::testing::TestWithParam<int> {};

TEST_P(second_run_at_a_delay, refuses_or_waits_for_nothing_and_leaves_one_runs_files) {
  reference();
  for (int trial = 0; trial < 2; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    run_folder folder(soil_values{}, long_run());
    folder.write("steady.txt", ends::old_steady);
    folder.write("steady.tmp", ends::old_steady);
    profile_reader reader(folder);
    const int processor = delay_index(GetParam());
    running_process first(faults::soilcol, on_one_processor(folder, processor));
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
    const bool first_alive = alive(first);
    running_process second(faults::soilcol, on_one_processor(folder, processor));
    const process_result b = second.wait();
    const process_result a = first.wait();
    ASSERT_FALSE(a.timed_out || b.timed_out) << a.describe() << "; " << b.describe();
    const int reads = reader.stop();
    if (first_alive) {
      // One of them refused; which one depends on which took the lock first.
      EXPECT_TRUE((ended_alone(a) && refused(b, folder)) || (refused(a, folder) && ended_alone(b)))
          << "first: " << a.describe() << " " << a.err << "second: " << b.describe() << " " << b.err;
    } else {
      EXPECT_TRUE(ended_alone(a) && ended_alone(b)) << a.describe() << "; " << b.describe();
    }
    EXPECT_EQ(reader.bad_size(), 0u) << "a reader saw " << reader.bad_size() - 1 << " bytes";
    EXPECT_GT(reads, 0);
    expect_files_of_one_run(folder);
  }
}

INSTANTIATE_TEST_SUITE_P(soilcol, second_run_at_a_delay, ::testing::ValuesIn(delays_ms),
                         [](const auto& info) { return std::to_string(info.param) + "_ms"; });

void expect_a_second_run_refused_while_stopped(const run_folder& folder, running_process& first) {
  const std::string log_so_far = folder.read("log.txt");
  const std::string balance_so_far = folder.read("balance.txt");
  const std::set<std::string> entries = folder.entries();

  const process_result b = test_support::run_process(faults::soilcol, folder.options());
  EXPECT_TRUE(refused(b, folder)) << b.describe() << " " << b.err;
  EXPECT_EQ(folder.read("log.txt"), log_so_far);
  EXPECT_EQ(folder.read("balance.txt"), balance_so_far);
  EXPECT_EQ(folder.read("steady.txt"), ends::old_steady);
  EXPECT_EQ(folder.read("steady.tmp"), ends::old_steady);
  EXPECT_EQ(folder.entries(), entries);

  first.send(SIGCONT);
  const process_result a = first.wait();
  EXPECT_TRUE(ended_alone(a)) << a.describe() << " " << a.err;
  expect_files_of_one_run(folder);
}

// While the first run is stopped the second refuses at once, touching nothing; the first then
// goes on as if alone.
TEST(one_run_per_folder, a_stopped_run_still_holds_its_folder) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    run_folder folder(soil_values{}, long_run());
    folder.write("steady.txt", ends::old_steady);
    folder.write("steady.tmp", ends::old_steady);
    running_process first(faults::soilcol, folder.options());
    if (!stopped_while_running(first, folder)) continue;  // it ended first: try again
    expect_a_second_run_refused_while_stopped(folder, first);
    return;
  }
  FAIL() << "the first run was never stopped while it ran";
}

// The system drops the lock with the process, however it ends: killed while stopped, it held the
// folder to its last moment.
TEST(one_run_per_folder, a_killed_run_leaves_the_folder_free) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    run_folder folder(soil_values{}, long_run());
    running_process first(faults::soilcol, folder.options());
    const bool stopped = stopped_while_running(first, folder);
    first.send(SIGKILL);
    const process_result a = first.wait();
    if (!stopped) continue;  // it ended first: try again
    EXPECT_TRUE(a.killed_by(SIGKILL)) << a.describe();
    const process_result b = test_support::run_process(faults::soilcol, folder.options());
    EXPECT_TRUE(ended_alone(b)) << b.describe() << " " << b.err;
    expect_files_of_one_run(folder);
    return;
  }
  FAIL() << "the first run was never stopped while it ran";
}

// The lock is the folder's: a run in another folder goes on beside a stopped one.
TEST(one_run_per_folder, runs_in_two_folders_do_not_meet) {
  run_folder held(soil_values{}, long_run());
  running_process first(faults::soilcol, held.options());
  const bool stopped = stopped_while_running(first, held);
  run_folder other(soil_values{}, run_values{});
  const process_result b = other.run_soilcol();
  EXPECT_TRUE(b.exited_with(0)) << b.describe() << " " << b.err;
  if (stopped) first.send(SIGCONT);
  EXPECT_TRUE(ended_alone(first.wait()));
}

}  // namespace
