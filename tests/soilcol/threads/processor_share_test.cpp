// Processors shared among runs through the lock file: what another run holds, what a run of its
// own takes, what it gives back when more runs come or other work crowds a thread out, and the
// stepping telling its pool which processors were crowded.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "column_cases.hpp"
#include "threads/processor_locks.hpp"
#include "threads/processor_mask.hpp"
#include "threads/processor_share.hpp"
#include "threads/stepping.hpp"

namespace soilcol_test {
namespace {

namespace fs = std::filesystem;

// A lock file in a folder of the test's own.
class lock_folder {
 public:
  lock_folder() {
    char name[] = "/tmp/processor_share_test.XXXXXX";
    root_ = mkdtemp(name);
  }
  ~lock_folder() { fs::remove_all(root_); }
  std::string file() const { return (root_ / "locks").string(); }
  fs::path root() const { return root_; }

 private:
  fs::path root_;
};

// Another run in a process of its own: registered in the lock file, holding `held`, until it is
// killed (the system then releases its locks, as at any end of a run). With a mask it tells the
// others the processors it may use; without one it is a run that tells nothing.
class other_run {
 public:
  other_run(const std::string& file, std::vector<int> held,
            std::optional<std::vector<int>> mask = std::nullopt) {
    int ready[2];
    if (pipe(ready) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      soilcol::processor_locks locks(file);
      if (mask) locks.announce(*mask);
      bool all = locks.shared();
      for (int p : held) all = locks.take(p) && all;
      const char c = all ? 'y' : 'n';
      if (write(ready[1], &c, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char c = 0;
    ok_ = read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
  }
  ~other_run() { end(); }
  bool ok() const { return ok_; }
  void end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

// An account whose clock and idle times the test sets.
class set_account final : public soilcol::idle_account {
 public:
  double now() override { return time; }
  void read(std::span<const int> processors, std::span<double> out) override {
    ++reads;
    for (std::size_t i = 0; i < processors.size(); ++i) {
      out[i] = static_cast<std::size_t>(processors[i]) < idle.size() ? idle[processors[i]] : 0.0;
    }
  }
  double time = 100.0;
  std::vector<double> idle = std::vector<double>(16, 0.0);  // by processor
  int reads = 0;
};

std::vector<int> claimed(soilcol::shared_processors& pool, int wanted,
                         std::vector<int> crowded = {}) {
  const std::span<const int> got = pool.claim(wanted, crowded);
  return {got.begin(), got.end()};
}

TEST(processor_locks, another_runs_locks_hold_until_it_ends_even_by_sigkill) {
  lock_folder folder;
  soilcol::processor_locks mine(folder.file());
  ASSERT_TRUE(mine.shared());
  EXPECT_EQ(mine.runs(), 1);
  other_run other(folder.file(), {0, 1});
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(mine.runs(), 2);
  EXPECT_FALSE(mine.take(0));
  EXPECT_FALSE(mine.take(1));
  EXPECT_TRUE(mine.take(2));
  {
    other_run third(folder.file(), {});
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(mine.runs(), 3);
  }
  other.end();
  EXPECT_EQ(mine.runs(), 1);
  EXPECT_TRUE(mine.take(0));
  EXPECT_TRUE(mine.take(1));
}

// The system answers a query with the conflicting lock of the run that took its locks first,
// not the lowest slot: a run that took a slot another run left is answered last. Every slot
// counts however the answers come.
TEST(processor_locks, every_run_counts_whichever_slots_they_hold) {
  lock_folder folder;
  std::vector<std::unique_ptr<other_run>> runs;
  for (int i = 0; i < 7; ++i) {
    runs.push_back(std::make_unique<other_run>(folder.file(), std::vector<int>{}));
    ASSERT_TRUE(runs.back()->ok());
  }
  // Slots 0, 2, 3 and 5 left, then taken again by runs that come later.
  for (int slot : {0, 2, 3, 5}) runs[slot]->end();
  for (int i = 0; i < 3; ++i) {
    runs.push_back(std::make_unique<other_run>(folder.file(), std::vector<int>{i + 4}));
    ASSERT_TRUE(runs.back()->ok());
  }
  // Held: slots 0 to 4 and 6, and 5 by this run.
  soilcol::processor_locks mine(folder.file());
  ASSERT_TRUE(mine.shared());
  EXPECT_EQ(mine.runs(), 7);
  runs[1]->end();
  EXPECT_EQ(mine.runs(), 6);
}

// Runs whose processors do not meet this run's mask do not count against its share; a run that
// has not told its processors (a run of an earlier soilcol) counts as meeting every mask.
TEST(processor_locks, only_runs_whose_processors_meet_the_mask_count) {
  struct row {
    int line;
    std::vector<std::optional<std::vector<int>>> others;  // each other run's mask
    std::vector<int> mine;
    int want;
  };
  const std::vector<int> zero_to_three{0, 1, 2, 3}, eight_to_eleven{8, 9, 10, 11};
  for (const row& r : {
           row{__LINE__, {eight_to_eleven}, zero_to_three, 1},
           row{__LINE__, {eight_to_eleven, eight_to_eleven}, zero_to_three, 1},
           row{__LINE__, {std::vector<int>{3, 4}}, zero_to_three, 2},
           row{__LINE__, {eight_to_eleven, zero_to_three}, zero_to_three, 2},
           row{__LINE__, {std::nullopt}, zero_to_three, 2},  // tells nothing: meets
           row{__LINE__, {eight_to_eleven, std::nullopt}, eight_to_eleven, 3},
       }) {
    SCOPED_TRACE(r.line);
    lock_folder folder;
    std::vector<std::unique_ptr<other_run>> others;
    for (const auto& mask : r.others) {
      others.push_back(std::make_unique<other_run>(folder.file(), std::vector<int>{}, mask));
      ASSERT_TRUE(others.back()->ok());
    }
    soilcol::processor_locks locks(folder.file());
    locks.announce(r.mine);
    EXPECT_EQ(locks.runs_meeting(r.mine), r.want);
    EXPECT_EQ(locks.runs(), static_cast<int>(r.others.size()) + 1);
  }
}

// A slot left by a run that told its mask is unknown again for the run that takes it next.
TEST(processor_locks, a_slot_taken_again_forgets_the_mask_of_the_run_before) {
  lock_folder folder;
  {
    other_run first(folder.file(), {}, std::vector<int>{8, 9});
    ASSERT_TRUE(first.ok());
  }
  other_run next(folder.file(), {});  // the same slot, telling nothing
  ASSERT_TRUE(next.ok());
  soilcol::processor_locks mine(folder.file());
  EXPECT_EQ(mine.runs_meeting(std::vector<int>{0, 1}), 2);
}

// A lock file that is a link or no regular file is not used: the run is on its own, every
// processor free to it.
TEST(processor_locks, a_link_or_a_folder_in_the_files_place_leaves_the_run_on_its_own) {
  lock_folder folder;
  fs::create_directory(folder.root() / "target");
  fs::create_symlink(folder.root() / "target" / "locks", folder.root() / "link");
  fs::create_directory(folder.root() / "folder");
  for (const fs::path& path : {folder.root() / "link", folder.root() / "folder"}) {
    SCOPED_TRACE(path.string());
    soilcol::processor_locks locks(path.string());
    EXPECT_FALSE(locks.shared());
    EXPECT_EQ(locks.runs(), 1);
    EXPECT_TRUE(locks.take(0));
  }
  EXPECT_FALSE(fs::exists(folder.root() / "target" / "locks"));
}

const std::vector<int> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

TEST(shared_processors, a_run_takes_its_share_of_the_processors_no_other_run_holds) {
  struct row {
    int line;
    std::vector<std::vector<int>> others;  // what each other run holds
    int wanted;
    std::vector<int> want;
  };
  for (const row& r : {
           row{__LINE__, {}, 64, ten},
           row{__LINE__, {}, 3, {0, 1, 2}},
           row{__LINE__, {{}}, 64, {0, 1, 2, 3, 4}},                   // half of ten
           row{__LINE__, {{0, 1, 2}}, 64, {3, 4, 5, 6, 7}},            // not what the other holds
           row{__LINE__, {{}, {}}, 64, {0, 1, 2, 3}},                  // ten among three: four
           row{__LINE__, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, 64, {}},    // none free
           row{__LINE__, {{1, 3, 5, 7, 9}, {0, 2, 4}}, 64, {6, 8}},
       }) {
    SCOPED_TRACE(r.line);
    lock_folder folder;
    std::vector<std::unique_ptr<other_run>> others;
    for (const auto& held : r.others) {
      others.push_back(std::make_unique<other_run>(folder.file(), held));
      ASSERT_TRUE(others.back()->ok());
    }
    soilcol::processor_locks locks(folder.file());
    set_account account;
    soilcol::shared_processors pool(ten, locks, account);
    EXPECT_EQ(claimed(pool, r.wanted), r.want);
  }
}

// Runs bound to processors apart (taskset -c 0-9 and -c 10-15) each keep their whole mask.
TEST(shared_processors, runs_whose_masks_do_not_meet_leave_each_other_the_whole_mask) {
  lock_folder folder;
  other_run apart(folder.file(), {10, 11}, std::vector<int>{10, 11, 12, 13, 14, 15});
  ASSERT_TRUE(apart.ok());
  other_run across(folder.file(), {}, std::vector<int>{9, 10});
  ASSERT_TRUE(across.ok());
  soilcol::processor_locks locks(folder.file());
  set_account account;
  soilcol::shared_processors pool(ten, locks, account);
  // Only the run across the two masks shares this one: half of ten.
  EXPECT_EQ(claimed(pool, 64), (std::vector<int>{0, 1, 2, 3, 4}));
  across.end();
  EXPECT_EQ(claimed(pool, 64), ten);
}

// A run that came alone gives back what is above its share when another starts, and the other
// then finds those free; when the other ends, the first takes them again.
TEST(shared_processors, processors_above_the_share_go_back_when_another_run_starts) {
  lock_folder folder;
  soilcol::processor_locks locks(folder.file());
  set_account account;
  soilcol::shared_processors pool(ten, locks, account);
  EXPECT_EQ(claimed(pool, 64), ten);
  other_run late(folder.file(), {});
  ASSERT_TRUE(late.ok());
  EXPECT_EQ(claimed(pool, 64), (std::vector<int>{0, 1, 2, 3, 4}));
  other_run takes_the_rest(folder.file(), {5, 6, 7, 8, 9});
  EXPECT_TRUE(takes_the_rest.ok());
  takes_the_rest.end();
  late.end();
  EXPECT_EQ(claimed(pool, 64), ten);
}

// Thread t steps on the t-th processor given: a processor given up takes the last one's place,
// so only one thread moves to another processor, not every thread after it.
TEST(shared_processors, a_processor_given_up_moves_only_the_last_thread) {
  lock_folder folder;
  soilcol::processor_locks locks(folder.file());
  set_account account;
  soilcol::shared_processors pool({0, 1, 2, 3, 4}, locks, account);
  ASSERT_EQ(claimed(pool, 64), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(claimed(pool, 64, {1}), (std::vector<int>{0, 4, 2, 3}));
}

// A processor on which a thread was crowded out is given up, and taken again only once the
// system counted it idle for half the time between looks at least least_look_seconds apart; the
// account is not read at meetings with nothing to look at.
TEST(shared_processors, a_crowded_processor_comes_back_only_once_the_system_saw_it_idle) {
  lock_folder folder;
  soilcol::processor_locks locks(folder.file());
  set_account account;
  soilcol::shared_processors pool({0, 1, 2, 3}, locks, account);
  const std::vector<int> all{0, 1, 2, 3}, without_2{0, 1, 3};
  ASSERT_EQ(claimed(pool, 64), all);
  EXPECT_EQ(account.reads, 0);
  EXPECT_EQ(claimed(pool, 64, {2}), without_2);
  EXPECT_EQ(account.reads, 1);
  const double look = soilcol::shared_processors::least_look_seconds;
  struct row {
    int line;
    double later;      // seconds since the last meeting
    double idle_gain;  // idle seconds of processor 2 since then
    bool back;
  };
  for (const row& r : {
           row{__LINE__, 0.5 * look, 0.5 * look, false},  // too soon to tell
           row{__LINE__, 0.6 * look, 0.0, false},         // busy over a whole look
           row{__LINE__, 1.2 * look, 0.4 * look, false},  // idle a third of that look
           row{__LINE__, 1.2 * look, 0.7 * look, true},   // idle more than half of it
       }) {
    SCOPED_TRACE(r.line);
    account.time += r.later;
    account.idle[2] += r.idle_gain;
    const std::vector<int> want = r.back ? std::vector<int>{0, 1, 3, 2} : without_2;
    EXPECT_EQ(claimed(pool, 64), want);
  }
  // Nothing given up: the account is not read.
  const int reads = account.reads;
  account.time += 10 * look;
  EXPECT_EQ(claimed(pool, 64).size(), 4u);
  EXPECT_EQ(account.reads, reads);
}

// A processor line of /proc/stat gives its idle time, the fourth field (not the system time
// before it), in seconds; lines of other processors and of the totals give nothing.
TEST(system_idle_account, the_idle_time_is_the_fourth_field_of_a_processor_line) {
  const std::vector<int> asked{3, 12};
  std::vector<double> idle(2, -1.0);
  for (const char* line : {"cpu  900 1 800 700000 5 0 3 0 0 0", "cpu3 10 20 30 4000 50 6 7 0 0 0",
                           "cpu4 1 2 3 99 5 6 7 0 0 0", "cpu12 11 22 33 444", "intr 1 2 3 4 5",
                           "cpu1x 1 2 3 4", "cpu13 1 2 3"}) {
    soilcol::take_stat_line(line, asked, idle, 0.01);
  }
  EXPECT_DOUBLE_EQ(idle[0], 40.0);
  EXPECT_DOUBLE_EQ(idle[1], 4.44);
}

// An account that cannot tell (NaN, as where the system keeps none): a processor given up comes
// back after one look, as it would from a processor seen idle.
TEST(shared_processors, without_an_idle_account_a_processor_comes_back_after_a_look) {
  lock_folder folder;
  soilcol::processor_locks locks(folder.file());
  set_account account;
  account.idle.assign(16, std::numeric_limits<double>::quiet_NaN());
  soilcol::shared_processors pool({0, 1, 2, 3}, locks, account);
  ASSERT_EQ(claimed(pool, 64), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(claimed(pool, 64, {2}), (std::vector<int>{0, 1, 3}));
  const double look = soilcol::shared_processors::least_look_seconds;
  account.time += 0.5 * look;
  EXPECT_EQ(claimed(pool, 64), (std::vector<int>{0, 1, 3}));  // too soon
  account.time += 0.6 * look;
  EXPECT_EQ(claimed(pool, 64), (std::vector<int>{0, 1, 3, 2}));
}

// A processor given up to other work is given up in the lock file too: another run can take it
// at once, and until it gives it back this run does not take it again.
TEST(shared_processors, a_crowded_processor_given_up_is_free_for_another_run) {
  lock_folder folder;
  soilcol::processor_locks locks(folder.file());
  set_account account;
  soilcol::shared_processors pool({0, 1, 2, 3}, locks, account);
  ASSERT_EQ(claimed(pool, 64), (std::vector<int>{0, 1, 2, 3}));
  ASSERT_EQ(claimed(pool, 64, {1}), (std::vector<int>{0, 3, 2}));
  soilcol::processor_locks other_locks(folder.file());
  EXPECT_TRUE(other_locks.take(1));
  EXPECT_FALSE(other_locks.take(0));
}

#if defined(__linux__)
// The system's account: every usable processor has an idle time, and none goes back.
TEST(system_idle_account, gives_every_usable_processor_an_idle_time_that_never_falls) {
  const std::vector<int> mask = soilcol::usable_processors();
  ASSERT_FALSE(mask.empty());
  soilcol::system_idle_account account;
  std::vector<double> before(mask.size()), after(mask.size());
  account.read(mask, before);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  account.read(mask, after);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    SCOPED_TRACE(mask[i]);
    EXPECT_TRUE(std::isfinite(before[i]) && before[i] >= 0) << before[i];
    EXPECT_GE(after[i], before[i]);
  }
}
#endif

// A pool that always gives the first two usable processors and keeps what the stepping says was
// crowded on them.
class watching_pool final : public soilcol::processor_pool {
 public:
  explicit watching_pool(std::vector<int> two) : two_(std::move(two)) {}
  int most() const override { return 2; }
  std::span<const int> claim(int, std::span<const int> crowded) override {
    for (int p : crowded) (p == two_[1] ? crowded_second : crowded_first) += 1;
    return two_;
  }
  std::atomic<int> crowded_first{0}, crowded_second{0};

 private:
  std::vector<int> two_;
};

#if defined(__linux__)
// A busy loop bound to the second thread's processor takes about half of that thread's time,
// and the stepping names that processor as crowded at a meeting.
TEST(stepping_crowding, a_thread_beside_a_busy_loop_on_its_processor_is_crowded) {
  const std::vector<int> mask = soilcol::usable_processors();
  if (mask.size() < 2) GTEST_SKIP() << "needs two usable processors";
  watching_pool pool({mask[0], mask[1]});
  std::atomic<bool> stop{false};
  std::atomic<bool> bound{false};
  std::thread loop([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(mask[1], &one);
    bound = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
    while (!stop.load(std::memory_order_relaxed)) {
    }
  });
  const column_case c{__LINE__, "worked", soil_values{}, 4000, 30000};
  std::vector<double> th(c.iz + 1), q(c.iz + 2);
  start_profile(c, th);
  soilcol::step_column(params_of(c), c.iz, c.tmax, th, q, {},
                       {.threads = 2, .processors = &pool});
  stop = true;
  loop.join();
  if (!bound) GTEST_SKIP() << "cannot bind a thread";
  EXPECT_GT(pool.crowded_second.load(), 0);
}
#endif

#if defined(__linux__)
// The processor time of each thread of this process so far, in clock ticks, by thread id.
std::map<long, long long> thread_ticks() {
  std::map<long, long long> ticks;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // After the name in parentheses: state and then fields 4 on; utime and stime are 14 and 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
      if (n == 14) utime = std::atoll(field.c_str());
      if (n == 15) stime = std::atoll(field.c_str());
    }
    ticks[std::atol(task.path().filename().c_str())] = utime + stime;
  }
  return ticks;
}

// A pool of one unbound processor.
class one_processor_pool final : public soilcol::processor_pool {
 public:
  int most() const override { return 1; }
  std::span<const int> claim(int, std::span<const int>) override { return one_; }

 private:
  std::vector<int> one_{-1};
};

// Three threads asked for step as three, whatever the pool can give: besides the caller's, two
// more threads each take a good part of the processor time (a thread that does not step sleeps).
TEST(stepping_threads_forced, a_forced_count_steps_with_that_count_on_a_pool_of_one) {
  one_processor_pool pool;
  const column_case c{__LINE__, "worked", soil_values{}, 4000, 200000};
  std::vector<double> th(c.iz + 1), q(c.iz + 2);
  start_profile(c, th);
  std::map<long, long long> at_end;
  soilcol::step_column(params_of(c), c.iz, c.tmax, th, q,
                       [&](const soilcol::progress_report& at) {
                         if (at.j == c.tmax) at_end = thread_ticks();
                       },
                       {.threads = 3, .processors = &pool});
  const long caller = static_cast<long>(gettid());
  ASSERT_EQ(at_end.count(caller), 1u);
  const long long caller_ticks = at_end[caller];
  ASSERT_GT(caller_ticks, 0);
  int stepping_workers = 0;
  for (const auto& [tid, ticks] : at_end) {
    if (tid != caller && 4 * ticks >= caller_ticks) ++stepping_workers;
  }
  EXPECT_EQ(stepping_workers, 2) << "caller " << caller_ticks << " ticks";
}
#endif

}  // namespace
}  // namespace soilcol_test
