// soilcol under memory limits: a column too long for the address-space limit, the data limit or
// the cgroup's memory limit is refused before any file is touched, with a line that names the
// limit; a column that fits runs to its end, its threads started, as it does without a limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "end_support.hpp"

namespace {

using namespace faults;
using namespace std::chrono_literals;
using test_support::process_result;

run_values column(const std::string& iz, const std::string& tmax) {
  run_values v;
  v.iz = iz;
  v.tmax = tmax;
  return v;
}

// 20 000 000 nodes need 960 MB of columns; 1 000 000 nodes stepped twice start the threads.
const run_values too_long = column("20000000", "0");
const run_values fits = column("1000000", "2");

const std::map<std::string, std::string> earlier_files = {
    {"log.txt", "the log of an earlier run\n"},
    {"balance.txt", "the balance of an earlier run\n"},
    {"steady.txt", "   0  0.4000000000  -0.1000000000E-07\n"},
    {"steady.tmp", "   0  0.3000000000  -0.1000000000E-07\n"},
};

void write_earlier_files(const run_folder& folder) {
  for (const auto& [name, text] : earlier_files) folder.write(name, text);
}

void expect_earlier_files(const run_folder& folder) {
  for (const auto& [name, text] : earlier_files) EXPECT_EQ(folder.read(name), text) << name;
  EXPECT_EQ(folder.entries(), (std::set<std::string>{"balance.txt", "log.txt", "parameter.txt",
                                                     "steady.tmp", "steady.txt"}));
}

// The refusal's line; the room a process limit leaves depends on what the process maps, so the
// bytes are matched and checked to lie under the limit.
void expect_refused_under(const process_result& r, const std::string& words, std::uint64_t limit) {
  EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
  EXPECT_EQ(r.out, "");
  const std::regex line(
      "soilcol: refused: iz = 20000000 in parameter.txt needs 960000048 bytes for the columns "
      "of the run, more than the ([0-9]+) bytes " + words + "\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.err, m, line)) << r.err;
  EXPECT_LT(std::stoull(m[1].str()), limit);
}

void expect_normal_run(const run_folder& folder, const process_result& r) {
  const ends::normal_files reference = ends::normal_run_files(fits);
  EXPECT_TRUE(r.exited_with(0)) << r.describe() << " " << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, reference.out);
  EXPECT_EQ(folder.read("log.txt"), reference.log);
  EXPECT_EQ(folder.read("balance.txt"), reference.balance);
  EXPECT_EQ(folder.read("steady.txt"), reference.profile);
  EXPECT_EQ(folder.read("steady.tmp"), reference.profile);
}

struct limit_case {
  const char* name;
  bool address_space;                   // else the data limit
  rlim_t bytes;
  std::string words;
};

void PrintTo(const limit_case& c, std::ostream* os) { *os << c.name; }

class process_limit : public ::testing::TestWithParam<limit_case> {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit a process limit";
#endif
  }
  process_result run_in(const run_folder& folder) const {
    const limit_case& c = GetParam();
    ends::child_options o;
    o.cwd = folder.run_dir();
    (c.address_space ? o.address_space_limit : o.data_limit) = c.bytes;
    ends::child run(soilcol, o);
    return run.wait(120s);
  }
};

TEST_P(process_limit, refuses_a_column_beyond_it_before_any_file_is_touched) {
  run_folder folder(soil_values{}, too_long);
  write_earlier_files(folder);
  const process_result r = run_in(folder);
  ASSERT_FALSE(r.timed_out);
  expect_refused_under(r, GetParam().words, GetParam().bytes);
  expect_earlier_files(folder);
}

TEST_P(process_limit, runs_a_column_that_fits_with_its_threads) {
  run_folder folder(soil_values{}, fits);
  write_earlier_files(folder);
  const process_result r = run_in(folder);
  ASSERT_FALSE(r.timed_out);
  expect_normal_run(folder, r);
}

INSTANTIATE_TEST_SUITE_P(
    soilcol, process_limit,
    ::testing::Values(
        // (ulimit -v 500000; soilcol) and (ulimit -d 300000; soilcol)
        limit_case{"address_space", true, 500000ull * 1024,
                   "that the address-space limit \\(ulimit -v\\) leaves"},
        limit_case{"data", false, 300000ull * 1024,
                   "that the data limit \\(ulimit -d\\) leaves"}),
    [](const auto& info) { return std::string(info.param.name); });

// A cgroup of the test's own below the one it runs in, with a memory limit; gone with the object.
// Not made where the host gives no way to (no cgroup file system, no right to write it).
class memory_cgroup {
 public:
  explicit memory_cgroup(std::uint64_t limit) {
    std::ifstream in("/proc/self/cgroup");
    for (std::string line; std::getline(in, line);) {
      const std::size_t first = line.find(':');
      const std::size_t second = line.find(':', first + 1);
      if (first == std::string::npos || second == std::string::npos) continue;
      const std::string controllers = line.substr(first + 1, second - first - 1);
      const std::string path = line.substr(second + 1);
      if (("," + controllers + ",").find(",memory,") != std::string::npos) {
        if (make(fs::path("/sys/fs/cgroup/memory") / path.substr(1), "memory.limit_in_bytes", limit)) return;
      } else if (line.rfind("0::", 0) == 0) {
        if (make(fs::path("/sys/fs/cgroup") / path.substr(1), "memory.max", limit)) return;
      }
    }
  }
  ~memory_cgroup() {
    if (!folder_.empty()) rmdir(folder_.c_str());
  }
  memory_cgroup(const memory_cgroup&) = delete;
  memory_cgroup& operator=(const memory_cgroup&) = delete;
  bool made() const { return !folder_.empty(); }
  fs::path procs() const { return folder_ / "cgroup.procs"; }

 private:
  bool make(const fs::path& parent, const char* limit_file, std::uint64_t limit) {
    const fs::path folder = parent / ("soilcol-test-" + std::to_string(getpid()));
    if (!fs::exists(parent / limit_file) && !fs::exists(parent / "cgroup.subtree_control")) return false;
    if (mkdir(folder.c_str(), 0755) != 0) return false;
    std::ofstream out(folder / limit_file);
    out << limit << "\n";
    out.close();
    if (!out || !fs::exists(folder / limit_file)) {
      rmdir(folder.c_str());
      return false;
    }
    folder_ = folder;
    return true;
  }
  fs::path folder_;
};

constexpr std::uint64_t cgroup_limit = 300ull << 20;

process_result run_in_cgroup(const run_folder& folder, const memory_cgroup& group) {
  ends::child_options o;
  o.cwd = folder.run_dir();
  o.cgroup_procs = group.procs();
  ends::child run(soilcol, o);
  return run.wait(120s);
}

TEST(cgroup_limit, refuses_a_column_beyond_it_before_any_file_is_touched) {
  const memory_cgroup group(cgroup_limit);
  if (!group.made()) GTEST_SKIP() << "no cgroup with a memory limit can be made here";
  run_folder folder(soil_values{}, too_long);
  write_earlier_files(folder);
  const process_result r = run_in_cgroup(folder, group);
  ASSERT_FALSE(r.timed_out);
  EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
  EXPECT_EQ(r.err, "soilcol: refused: iz = 20000000 in parameter.txt needs 960000048 bytes for "
                   "the columns of the run, more than the 314572800 bytes of the cgroup's "
                   "memory limit\n");
  expect_earlier_files(folder);
}

TEST(cgroup_limit, runs_a_column_that_fits) {
  const memory_cgroup group(cgroup_limit);
  if (!group.made()) GTEST_SKIP() << "no cgroup with a memory limit can be made here";
  run_folder folder(soil_values{}, fits);
  const process_result r = run_in_cgroup(folder, group);
  ASSERT_FALSE(r.timed_out);
  expect_normal_run(folder, r);
}

}  // namespace
