// The stepping takes all its storage before the first step: run() allocates nothing, whatever
// the threads, the meetings and the processors they are given.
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

}  // namespace
}  // namespace soilcol_test
