// soilcol ended by signals in the middle of a long run: the message, how the process ends, and
// files that hold exactly the whole records written before the signal, none torn and none
// lost in a buffer.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fault_support.hpp"

namespace {

using namespace faults;
using namespace std::chrono_literals;
using test_support::process_result;
using test_support::running_process;

const std::string old_steady = "   0  0.4000000000  -0.1000000000E-07\n";

// The header of the worked soil with a run of 9999 blocks of steps, whose count overflows I7.
std::vector<std::string> long_run_header(const std::string& iz) {
  return {
      "# kv     =  0.1000000000E-04", "# a      =  0.9210340372E+01",
      "# d0     =  0.1000000000E-05", "# b      =  0.9210340372E+01",
      "# thmin  =  0.5000000000E-01", "# thmax  =  0.4000000000E+00",
      "# th0    =  0.1000000000E+00", "# r0     =  0.1000000000E-07",
      "# p      =  0.1000000000E+01", "# k(th0) =  0.3727593720E-08",
      "# d(th0) =  0.3727593720E-09", "# dz     =  0.1000000000E-02",
      "# iz     = " + std::string(7 - iz.size(), ' ') + iz, "# dt     =  0.2500000000E+00",
      "# tmax   = *******",           "# cnt    =       1",
  };
}

// Kills the process if it has not ended by then, so that a signal that fails to end the run
// fails the test instead of hanging it.
class deadline {
 public:
  deadline(running_process& p, std::chrono::seconds limit)
      : guard_([this, &p, limit] {
          std::unique_lock lock(mutex_);
          if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) p.send(SIGKILL);
        }) {}
  ~deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    guard_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread guard_;
};

// Waits until the stream of standard output has handed its first buffer to the file, or for the
// time given: the run is then in its stepping, with records written and records still in the
// streams' buffers.
void wait_for_first_flush(const fs::path& file, std::chrono::milliseconds at_most) {
  const auto until = std::chrono::steady_clock::now() + at_most;
  while (std::chrono::steady_clock::now() < until) {
    std::error_code missing;
    if (fs::file_size(file, missing) > 0 && !missing) return;
    std::this_thread::sleep_for(10ms);
  }
}

// Progress lines numbered 1, 2, ... in order, each whole.
void expect_numbered_progress(const std::vector<std::string>& lines) {
  static const std::regex progress(R"( *(\d{1,4}) / 9999(  \d\.\d{10}){3})");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, progress)) << "line " << i + 1 << ": '" << lines[i] << "'";
    ASSERT_EQ(lines[i].size(), 53u);
    ASSERT_EQ(std::stoul(m[1]), i + 1) << "progress lines missing or out of order";
  }
}

struct signal_case {
  const char* name;
  std::string iz;          // 255 steps the column on two threads where two cores are free
  bool sigint_ignored;     // started with SIGINT ignored, and sent one first
  int signal;
  std::string message;
  int exit_status;         // -1: ends by end_signal
  int end_signal = SIGABRT;
  bool observed = false;   // with an observation file: observations.csv holds whole records too
};

void PrintTo(const signal_case& c, std::ostream* os) { *os << c.name; }

class signal_end : public ::testing::TestWithParam<signal_case> {};

TEST_P(signal_end, ends_as_the_signal_says_and_leaves_only_whole_records) {
  const signal_case& c = GetParam();
  run_values long_run;
  long_run.iz = c.iz;
  long_run.tmax = "99990000";
  run_folder folder(soil_values{}, long_run);
  folder.write("steady.txt", old_steady);
  folder.write("steady.tmp", old_steady);
  if (c.observed) folder.write("observation.txt", "nodes 1 10 20\nevery 1000\n");

  // Standard output to a file beside the run folder, whose size shows the first flush.
  const fs::path screen = folder.root() / "screen.txt";
  auto options = folder.options();
  options.ignore_sigint = c.sigint_ignored;
  options.output_file = screen;
  running_process p(soilcol, options);
  process_result r;
  {
    deadline limit(p, 90s);
    // A slow (sanitizer) build steps two threads slowly: some lines in the buffer will do there.
    wait_for_first_flush(screen, c.iz == "20" ? 60000ms : 4000ms);
    // More progress lines into the buffers, some of them likely cut by the buffer's end.
    std::this_thread::sleep_for(100ms);
    if (c.sigint_ignored) {
      p.send(SIGINT);
      std::this_thread::sleep_for(300ms);
    }
    p.send(c.signal);
    r = p.wait();
  }

  if (c.exit_status < 0) {
    EXPECT_TRUE(r.killed_by(c.end_signal)) << r.describe();
  } else {
    EXPECT_TRUE(r.exited_with(c.exit_status)) << r.describe();
  }
  EXPECT_EQ(r.err, c.message);

  // Standard output: whole progress lines 1 to n, the last one ended by its newline. A record
  // lost in a buffer would show as a gap or as a count that differs from the log's.
  const std::string out = test_support::read_file(screen);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  const std::vector<std::string> shown = split_lines(out);
  expect_numbered_progress(shown);

  // The log: its header, then the same lines; the signal may fall between a line's two records.
  const std::string log = folder.read("log.txt");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n');
  std::vector<std::string> logged = split_lines(log);
  const std::vector<std::string> header = long_run_header(c.iz);
  ASSERT_GE(logged.size(), header.size());
  EXPECT_EQ(std::vector<std::string>(logged.begin(), logged.begin() + 16), header);
  logged.erase(logged.begin(), logged.begin() + 16);
  expect_numbered_progress(logged);
  EXPECT_TRUE(logged.size() == shown.size() || logged.size() + 1 == shown.size())
      << logged.size() << " lines in the log, " << shown.size() << " on standard output";

  // The balance: its two header records and whole records of 136 characters after them.
  const std::vector<std::string> balance = split_lines(folder.read("balance.txt"));
  ASSERT_GE(balance.size(), 2u);
  EXPECT_EQ(folder.read("balance.txt").back(), '\n');
  for (std::size_t k = 0; k < balance.size(); ++k) {
    EXPECT_EQ(balance[k].size(), 136u) << "balance line " << k + 1;
  }

  // Observations: the header, then whole records of the steps 1000, 2000, ... in order.
  std::set<std::string> entries{"balance.txt", "log.txt", "parameter.txt", "steady.tmp",
                                "steady.txt"};
  if (c.observed) {
    entries.insert({"observation.txt", "observations.csv"});
    const std::string csv = folder.read("observations.csv");
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.back(), '\n');
    const std::vector<std::string> records = split_lines(csv);
    EXPECT_EQ(records[0], "step[-],time[T],th_n1_z0.001[-],q_n1_z0.001[L/T],th_n10_z0.01[-],"
                          "q_n10_z0.01[L/T],th_n20_z0.02[-],q_n20_z0.02[L/T]");
    static const std::regex real(R"(-?\d\.\d{16}e[-+]\d{2,3})");
    for (std::size_t k = 1; k < records.size(); ++k) {
      std::vector<std::string> fields;
      std::stringstream line(records[k]);
      for (std::string f; std::getline(line, f, ',');) fields.push_back(f);
      ASSERT_EQ(fields.size(), 8u) << "record " << k << ": " << records[k];
      EXPECT_EQ(fields[0], std::to_string(1000 * k));
      for (std::size_t f = 1; f < fields.size(); ++f) {
        EXPECT_TRUE(std::regex_match(fields[f], real)) << "record " << k << ": " << records[k];
      }
    }
  }

  // The profile files are written only after the last step: the old ones stay.
  EXPECT_EQ(folder.entries(), entries);
  EXPECT_EQ(folder.read("steady.txt"), old_steady);
  EXPECT_EQ(folder.read("steady.tmp"), old_steady);
}

const signal_case cases[] = {
    {"interrupt", "20", false, SIGINT, "Interrupt\n", 1},
    {"terminate", "20", false, SIGTERM, "Killed\n", 1},
    {"quit_aborts", "20", false, SIGQUIT, "Quit signal\n", -1},
    {"interrupt_while_threads_step", "255", false, SIGINT, "Interrupt\n", 1},
    {"terminate_while_threads_step", "255", false, SIGTERM, "Killed\n", 1},
    {"interrupt_ignored_then_terminate", "20", true, SIGTERM, "Killed\n", 1},
    // The other signals that end a process: the same closing, then their own default end.
    {"hangup", "20", false, SIGHUP, "", -1, SIGHUP},
    {"user_signal_while_threads_step", "255", false, SIGUSR1, "", -1, SIGUSR1},
    {"cpu_limit", "20", false, SIGXCPU, "", -1, SIGXCPU},
    {"terminate_observed", "20", false, SIGTERM, "Killed\n", 1, SIGABRT, true},
    {"interrupt_observed_while_threads_step", "255", false, SIGINT, "Interrupt\n", 1, SIGABRT,
     true},
};

INSTANTIATE_TEST_SUITE_P(soilcol, signal_end, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
