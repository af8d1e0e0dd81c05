// How many threads a column starts, the processors they may use, and the clocks by which a
// thread is found crowded out of its processor.
#include <sched.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "threads/processor_mask.hpp"
#include "threads/thread_clocks.hpp"
#include "threads/thread_count.hpp"

namespace soilcol_test {
namespace {

TEST(column_threads, a_requested_count_is_kept_but_never_exceeds_the_nodes) {
  struct row {
    int line, requested, iz, tmax, want;
  };
  for (const row& r : {row{__LINE__, 1, 4000, 100, 1}, row{__LINE__, 7, 4000, 100, 7},
                       row{__LINE__, 64, 4000, 1, 64}, row{__LINE__, 8, 3, 100, 4},
                       row{__LINE__, 8, 0, 100, 1}, row{__LINE__, 8, 100, 0, 1}}) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(soilcol::column_threads(r.requested, r.iz, r.tmax, 15), r.want);
  }
}

TEST(column_threads, the_automatic_count_takes_up_to_the_most_only_where_a_column_gains) {
  struct row {
    int line, iz, tmax, most, want;
  };
  for (const row& r : {row{__LINE__, 4000, 2000000, 15, 15}, row{__LINE__, 4000, 2000000, 2, 2},
                       row{__LINE__, 4000, 2000000, 0, 1},
                       row{__LINE__, 4000, 2000000, 64, 31},  // 128 nodes a thread at least
                       row{__LINE__, 50, 2000000, 15, 1},     // too short to share
                       row{__LINE__, 4000, 100, 15, 1},       // too few steps to start threads
                       row{__LINE__, 4000, 500, 15, 15},      // 2 000 000 faces: threads
                       row{__LINE__, 4000, 499, 15, 1},       // just below
                       row{__LINE__, 0, 2000000, 15, 1}}) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(soilcol::column_threads(0, r.iz, r.tmax, r.most), r.want);
  }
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
    int seen = 0;
    std::vector<int> listed;
    // A thread of its own, so that the test's other threads keep their mask.
    std::thread([&] {
      cpu_set_t fewer;
      CPU_ZERO(&fewer);
      for (std::size_t i = 0; i < keep; ++i) CPU_SET(allowed[i], &fewer);
      if (sched_setaffinity(0, sizeof fewer, &fewer) != 0) return;
      seen = soilcol::usable_cores();
      listed = soilcol::usable_processors();
    }).join();
    EXPECT_EQ(seen, static_cast<int>(keep));
    EXPECT_EQ(listed, std::vector<int>(allowed.begin(), allowed.begin() + keep));
  }
}
#endif

TEST(lost_share, is_the_wall_time_share_without_a_processor_where_known) {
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

// A thread that shares its processor with one busy task loses about half its time and is
// crowded out; the few percent that interrupts and the host take are not; nothing known, nothing
// given up.
TEST(crowded_out, its_bar_lies_between_what_an_own_and_a_shared_processor_lose) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct row {
    int line;
    soilcol::thread_time time;
    bool want;
  };
  for (const row& r : {
           row{__LINE__, {0.010, 0.005, 0.005}, true},
           row{__LINE__, {0.010, 0.006, 0.004}, true},
           row{__LINE__, {0.010, 0.002, 0.008}, true},
           row{__LINE__, {0.010, 0.0095, 0.0005}, false},
           row{__LINE__, {0.010, 0.008, 0.002}, false},  // a fifth lost: no crowd yet
           row{__LINE__, {0.010, 0.007, 0.003}, true},   // three tenths
           row{__LINE__, {0.010, 0.0, 0.0}, false},   // slept while a neighbour was late
           row{__LINE__, {0.010, 0.005}, true},       // no scheduler account: the time it did not run
           row{__LINE__, {0.010, nan}, false},
           row{__LINE__, {0.00001, 0.0, 0.00001}, false},
           row{__LINE__, {0.00015, 0.0, 0.00015}, false},      // too short to tell
           row{__LINE__, {0.0003, 0.00015, 0.00015}, true},    // long enough
       }) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(soilcol::crowded_out(r.time), r.want);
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

}  // namespace
}  // namespace soilcol_test
