// A program run as a child to be signalled: fed endless input or a file, writing into a file,
// a pipe that nobody reads, or a pipe that is already closed, started with chosen signals
// ignored or a file-size limit. Every wait is bounded; whatever is left is killed and reaped.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "process.hpp"

namespace test_support {

enum class output_to {
  file,           // output_file
  unread_pipe,    // a pipe the test holds open and does not read until the child has ended
  closed_pipe,    // a pipe whose reading end is closed: every write meets a broken pipe
};

struct child_options {
  std::vector<std::string> args = {};
  std::filesystem::path cwd = {};
  // Standard input: the header once, then the pattern repeated for ever through a pipe; when
  // the pattern is empty, input_file (or /dev/null).
  std::string endless_header = {};
  std::string endless_pattern = {};
  std::optional<std::filesystem::path> input_file = {};
  output_to output = output_to::file;
  std::optional<std::filesystem::path> output_file = {};  // with output_to::file; else /dev/null
  std::vector<int> ignored_signals = {};                  // ignored when the program starts
  std::optional<long> file_size_limit = {};               // RLIMIT_FSIZE, in bytes
};

class signalled_child {
 public:
  signalled_child(const std::filesystem::path& program, const child_options& options);
  ~signalled_child();
  signalled_child(const signalled_child&) = delete;
  signalled_child& operator=(const signalled_child&) = delete;

  int pid() const { return pid_; }
  void send(int signal);

  // True once the program has installed its handler of the signal (it is past its start-up).
  bool wait_until_catching(int signal, double seconds = 20.0);
  // True once the child sleeps in the kernel (a read or write that waits).
  bool wait_until_sleeping(double seconds = 20.0);
  // True once the file holds at least n bytes.
  bool wait_for_file_size(const std::filesystem::path& file, std::size_t n, double seconds = 20.0);
  // True while the child is still running after the given time.
  bool still_running_after(double seconds);

  // Waits at most the given time for the end; a child still running then is killed and the
  // result marked timed out. Standard error is collected meanwhile.
  process_result wait(double seconds);

  // With output_to::unread_pipe, after the end: the bytes the pipe holds.
  std::string unread_output();

 private:
  std::filesystem::path program_;
  int pid_ = -1;
  int feeder_pid_ = -1;
  int err_fd_ = -1;
  int out_fd_ = -1;  // reading end of the unread pipe
  process_result result_;
  bool reaped_ = false;
  bool done_ = false;
};

}  // namespace test_support
