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
}

}  // namespace
}  // namespace soilcol_test
