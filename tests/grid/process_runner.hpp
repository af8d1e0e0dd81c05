// Runs a program as a whole process with its standard input taken from text or a file, and
// collects what it wrote on standard output and standard error and how it ended.
#pragma once

#include <ostream>
#include <string>

namespace grid_test {

// How a process ended: an exit status, or the signal that killed it.
struct process_end {
  int exit_code = -1;    // -1 when the process did not exit normally
  int term_signal = 0;   // 0 when no signal ended it
  bool operator==(const process_end&) const = default;
};

inline process_end exited_with(int code) { return {code, 0}; }
inline process_end killed_by(int sig) { return {-1, sig}; }

inline std::ostream& operator<<(std::ostream& os, const process_end& end) {
  if (end.term_signal != 0) return os << "killed by signal " << end.term_signal;
  return os << "exit status " << end.exit_code;
}

struct process_result {
  std::string out;
  std::string err;
  process_end end;
};

// Runs `binary` without arguments; `input` is its whole standard input.
process_result run_process(const std::string& binary, const std::string& input);

// As run_process, with standard input read from the file at `input_path`.
process_result run_process_on_file(const std::string& binary, const std::string& input_path);

struct pipeline_result {
  std::string out;          // standard output of the second program
  std::string first_err;
  std::string second_err;
  process_end first_end;
  process_end second_end;
};

// Runs `first < input_path | second` through a real pipe.
pipeline_result run_pipeline(const std::string& first, const std::string& second,
                             const std::string& input_path);

}  // namespace grid_test
