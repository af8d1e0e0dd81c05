// Children to be signalled: fork, a feeder of endless input, redirections, dispositions and
// limits set before exec, bounded waits.
#include "signalled_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace test_support {

namespace fs = std::filesystem;

namespace {

using clock = std::chrono::steady_clock;

// Starts a program by fork and exec with its standard streams redirected, lets a test watch it
// through /proc or a file's size, and collects its status and standard error. An optional second
// process feeds it input through a pipe. The watching methods poll every 2 ms up to a deadline
// made here. The end of the child is taken exactly once: reaped_ says that its status is already
// in result_, and done_ that result_ is complete, after which wait just returns it again.
clock::time_point after(double seconds) {
  return clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
}

void make_pipe(int fds[2]) {
  // Close-on-exec keeps the original pipe ends out of the program; the copies that dup2 puts on 0,
  // 1 and 2 lose the flag and stay open.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

// Writes the header, then the pattern until the reader goes away.
[[noreturn]] void feed_for_ever(int fd, const std::string& header, const std::string& pattern) {
  // With the default action a write without a reader ends the feeder, even if the test process
  // ignores SIGPIPE.
  signal(SIGPIPE, SIG_DFL);
  // The pattern must not be empty or the filling would never end; the constructor forks a feeder
  // only for a non-empty one. The block holds whole patterns: one of 3 bytes gives 21846 copies,
  // 65538 bytes.
  std::string block;
  while (block.size() < 65536) block += pattern;
  for (const std::string* text : {&header, static_cast<const std::string*>(&block)}) {
    for (std::size_t done = 0; done < text->size();) {
      ssize_t n = write(fd, text->data() + done, text->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(0);
      done += static_cast<std::size_t>(n);
    }
  }
  for (;;) {
    ssize_t n = write(fd, block.data(), block.size());
    if (n < 0 && errno != EINTR) _exit(0);
  }
}

// The dispositions a test process may have changed go back to their defaults, so that the
// child starts as from a shell; then the ones asked for are ignored.
void reset_signals(const std::vector<int>& ignored) {
  for (int s = 1; s < NSIG; ++s) {
    // The system does not let these two be changed.
    if (s == SIGKILL || s == SIGSTOP) continue;
    signal(s, SIG_DFL);
  }
  for (int s : ignored) signal(s, SIG_IGN);
  // The signal mask survives exec, so a signal blocked in the test process would stay blocked in
  // the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

std::string proc_stat(int pid) {
  std::string text;
  int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[1024];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// The command name and the state letter of /proc/<pid>/stat.
bool name_and_state(int pid, std::string& name, char& state) {
  const std::string stat = proc_stat(pid);
  // The name may itself contain parentheses, so the last ')' ends it. In "42 (a) b) S 1" the marks
  // are at 3 and 8, which gives the name "a) b" and the state at 10, 'S'.
  const std::size_t open_at = stat.find('('), close_at = stat.rfind(')');
  if (open_at == std::string::npos || close_at == std::string::npos || close_at + 2 >= stat.size()) {
    return false;
  }
  name = stat.substr(open_at + 1, close_at - open_at - 1);
  state = stat[close_at + 2];
  return true;
}

}  // namespace

signalled_child::signalled_child(const fs::path& program, const child_options& o) : program_(program) {
  int err_pipe[2];
  make_pipe(err_pipe);
  int in_pipe[2] = {-1, -1};
  if (!o.endless_pattern.empty()) {
    make_pipe(in_pipe);
    feeder_pid_ = fork();
    if (feeder_pid_ < 0) throw std::runtime_error("fork failed");
    if (feeder_pid_ == 0) {
      // Only the child may hold standard error's writing end, so that its end closes it.
      for (int fd : {in_pipe[0], err_pipe[0], err_pipe[1]}) close(fd);
      feed_for_ever(in_pipe[1], o.endless_header, o.endless_pattern);
    }
    close(in_pipe[1]);
  }
  // Made after the feeder's fork, so the feeder holds no end of this pipe.
  int out_pipe[2] = {-1, -1};
  if (o.output != output_to::file) make_pipe(out_pipe);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Comes before the opens and the exec, so relative paths for input, output and program are
    // resolved in cwd. Status 126 means that the set-up failed, 127 that the exec did.
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
    int in_fd = in_pipe[0];
    if (in_fd < 0) in_fd = open(o.input_file ? o.input_file->c_str() : "/dev/null", O_RDONLY);
    int out_fd = out_pipe[1];
    if (o.output == output_to::file) {
      out_fd = open(o.output_file ? o.output_file->c_str() : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else if (o.output == output_to::closed_pipe) {
      close(out_pipe[0]);
    }
    if (in_fd < 0 || out_fd < 0) _exit(126);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_pipe[1], 2);
    if (o.file_size_limit) {
      rlimit limit{static_cast<rlim_t>(*o.file_size_limit), static_cast<rlim_t>(*o.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    reset_signals(o.ignored_signals);
    // argv points into these strings, so the vector must be complete before the pointers are
    // taken.
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // While the parent kept this end, reading standard error would never meet its end.
  close(err_pipe[1]);
  err_fd_ = err_pipe[0];
  // Leaves the child as the reader of the endless input, so the feeder's writes fail once the
  // child is gone.
  if (in_pipe[0] >= 0) close(in_pipe[0]);
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  if (o.output == output_to::unread_pipe) {
    out_fd_ = out_pipe[0];
  } else if (out_pipe[0] >= 0) {
    close(out_pipe[0]);
  }
}

signalled_child::~signalled_child() {
  // A zero bound kills a child that still runs and reaps it.
  if (!done_) wait(0.0);
  if (feeder_pid_ > 0) {
    // The feeder is not reaped before this point, so its number cannot have passed to another
    // process, even if it has already ended.
    kill(feeder_pid_, SIGKILL);
    waitpid(feeder_pid_, nullptr, 0);
  }
  if (err_fd_ >= 0) close(err_fd_);
  if (out_fd_ >= 0) close(out_fd_);
}

void signalled_child::send(int signal) { kill(pid_, signal); }

bool signalled_child::wait_until_sleeping(double seconds) {
  // The kernel keeps 15 characters of a command name: "signalled_program" appears as
  // "signalled_progr". Comparing names also rules out the time before exec, when the child still
  // carries the test program's name.
  const std::string expected = program_.filename().string().substr(0, 15);
  const auto until = after(seconds);
  while (clock::now() < until) {
    std::string name;
    char state = 0;
    if (name_and_state(pid_, name, state) && name == expected && state == 'S') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool signalled_child::wait_until_catching(int signal, double seconds) {
  const std::string status_file = "/proc/" + std::to_string(pid_) + "/status";
  const auto until = after(seconds);
  while (clock::now() < until) {
    const std::string status = read_file(status_file);
    const std::size_t at = status.find("SigCgt:");
    if (at != std::string::npos) {
      const unsigned long long caught = std::stoull(status.substr(at + 7), nullptr, 16);
      // Signal n is bit n - 1 of the hexadecimal mask: for SIGTERM, 15, a mask of 4000 shifted
      // right by 14 leaves 1.
      if ((caught >> (signal - 1)) & 1) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool signalled_child::wait_for_file_size(const fs::path& file, std::size_t n, double seconds) {
  const auto until = after(seconds);
  while (clock::now() < until) {
    // A file that does not exist yet sets the code instead of throwing, and the loop tries again.
    std::error_code missing;
    const auto size = fs::file_size(file, missing);
    if (!missing && size >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool signalled_child::still_running_after(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  if (done_) return false;
  if (waitpid(pid_, &result_.status, WNOHANG) == 0) return true;
  // The status has just been taken and can't be fetched twice, so wait must skip its own waitpid.
  reaped_ = true;
  wait(0.0);  // ended: collect what it wrote
  return false;
}

process_result signalled_child::wait(double seconds) {
  if (done_) return result_;
  const auto until = after(seconds);
  char buffer[4096];
  for (;;) {
    if (err_fd_ >= 0) {
      pollfd p{err_fd_, POLLIN, 0};
      // Emptied on every round without blocking, since a child that fills the pipe would stall in
      // its write and not end.
      while (poll(&p, 1, 0) > 0) {
        ssize_t n = read(err_fd_, buffer, sizeof buffer);
        if (n <= 0) {
          close(err_fd_);
          err_fd_ = -1;
          break;
        }
        result_.err.append(buffer, static_cast<std::size_t>(n));
      }
    }
    if (reaped_ || waitpid(pid_, &result_.status, WNOHANG) == pid_) break;
    if (clock::now() >= until) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &result_.status, 0);
      // A bound of zero asks for an immediate end, so the kill does not count as a timeout.
      result_.timed_out = seconds > 0;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // What standard error still holds: its writing end is closed with the child.
  while (err_fd_ >= 0) {
    pollfd p{err_fd_, POLLIN, 0};
    // A descendant of the child may still hold the writing end, so each wait for more is limited
    // to one second.
    if (poll(&p, 1, 1000) <= 0) break;
    ssize_t n = read(err_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(err_fd_);
      err_fd_ = -1;
    } else {
      result_.err.append(buffer, static_cast<std::size_t>(n));
    }
  }
  done_ = true;
  return result_;
}

std::string signalled_child::unread_output() {
  std::string out;
  // Before the end of the child the loop below could block, as it reads until the writing end is
  // closed. The bytes are consumed, so a second call finds none.
  if (out_fd_ < 0 || !done_) return out;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(out_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace test_support
