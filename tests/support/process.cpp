// Child processes for the whole-program tests: fork, redirect, exec, collect.
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#if defined(__linux__)
#include <sched.h>
#endif
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

bool process_result::exited_with(int code) const {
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
    text << "killed by signal " << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status)) << ")";
  } else {
    text << "wait status " << status;
  }
  if (timed_out) text << " (killed after the test's time ran out)";
  text << "; stderr: " << err;
  return text.str();
}

namespace {

// Only the tests read it.
const char* emulator() {
  const char* name = std::getenv("HYDRO_TEST_EMULATOR");
  return name != nullptr && *name != '\0' ? name : nullptr;
}

// The machine an ELF file is built for (its e_machine field), or 0 for any other file.
unsigned elf_machine(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[20] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return 0;
  if (header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return 0;
  return header[5] == 2 ? (header[18] << 8 | header[19]) : (header[19] << 8 | header[18]);
}

// A program built for the machine the tests are built for runs under the emulator; a tool of
// the build machine (a shell, cat) runs as it is. The emulator shows the test's own program as
// /proc/self/exe.
bool runs_under_emulator(const fs::path& program) {
  if (emulator() == nullptr) return false;
  const unsigned machine = elf_machine(program);
  return machine != 0 && machine == elf_machine("/proc/self/exe");
}

}  // namespace

program_command::program_command(const fs::path& program, std::vector<std::string> args) {
  if (runs_under_emulator(program)) {
    const char* name = emulator();
    words_.emplace_back(name);
    emulated_ = true;
  }
  words_.push_back(program.string());
  words_.insert(words_.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  for (std::string& w : words_) argv_.push_back(w.data());
  argv_.push_back(nullptr);
}

void program_command::exec() const {
  // The emulator is found on PATH; the program is named by its path.
  if (emulated_) {
    execvp(argv_[0], argv_.data());
  } else {
    execv(argv_[0], argv_.data());
  }
  _exit(127);
}

void drop_emulator_line(std::string& err) {
  if (emulator() == nullptr) return;
  const std::size_t at = err.rfind("qemu: uncaught target signal ");
  if (at != std::string::npos && (at == 0 || err[at - 1] == '\n')) {
    const std::size_t end = err.find('\n', at);
    err.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
}

namespace {

[[noreturn]] void exec_program(std::vector<std::string> words) {
  const std::string program = words.front();
  words.erase(words.begin());
  program_command(program, std::move(words)).exec();
}

// Standard input comes from a file, so that a child never blocks on a pipe the parent feeds.
fs::path input_path(const process_options& options, const fs::path& scratch) {
  if (options.input_file) return *options.input_file;
  fs::path file = scratch / "stdin.txt";
  write_file(file, options.input);
  return file;
}

[[noreturn]] void exec_child(const fs::path& program, const process_options& options,
                             const fs::path& in, int out_fd, int err_fd) {
  if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
  int in_fd = open(in.c_str(), O_RDONLY);
  if (in_fd < 0) _exit(126);
  dup2(in_fd, 0);
  if (options.output_file) {
    int fd = open(options.output_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(126);
    dup2(fd, 1);
  } else {
    dup2(out_fd, 1);
  }
  dup2(err_fd, 2);
  signal(SIGINT, options.ignore_sigint ? SIG_IGN : SIG_DFL);
#if defined(__linux__)
  if (options.processor) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(*options.processor, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(126);
  }
#endif
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), options.args.begin(), options.args.end());
  exec_program(std::move(words));
}

using clock_type = std::chrono::steady_clock;

clock_type::time_point after(double seconds) {
  return clock_type::now() +
         std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(seconds));
}

// One output stream of a child: the read end of its pipe (-1 once it has ended) and the text.
struct stream {
  int* fd;
  std::string* text;
};

// Reads the streams until each has ended or the deadline has passed, whichever comes first;
// true when all have ended. A deadline already passed still takes what is there to read.
bool drain_until(std::initializer_list<stream> streams, clock_type::time_point until) {
  std::vector<pollfd> p(streams.size());
  for (;;) {
    bool open = false;
    std::size_t i = 0;
    for (const stream& s : streams) {
      p[i++] = {*s.fd, POLLIN, 0};  // poll passes over an ended stream's -1
      open = open || *s.fd >= 0;
    }
    if (!open) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - clock_type::now());
    const int ms = static_cast<int>(std::clamp<long long>(left.count(), 0, 1000));
    const int ready = poll(p.data(), p.size(), ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return true;
    }
    if (ready == 0 && clock_type::now() >= until) return false;
    i = 0;
    for (const stream& s : streams) {
      const short events = p[i++].revents;
      if (*s.fd < 0 || !(events & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
      char buffer[65536];
      const ssize_t n = read(*s.fd, buffer, sizeof buffer);
      if (n > 0) {
        s.text->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(*s.fd);
        *s.fd = -1;
      }
    }
  }
}

// Waits for the child to end until the deadline; false when the deadline came first.
bool reap_until(pid_t pid, int& status, clock_type::time_point until) {
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return true;
    if (ended < 0 && errno != EINTR) return true;  // no such child (any more)
    if (clock_type::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The children stay in the test's process group, so that a test runner that kills the test
// at its own time limit reaches them too. A killed child ends at once: this wait is short.
void kill_and_reap(pid_t pid, int& status) {
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// How long the output of a killed child may still take to arrive.
constexpr double after_kill_seconds = 2.0;

void close_if_open(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

running_process::running_process(const fs::path& program, const process_options& options) {
  static int counter = 0;
  fs::path scratch = fs::temp_directory_path() /
                     ("proc-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
  fs::create_directories(scratch);
  fs::path in = input_path(options, scratch);
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    exec_child(program, options, in, out_pipe[1], err_pipe[1]);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
  scratch_ = scratch;
}

running_process::~running_process() {
  if (!done_ && pid_ > 0) {
    int ignored = 0;
    kill_and_reap(pid_, ignored);
  }
  close_if_open(out_fd_);
  close_if_open(err_fd_);
  std::error_code ignored;
  fs::remove_all(scratch_, ignored);
}

bool running_process::wait_for_output(std::size_t n, double seconds) {
  const auto until = after(seconds);
  while (result_.out.size() < n) {
    if (clock_type::now() > until || out_fd_ < 0) return false;
    drain_until({{&out_fd_, &result_.out}, {&err_fd_, &result_.err}},
                std::min(until, after(0.05)));
  }
  return true;
}

void running_process::send(int signal) { kill(pid_, signal); }

process_result running_process::wait(double seconds) {
  if (done_) return result_;
  const auto until = after(seconds);
  const bool in_time = drain_until({{&out_fd_, &result_.out}, {&err_fd_, &result_.err}}, until) &&
                       reap_until(pid_, result_.status, until);
  if (!in_time) {
    kill_and_reap(pid_, result_.status);
    result_.timed_out = true;
    drain_until({{&out_fd_, &result_.out}, {&err_fd_, &result_.err}}, after(after_kill_seconds));
  }
  drop_emulator_line(result_.err);
  done_ = true;
  return result_;
}

process_result run_process(const fs::path& program, const process_options& options) {
  running_process p(program, options);
  return p.wait(options.time_limit);
}

pipeline_result run_pipeline(const fs::path& first, const fs::path& second,
                             const fs::path& input_file, double time_limit) {
  int link[2], out_pipe[2], err1[2], err2[2];
  if (pipe(link) != 0 || pipe(out_pipe) != 0 || pipe(err1) != 0 || pipe(err2) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const auto until = after(time_limit);
  pid_t a = fork();
  if (a < 0) throw std::runtime_error("fork failed");
  if (a == 0) {
    int in = open(input_file.c_str(), O_RDONLY);
    if (in < 0) _exit(126);
    dup2(in, 0);
    dup2(link[1], 1);
    dup2(err1[1], 2);
    for (int fd : {link[0], link[1], out_pipe[0], out_pipe[1], err1[0], err1[1], err2[0], err2[1]}) close(fd);
    exec_program({first.string()});
  }
  pid_t b = fork();
  if (b < 0) {
    int ignored = 0;
    kill_and_reap(a, ignored);
    throw std::runtime_error("fork failed");
  }
  if (b == 0) {
    dup2(link[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err2[1], 2);
    for (int fd : {link[0], link[1], out_pipe[0], out_pipe[1], err1[0], err1[1], err2[0], err2[1]}) close(fd);
    exec_program({second.string()});
  }
  for (int fd : {link[0], link[1], out_pipe[1], err1[1], err2[1]}) close(fd);
  pipeline_result r;
  int out_fd = out_pipe[0], e1 = err1[0], e2 = err2[0];
  const std::initializer_list<stream> streams = {
      {&out_fd, &r.out}, {&e1, &r.first_err}, {&e2, &r.second_err}};
  const bool drained = drain_until(streams, until);
  const bool first_ended = drained && reap_until(a, r.first_status, until);
  const bool second_ended = drained && reap_until(b, r.second_status, until);
  if (!first_ended || !second_ended) {
    // The reader goes first, so that it does not end on its own when the writer's end closes.
    if (!second_ended) kill_and_reap(b, r.second_status);
    if (!first_ended) kill_and_reap(a, r.first_status);
    r.timed_out = true;
    drain_until(streams, after(after_kill_seconds));
  }
  for (int* fd : {&out_fd, &e1, &e2}) close_if_open(*fd);
  drop_emulator_line(r.first_err);
  drop_emulator_line(r.second_err);
  return r;
}

temp_folder::temp_folder() {
  std::string pattern = (fs::temp_directory_path() / "hydro-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

temp_folder::~temp_folder() {
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

}  // namespace test_support
