// The stepping takes all its storage before the first step: run() allocates nothing, whatever
// the threads, the meetings, the processors they are given and the nodes they observe.
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "column_cases.hpp"
#include "threads/stepping.hpp"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Every allocation of this test program is counted.
void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace soilcol_test {
namespace {

TEST(stepping_allocation, run_allocates_nothing_at_any_thread_count) {
  const column_case c{__LINE__, "worked", soil_values{}, 2000, 30000};
  for (const int threads : {1, 2, 5, 0}) {
    SCOPED_TRACE(threads);
    std::vector<double> th(c.iz + 1), q(c.iz + 2);
    start_profile(c, th);
    int reports = 0;
    const soilcol::progress_fn count_reports = [&reports](const soilcol::progress_report&) {
      ++reports;
    };
    soilcol::column_stepping stepping(params_of(c), c.iz, c.tmax, {.threads = threads});
    const long before = allocations.load();
    stepping.run(th, q, count_reports);
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_EQ(reports, 3);
  }
}

// Nor with observed nodes: their records' storage, room for the print steps between two
// meetings, is taken by the constructor, and a run printed at every step meets early instead.
TEST(stepping_allocation, observations_allocate_nothing_in_run) {
  const column_case c{__LINE__, "worked", soil_values{}, 2000, 3000};
  std::vector<int> every_node;
  for (int i = 1; i <= c.iz; ++i) every_node.push_back(i);
  for (const int threads : {1, 3, 0}) {
    SCOPED_TRACE(threads);
    std::vector<double> th(c.iz + 1), q(c.iz + 2);
    start_profile(c, th);
    int records = 0;
    const soilcol::observation_fn count_records = [&records](const soilcol::observation_record&) {
      ++records;
    };
    soilcol::column_stepping stepping(params_of(c), c.iz, c.tmax, {.threads = threads},
                                      {every_node, soilcol::print_steps({1}, {}, c.tmax)});
    const long before = allocations.load();
    stepping.run(th, q, {}, count_records);
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_EQ(records, c.tmax);
  }
}

}  // namespace
}  // namespace soilcol_test
