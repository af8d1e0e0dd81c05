// The ends of a run as a user sees them: failure reports, stop texts, signals, refused output.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "failure_report.hpp"
#include "process.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::failure_report;
using test_support::process_options;
using test_support::process_result;
using test_support::read_file;
using test_support::report_state;
using test_support::run_process;
using test_support::running_process;
using test_support::temp_folder;
using test_support::unit_named;

const fs::path program = ENDS_PROGRAM;

// The longest a signalled child may take to end; one that takes longer is killed and fails.
constexpr double child_bound = 20.0;

const std::string writing = "writing sequential formatted external";

process_result run(const std::string& mode, const std::string& input = "") {
  process_options o;
  o.args = {mode};
  o.input = input;
  return run_process(program, o);
}

struct report_case {
  int line;
  std::string mode;
  std::string input;
  std::string err;
};

// The reports below are built by the shared builder; this pins its text to the layer's four lines
// once, with and without a layout, so that a builder that drifted would not hide a changed report.
TEST(failure_report, the_shared_builder_spells_the_layers_lines) {
  EXPECT_EQ(failure_report("list in: end of file"),
            "list in: end of file\n"
            "apparent state: unit 5 (unnamed)\n"
            "last format: list io\n"
            "lately reading sequential formatted external IO\n");
  EXPECT_EQ(failure_report("open: No such file or directory",
                           {.unit = unit_named(10, "no-such-folder/parameter.txt"),
                            .layout = "",
                            .kind = "writing direct unformatted external"}),
            "open: No such file or directory\n"
            "apparent state: unit 10 named no-such-folder/parameter.txt\n"
            "lately writing direct unformatted external IO\n");
}

TEST(failure_report, names_the_failure_the_unit_the_layout_and_the_statement) {
  const report_state internal{
      .unit = "internal I/O", .layout = "", .kind = "writing direct unformatted internal"};
  const report_case cases[] = {
      {__LINE__, "read-stdin", "", failure_report("list in: end of file")},
      {__LINE__, "read-stdin", "1.5 x\n", failure_report("invalid number: incomprehensible list input")},
      {__LINE__, "read-stdin", "1.5 2.5\n", failure_report("invalid integer: read unexpected character")},
      {__LINE__, "fail-133", "", failure_report("test: illegal error number 133", internal)},
      {__LINE__, "fail-with-own-line", "",
       failure_report("ends_program: a line of its own\ntest: subscript out of bounds", internal)},
      {__LINE__, "open-fails", "",
       failure_report("open: No such file or directory",
                      {.unit = unit_named(10, "no-such-folder/parameter.txt"),
                       .layout = "",
                       .kind = "writing direct unformatted external"})},
  };
  for (const report_case& c : cases) {
    SCOPED_TRACE(c.line);
    process_result r = run(c.mode, c.input);
    EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(failure_report, a_layout_of_more_than_three_hundred_steps_is_too_complicated) {
  process_result r = run("too-complicated");
  std::string layout = "(";
  for (int i = 0; i < 150; ++i) layout += "I1,";
  layout += ")";
  EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
  EXPECT_EQ(r.err, "format too complicated:\n" + layout + "\n");
}

TEST(normal_end, writes_nothing_on_standard_error_and_exits_zero) {
  process_result plain = run("write-lines");
  EXPECT_TRUE(plain.exited_with(0)) << plain.describe();
  EXPECT_EQ(plain.out, "   1\n   2\n   3\n");
  EXPECT_EQ(plain.err, "");

  process_result stop = run("stop-42");
  EXPECT_TRUE(stop.exited_with(0)) << stop.describe();
  EXPECT_EQ(stop.err, "STOP 42 statement executed\n");
}

TEST(normal_end, output_the_system_refuses_is_reported_not_ended_with_status_zero) {
  process_options o;
  o.args = {"write-lines"};
  o.output_file = "/dev/full";
  process_result r = run_process(program, o);
  EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
  EXPECT_EQ(r.err, failure_report("close: No space left on device",
                                  {.unit = unit_named(6), .layout = "", .kind = writing}));
}

// Runs of ends_program in a folder of their own that end by the report, and a file they leave.
struct folder_end_case {
  int line;
  std::string mode;
  std::vector<std::pair<std::string, std::string>> links;  // name, target: made before the run
  std::string first_line;
  report_state state;
  std::string file;  // read after the run
  std::string content;
};

TEST(abnormal_end, reports_and_leaves_the_records_that_reached_each_file) {
  const folder_end_case cases[] = {
      // A refused file does not keep the other units from being completed.
      {__LINE__, "two-files-left-open", {{"refused.txt", "/dev/full"}},
       "close: No space left on device",
       {.unit = unit_named(20, "refused.txt"), .layout = "", .kind = writing}, "kept.txt", "   2\n"},
      // With both files refused, the report names the first unit closed that was refused.
      {__LINE__, "two-files-left-open", {{"refused.txt", "/dev/full"}, {"kept.txt", "/dev/full"}},
       "close: No space left on device",
       {.unit = unit_named(20, "refused.txt"), .layout = "", .kind = writing}, "", ""},
      // The records a refused write may take back are those after the last that reached the
      // file, one longer than the stream's buffer among them.
      {__LINE__, "long-record-then-limit", {}, "write: File too large",
       {.unit = unit_named(20, "long.txt"), .layout = "(I4)", .kind = writing}, "long.txt",
       "   1\n" + std::string(1 << 20, 'x') + "\n"},
      // Storage that the main routine cannot get ends the run with the layer's report of no
      // space, not with the library's termination; the records written stay.
      {__LINE__, "storage-refused", {}, "no space: out of free space",
       {.unit = unit_named(20, "log.txt"), .layout = "", .kind = writing}, "log.txt", "   1\n"},
  };
  for (const folder_end_case& c : cases) {
    SCOPED_TRACE(c.line);
    temp_folder folder;
    // kept.txt starts longer than what the run writes to it: the cut shows.
    test_support::write_file(folder.path() / "kept.txt", std::string(5000, 'o') + "\n");
    for (const auto& [name, target] : c.links) {
      fs::remove(folder.path() / name);
      fs::create_symlink(target, folder.path() / name);
    }
    process_options o;
    o.args = {c.mode};
    o.cwd = folder.path();
    const process_result r = run_process(program, o);
    EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
    EXPECT_EQ(r.err, failure_report(c.first_line, c.state));
    if (!c.file.empty()) {
      EXPECT_EQ(read_file(folder.path() / c.file), c.content);
    }
  }
}

bool wait_for_file(const fs::path& file) {
  for (int i = 0; i < 400; ++i) {
    if (fs::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

struct signal_case {
  int line;
  int signal;
  std::string message;
  int exit_status;  // -1: ended by SIGABRT
};

TEST(signal_end, closes_the_units_and_ends_as_the_signal_says) {
  const signal_case cases[] = {
      {__LINE__, SIGINT, "Interrupt\n", 1},
      {__LINE__, SIGTERM, "Killed\n", 1},
      {__LINE__, SIGQUIT, "Quit signal\n", -1},
  };
  for (const signal_case& c : cases) {
    SCOPED_TRACE(c.line);
    temp_folder folder;
    process_options o;
    o.args = {"write-file-then-idle"};
    o.cwd = folder.path();
    running_process p(program, o);
    ASSERT_TRUE(wait_for_file(folder.path() / "ready"));
    p.send(c.signal);
    process_result r = p.wait(child_bound);
    ASSERT_FALSE(r.timed_out) << r.describe();
    if (c.exit_status < 0) {
      EXPECT_TRUE(r.killed_by(SIGABRT)) << r.describe();
    } else {
      EXPECT_TRUE(r.exited_with(c.exit_status)) << r.describe();
    }
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(read_file(folder.path() / "log.txt"), "   1\n   2\n   3\n");
  }
}

TEST(signal_end, a_signal_inside_a_statement_leaves_only_whole_records) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    temp_folder folder;
    process_options o;
    o.args = {"write-forever"};
    o.cwd = folder.path();
    running_process p(program, o);
    ASSERT_TRUE(wait_for_file(folder.path() / "ready"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    p.send(signal);
    process_result r = p.wait(child_bound);
    ASSERT_FALSE(r.timed_out) << r.describe();
    EXPECT_TRUE(r.exited_with(1)) << r.describe();
    std::string log = read_file(folder.path() / "log.txt");
    ASSERT_FALSE(log.empty());
    ASSERT_EQ(log.back(), '\n');
    std::istringstream lines(log);
    std::string line;
    long expected = 0;
    while (std::getline(lines, line)) {
      ASSERT_EQ(line, std::string(9 - std::to_string(expected).size(), ' ') +
                          std::to_string(expected) + " abcdefghijklmnopqrstuvwxyz");
      ++expected;
    }
  }
}

TEST(signal_end, a_program_started_with_interrupts_ignored_keeps_ignoring_them) {
  temp_folder folder;
  process_options o;
  o.args = {"write-file-then-idle"};
  o.cwd = folder.path();
  o.ignore_sigint = true;
  running_process p(program, o);
  ASSERT_TRUE(wait_for_file(folder.path() / "ready"));
  p.send(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  p.send(SIGTERM);
  process_result r = p.wait(child_bound);
    ASSERT_FALSE(r.timed_out) << r.describe();
  EXPECT_TRUE(r.exited_with(1)) << r.describe();
  EXPECT_EQ(r.err, "Killed\n");
}

// True once the process runs the named program and sleeps in the kernel (here: in its read).
bool wait_until_sleeping(int pid, const std::string& name) {
  for (int i = 0; i < 400; ++i) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close + 2 < stat.size() &&
        stat.substr(open + 1, close - open - 1) == name.substr(0, 15) && stat[close + 2] == 'S') {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

TEST(signal_end, an_interrupt_does_not_wait_for_input_that_never_comes) {
  int feed[2];
  ASSERT_EQ(pipe(feed), 0);
  // The program reads standard input from a pipe nobody writes to.
  temp_folder folder;
  process_options o;
  o.args = {"read-stdin"};
  o.input_file = "/proc/self/fd/" + std::to_string(feed[0]);
  running_process p(program, o);
  ASSERT_TRUE(wait_until_sleeping(p.pid(), program.filename().string()));
  p.send(SIGINT);
  process_result r = p.wait(child_bound);
  close(feed[0]);
  close(feed[1]);
  EXPECT_TRUE(r.exited_with(1)) << r.describe();
  EXPECT_EQ(r.err, "Interrupt\n");
}

}  // namespace
