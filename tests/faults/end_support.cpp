// Children started in odd conditions, bounded waits, and the checks of the files a run leaves.
#include "end_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace ends {

namespace {

// Signals a test sends or a parent may have changed: back to their default in the child.
constexpr int reset_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGUSR1, SIGUSR2,
                                 SIGALRM, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF};

// Opens a file for the child before the fork, so that the child only moves descriptors.
int open_for_child(const fs::path& file, int flags) {
  // Close-on-exec keeps this original out of the started program; the copy dup2 makes in the child
  // does not carry the flag and stays open.
  const int fd = open(file.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + file.string() + " for the child");
  return fd;
}

// The descriptor the child's standard descriptor comes from, or -1 for a closed one.
int source_of(stream_setup setup, const fs::path& file, int flags, int pipe_end, bool input) {
  switch (setup) {
    case stream_setup::closed:
      return -1;
    case stream_setup::file:
      return open_for_child(file, flags);
    case stream_setup::captured:
    case stream_setup::held:
      // Captured input means /dev/null, so a program that reads it meets end of file at once and
      // does not wait for a terminal.
      return input ? open_for_child("/dev/null", O_RDONLY) : pipe_end;
  }
  return -1;
}

// Drains what is there now and returns at EAGAIN, so the descriptor must be non-blocking. At end
// of file or another error it closes the descriptor and sets it to -1, which later calls and poll
// skip.
void read_into(int& fd, std::string& into) {
  char buffer[65536];
  while (fd >= 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    close(fd);
    fd = -1;
  }
}

}  // namespace

child::child(const fs::path& program, const child_options& o) {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if ((o.output == stream_setup::captured || o.output == stream_setup::held) && pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (o.error == stream_setup::captured && pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int sources[3] = {
      source_of(o.input, o.input_file, O_RDONLY, -1, true),
      source_of(o.output, o.output_file, O_WRONLY | O_CREAT | O_TRUNC, out[1], false),
      source_of(o.error, o.error_file, O_WRONLY | O_CREAT | O_TRUNC, err[1], false),
  };
  // Everything the child needs is made before the fork: the test process may have threads.
  const test_support::program_command command(program);
  const std::string cwd = o.cwd.string();
  const std::string cgroup = o.cgroup_procs.string();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Failures after the fork leave through _exit, so the copied test process runs no exit
    // handlers and flushes no inherited buffers; 126 marks a setup failure.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    for (int fd = 0; fd < 3; ++fd) {
      if (sources[fd] < 0) {
        close(fd);
      } else if (dup2(sources[fd], fd) < 0) {
        _exit(126);
      }
    }
    // Soft and hard limit get the same value, so an unprivileged program cannot raise it again.
    // The test is for presence: a limit of 0 is applied, an empty one skipped.
    for (const auto& [resource, bytes] : {std::pair{RLIMIT_FSIZE, o.file_size_limit},
                                          std::pair{RLIMIT_AS, o.address_space_limit},
                                          std::pair{RLIMIT_DATA, o.data_limit}}) {
      if (!bytes) continue;
      const rlimit limit{*bytes, *bytes};
      if (setrlimit(resource, &limit) != 0) _exit(126);
    }
    if (!cgroup.empty()) {
      // Writing 0 to the cgroup's process list moves the writer itself. The descriptor may take
      // the number of a closed standard one, so it is closed again before the program starts.
      const int fd = open(cgroup.c_str(), O_WRONLY);
      if (fd < 0 || write(fd, "0\n", 2) != 2) _exit(126);
      close(fd);
    }
    // Defaults come first so that a signal also listed in ignored_signals ends up ignored. Ignored
    // signals and the signal mask both survive exec, hence the explicit reset of each.
    for (int s : reset_signals) signal(s, SIG_DFL);
    for (int s : o.ignored_signals) signal(s, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    command.exec();
  }
  // The pipes' write ends are skipped here and closed just below. The parent must keep none of
  // them, or its reads would never reach end of file.
  for (int fd : sources) {
    if (fd >= 0 && fd != out[1] && fd != err[1]) close(fd);
  }
  if (out[1] >= 0) close(out[1]);
  if (err[1] >= 0) close(err[1]);
  // A held pipe stays blocking and outside wait's draining, so once it is full the child blocks
  // until the test reads or closes it.
  if (o.output == stream_setup::held) {
    held_out_ = out[0];
  } else if (out[0] >= 0) {
    out_ = out[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  if (err[0] >= 0) {
    err_ = err[0];
    fcntl(err_, F_SETFL, O_NONBLOCK);
  }
}

child::~child() {
  // Once reaped, the pid may belong to another process, so the kill is sent only while the child
  // is still unreaped.
  if (!reaped_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  for (int fd : {out_, err_, held_out_}) {
    if (fd >= 0) close(fd);
  }
}

void child::send(int signal) const { kill(pid_, signal); }

// With the only read end gone, the child's next write to the pipe raises SIGPIPE, or fails with
// EPIPE if that is ignored. A second call does nothing.
void child::close_output_reader() {
  if (held_out_ >= 0) close(held_out_);
  held_out_ = -1;
}

// Alternates draining both pipes with a non-blocking check for the child's end, because a child
// facing a full pipe could never finish. Later calls return the stored result.
process_result child::wait(std::chrono::milliseconds at_most) {
  if (reaped_) return result_;
  const auto until = std::chrono::steady_clock::now() + at_most;
  for (;;) {
    pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    // The 5 ms limit paces the loop; with both descriptors at -1, poll is simply a short sleep.
    poll(p, 2, 5);
    read_into(out_, result_.out);
    read_into(err_, result_.err);
    const pid_t ended = waitpid(pid_, &result_.status, WNOHANG);
    if (ended == pid_) break;
    if (std::chrono::steady_clock::now() > until) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &result_.status, 0);  // bounded: SIGKILL cannot be held off
      result_.timed_out = true;
      break;
    }
  }
  reaped_ = true;
  // Output written between the last drain and the child's end is still in the pipes.
  read_into(out_, result_.out);
  read_into(err_, result_.err);
  test_support::drop_emulator_line(result_.err);
  return result_;
}

bool wait_for_path(const fs::path& path, std::chrono::milliseconds at_most) {
  const auto until = std::chrono::steady_clock::now() + at_most;
  while (std::chrono::steady_clock::now() < until) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

bool layer_handles(int signal) { return signal == SIGINT || signal == SIGTERM || signal == SIGQUIT; }

std::string signal_message(int signal) {
  switch (signal) {
    case SIGINT:
      return "Interrupt\n";
    case SIGTERM:
      return "Killed\n";
    case SIGQUIT:
      return "Quit signal\n";
    default:
      return "";
  }
}

bool ended_as_the_signal_says(const process_result& r, int signal) {
  switch (signal) {
    case SIGINT:
    case SIGTERM:
      return r.exited_with(1);
    case SIGQUIT:
      return r.killed_by(SIGABRT);
    default:
      return r.killed_by(signal);
  }
}

normal_files normal_run_files(const faults::run_values& values) {
  faults::run_folder folder(faults::soil_values{}, values);
  const process_result r = folder.run_soilcol();
  EXPECT_TRUE(r.exited_with(0)) << r.describe();
  return {folder.read("log.txt"), folder.read("balance.txt"), folder.read("steady.txt"), r.out};
}

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

::testing::AssertionResult is_whole_record_prefix(const std::string& left, const std::string& full,
                                                  cut where) {
  // With full "ab\ncd\n", left "ab\n" passes, "ab\nc" gets through here but fails the record check
  // below, and "xb\n" fails here.
  if (left.size() > full.size() || full.compare(0, left.size(), left) != 0) {
    return ::testing::AssertionFailure() << "holds what the run does not write (" << left.size()
                                         << " bytes, the run writes " << full.size() << ")";
  }
  // With pages of 4096 bytes, 8192 bytes may end inside a record but 8000 may not.
  const bool at_page = where == cut::at_a_record_or_a_page && left.size() % page_size() == 0;
  if (!left.empty() && left.back() != '\n' && !at_page) {
    return ::testing::AssertionFailure() << "ends inside a record, after " << left.size() << " bytes";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult is_old_or_whole_new_prefix(const std::string& left, const std::string& old,
                                                      const std::string& full, cut where) {
  if (left == old) return ::testing::AssertionSuccess();
  return is_whole_record_prefix(left, full, where) << " and is not the earlier content either";
}

std::set<std::string> temporary_files(const fs::path& run_dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(run_dir)) {
    const std::string name = e.path().filename().string();
    // The length test leaves out a file named just ".part".
    if (name.size() > 5 && name.ends_with(".part")) names.insert(name);
  }
  return names;
}

private_tmpfs::private_tmpfs(const fs::path& where, const std::string& size) : where_(where) {
  fs::create_directories(where_);
  if (unshare(CLONE_NEWNS) != 0) return;
  // Without private propagation, the mount below could spread back to the namespace this one was
  // copied from. Any failed step leaves mounted_ false, which callers can check.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
  mounted_ = mount("tmpfs", where_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

private_tmpfs::~private_tmpfs() {
  // A detached unmount succeeds even while files in it are still open.
  if (mounted_) umount2(where_.c_str(), MNT_DETACH);
}

void private_tmpfs::fill(std::size_t leave_free) const {
  const int fd = open((where_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string block(4096, 'x');
  off_t size = 0;
  for (;;) {
    const ssize_t n = write(fd, block.data(), block.size());
    if (n <= 0) break;
    size += n;
  }
  // After 1048576 bytes written, leave_free 8192 cuts the filler to 1040384. Space returns in
  // whole pages, so leave_free 100 would free none; a value above the size empties the file.
  const off_t keep = size - static_cast<off_t>(leave_free);
  if (leave_free > 0) (void)ftruncate(fd, keep > 0 ? keep : 0);
  close(fd);
}

}  // namespace ends
