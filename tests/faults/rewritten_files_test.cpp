// A log that soilcol rewrites over a longer one from an earlier run, left by each way the run
// can end while it steps: the new records up to where the writing stopped, whole, and never the
// old log's tail behind them.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "end_support.hpp"

namespace {

using namespace faults;
using namespace ends;
using namespace std::chrono_literals;


// Two seconds of steps or so, 400 progress lines: the log passes its stream's buffer many times.
run_values stepping_values() {
  run_values v;
  v.tmax = "4000000";
  return v;
}

const ends::normal_files& stepping_reference() {
  static const ends::normal_files files = ends::normal_run_files(stepping_values());
  return files;
}

// Far longer than the new log, so that any of it left behind shows.
std::string old_log() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "an earlier run's log, line " + std::to_string(i) + "\n";
  return text;
}

// Waits until the log has been cut and has taken its first new records.
bool wait_for_new_log(const fs::path& log, std::size_t old_size) {
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < until) {
    std::error_code missing;
    const auto size = fs::file_size(log, missing);
    if (!missing && size > 0 && size < old_size) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

struct ending {
  const char* name;
  int signal;  // 0: the reader of standard output goes away after the first line
  std::chrono::milliseconds after_first_records;
};

void PrintTo(const ending& e, std::ostream* os) { *os << e.name; }

class log_over_a_longer_log : public ::testing::TestWithParam<ending> {};

// The first line, read as `head -1` reads it, within a bounded time.
std::string first_line(int reader) {
  std::string line;
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{reader, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(reader, buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  return line.substr(0, line.find('\n') + 1);
}

TEST_P(log_over_a_longer_log, holds_the_new_records_only_after_a_signal_or_a_closed_pipe) {
  const ending& e = GetParam();
  const ends::normal_files& reference = stepping_reference();
  run_folder folder(soil_values{}, stepping_values());
  const std::string old = old_log();
  folder.write("log.txt", old);
  folder.write("steady.txt", old_steady);
  folder.write("steady.tmp", old_steady);

  child_options o;
  o.cwd = folder.run_dir();
  o.output = e.signal == 0 ? stream_setup::held : stream_setup::captured;
  child run(soilcol, o);
  if (e.signal == 0) {
    EXPECT_EQ(first_line(run.output_reader()), reference.out.substr(0, reference.out.find('\n') + 1));
    run.close_output_reader();
  } else {
    ASSERT_TRUE(wait_for_new_log(folder.run_dir() / "log.txt", old.size())) << "the log was never rewritten";
    std::this_thread::sleep_for(e.after_first_records);
    run.send(e.signal);
  }
  const test_support::process_result r = run.wait(60s);

  ASSERT_FALSE(r.timed_out) << r.describe();
  const int ended_by = e.signal == 0 ? SIGPIPE : e.signal;
  EXPECT_TRUE(ends::ended_as_the_signal_says(r, ended_by)) << r.describe();
  EXPECT_EQ(r.err, ends::signal_message(ended_by));
  const std::string log = folder.read("log.txt");
  const bool killed = r.killed_by(ended_by) && !ends::layer_handles(ended_by);
  EXPECT_TRUE(ends::is_whole_record_prefix(
      log, reference.log, killed ? ends::cut::at_a_record_or_a_page : ends::cut::at_a_record))
      << "log.txt";
  EXPECT_GE(log.size(), 16u * 27u) << "the header reached the log before the end";
  EXPECT_EQ(folder.read("steady.txt"), old_steady);
  EXPECT_EQ(folder.read("steady.tmp"), old_steady);
  // The balance is opened just after the log's header: an early end may come before it.
  std::set<std::string> expected{"log.txt", "parameter.txt", "steady.tmp", "steady.txt"};
  if (fs::exists(folder.run_dir() / "balance.txt")) {
    EXPECT_TRUE(ends::is_whole_record_prefix(
        folder.read("balance.txt"), reference.balance,
        killed ? ends::cut::at_a_record_or_a_page : ends::cut::at_a_record))
        << "balance.txt";
    expected.insert("balance.txt");
  }
  EXPECT_EQ(folder.entries(), expected);
}

const ending endings[] = {
    {"reader_of_standard_output_goes_away", 0, 0ms},
    {"hangup", SIGHUP, 0ms},
    {"hangup_later", SIGHUP, 150ms},
    {"user_signal", SIGUSR1, 40ms},
    {"kill", SIGKILL, 0ms},
    {"kill_later", SIGKILL, 120ms},
    {"terminate", SIGTERM, 60ms},
    {"interrupt", SIGINT, 90ms},
};

INSTANTIATE_TEST_SUITE_P(soilcol_signal, log_over_a_longer_log, ::testing::ValuesIn(endings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
