// Runs the programs as whole processes, the way a user starts them from a console: a working
// folder, standard input from text or a file, both output streams kept, and how it ended.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// How long a test waits for a child process before it kills it: far beyond any run of the
// tests, even under the sanitizers, so that only a hang meets it.
inline constexpr double default_time_limit = 300.0;

struct process_options {
  std::vector<std::string> args = {};                // after the program name
  std::filesystem::path cwd = {};                  // empty: the test's own
  std::string input = {};                       // standard input, unless input_file is set
  std::optional<std::filesystem::path> input_file = {};
  std::optional<std::filesystem::path> output_file = {};  // standard output to this file (e.g. /dev/full)
  bool ignore_sigint = false;                   // start with SIGINT ignored
  std::optional<int> processor = {};            // run on this processor alone (Linux)
  double time_limit = default_time_limit;       // seconds run_process waits before it kills
};

struct process_result {
  std::string out;
  std::string err;
  int status = 0;  // as waitpid reports it
  bool timed_out = false;  // killed by the test after waiting too long

  bool exited_with(int code) const;
  bool killed_by(int signal) const;
  std::string describe() const;  // how it ended, for failure messages
};

process_result run_process(const std::filesystem::path& program, const process_options& options = {});

// A process left running so that a test can signal it.
class running_process {
 public:
  running_process(const std::filesystem::path& program, const process_options& options = {});
  ~running_process();
  running_process(const running_process&) = delete;
  running_process& operator=(const running_process&) = delete;

  // Waits until the process has written at least n bytes on standard output (false on timeout).
  bool wait_for_output(std::size_t n, double seconds = 20.0);
  void send(int signal);
  int pid() const { return pid_; }
  // Waits at most the given time, then kills the process and marks the result timed out.
  process_result wait(double seconds = default_time_limit);

 private:
  std::filesystem::path scratch_;
  int pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  process_result result_;
  bool done_ = false;
};

// Runs first < input_file | second through a real pipe; the result holds second's output.
// Both are killed when they have not ended within the time limit.
struct pipeline_result {
  std::string out;
  std::string first_err;
  std::string second_err;
  int first_status = 0;
  int second_status = 0;
  bool timed_out = false;
};
pipeline_result run_pipeline(const std::filesystem::path& first, const std::filesystem::path& second,
                             const std::filesystem::path& input_file,
                             double time_limit = default_time_limit);

// A fresh empty folder, removed with everything in it when the object goes.
class temp_folder {
 public:
  temp_folder();
  ~temp_folder();
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& text);

// The command line a child process runs: the program and its arguments, preceded in a cross
// build by the emulator that HYDRO_TEST_EMULATOR names (e.g. qemu-aarch64), so that every child
// of every test runs where the tests run. Made before fork, because the test process may have
// threads and a forked child of one may not allocate.
class program_command {
 public:
  explicit program_command(const std::filesystem::path& program, std::vector<std::string> args = {});
  program_command(const program_command&) = delete;
  program_command& operator=(const program_command&) = delete;
  // In the forked child: execs the command, or ends with status 127. Allocates nothing.
  [[noreturn]] void exec() const;

 private:
  std::vector<std::string> words_;
  std::vector<char*> argv_;
  bool emulated_ = false;
};

// Takes the emulator's own line on a program that ends by a signal ("qemu: uncaught target
// signal 6 (Aborted) - core dumped"), which the program itself never writes, off its stderr.
void drop_emulator_line(std::string& err);

}  // namespace test_support
