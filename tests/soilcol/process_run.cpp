// fork and exec with the output captured in files, so a long output can never block the child.
#include "process_run.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace soilcol_test {

namespace {

// Reads the bytes unchanged and deletes the file; an empty file gives an empty string.
std::string slurp_and_remove(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::filesystem::remove(file);
  return text.str();
}

// mkstemp replaces the X's inside name itself, so path is set only afterwards; the caller must
// close the returned descriptor.
int capture_file(std::filesystem::path& path) {
  std::string name = (std::filesystem::temp_directory_path() / "soilcol_capture_XXXXXX").string();
  int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  path = name;
  return fd;
}

}  // namespace

bool process_result::exited_with(int code) const {
  // WEXITSTATUS means something only after a normal exit, so a program ended by a signal matches
  // no code.
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

bool process_result::killed_by(int signal) const {
  return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

std::string process_result::describe() const {
  std::ostringstream text;
  if (WIFEXITED(status)) {
    text << "exit status " << WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    text << "signal " << WTERMSIG(status);
  } else {
    text << "wait status " << status;
  }
  text << "\n--- stdout ---\n" << out << "--- stderr ---\n" << err;
  return text.str();
}

process_result run_process(const std::filesystem::path& program, const std::filesystem::path& cwd) {
  std::filesystem::path out_path, err_path;
  const int out_fd = capture_file(out_path);
  const int err_fd = capture_file(err_path);
  // Both strings are built before the fork because allocating memory in the child would not be
  // async-signal-safe.
  const std::string program_text = program.string();
  const std::string cwd_text = cwd.string();

  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int in_fd = open("/dev/null", O_RDONLY);
    // The directory changes before execv, so a relative program path is resolved against cwd.
    if (in_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 ||
        chdir(cwd_text.c_str()) != 0) {
      _exit(127);
    }
    char* const argv[] = {const_cast<char*>(program_text.c_str()), nullptr};
    execv(program_text.c_str(), argv);
    // Reached only when execv fails; _exit skips the exit handlers and stream buffers copied from
    // the parent. The caller sees exit status 127, as for a failed setup.
    _exit(127);
  }
  close(out_fd);
  close(err_fd);

  process_result result;
  // A signal can interrupt the wait, so EINTR tries again.
  while (waitpid(pid, &result.status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  // The files are read only once the child has ended, when its own output is complete.
  result.out = slurp_and_remove(out_path);
  result.err = slurp_and_remove(err_path);
  return result;
}

}  // namespace soilcol_test
