// Runs a program in a chosen working directory and collects what it wrote and how it ended.
#pragma once

#include <filesystem>
#include <string>

namespace soilcol_test {

struct process_result {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = 0;   // the wait status

  bool exited_with(int code) const;
  bool killed_by(int signal) const;
  std::string describe() const;  // how it ended, for failure messages
};

// Starts the program without arguments, standard input from /dev/null, in the directory cwd.
process_result run_process(const std::filesystem::path& program, const std::filesystem::path& cwd);

}  // namespace soilcol_test
