// Run files that soilcol refuses before it touches any file: a column without a node, a top
// node too large to index, and a column too long for the machine's memory. The refusal is one
// line on standard error and an abort; every file of the folder stays as it was.
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "refused_run.hpp"
#include "run_folder.hpp"
#include "run_refusal.hpp"

namespace soilcol_test {
namespace {

std::uint64_t machine_memory() {
  return static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
         static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

struct refused_case {
  int line;
  const char* name;
  std::string iz, cnt;
  std::string err;
};

void PrintTo(const refused_case& c, std::ostream* os) { *os << c.name; }

const std::string no_node =
    "soilcol: refused: iz = -1 in parameter.txt leaves the column without a node; iz must be 0 "
    "or more\n";

class refused_run : public ::testing::TestWithParam<refused_case> {};

TEST_P(refused_run, leaves_every_file_as_it_was) {
  const refused_case& c = GetParam();
  expect_refused(soil_values{}, {.iz = c.iz, .tmax = "20000", .cnt = c.cnt}, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    soilcol, refused_run,
    ::testing::Values(
        refused_case{__LINE__, "no_node_computed_start", "-1", "1", no_node},
        refused_case{__LINE__, "no_node_from_steady_tmp", "-1", "2", no_node},
        refused_case{__LINE__, "most_negative_iz", "-2147483648", "1",
                     "soilcol: refused: iz = -2147483648 in parameter.txt leaves the column "
                     "without a node; iz must be 0 or more\n"},
        refused_case{__LINE__, "largest_integer_iz", "2147483647", "1",
                     "soilcol: refused: iz = 2147483647 in parameter.txt is above 1073741823, "
                     "the largest top node soilcol can index\n"},
        refused_case{__LINE__, "first_iz_beyond_the_index_bound", "1073741824", "2",
                     "soilcol: refused: iz = 1073741824 in parameter.txt is above 1073741823, "
                     "the largest top node soilcol can index\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The largest top node asks for 2^30 nodes of six columns of doubles, 48 GiB: more than most
// machines have. Where the machine has more, there is nothing to refuse.
TEST(refused_run_memory, column_beyond_physical_memory) {
  const std::uint64_t memory = machine_memory();
  const std::uint64_t bytes = 48ull << 30;
  if (memory >= bytes) GTEST_SKIP() << "this machine has " << memory << " bytes of memory";
  run_folder folder;
  folder.write_soil(soil_values{});
  run_file run;
  run.iz = "1073741823";
  folder.write_run(run);
  folder.write("log.txt", "the log of an earlier run\n");
  const process_result result = folder.run_soilcol();
  EXPECT_TRUE(result.killed_by(SIGABRT)) << result.describe();
  EXPECT_EQ(result.err, "soilcol: refused: iz = 1073741823 in parameter.txt needs 51539607552 "
                        "bytes for the columns of the run, more than the " +
                            std::to_string(memory) + " bytes of physical memory\n");
  EXPECT_EQ(folder.read("log.txt"), "the log of an earlier run\n");
  EXPECT_EQ(folder.entries(), (std::set<std::string>{"log.txt", "parameter.txt"}));
}

// The decision itself, for memories no test machine has.
TEST(refusal_bounds, decide_on_nodes_index_and_memory) {
  // The least room is 4002 nodes, so a short column needs what iz = 4001 needs.
  const std::uint64_t short_column = 6 * 4002 * 8;
  const std::uint64_t longest = (6ull << 30) * 8;
  struct row {
    int line;
    std::int32_t iz;
    std::uint64_t memory;
    std::optional<std::string> why;
  };
  const row rows[] = {
      {__LINE__, 0, short_column, std::nullopt},
      {__LINE__, 4001, short_column, std::nullopt},
      {__LINE__, 0, short_column - 1,
       "soilcol: refused: iz = 0 in parameter.txt needs 192096 bytes for the columns of the run, "
       "more than the 192095 bytes of physical memory"},
      {__LINE__, 4002, short_column,
       "soilcol: refused: iz = 4002 in parameter.txt needs 192144 bytes for the columns of the "
       "run, more than the 192096 bytes of physical memory"},
      {__LINE__, 1073741823, longest, std::nullopt},
      {__LINE__, 1073741823, 0, std::nullopt},  // memory unknown: the index bound alone
      {__LINE__, 1073741824, 0,
       "soilcol: refused: iz = 1073741824 in parameter.txt is above 1073741823, the largest top "
       "node soilcol can index"},
      {__LINE__, 2147483647, UINT64_MAX,
       "soilcol: refused: iz = 2147483647 in parameter.txt is above 1073741823, the largest top "
       "node soilcol can index"},
      {__LINE__, -1, UINT64_MAX,
       "soilcol: refused: iz = -1 in parameter.txt leaves the column without a node; iz must be "
       "0 or more"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(soilcol::refusal(r.iz, r.memory), r.why);
  }
  EXPECT_EQ(soilcol::column_bytes(1073741823), longest);
  EXPECT_EQ(soilcol::physical_memory(), machine_memory());
}

}  // namespace
}  // namespace soilcol_test
