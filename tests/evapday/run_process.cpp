// Child process runner for whole-program tests: files stand in for the three standard streams,
// so no pipe can fill up and block either side.
#include "run_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace evapday_test {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The scratch folder holds the stream files and, apart from them, the folder the program runs
// in, so whatever the program leaves behind cannot mix with its streams.
class scratch_folder {
 public:
  scratch_folder() {
    std::string pattern = (fs::temp_directory_path() / "evapday_run_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(std::strerror(errno));
    path_ = pattern;
    fs::create_directory(path_ / "work");
  }
  ~scratch_folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;
  fs::path operator/(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Only async-signal-safe calls between fork and exec; any failure ends the child with 127.
[[noreturn]] void become_program(const char* program, const char* folder, const char* in,
                                 const char* out, const char* err) {
  if (chdir(folder) != 0) _exit(127);
  const int fd_in = open(in, O_RDONLY);
  const int fd_out = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int fd_err = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd_in < 0 || fd_out < 0 || fd_err < 0) _exit(127);
  if (dup2(fd_in, 0) < 0 || dup2(fd_out, 1) < 0 || dup2(fd_err, 2) < 0) _exit(127);
  char* const argv[] = {const_cast<char*>(program), nullptr};
  execv(program, argv);
  _exit(127);
}

}  // namespace

bool process_result::exited_with(int status) const {
  return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == status;
}

bool process_result::killed_by(int signal) const {
  return WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == signal;
}

std::string process_result::describe_end() const {
  if (WIFEXITED(wait_status)) return "exit status " + std::to_string(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) return std::string("signal ") + strsignal(WTERMSIG(wait_status));
  return "wait status " + std::to_string(wait_status);
}

process_result run_process(const fs::path& program, std::string_view input) {
  const scratch_folder scratch;
  write_file(scratch / "stdin", input);
  // Everything the child needs is made before fork: it may not allocate afterwards.
  const std::string program_s = fs::absolute(program).string();
  const std::string folder_s = (scratch / "work").string(), in_s = (scratch / "stdin").string(),
                    out_s = (scratch / "stdout").string(), err_s = (scratch / "stderr").string();

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error(std::strerror(errno));
  if (child == 0) {
    become_program(program_s.c_str(), folder_s.c_str(), in_s.c_str(), out_s.c_str(), err_s.c_str());
  }
  process_result result;
  while (waitpid(child, &result.wait_status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error(std::strerror(errno));
  }
  result.out = read_file(scratch / "stdout");
  result.err = read_file(scratch / "stderr");
  return result;
}

}  // namespace evapday_test
