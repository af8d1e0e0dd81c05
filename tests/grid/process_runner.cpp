// Process running for the whole-program tests: posix_spawn with the standard streams bound to
// files (and a pipe between two programs), so that large inputs and outputs cannot deadlock.
#include "process_runner.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace grid_test {
namespace {

[[noreturn]] void fail_system(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A scratch folder for one run, removed with everything in it afterwards.
class scratch_folder {
 public:
  scratch_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "grid_run_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail_system("mkdtemp");
    path_ = pattern;
  }
  ~scratch_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;
  std::string file(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A descriptor closed on scope exit; opened close-on-exec so that a spawned child keeps only
// the copies its file actions make.
class descriptor {
 public:
  explicit descriptor(int fd = -1) : fd_(fd) {}
  ~descriptor() { reset(); }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

int open_file(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) fail_system("open " + path);
  return fd;
}

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_whole(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Aborting programs are expected here; core files would only slow the tests down.
void forbid_core_files() {
  static const bool done = [] {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    return true;
  }();
  (void)done;
}

// Starts `binary` with its standard streams on the given descriptors, with default signal
// actions and no blocked signals whatever the test runner set for itself.
pid_t spawn(const std::string& binary, int in_fd, int out_fd, int err_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGFPE, SIGTRAP, SIGPIPE}) {
    sigaddset(&defaults, sig);
  }
  sigset_t unblocked;
  sigemptyset(&unblocked);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &unblocked);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char> name(binary.begin(), binary.end());
  name.push_back('\0');
  std::array<char*, 2> argv{name.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, binary.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    fail_system("posix_spawn " + binary);
  }
  return pid;
}

process_end wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fail_system("waitpid");
  }
  process_end end;
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.term_signal = WTERMSIG(status);
  return end;
}

}  // namespace

process_result run_process_on_file(const std::string& binary, const std::string& input_path) {
  forbid_core_files();
  scratch_folder folder;
  const std::string out_path = folder.file("out");
  const std::string err_path = folder.file("err");
  process_end end;
  {
    descriptor in(open_file(input_path, O_RDONLY));
    descriptor out(open_file(out_path, O_WRONLY | O_CREAT | O_TRUNC));
    descriptor err(open_file(err_path, O_WRONLY | O_CREAT | O_TRUNC));
    const pid_t pid = spawn(binary, in.get(), out.get(), err.get());
    end = wait_for(pid);
  }
  return {read_whole(out_path), read_whole(err_path), end};
}

process_result run_process(const std::string& binary, const std::string& input) {
  scratch_folder folder;
  const std::string in_path = folder.file("in");
  write_whole(in_path, input);
  return run_process_on_file(binary, in_path);
}

pipeline_result run_pipeline(const std::string& first, const std::string& second,
                             const std::string& input_path) {
  forbid_core_files();
  scratch_folder folder;
  const std::string out_path = folder.file("out");
  const std::string first_err_path = folder.file("first_err");
  const std::string second_err_path = folder.file("second_err");
  pipeline_result result;
  {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) fail_system("pipe2");
    descriptor pipe_read(ends[0]);
    descriptor pipe_write(ends[1]);
    descriptor in(open_file(input_path, O_RDONLY));
    descriptor out(open_file(out_path, O_WRONLY | O_CREAT | O_TRUNC));
    descriptor first_err(open_file(first_err_path, O_WRONLY | O_CREAT | O_TRUNC));
    descriptor second_err(open_file(second_err_path, O_WRONLY | O_CREAT | O_TRUNC));
    const pid_t first_pid = spawn(first, in.get(), pipe_write.get(), first_err.get());
    const pid_t second_pid = spawn(second, pipe_read.get(), out.get(), second_err.get());
    // Only the children may hold the pipe, so that each sees its end close with its partner.
    pipe_read.reset();
    pipe_write.reset();
    result.first_end = wait_for(first_pid);
    result.second_end = wait_for(second_pid);
  }
  result.out = read_whole(out_path);
  result.first_err = read_whole(first_err_path);
  result.second_err = read_whole(second_err_path);
  return result;
}

}  // namespace grid_test
