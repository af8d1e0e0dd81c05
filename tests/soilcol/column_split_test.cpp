// How the column is shared among threads, and how many threads step it.
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "column_split.hpp"
#include "thread_count.hpp"

namespace soilcol_test {
namespace {

std::vector<int> split(const std::vector<double>& speed, int nodes, int least, double margin) {
  std::vector<int> first(speed.size() + 1, -1);
  soilcol::balance_split(speed, nodes, least, margin, first);
  return first;
}

std::vector<int> sizes(const std::vector<int>& first) {
  std::vector<int> n;
  for (std::size_t t = 0; t + 1 < first.size(); ++t) n.push_back(first[t + 1] - first[t]);
  return n;
}

// Every split covers the column from node 0, in order, with at least `least` nodes a thread.
void expect_valid(const std::vector<int>& first, int nodes, int least) {
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first.front(), 0);
  EXPECT_EQ(first.back(), nodes);
  for (int n : sizes(first)) EXPECT_GE(n, least);
}

TEST(balance_split, covers_the_column_with_at_least_the_least_nodes_whatever_the_speeds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct row {
    int line;
    std::vector<double> speed;
    int nodes, least;
    double margin;
  };
  for (const row& r : {
           row{__LINE__, {1.0}, 4001, 4001, 0.0},
           row{__LINE__, {0, 0, 0}, 4001, 32, 15.5},
           row{__LINE__, {1, 1000, 1}, 4001, 32, 15.5},
           row{__LINE__, {1e-9, 1, 1, 1e9}, 4001, 32, 15.5},
           row{__LINE__, {nan, 2, -1, inf, 3}, 4001, 32, 15.5},
           row{__LINE__, {1, 1, 1, 1}, 4, 1, 0.0},
           row{__LINE__, {5, 1, 1, 1}, 4, 1, 0.0},
           row{__LINE__, std::vector<double>(15, 1.0), 4001, 32, 15.5},
           row{__LINE__, std::vector<double>(15, 1.0), 15 * 32, 32, 15.5},
       }) {
    SCOPED_TRACE(r.line);
    expect_valid(split(r.speed, r.nodes, r.least, r.margin), r.nodes, r.least);
  }
}

TEST(balance_split, equal_speeds_give_the_inner_threads_fewer_nodes_for_their_two_margins) {
  const std::vector<int> n = sizes(split({1, 1, 1, 1}, 4000, 32, 15.5));
  // Time per step is (nodes + margins)/speed: the two inner threads have two margins.
  EXPECT_NEAR(n[0] + 15.5, n[1] + 31.0, 1.0);
  EXPECT_EQ(n[0], n[3]);
  EXPECT_EQ(n[1], n[2]);
}

TEST(balance_split, a_thread_twice_as_fast_gets_twice_the_work) {
  const std::vector<int> n = sizes(split({1, 2, 1}, 4000, 32, 0.0));
  EXPECT_NEAR(n[1], 2 * n[0], 1);
  EXPECT_NEAR(n[0], n[2], 1);
}

TEST(balance_split, unknown_speeds_count_as_the_mean_of_the_known) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(split({2, nan, 2}, 3000, 1, 0.0), split({2, 2, 2}, 3000, 1, 0.0));
  EXPECT_EQ(split({0, 0}, 3000, 1, 0.0), split({1, 1}, 3000, 1, 0.0));
}

TEST(column_threads, a_requested_count_is_kept_but_never_exceeds_the_nodes) {
  struct row {
    int line, requested, iz, tmax, want;
  };
  for (const row& r : {row{__LINE__, 1, 4000, 100, 1}, row{__LINE__, 7, 4000, 100, 7},
                       row{__LINE__, 64, 4000, 1, 64}, row{__LINE__, 8, 3, 100, 4},
                       row{__LINE__, 8, 0, 100, 1}, row{__LINE__, 8, 100, 0, 1}}) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(soilcol::column_threads(r.requested, r.iz, r.tmax), r.want);
  }
}

TEST(column_threads, the_automatic_count_uses_the_usable_cores_only_where_a_column_gains) {
  const int cores = soilcol::usable_cores();
  EXPECT_GE(cores, 1);
  const int worked = soilcol::column_threads(0, 4000, 2000000);
  EXPECT_LE(worked, cores);
  EXPECT_EQ(worked > 1, cores > 1);
  EXPECT_EQ(soilcol::column_threads(0, 50, 2000000), 1);   // too short to share
  EXPECT_EQ(soilcol::column_threads(0, 4000, 100), 1);     // too few steps to start threads
  EXPECT_EQ(soilcol::column_threads(0, 0, 2000000), 1);
}

#if defined(CPU_SET) && defined(CPU_ZERO) && defined(CPU_COUNT)
// The usable cores are those of the calling thread's affinity mask, not the machine's.
TEST(usable_cores, follow_the_affinity_mask) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  EXPECT_EQ(soilcol::usable_cores(), CPU_COUNT(&mine));
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &mine)) allowed.push_back(cpu);
  }
  EXPECT_EQ(soilcol::usable_processors(), allowed);
  for (std::size_t keep : {std::size_t{1}, std::size_t{2}}) {
    if (keep > allowed.size()) continue;
    SCOPED_TRACE("cores kept " + std::to_string(keep));
    int seen = 0, threads = 0;
    std::vector<int> listed;
    // A thread of its own, so that the test's other threads keep their mask.
    std::thread([&] {
      cpu_set_t fewer;
      CPU_ZERO(&fewer);
      for (std::size_t i = 0; i < keep; ++i) CPU_SET(allowed[i], &fewer);
      if (sched_setaffinity(0, sizeof fewer, &fewer) != 0) return;
      seen = soilcol::usable_cores();
      listed = soilcol::usable_processors();
      threads = soilcol::column_threads(0, 4000, 2000000);
    }).join();
    EXPECT_EQ(seen, static_cast<int>(keep));
    EXPECT_EQ(listed, std::vector<int>(allowed.begin(), allowed.begin() + keep));
    EXPECT_EQ(threads, static_cast<int>(keep));
  }
}
#endif

TEST(lost_share, is_the_share_of_the_wall_time_without_a_processor_where_it_can_tell) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct row {
    int line;
    soilcol::thread_time time;
    double want;  // NaN: cannot tell
  };
  for (const row& r : {
           row{__LINE__, {0.010, 0.010}, 0.0},
           row{__LINE__, {0.010, 0.0075}, 0.25},
           row{__LINE__, {0.010, 0.0}, 1.0},
           row{__LINE__, {0.010, 0.011}, 0.0},      // clock granularity: never below zero
           row{__LINE__, {0.010, nan}, nan},        // no thread clock on this system
           row{__LINE__, {0.00001, 0.0}, nan},      // too short an interval to judge
           row{__LINE__, {0.0, 0.0}, nan},
           // Where the scheduler tells the time kept from a processor, that alone counts: a
           // thread that slept while its neighbour was late lost nothing.
           row{__LINE__, {0.010, 0.0, 0.0}, 0.0},
           row{__LINE__, {0.010, 0.0075, 0.0025}, 0.25},
           row{__LINE__, {0.010, nan, 0.001}, 0.1},
           row{__LINE__, {0.010, 0.010, 0.012}, 1.0},
           row{__LINE__, {0.00001, 0.0, 0.0}, nan},
       }) {
    SCOPED_TRACE(r.line);
    const double got = soilcol::lost_share(r.time);
    if (std::isnan(r.want)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      EXPECT_NEAR(got, r.want, 1e-12);
    }
  }
}

#if defined(__linux__)
// Three threads that spin on one processor each run a third of the time and wait for it the other
// two thirds, and the scheduler's account says so; one that sleeps is not kept from anything.
TEST(thread_queued_seconds, counts_the_time_a_ready_thread_waits_for_its_processor) {
  if (std::isnan(soilcol::thread_queued_seconds())) GTEST_SKIP() << "the scheduler does not tell";
  if (std::isnan(soilcol::thread_cpu_seconds())) GTEST_SKIP() << "no thread clock";
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  int cpu = 0;
  while (!CPU_ISSET(cpu, &mine)) ++cpu;
  using clock = std::chrono::steady_clock;
  constexpr int spinners = 3;
  constexpr auto spin = std::chrono::milliseconds(90);
  double queued[spinners] = {}, ran[spinners] = {};
  bool pinned[spinners] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < spinners; ++t) {
    threads.emplace_back([&, t] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      pinned[t] = sched_setaffinity(0, sizeof one, &one) == 0;
      const double queued_before = soilcol::thread_queued_seconds();
      const double ran_before = soilcol::thread_cpu_seconds();
      const clock::time_point end = clock::now() + spin;
      while (clock::now() < end) {
      }
      queued[t] = soilcol::thread_queued_seconds() - queued_before;
      ran[t] = soilcol::thread_cpu_seconds() - ran_before;
    });
  }
  for (auto& t : threads) t.join();
  for (bool p : pinned) {
    if (!p) GTEST_SKIP() << "cannot pin threads to one processor";
  }
  // About 60 ms each kept from the processor and 30 ms each on it; other load only adds waiting.
  double queued_sum = 0, ran_sum = 0;
  for (int t = 0; t < spinners; ++t) queued_sum += queued[t], ran_sum += ran[t];
  EXPECT_GT(queued_sum, 0.100);
  EXPECT_GT(queued_sum, 1.5 * ran_sum);

  double slept = 0;
  std::thread([&] {
    const double before = soilcol::thread_queued_seconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    slept = soilcol::thread_queued_seconds() - before;
  }).join();
  // At most the wait for a processor after waking, never the sleep itself.
  EXPECT_LT(slept, 0.080);
}
#endif

TEST(tasks_ready_to_run, counts_the_caller_and_a_thread_that_spins) {
  if (soilcol::tasks_ready_to_run() < 0) GTEST_SKIP() << "the system does not tell";
  std::atomic<bool> stop{false};
  std::atomic<bool> spinning{false};
  std::thread spinner([&] {
    spinning = true;
    while (!stop) {
    }
  });
  while (!spinning) std::this_thread::yield();
  // Running or ready to run, on a processor of its own or not: both count.
  const int seen = soilcol::tasks_ready_to_run();
  stop = true;
  spinner.join();
  EXPECT_GE(seen, 2);
}

// Meetings in a row, each with the threads' times and the stepping rate, and the count after it.
struct meeting_row {
  int line;
  double lost;  // the share every stepping thread lost (the first thread loses `first_lost`)
  double first_lost;
  double rate;
  int want;
};

std::vector<soilcol::thread_time> times_for(int count, double lost, double first_lost) {
  std::vector<soilcol::thread_time> t(static_cast<std::size_t>(count), {0.010, 0.010 * (1 - lost)});
  t[0].cpu = 0.010 * (1 - first_lost);
  return t;
}

void expect_counts(soilcol::active_threads a, const std::vector<meeting_row>& meetings) {
  for (const meeting_row& m : meetings) {
    SCOPED_TRACE(m.line);
    const std::vector<soilcol::thread_time> t = times_for(a.count, m.lost, m.first_lost);
    EXPECT_EQ(soilcol::next_thread_count(t, m.rate, a), m.want);
  }
}

// The meeting right after a change of the count: it shows the worst there is (every thread lost
// nine tenths, nothing was stepped), and must not be judged.
meeting_row settling(int line, int want) { return {line, 0.9, 0.9, 0.0, want}; }

TEST(next_thread_count, threads_that_lose_their_processor_make_the_count_fall) {
  {
    SCOPED_TRACE("each of 8 threads got 60 percent: 4 threads' worth, at most half fewer");
    expect_counts({.count = 8, .most = 8}, {{__LINE__, 0.4, 0.4, 1.0, 4}});
  }
  {
    SCOPED_TRACE("one of 8 lost a fifth: one fewer");
    expect_counts({.count = 8, .most = 8}, {{__LINE__, 0.0, 0.2, 1.0, 7}});
  }
  {
    SCOPED_TRACE("each of 15 got 10 percent: halved, then halved again, never below one");
    expect_counts({.count = 15, .most = 15}, {{__LINE__, 0.9, 0.9, 1.0, 7},
                                               settling(__LINE__, 7),
                                               {__LINE__, 0.9, 0.9, 1.0, 3},
                                               settling(__LINE__, 3),
                                               {__LINE__, 0.9, 0.9, 1.0, 1},
                                               settling(__LINE__, 1),
                                               {__LINE__, 0.9, 0.9, 1.0, 1},
                                               {__LINE__, 0.9, 0.9, 1.0, 1}});
  }
  {
    SCOPED_TRACE("small losses change nothing");
    expect_counts({.count = 8, .most = 8}, {{__LINE__, 0.05, 0.08, 1.0, 8}});
  }
  {
    SCOPED_TRACE("the first meeting after the start is not judged either");
    expect_counts({.count = 8, .most = 8, .settling = true},
                  {settling(__LINE__, 8), {__LINE__, 0.4, 0.4, 1.0, 4}});
  }
}

TEST(next_thread_count, calm_meetings_try_one_more_and_a_try_that_does_not_pay_is_given_up) {
  {
    SCOPED_TRACE("a try that steps faster holds, and the next comes sooner");
    expect_counts({.count = 2, .most = 4, .patience = 2, .patience_fewer = 64},
                  {{__LINE__, 0.0, 0.0, 1.0, 2},  // calm 1 of 2
                   {__LINE__, 0.0, 0.0, 1.0, 3},  // try 3
                   settling(__LINE__, 3),
                   {__LINE__, 0.0, 0.0, 1.5, 4},  // held: patience back to 1, try 4
                   settling(__LINE__, 4),
                   {__LINE__, 0.0, 0.0, 2.0, 4},  // held; 4 is the most
                   {__LINE__, 0.0, 0.0, 2.0, 4}});
  }
  {
    SCOPED_TRACE("a try of one more holds unless clearly slower; a try of fewer must be faster");
    expect_counts({.count = 2, .most = 4, .patience_fewer = 64},
                  {{__LINE__, 0.0, 0.0, 1.0, 3},  // try 3 at once
                   settling(__LINE__, 3),
                   {__LINE__, 0.0, 0.0, 0.97, 4},  // 3% slower: held, try 4
                   settling(__LINE__, 4),
                   {__LINE__, 0.0, 0.0, 0.90, 3}});  // 7% slower: back to 3
    expect_counts({.count = 8, .most = 8},
                  {{__LINE__, 0.0, 0.0, 1.0, 6},  // try 6
                   settling(__LINE__, 6),
                   {__LINE__, 0.0, 0.0, 1.0, 8}});  // no faster: back to 8
  }
  {
    SCOPED_TRACE("a try that is no faster or loses processors is given up, and waited longer for");
    expect_counts({.count = 2, .most = 4, .patience_fewer = 64},
                  {{__LINE__, 0.0, 0.0, 1.0, 3},  // try 3 at once
                   settling(__LINE__, 3),
                   {__LINE__, 0.0, 0.0, 0.9, 2},  // slower: back to 2, patience 2
                   settling(__LINE__, 2),
                   {__LINE__, 0.0, 0.0, 1.0, 2},  // calm 1 of 2
                   {__LINE__, 0.0, 0.0, 1.0, 3},  // try 3 again
                   settling(__LINE__, 3),
                   {__LINE__, 0.2, 0.2, 1.2, 2},  // faster but losing: back, patience 4
                   settling(__LINE__, 2),
                   {__LINE__, 0.0, 0.0, 1.0, 2},
                   {__LINE__, 0.0, 0.0, 1.0, 2},
                   {__LINE__, 0.0, 0.0, 1.0, 2},
                   {__LINE__, 0.0, 0.0, 1.0, 3}});
  }
  {
    SCOPED_TRACE("a middling loss neither raises nor lowers, and restarts the calm count");
    expect_counts({.count = 2, .most = 4, .patience = 2, .patience_fewer = 64},
                  {{__LINE__, 0.0, 0.0, 1.0, 2},
                   {__LINE__, 0.05, 0.05, 1.0, 2},
                   {__LINE__, 0.0, 0.0, 1.0, 2},
                   {__LINE__, 0.0, 0.0, 1.0, 3}});
  }
}

TEST(next_thread_count, calm_meetings_try_a_quarter_fewer_and_keep_them_only_when_faster) {
  {
    SCOPED_TRACE("fewer that step faster hold; fewer or more that step slower are given up");
    expect_counts({.count = 8, .most = 8},
                  {{__LINE__, 0.0, 0.0, 1.0, 6},  // try 6
                   settling(__LINE__, 6),
                   {__LINE__, 0.0, 0.0, 1.2, 5},  // held, and at once try 5
                   settling(__LINE__, 5),
                   {__LINE__, 0.0, 0.0, 1.1, 6},  // slower: back to 6, fewer waited 2 for
                   settling(__LINE__, 6),
                   {__LINE__, 0.0, 0.0, 1.2, 7},  // calm 1: try one more
                   settling(__LINE__, 7),
                   {__LINE__, 0.0, 0.0, 1.1, 6},  // slower: back to 6, more waited 2 for
                   settling(__LINE__, 6),
                   {__LINE__, 0.0, 0.0, 1.2, 6},    // calm 1 of 2 either way
                   {__LINE__, 0.0, 0.0, 1.2, 5}});  // calm 2: fewer first
  }
  {
    SCOPED_TRACE("fewer that step faster hold even while losing; the loss then drops the count");
    expect_counts({.count = 8, .most = 8},
                  {{__LINE__, 0.0, 0.0, 1.0, 6},  // try 6
                   settling(__LINE__, 6),
                   {__LINE__, 0.2, 0.2, 1.2, 4}});  // held; 6 that lost a fifth: 4.8, so 4
  }
  {
    SCOPED_TRACE("one thread tries no fewer, two try one");
    expect_counts({.count = 1, .most = 1}, {{__LINE__, 0.0, 0.0, 1.0, 1}});
    expect_counts({.count = 2, .most = 2}, {{__LINE__, 0.0, 0.0, 1.0, 1}});
  }
}

TEST(next_thread_count, without_a_thread_clock_the_count_stays) {
  soilcol::active_threads a{.count = 6, .most = 8};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<soilcol::thread_time> t(6, {0.010, 0.0});
  t[3].cpu = nan;
  for (int meeting = 0; meeting < 4; ++meeting) EXPECT_EQ(soilcol::next_thread_count(t, 1.0, a), 6);
}

}  // namespace
}  // namespace soilcol_test
