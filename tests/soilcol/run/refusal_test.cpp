// Run files that soilcol refuses before it touches any file: a column without a node, a top
// node too large to index, and a column too long for the machine's memory. The refusal is one
// line on standard error and an abort; every file of the folder stays as it was.
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "refused_run.hpp"
#include "run/memory_room.hpp"
#include "run/run_refusal.hpp"
#include "run_folder.hpp"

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
                     "the largest top node soilcol can index\n"},
        // Beyond the 32-bit range the value saturates; the refusal quotes what was written.
        refused_case{__LINE__, "iz_beyond_32_bits", "99999999999", "1",
                     "soilcol: refused: iz = 99999999999 in parameter.txt is above 1073741823, "
                     "the largest top node soilcol can index\n"},
        refused_case{__LINE__, "first_iz_beyond_32_bits", "2147483648", "1",
                     "soilcol: refused: iz = 2147483648 in parameter.txt is above 1073741823, "
                     "the largest top node soilcol can index\n"},
        refused_case{__LINE__, "iz_with_an_exponent_and_a_note", "+2+10   top node", "1",
                     "soilcol: refused: iz = +2+10 in parameter.txt is above 1073741823, "
                     "the largest top node soilcol can index\n"},
        refused_case{__LINE__, "negative_iz_beyond_32_bits", "-99999999999", "1",
                     "soilcol: refused: iz = -99999999999 in parameter.txt leaves the column "
                     "without a node; iz must be 0 or more\n"},
        // Too long to quote whole: both ends show, the sign and the digit that make it -1.
        refused_case{__LINE__, "iz_of_600_leading_zeros", "-" + std::string(600, '0') + "1", "1",
                     "soilcol: refused: iz = -" + std::string(29, '0') + "..." +
                         std::string(29, '0') +
                         "1 in parameter.txt leaves the column without a node; iz must be 0 or "
                         "more\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The largest top node asks for 2^30 nodes of six columns of doubles, 48 GiB: more than most
// machines have. Where the machine (or its cgroup) has more, there is nothing to refuse.
TEST(refused_run_memory, column_beyond_physical_memory) {
  const std::uint64_t memory = machine_memory();
  const std::uint64_t bytes = 48ull << 30;
  if (memory >= bytes) GTEST_SKIP() << "this machine has " << memory << " bytes of memory";
  const auto cgroup = soilcol::read_memory(1).cgroup_limit;
  if (cgroup && *cgroup < memory) GTEST_SKIP() << "the cgroup's limit is below physical memory";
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
  const auto physical = [](std::uint64_t bytes) {
    return soilcol::memory_bound{bytes, soilcol::physical_memory_words};
  };
  struct row {
    int line;
    std::int32_t iz;
    std::string text;  // as the run file holds it
    std::optional<soilcol::memory_bound> room;
    std::optional<std::string> why;
  };
  const row rows[] = {
      {__LINE__, 0, "0", physical(short_column), std::nullopt},
      {__LINE__, 4001, "4001", physical(short_column), std::nullopt},
      {__LINE__, 0, "0", physical(short_column - 1),
       "soilcol: refused: iz = 0 in parameter.txt needs 192096 bytes for the columns of the run, "
       "more than the 192095 bytes of physical memory"},
      {__LINE__, 4002, "4002", physical(short_column),
       "soilcol: refused: iz = 4002 in parameter.txt needs 192144 bytes for the columns of the "
       "run, more than the 192096 bytes of physical memory"},
      {__LINE__, 4002, "4002", soilcol::memory_bound{1000, soilcol::cgroup_words},
       "soilcol: refused: iz = 4002 in parameter.txt needs 192144 bytes for the columns of the "
       "run, more than the 1000 bytes of the cgroup's memory limit"},
      {__LINE__, 4002, "4002", soilcol::memory_bound{0, soilcol::address_space_words},
       "soilcol: refused: iz = 4002 in parameter.txt needs 192144 bytes for the columns of the "
       "run, more than the 0 bytes that the address-space limit (ulimit -v) leaves"},
      {__LINE__, 1073741823, "1073741823", physical(longest), std::nullopt},
      {__LINE__, 1073741823, "1073741823", std::nullopt, std::nullopt},  // no bound known
      {__LINE__, 1073741824, "1073741824", std::nullopt,
       "soilcol: refused: iz = 1073741824 in parameter.txt is above 1073741823, the largest top "
       "node soilcol can index"},
      // The text the user wrote, not the integer it saturated to.
      {__LINE__, 2147483647, "99999999999", physical(UINT64_MAX),
       "soilcol: refused: iz = 99999999999 in parameter.txt is above 1073741823, the largest top "
       "node soilcol can index"},
      {__LINE__, -1, "-1", physical(UINT64_MAX),
       "soilcol: refused: iz = -1 in parameter.txt leaves the column without a node; iz must be "
       "0 or more"},
      // Where no text was kept (a run file on a pipe), the integer's digits.
      {__LINE__, -5, "", physical(UINT64_MAX),
       "soilcol: refused: iz = -5 in parameter.txt leaves the column without a node; iz must be "
       "0 or more"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(soilcol::refusal(r.iz, r.text, r.room), r.why);
  }
  EXPECT_EQ(soilcol::column_bytes(1073741823), longest);
}

// The least bound: the process limits lose what the process maps already, the threads' stacks
// and the room kept for later storage; physical memory and the cgroup's limit count whole.
TEST(memory_bound, is_the_least_of_what_the_system_tells) {
  using soilcol::memory_readings;
  constexpr std::uint64_t mib = 1 << 20;
  constexpr std::uint64_t later = soilcol::later_storage;
  struct row {
    int line;
    memory_readings readings;
    std::optional<std::uint64_t> bytes;
    std::string_view source;
  };
  const row rows[] = {
      {__LINE__, {}, std::nullopt, {}},
      {__LINE__, {.physical = 8000 * mib}, 8000 * mib, soilcol::physical_memory_words},
      {__LINE__,
       {.physical = 8000 * mib, .address_space_limit = 500 * mib, .mapped_now = 20 * mib,
        .thread_stacks = 120 * mib},
       500 * mib - 20 * mib - 120 * mib - later, soilcol::address_space_words},
      {__LINE__,
       {.physical = 8000 * mib, .address_space_limit = 900 * mib, .data_limit = 600 * mib,
        .mapped_now = 100 * mib, .data_now = 10 * mib, .thread_stacks = 8 * mib},
       600 * mib - 10 * mib - 8 * mib - later, soilcol::data_limit_words},
      {__LINE__,
       {.physical = 8000 * mib, .address_space_limit = 900 * mib, .thread_stacks = 120 * mib,
        .cgroup_limit = 300 * mib},
       300 * mib, soilcol::cgroup_words},
      // A limit smaller than what is taken already leaves nothing.
      {__LINE__, {.physical = 8000 * mib, .address_space_limit = 10 * mib, .mapped_now = 20 * mib},
       0, soilcol::address_space_words},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    const auto bound = soilcol::least_bound(r.readings);
    ASSERT_EQ(bound.has_value(), r.bytes.has_value());
    if (!bound) continue;
    EXPECT_EQ(bound->bytes, *r.bytes);
    EXPECT_EQ(bound->source, r.source);
  }
  EXPECT_EQ(soilcol::read_memory(0).physical, machine_memory());
}

// The cgroup chain read from a tree laid out as the system lays out its cgroup mounts: the least
// limit from the process's cgroup up to the root of its hierarchy, in v1 and v2.
TEST(memory_bound, takes_the_least_limit_of_the_cgroup_chain) {
  test_support::temp_folder tree;
  const std::filesystem::path v1 = tree.path() / "memory";
  const std::filesystem::path v2 = tree.path() / "unified";
  const auto limit = [](const std::filesystem::path& folder, const char* file, const char* text) {
    std::filesystem::create_directories(folder);
    test_support::write_file(folder / file, text);
  };
  limit(v1, "memory.limit_in_bytes", "9223372036854771712\n");  // v1's "no limit"
  limit(v1 / "jobs", "memory.limit_in_bytes", "2000000000\n");
  limit(v1 / "jobs" / "run", "memory.limit_in_bytes", "9223372036854771712\n");
  limit(v2 / "lab", "memory.max", "max\n");
  limit(v2 / "lab" / "run", "memory.max", "314572800\n");
  limit(v2 / "lab" / "run" / "deeper", "memory.max", "max\n");
  const std::string mounts =
      "36 27 0:32 / " + tree.path().string() + " rw - tmpfs tmpfs rw\n" +
      "40 36 0:36 / " + v1.string() + " rw,relatime - cgroup cgroup rw,memory\n" +
      "41 36 0:37 / " + tree.path().string() + "/cpu rw,relatime - cgroup cgroup rw,cpu\n" +
      "46 36 0:42 / " + v2.string() + " rw,relatime - cgroup2 cgroup2 rw\n";
  struct row {
    int line;
    std::string cgroups;
    std::optional<std::uint64_t> limit;
  };
  const row rows[] = {
      {__LINE__, "4:memory:/jobs/run\n1:cpu:/\n0::/\n", 2000000000},
      {__LINE__, "4:memory:/\n0::/lab/run/deeper\n", 314572800},
      {__LINE__, "4:memory:/jobs\n0::/lab/run\n", 314572800},
      // Both versions, in either order: the least, not the one read last.
      {__LINE__, "0::/lab/run\n4:memory:/jobs\n", 314572800},
      {__LINE__, "0::/lab/run/deeper\n4:memory:/jobs/run\n", 314572800},
      {__LINE__, "4:memory:/\n0::/lab\n", std::nullopt},
      {__LINE__, "1:cpu:/jobs\n", std::nullopt},
      {__LINE__, "", std::nullopt},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(soilcol::cgroup_memory_limit(r.cgroups, mounts), r.limit);
  }
  // A mount that shows the hierarchy from a cgroup of its own on (a container's view).
  const std::string container = "46 36 0:42 /lab " + v2.string() + "/lab rw - cgroup2 cgroup2 rw\n";
  EXPECT_EQ(soilcol::cgroup_memory_limit("0::/lab/run\n", container), 314572800u);
}

}  // namespace
}  // namespace soilcol_test
