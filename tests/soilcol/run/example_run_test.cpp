// The shipped example, run as a user runs it: from its run folder, next to its soil folder.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_folder.hpp"
#include "shipped_example.hpp"
#include "worked_header.hpp"

namespace soilcol_test {
namespace {

TEST(shipped_example, runs_from_its_run_folder) {
  run_folder folder;
  copy_shipped_example(folder);
  const process_result result = folder.run_soilcol();
  ASSERT_TRUE(result.exited_with(0) && result.err.empty()) << result.describe();

  // The worked parameter set, with a run short enough to finish at once.
  std::vector<std::string> log = folder.lines("log.txt");
  ASSERT_GE(log.size(), 16u);
  const std::vector<std::string> header(log.begin(), log.begin() + 16);
  EXPECT_EQ(header, worked_header(4000, 20000, 1));
  const std::vector<std::string> progress(log.begin() + 16, log.end());
  EXPECT_EQ(split_lines(result.out), progress);
  EXPECT_EQ(progress.size(), 2u);

  EXPECT_EQ(folder.read("steady.txt"), folder.read("steady.tmp"));
  EXPECT_EQ(folder.lines("steady.txt").size(), 4001u);

  // Five points, printed every 1000 steps: a header and 20 records, the last at step 20000.
  const std::vector<std::string> observations = folder.lines("observations.csv");
  ASSERT_EQ(observations.size(), 21u);
  EXPECT_EQ(observations[0],
            "step[-],time[T],th_n100_z0.1[-],q_n100_z0.1[L/T],th_n500_z0.5[-],q_n500_z0.5[L/T],"
            "th_n1000_z1[-],q_n1000_z1[L/T],th_n2000_z2[-],q_n2000_z2[L/T],"
            "th_n3900_z3.9[-],q_n3900_z3.9[L/T]");
  EXPECT_EQ(observations[20].rfind("20000,5.0000000000000000e+03,", 0), 0u) << observations[20];
}

}  // namespace
}  // namespace soilcol_test
