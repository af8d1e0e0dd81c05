// Which processor each stepping thread is bound to, when threads are bound at all, and that the
// caller of a threaded run gets its own affinity mask back.
#include "thread_places.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "column_cases.hpp"
#include "stepping.hpp"
#include "thread_count.hpp"

namespace soilcol_test {
namespace {

std::vector<int> places_of(const soilcol::thread_places& p, int threads) {
  std::vector<int> got;
  for (int t = 0; t < threads; ++t) got.push_back(p.processor(t));
  return got;
}

TEST(thread_places, a_processor_of_its_own_for_each_thread_only_where_the_mask_has_room) {
  struct row {
    int line;
    std::vector<int> processors;
    int threads;
    int others;  // tasks of other work running; -1 unknown
    std::vector<int> want;
  };
  const std::vector<row> rows{
      {__LINE__, {0, 1, 2, 3}, 4, 0, {0, 1, 2, 3}},
      {__LINE__, {2, 5, 7}, 2, 1, {2, 5}},        // the mask's own numbers, in order
      {__LINE__, {2, 5, 7}, 2, 2, {-1, -1}},      // two others and two threads on three
      {__LINE__, {0, 1}, 3, 0, {-1, -1, -1}},     // more threads than processors
      {__LINE__, {0, 1, 2, 3}, 2, -1, {-1, -1}},  // nothing known of other work
      {__LINE__, {}, 2, 0, {-1, -1}},             // no mask on this system
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    const soilcol::thread_places p(r.processors, r.threads, r.others);
    EXPECT_EQ(places_of(p, r.threads), r.want);
  }
}

// Meetings in a row: where each thread was seen, whether it lost time, and the places after.
struct meeting_row {
  int line;
  std::vector<int> seen;
  std::vector<bool> lost;
  std::vector<int> want;
  bool moved;
};

void expect_places(soilcol::thread_places p, const std::vector<meeting_row>& meetings) {
  int meeting = 0;
  for (const meeting_row& m : meetings) {
    SCOPED_TRACE(m.line);
    EXPECT_EQ(p.after_meeting(m.seen, m.lost, ++meeting), m.moved);
    EXPECT_EQ(places_of(p, static_cast<int>(m.want.size())), m.want);
  }
}

TEST(thread_places, a_thread_that_loses_time_to_other_work_is_set_free) {
  expect_places(soilcol::thread_places({0, 1, 2, 3, 4, 5}, 4, 0),
                {{__LINE__, {0, 1, 2, 3}, {false, false, false, false}, {0, 1, 2, 3}, false},
                 {__LINE__, {0, 1, 2, 3}, {false, false, true, false}, {0, 1, -1, 3}, false},
                 // free now, it loses time again wherever the scheduler runs it: nothing moves
                 {__LINE__, {0, 1, 4, 3}, {false, false, true, false}, {0, 1, -1, 3}, false}});
}

TEST(thread_places, of_threads_that_lose_time_on_one_processor_all_but_the_first_move) {
  SCOPED_TRACE("started free, with other work running");
  expect_places(soilcol::thread_places({0, 1, 2, 3, 4, 5}, 4, 3),
                {{__LINE__, {1, 1, 1, 4}, {true, true, true, false}, {-1, 0, 2, -1}, true},
                 // two on one processor that lose nothing stay where they are
                 {__LINE__, {4, 0, 2, 4}, {false, false, false, false}, {-1, 0, 2, -1}, false}});
  SCOPED_TRACE("more threads than processors: none left to move to");
  expect_places(soilcol::thread_places({0, 1}, 3, 0),
                {{__LINE__, {0, 0, 1}, {true, true, false}, {-1, -1, -1}, false}});
}

TEST(thread_places, a_processor_where_other_work_was_seen_waits_and_then_comes_last) {
  SCOPED_TRACE("no other choice: it waits for one meeting");
  expect_places(soilcol::thread_places({0, 1, 2, 3}, 4, 0),
                {{__LINE__, {0, 1, 2, 3}, {false, false, false, true}, {0, 1, 2, -1}, false},
                 {__LINE__, {0, 1, 2, 2}, {false, false, true, true}, {0, 1, 2, -1}, false},
                 {__LINE__, {0, 1, 2, 2}, {false, false, true, true}, {0, 1, 2, 3}, true}});
  SCOPED_TRACE("with other choices, it comes last");
  expect_places(
      soilcol::thread_places({0, 1, 2, 3, 4, 5}, 4, 0),
      {// meeting 1: other work on 3; its thread is set free
       {__LINE__, {0, 1, 2, 3}, {false, false, false, true}, {0, 1, 2, -1}, false},
       // meeting 2: the free thread shares 2; 3 is not taken so soon, 4 is
       {__LINE__, {0, 1, 2, 2}, {false, false, true, true}, {0, 1, 2, 4}, true},
       // meeting 3: two on 0; of 3 and 5, the one where no other work was ever seen
       {__LINE__, {0, 0, 2, 4}, {true, true, false, false}, {0, 5, 2, 4}, true},
       // meeting 4: two on 2; of 1 and 3, again the one where no other work was ever seen
       {__LINE__, {0, 5, 2, 2}, {false, false, true, true}, {0, 5, 2, 1}, true},
       // meeting 5: two on 0, and only 3 is left, where other work was seen long enough ago
       {__LINE__, {0, 0, 2, 4}, {true, true, false, false}, {0, 3, 2, 1}, true}});
}

#if defined(__linux__) && defined(CPU_SET)
std::vector<int> calling_thread_mask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return {};
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

TEST(thread_places, binding_moves_the_calling_thread_and_minus_one_gives_the_whole_mask_back) {
  // A thread of its own, so that the test's other threads keep their mask whatever happens.
  std::thread([] {
    const std::vector<int> mine = calling_thread_mask();
    ASSERT_FALSE(mine.empty());
    const soilcol::thread_places p(mine, 1, 0);
    const int last = mine.back();
    p.bind_calling_thread(last);
    EXPECT_EQ(calling_thread_mask(), std::vector<int>{last});
    EXPECT_EQ(sched_getcpu(), last);
    p.bind_calling_thread(-1);
    EXPECT_EQ(calling_thread_mask(), mine);
  }).join();
}

// A threaded run binds its threads, the caller among them, only while the machine has a
// processor for each besides what runs already; whether it did or not, the caller has its own
// mask again when the run returns, also when a report threw.
TEST(stepping_places, the_caller_gets_its_mask_back_after_a_threaded_run) {
  // Room for two tasks of other work besides the threads: a test runner seldom runs alone.
  const int threads = soilcol::usable_cores() - 2;
  if (threads < 2) GTEST_SKIP() << "too few usable processors to bind threads";
  const column_case c{__LINE__, "worked", soil_values{}, 1000, 20001};
  bool bound_seen = false;
  for (int run = 0; run < 3 && !bound_seen; ++run) {
    for (bool throwing : {false, true}) {
      SCOPED_TRACE(std::string(throwing ? "throwing" : "quiet") + " report, run " +
                   std::to_string(run));
      std::thread([&] {
        const std::vector<int> mine = calling_thread_mask();
        std::vector<double> th(static_cast<std::size_t>(c.iz) + 2),
            q(static_cast<std::size_t>(c.iz) + 3);
        start_profile(c, th);
        auto report = [&](const soilcol::progress_report&) {
          if (calling_thread_mask().size() == 1 && mine.size() > 1) bound_seen = true;
          if (throwing) throw std::runtime_error("report failed");
        };
        try {
          soilcol::step_column(params_of(c), c.iz, c.tmax, th, q, report, {.threads = threads});
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(calling_thread_mask(), mine);
      }).join();
    }
  }
  if (!bound_seen) GTEST_SKIP() << "the machine was too busy for bound threads in three runs";
}
#endif

}  // namespace
}  // namespace soilcol_test
