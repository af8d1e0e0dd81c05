// The peak memory of a long column grows with its nodes, not with its nodes times the threads:
// each thread keeps only its own nodes and their margins.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "process.hpp"
#include "run_folder.hpp"
#include "threads/processor_mask.hpp"

namespace soilcol_test {
namespace {

namespace fs = std::filesystem;

// A million nodes: 8 MB a column of doubles.
constexpr int long_column = 1000000;
constexpr double column_kib = (long_column + 1) * 8.0 / 1024;

// The peak resident size in KiB of one run with the given thread count, measured from outside.
long peak_kib(const std::string& threads) {
  run_folder folder;
  folder.write_soil(soil_values{});
  folder.write_run(run_file{.iz = std::to_string(long_column), .tmax = "40"});
  const fs::path report = folder.root() / "peak.txt";
  test_support::process_options options = folder.options();
  options.args = {report.string(), THREADS_PROGRAM, threads};
  const test_support::process_result result =
      test_support::run_process(PEAK_MEMORY_PROBE, options);
  EXPECT_TRUE(result.exited_with(0) && result.err.empty()) << result.describe();
  EXPECT_EQ(folder.lines("steady.txt").size(), static_cast<std::size_t>(long_column) + 1);
  long kib = 0;
  std::ifstream(report) >> kib;
  return kib;
}

TEST(threads_memory, every_thread_count_needs_about_the_memory_of_one) {
  const int cores = soilcol::usable_cores();
  const long one = peak_kib("1");
  // The one-thread run holds the column, its fluxes and the profile files' buffers.
  ASSERT_GT(one, 2 * column_kib);
  for (const int threads : {2, std::max(cores, 4), 16}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const long many = peak_kib(std::to_string(threads));
    std::printf("peak resident size: 1 thread %ld KiB, %d threads %ld KiB\n", one, threads, many);
    // The windows of all threads together: about one more column of nodes and one of faces,
    // whatever the count; a window per thread sized for the whole column would add a column
    // and more per thread.
    EXPECT_LT(many - one, 3 * column_kib);
  }
}

}  // namespace
}  // namespace soilcol_test
