// The test support itself: a child that never ends is killed at its limit instead of hanging
// the suite, and texts split into the records the tests compare.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "process.hpp"
#include "text_lines.hpp"

namespace test_support {
namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(time_limit, a_process_that_outlives_it_is_killed_and_marked) {
  const auto start = std::chrono::steady_clock::now();
  process_options options;
  options.args = {"60"};
  options.time_limit = 0.3;
  const process_result r = run_process("/bin/sleep", options);
  EXPECT_TRUE(r.timed_out);
  EXPECT_TRUE(r.killed_by(SIGKILL)) << r.describe();
  EXPECT_LT(seconds_since(start), 20.0);
}

TEST(time_limit, a_running_process_is_killed_when_its_wait_runs_out) {
  process_options options;
  options.args = {"60"};
  running_process p("/bin/sleep", options);
  const auto start = std::chrono::steady_clock::now();
  const process_result r = p.wait(0.3);
  EXPECT_TRUE(r.timed_out);
  EXPECT_TRUE(r.killed_by(SIGKILL)) << r.describe();
  EXPECT_LT(seconds_since(start), 20.0);
}

TEST(time_limit, a_process_that_ends_in_time_keeps_its_output_and_status) {
  process_options options;
  options.input = "one\ntwo\n";
  options.time_limit = 60.0;
  const process_result r = run_process("/bin/cat", options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_TRUE(r.exited_with(0)) << r.describe();
  EXPECT_EQ(r.out, "one\ntwo\n");
}

// Standard input from a pipe that nobody writes: the first program waits for it for ever, and
// the second for the first. Both are killed.
TEST(time_limit, a_pipeline_that_never_ends_is_killed) {
  temp_folder folder;
  const std::filesystem::path never_written = folder.path() / "never_written";
  ASSERT_EQ(mkfifo(never_written.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  const pipeline_result r = run_pipeline("/bin/cat", "/bin/cat", never_written, 0.3);
  EXPECT_TRUE(r.timed_out);
  EXPECT_TRUE(WIFSIGNALED(r.first_status) && WTERMSIG(r.first_status) == SIGKILL);
  EXPECT_TRUE(WIFSIGNALED(r.second_status) && WTERMSIG(r.second_status) == SIGKILL);
  EXPECT_EQ(r.out, "");
  EXPECT_LT(seconds_since(start), 20.0);
}

TEST(time_limit, a_pipeline_that_ends_passes_the_text_through) {
  temp_folder folder;
  write_file(folder.path() / "in.txt", "line 1\nline 2\n");
  const pipeline_result r = run_pipeline("/bin/cat", "/bin/cat", folder.path() / "in.txt", 60.0);
  EXPECT_FALSE(r.timed_out);
  EXPECT_TRUE(WIFEXITED(r.first_status) && WEXITSTATUS(r.first_status) == 0);
  EXPECT_TRUE(WIFEXITED(r.second_status) && WEXITSTATUS(r.second_status) == 0);
  EXPECT_EQ(r.out, "line 1\nline 2\n");
}

// A missing last newline must show in every comparison of lines.
TEST(split_lines, records_without_their_newlines_and_a_mark_for_a_missing_last_one) {
  struct row {
    int line;
    std::string text;
    std::vector<std::string> lines;
  };
  const row rows[] = {
      {__LINE__, "", {}},
      {__LINE__, "\n", {""}},
      {__LINE__, "a\n", {"a"}},
      {__LINE__, "a", {"a<no newline>"}},
      {__LINE__, "a\n\nb", {"a", "", "b<no newline>"}},
      {__LINE__, "a\r\nb\r\n", {"a\r", "b\r"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(split_lines(r.text), r.lines);
  }
}

}  // namespace
}  // namespace test_support
