// The filters ended by signals wherever they are: using up endless input from the stream's
// buffer, or blocked writing into a pipe nobody reads. Each signal ends the run within a bounded
// time, with its message and status, and leaves whole records (a prefix of what a run of that
// length writes). Signals ignored at start stay ignored where they should, and a file-size
// limit or a closed pipe is a reported write failure.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fault_support.hpp"
#include "signalled_child.hpp"

namespace {

using namespace faults;
using test_support::child_options;
using test_support::output_to;
using test_support::process_result;
using test_support::signalled_child;
using test_support::temp_folder;

// The longest a signalled run may take to end (a sanitizer build on a loaded machine is slow);
// a run that takes longer is killed and fails its test.
constexpr double end_bound = 15.0;

const std::string gridxyz_layout = "(F5.1,1X,F5.1,1X,F12.6)";
const std::string writing = "writing sequential formatted external";

// evapday fed a site record that announces more days than will ever come, then one day record
// again and again: it writes a record for each while it runs.
const std::string endless_site = "0.23 1.0 52.1 10.0 2147483647\n";
const std::string endless_day = "2012  6 15  15.0  70.0  8.0  3.0   1.0\n";

// What evapday writes for the first days of that input: the record of day n depends only on n.
const std::string& evapday_reference() {
  static const std::string out = [] {
    const int days = 400000;
    temp_folder folder;
    std::string input = "0.23 1.0 52.1 10.0 " + std::to_string(days) + "\n";
    for (int i = 0; i < days; ++i) input += endless_day;
    test_support::process_options o;
    o.input = input;
    return test_support::run_process(evapday, o).out;
  }();
  return out;
}

// A grid of 200 rows of 200 values, and what gridxyz writes for it (1 MB, far more than a pipe
// holds).
const fs::path& grid_input() {
  static temp_folder folder;
  static const fs::path file = [] {
    std::string row;
    for (int j = 0; j < 200; ++j) row += j % 7 == 0 ? " -999.0" : " 1.5";
    std::string grid;
    for (int i = 0; i < 200; ++i) grid += row + "\n";
    test_support::write_file(folder.path() / "grid.txt", grid);
    return folder.path() / "grid.txt";
  }();
  return file;
}

const std::string& gridxyz_reference() {
  static const std::string out = [] {
    test_support::process_options o;
    o.input_file = grid_input();
    return test_support::run_process(gridxyz, o).out;
  }();
  return out;
}

// How a signal ends the run.
struct signal_end {
  const char* name;
  int signal;
  std::string message;  // on standard error
  int exit_status;      // -1: ended by end_signal instead
  int end_signal;
};

void PrintTo(const signal_end& e, std::ostream* os) { *os << e.name; }

const std::vector<signal_end>& every_signal_end() {
  static const std::vector<signal_end> ends = {
      {"interrupt", SIGINT, "Interrupt\n", 1, 0},
      {"terminate", SIGTERM, "Killed\n", 1, 0},
      {"quit", SIGQUIT, "Quit signal\n", -1, SIGABRT},
      {"hangup", SIGHUP, "", -1, SIGHUP},
      {"broken_pipe", SIGPIPE, "", -1, SIGPIPE},
      {"user_1", SIGUSR1, "", -1, SIGUSR1},
      {"user_2", SIGUSR2, "", -1, SIGUSR2},
      {"alarm", SIGALRM, "", -1, SIGALRM},
      {"virtual_alarm", SIGVTALRM, "", -1, SIGVTALRM},
      {"profiling_alarm", SIGPROF, "", -1, SIGPROF},
      {"cpu_limit", SIGXCPU, "", -1, SIGXCPU},
      {"real_time", SIGRTMIN + 1, "", -1, SIGRTMIN + 1},
  };
  return ends;
}

void expect_ended_as(const process_result& r, const signal_end& e) {
  ASSERT_FALSE(r.timed_out) << "not ended within " << end_bound << " s: " << r.describe();
  if (e.exit_status >= 0) {
    EXPECT_TRUE(r.exited_with(e.exit_status)) << r.describe();
  } else {
    EXPECT_TRUE(r.killed_by(e.end_signal)) << r.describe();
  }
  EXPECT_EQ(r.err, e.message);
}

// Whole records that the reference begins with.
void expect_whole_record_prefix(const std::string& out, const std::string& reference) {
  ASSERT_LE(out.size(), reference.size()) << "more output than the reference holds";
  EXPECT_EQ(out, reference.substr(0, out.size())) << "output is not what the run writes";
  if (!out.empty()) {
    EXPECT_EQ(out.back(), '\n') << "the last record is torn";
  }
}

// One run of evapday on endless input, signalled the given time after its first records reached
// the file (the handlers are installed by then).
void signal_endless_records(const signal_end& e, std::chrono::microseconds delay) {
  temp_folder folder;
  const fs::path out = folder.path() / "out.txt";
  child_options o;
  o.endless_header = endless_site;
  o.endless_pattern = endless_day;
  o.output_file = out;
  signalled_child child(evapday, o);
  ASSERT_TRUE(child.wait_for_file_size(out, 1));
  std::this_thread::sleep_for(delay);
  child.send(e.signal);
  expect_ended_as(child.wait(end_bound), e);
  expect_whole_record_prefix(test_support::read_file(out), evapday_reference());
}

// Delays after the run is under way, spread so that the signal lands in different places.
const int delays_ms[] = {0, 7, 40};

class endless_input : public ::testing::TestWithParam<signal_end> {};

TEST_P(endless_input, a_filter_writing_records_ends_promptly_with_whole_records) {
  for (int delay : delays_ms) {
    SCOPED_TRACE(delay);
    signal_endless_records(GetParam(), std::chrono::milliseconds(delay));
  }
}

// Blanks never end a value: the reader uses up its buffer without ever waiting.
TEST_P(endless_input, a_filter_reading_blanks_that_never_end_a_value_ends_promptly) {
  const signal_end& e = GetParam();
  for (int delay : delays_ms) {
    SCOPED_TRACE(delay);
    temp_folder folder;
    const fs::path out = folder.path() / "out.txt";
    child_options o;
    o.endless_pattern = " \n";
    o.output_file = out;
    signalled_child child(gridxyz, o);
    ASSERT_TRUE(child.wait_until_catching(e.signal));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    child.send(e.signal);
    expect_ended_as(child.wait(end_bound), e);
    EXPECT_EQ(test_support::read_file(out), "");
  }
}

INSTANTIATE_TEST_SUITE_P(signals, endless_input, ::testing::ValuesIn(every_signal_end()),
                         [](const auto& info) { return std::string(info.param.name); });

// A regular file refills the stream's buffer without a wait or an error: a signal still ends a
// run reading blanks from one long before the file would end it.
TEST(endless_file, a_filter_reading_blanks_from_a_regular_file_ends_promptly) {
  using clock = std::chrono::steady_clock;
  temp_folder folder;
  const fs::path blanks = folder.path() / "blanks.txt";
  {
    const std::string megabyte(1 << 20, ' ');
    std::ofstream file(blanks, std::ios::binary);
    for (int i = 0; i < 512; ++i) file << megabyte;
  }
  test_support::process_options whole;
  whole.input_file = blanks;
  const clock::time_point begin = clock::now();
  const process_result unsignalled = test_support::run_process(gridxyz, whole);
  const double to_the_end = std::chrono::duration<double>(clock::now() - begin).count();
  ASSERT_FALSE(unsignalled.exited_with(0)) << "blanks alone end with end of file";

  child_options o;
  o.input_file = blanks;
  o.output_file = folder.path() / "out.txt";
  signalled_child child(gridxyz, o);
  ASSERT_TRUE(child.wait_until_catching(SIGTERM));
  const clock::time_point sent = clock::now();
  child.send(SIGTERM);
  expect_ended_as(child.wait(end_bound), every_signal_end()[1]);
  const double ended_in = std::chrono::duration<double>(clock::now() - sent).count();
  EXPECT_LT(ended_in, to_the_end / 4) << "the whole file took " << to_the_end << " s";
  EXPECT_EQ(test_support::read_file(o.output_file.value()), "");
}

class blocked_write : public ::testing::TestWithParam<signal_end> {};

TEST_P(blocked_write, a_write_into_a_pipe_nobody_reads_is_given_up_for_the_signal) {
  const signal_end& e = GetParam();
  child_options o;
  o.input_file = grid_input();
  o.output = output_to::unread_pipe;
  signalled_child child(gridxyz, o);
  // Past its start-up and sleeping in the kernel: the pipe is full and the write waits.
  ASSERT_TRUE(child.wait_until_catching(e.signal));
  ASSERT_TRUE(child.wait_until_sleeping());
  child.send(e.signal);
  expect_ended_as(child.wait(end_bound), e);
  // The pipe takes bytes, not records: what it holds is the start of the output.
  const std::string got = child.unread_output();
  ASSERT_FALSE(got.empty());
  ASSERT_LT(got.size(), gridxyz_reference().size());
  EXPECT_EQ(got, gridxyz_reference().substr(0, got.size()));
}

INSTANTIATE_TEST_SUITE_P(signals, blocked_write, ::testing::ValuesIn(every_signal_end()),
                         [](const auto& info) { return std::string(info.param.name); });

struct ignored_case {
  int line;
  int ignored;   // ignored when the program starts
  bool stays_ignored;
  std::string message;  // when it ends the run
};

TEST(ignored_at_start, only_the_signals_a_caller_may_mean_to_ignore_stay_ignored) {
  const ignored_case cases[] = {
      {__LINE__, SIGHUP, true, ""},       // nohup
      {__LINE__, SIGINT, true, ""},       // started in the background by a shell
      {__LINE__, SIGQUIT, true, ""},
      {__LINE__, SIGUSR1, true, ""},
      {__LINE__, SIGTERM, false, "Killed\n"},
  };
  for (const ignored_case& c : cases) {
    SCOPED_TRACE(c.line);
    child_options o;
    o.endless_pattern = " \n";
    o.ignored_signals = {c.ignored};
    signalled_child child(gridxyz, o);
    // SIGTERM is caught whatever the start found: its handler shows the start-up done.
    ASSERT_TRUE(child.wait_until_catching(SIGTERM));
    child.send(c.ignored);
    if (c.stays_ignored) {
      EXPECT_TRUE(child.still_running_after(0.3));
      child.send(SIGTERM);
      process_result r = child.wait(end_bound);
      ASSERT_FALSE(r.timed_out) << r.describe();
      EXPECT_TRUE(r.exited_with(1)) << r.describe();
      EXPECT_EQ(r.err, "Killed\n");
    } else {
      process_result r = child.wait(end_bound);
      ASSERT_FALSE(r.timed_out) << r.describe();
      EXPECT_TRUE(r.exited_with(1)) << r.describe();
      EXPECT_EQ(r.err, c.message);
    }
  }
}

TEST(write_refused, a_closed_pipe_ends_by_sigpipe_or_reports_when_it_is_ignored) {
  struct row {
    int line;
    bool sigpipe_ignored;
  };
  for (const row& c : {row{__LINE__, false}, row{__LINE__, true}}) {
    SCOPED_TRACE(c.line);
    child_options o;
    o.input_file = grid_input();
    o.output = output_to::closed_pipe;
    if (c.sigpipe_ignored) o.ignored_signals = {SIGPIPE};
    signalled_child child(gridxyz, o);
    process_result r = child.wait(end_bound);
    ASSERT_FALSE(r.timed_out) << r.describe();
    if (c.sigpipe_ignored) {
      EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
      EXPECT_EQ(r.err,
                failure_report("write: Broken pipe",
                               {.unit = "unit 6 (unnamed)", .layout = gridxyz_layout, .kind = writing}));
    } else {
      EXPECT_TRUE(r.killed_by(SIGPIPE)) << r.describe();
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST(write_refused, a_file_size_limit_is_a_reported_write_failure_not_a_silent_end) {
  // Not a multiple of the record length: the limit falls inside a record.
  const long limit = 10010;
  temp_folder folder;
  const fs::path out = folder.path() / "points.txt";
  child_options o;
  o.input_file = grid_input();
  o.output_file = out;
  o.file_size_limit = limit;
  signalled_child child(gridxyz, o);
  process_result r = child.wait(end_bound);
  ASSERT_FALSE(r.timed_out) << r.describe();
  EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
  EXPECT_EQ(r.err, failure_report("write: File too large",
                                  {.unit = "unit 6 (unnamed)", .layout = gridxyz_layout, .kind = writing}));
  const std::string written = test_support::read_file(out);
  EXPECT_EQ(written.size(), static_cast<std::size_t>(limit));
  EXPECT_EQ(written, gridxyz_reference().substr(0, written.size()));
}

// Many runs signalled at random moments of their stepping through endless input: every one ends
// within the bound, as its signal says, with whole records.
TEST(signal_stress, a_hundred_runs_signalled_at_random_end_promptly_and_whole) {
  const std::vector<signal_end>& ends = every_signal_end();
  std::mt19937 random(20261231);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(ends.size()) - 1);
  std::uniform_int_distribution<int> delay_us(0, 30000);
  for (int run = 0; run < 100; ++run) {
    const signal_end& e = ends[static_cast<std::size_t>(pick(random))];
    const int delay = delay_us(random);
    SCOPED_TRACE("run " + std::to_string(run) + ": " + e.name + " after " + std::to_string(delay) + " us");
    signal_endless_records(e, std::chrono::microseconds(delay));
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
