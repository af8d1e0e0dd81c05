// Output the system refuses: standard output on a full device or a pipe closed early, and
// "steady.txt" on a full device, a full file system or in a folder that takes no new file. Each
// run must end with a report (or the signal of the closed pipe), never with status 0, and leave
// the files it was not writing as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "end_support.hpp"
#include "fault_support.hpp"

namespace {

using namespace faults;
using test_support::process_options;
using test_support::process_result;
using test_support::read_file;
using test_support::run_process;
using test_support::temp_folder;
using test_support::write_file;

const std::string no_space = std::strerror(ENOSPC);
const std::string writing = "writing sequential formatted external";
const std::string evapday_layout = "(I4,2(1X,I2),1X,I3,1X,F9.6,1X,F11.6,1X,F5.1,1X,F6.1)";
const std::string tenthgrid_layout = "(200(1X,F6.1))";
const std::string gridxyz_layout = "(F5.1,1X,F5.1,1X,F12.6)";
const std::string progress_layout = "(I4,A3,I4,3(2X,F12.10))";
const std::string profile_layout = "(I4,2X,F12.10,2X,E17.10)";
const std::string old_text = "left by an earlier run\n";

// A grid of 200 rows of 200 values, as gridxyz reads it.
fs::path write_grid(const fs::path& folder) {
  std::string row;
  for (int j = 0; j < 200; ++j) row += " 12.5";
  row += "\n";
  std::string grid;
  for (int i = 0; i < 200; ++i) grid += row;
  write_file(folder / "grid.txt", grid);
  return folder / "grid.txt";
}

struct filter_case {
  const char* name;
  const fs::path* program;
  std::function<fs::path(const fs::path&)> input;
  std::string err;
};

void PrintTo(const filter_case& c, std::ostream* os) { *os << c.name; }

class filter_on_full_device : public ::testing::TestWithParam<filter_case> {};

// Output small enough for the stream's buffer is refused only when the units are closed at the
// end; more is refused at the record that overflows the buffer.
TEST_P(filter_on_full_device, reports_the_refused_output_and_aborts) {
  const filter_case& c = GetParam();
  temp_folder scratch;
  process_options o;
  o.input_file = c.input(scratch.path());
  o.output_file = "/dev/full";
  const process_result r = run_process(*c.program, o);
  EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
  EXPECT_EQ(r.err, c.err);
}

const filter_case filter_cases[] = {
    {"evapday_two_days", &evapday, [](const fs::path&) { return examples / "evapday" / "worked_run.txt"; },
     failure_report("close: " + no_space, {.unit = "unit 6 (unnamed)", .layout = "", .kind = writing})},
    {"evapday_season", &evapday, [](const fs::path&) { return examples / "evapday" / "season.txt"; },
     failure_report("write: " + no_space,
                    {.unit = "unit 6 (unnamed)", .layout = evapday_layout, .kind = writing})},
    {"tenthgrid", &tenthgrid, [](const fs::path&) { return examples / "grid" / "tenths.txt"; },
     failure_report("write: " + no_space,
                    {.unit = "unit 6 (unnamed)", .layout = tenthgrid_layout, .kind = writing})},
    {"gridxyz", &gridxyz, write_grid,
     failure_report("write: " + no_space,
                    {.unit = "unit 6 (unnamed)", .layout = gridxyz_layout, .kind = writing})},
};

INSTANTIATE_TEST_SUITE_P(stdout, filter_on_full_device, ::testing::ValuesIn(filter_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The profile a normal run of these values writes, to compare what a refused run left with.
std::string normal_profile(const run_values& values) {
  run_folder normal(soil_values{}, values);
  const process_result r = normal.run_soilcol();
  EXPECT_TRUE(r.exited_with(0)) << r.describe();
  return normal.read("steady.txt");
}

TEST(soilcol_on_full_device, a_short_run_is_refused_at_the_end_after_writing_every_file) {
  run_values values;  // two progress lines
  run_folder folder(soil_values{}, values);
  auto o = folder.options();
  o.output_file = "/dev/full";
  const process_result r = run_process(soilcol, o);
  EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
  EXPECT_EQ(r.err, failure_report("close: " + no_space,
                                  {.unit = "unit 6 (unnamed)", .layout = "", .kind = writing}));
  EXPECT_EQ(split_lines(folder.read("log.txt")).size(), 18u);
  const std::string profile = normal_profile(values);
  EXPECT_EQ(folder.read("steady.txt"), profile);
  EXPECT_EQ(folder.read("steady.tmp"), profile);
}

TEST(soilcol_on_full_device, a_long_run_is_refused_at_a_progress_line_and_writes_no_profile) {
  run_values values;
  values.tmax = "2000000";  // 200 progress lines, more than a stream buffer holds
  run_folder folder(soil_values{}, values);
  folder.write("steady.txt", old_text);
  auto o = folder.options();
  o.output_file = "/dev/full";
  const process_result r = run_process(soilcol, o);
  EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
  EXPECT_EQ(r.err, failure_report("write: " + no_space,
                                  {.unit = "unit 6 (unnamed)", .layout = progress_layout, .kind = writing}));
  // The log has the lines before the refused one: each line goes to standard output first.
  const std::vector<std::string> log = split_lines(folder.read("log.txt"));
  ASSERT_GT(log.size(), 16u);
  EXPECT_LT(log.size(), 16u + 200u);
  for (std::size_t k = 16; k < log.size(); ++k) {
    const std::string block = std::to_string(k - 15);
    EXPECT_EQ(log[k].substr(0, 11), std::string(4 - block.size(), ' ') + block + " /  200") << "log line " << k + 1;
  }
  EXPECT_EQ(folder.entries(),
            (std::set<std::string>{"balance.txt", "log.txt", "parameter.txt", "steady.txt"}));
  EXPECT_EQ(folder.read("steady.txt"), old_text);
}

struct steady_case {
  const char* name;
  std::string iz;
  std::string err;
};

void PrintTo(const steady_case& c, std::ostream* os) { *os << c.name; }

// 21 profile records fit the stream's buffer and are refused when unit 40 is closed; 4002 are
// refused while they are written.
const steady_case steady_cases[] = {
    {"refused_at_close", "20",
     failure_report("close: " + no_space,
                    {.unit = "unit 40 named steady.txt", .layout = "", .kind = writing})},
    {"refused_while_written", "4001",
     failure_report("write: " + no_space,
                    {.unit = "unit 40 named steady.txt", .layout = profile_layout, .kind = writing})},
};

// What a run whose steady.txt is refused leaves: the whole log, the earlier steady.tmp, and in
// steady.txt at most the beginning of the profile, in whole records or none.
void expect_left_behind(const fs::path& run_dir, const std::string& profile) {
  EXPECT_EQ(split_lines(read_file(run_dir / "log.txt")).size(), 16u);
  EXPECT_EQ(read_file(run_dir / "steady.tmp"), old_text);
  const std::string left = read_file(run_dir / "steady.txt");
  EXPECT_EQ(profile.compare(0, left.size(), left), 0) << "steady.txt holds what no run writes";
}

class steady_on_full_device : public ::testing::TestWithParam<steady_case> {};

TEST_P(steady_on_full_device, reports_and_aborts) {
  const steady_case& c = GetParam();
  run_values values;
  values.iz = c.iz;
  values.tmax = "0";
  run_folder folder(soil_values{}, values);
  folder.write("steady.tmp", old_text);
  fs::create_symlink("/dev/full", folder.run_dir() / "steady.txt");
  const process_result r = folder.run_soilcol();
  EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(split_lines(folder.read("log.txt")).size(), 16u);
  EXPECT_EQ(folder.read("steady.tmp"), old_text);
  EXPECT_EQ(folder.entries(), (std::set<std::string>{"balance.txt", "log.txt", "parameter.txt",
                                                     "steady.tmp", "steady.txt"}));
}

INSTANTIATE_TEST_SUITE_P(soilcol, steady_on_full_device, ::testing::ValuesIn(steady_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class steady_on_full_file_system : public ::testing::TestWithParam<steady_case> {};

TEST_P(steady_on_full_file_system, reports_and_aborts) {
  const steady_case& c = GetParam();
  run_values values;
  values.iz = c.iz;
  values.tmax = "0";
  const std::string profile = normal_profile(values);

  temp_folder scratch;
  ends::private_tmpfs fs_root(scratch.path() / "fs", "64k");
  if (!fs_root.mounted()) GTEST_SKIP() << "no private mount of a small file system here (needs root)";
  const run_folder folder(soil_values{}, values, scratch.path() / "fs");
  const fs::path run_dir = folder.run_dir();
  // A log and a balance from an earlier run keep their blocks for the new ones; then nothing
  // is left.
  write_file(run_dir / "log.txt", old_text);
  write_file(run_dir / "balance.txt", old_text);
  write_file(run_dir / "steady.tmp", old_text);
  fs_root.fill();

  process_options o;
  o.cwd = run_dir;
  const process_result r = run_process(soilcol, o);
  EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
  EXPECT_EQ(r.err, c.err);
  expect_left_behind(run_dir, profile);
}

INSTANTIATE_TEST_SUITE_P(soilcol, steady_on_full_file_system, ::testing::ValuesIn(steady_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A run folder that takes no new file: the log and balance of an earlier run can be
// rewritten, but steady.txt cannot be created; without an earlier log the run stops at the log.
TEST(unwritable_run_folder, stops_at_the_first_file_it_cannot_create) {
  {
    run_folder folder(soil_values{}, run_values{});
    folder.write("log.txt", old_text);
    folder.write("balance.txt", old_text);
    read_only locked(folder.run_dir());
    if (!locked.in_force()) GTEST_SKIP() << "no way to make a folder refuse new files here";
    const process_result r = folder.run_soilcol();
    EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
    EXPECT_EQ(r.err, failure_report(std::string("open: ") + std::strerror(locked.refusal()),
                                    {.unit = "unit 40 named steady.txt", .layout = "", .kind = writing}));
    EXPECT_EQ(split_lines(folder.read("log.txt")).size(), 18u);
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"balance.txt", "log.txt", "parameter.txt"}));
  }
  {
    run_folder folder(soil_values{}, run_values{});
    read_only locked(folder.run_dir());
    if (!locked.in_force()) GTEST_SKIP() << "no way to make a folder refuse new files here";
    const process_result r = folder.run_soilcol();
    EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
    EXPECT_EQ(r.err, failure_report(std::string("open: ") + std::strerror(locked.refusal()),
                                    {.unit = "unit 20 named log.txt"}));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(folder.entries(), (std::set<std::string>{"parameter.txt"}));
  }
}

// Restores the disposition of SIGPIPE that a case changed for the child it starts.
class sigpipe_disposition {
 public:
  explicit sigpipe_disposition(bool ignore) { before_ = signal(SIGPIPE, ignore ? SIG_IGN : SIG_DFL); }
  ~sigpipe_disposition() { signal(SIGPIPE, before_); }
  sigpipe_disposition(const sigpipe_disposition&) = delete;
  sigpipe_disposition& operator=(const sigpipe_disposition&) = delete;

 private:
  void (*before_)(int);
};

// A reader that takes the first bytes and goes away, as `| head -c 100` does. The program either
// dies of SIGPIPE, or, started with SIGPIPE ignored (some launchers do that), reports the
// refused record; neither ends with status 0.
TEST(closed_pipe, ends_the_writer_by_its_signal_or_by_a_report) {
  process_options whole;
  whole.input_file = examples / "grid" / "tenths.txt";
  const std::string expected_start = run_process(tenthgrid, whole).out.substr(0, 100);
  for (bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE default");
    temp_folder scratch;
    const fs::path fifo = scratch.path() / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Not inherited: the child must not hold the read end that the test closes.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    sigpipe_disposition disposition(ignored);
    process_options o;
    o.input_file = examples / "grid" / "tenths.txt";
    o.output_file = fifo;
    test_support::running_process p(tenthgrid, o);
    char first[100];
    std::size_t got = 0;
    while (got < sizeof first) {
      pollfd wait_for{reader, POLLIN, 0};
      ASSERT_GT(poll(&wait_for, 1, 20000), 0) << "no output from tenthgrid";
      const ssize_t n = read(reader, first + got, sizeof first - got);
      ASSERT_GT(n, 0);
      got += static_cast<std::size_t>(n);
    }
    close(reader);
    const process_result r = p.wait();
    EXPECT_EQ(std::string(first, sizeof first), expected_start);
    if (ignored) {
      EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
      EXPECT_EQ(r.err,
                failure_report(std::string("write: ") + std::strerror(EPIPE),
                               {.unit = "unit 6 (unnamed)", .layout = tenthgrid_layout, .kind = writing}));
    } else {
      EXPECT_TRUE(r.killed_by(SIGPIPE)) << r.describe();
      EXPECT_EQ(r.err, "");
    }
  }
}

}  // namespace
