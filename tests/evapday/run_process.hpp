// Runs a program as a child process in a fresh temporary folder, with a given standard input,
// and keeps what it wrote on both streams and how it ended.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace evapday_test {

struct process_result {
  std::string out;
  std::string err;
  int wait_status = 0;  // as waitpid reports it

  bool exited_with(int status) const;
  bool killed_by(int signal) const;
  std::string describe_end() const;
};

// Starts the program without arguments in an empty folder of its own, its standard input read
// from a file holding the text; waits for its end and removes the folder.
process_result run_process(const std::filesystem::path& program, std::string_view input);

}  // namespace evapday_test
