// Failure reports and the three ends of a run: stop_run, fail_run and the signal ends.
#include "process/run_end.hpp"

#include <poll.h>
#include <unistd.h>
#if __has_include(<stdio_ext.h>)
#include <stdio_ext.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "process/signal_marks.hpp"
#include "recio/recio.hpp"
#include "state/layer_state.hpp"
#include "units/replaced_file.hpp"
#include "units/units.hpp"

namespace recio::detail {

namespace {

// How long an end waits for a pipe or terminal that takes no more output (nobody reads it)
// before it gives up on the output still buffered for it.
constexpr int end_wait_ms = 1000;

// Standard error took nothing within the wait: write no more (set in a signal's end too).
volatile std::sig_atomic_t stderr_stuck = 0;

// Waits until the descriptor takes output; false on the time running out, an error, or a
// further signal interrupting the wait.
bool wait_writable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  return poll(&p, 1, end_wait_ms) == 1 && (p.revents & POLLOUT) != 0;
}

// Standard error is written with write(2): unbuffered, and safe in a signal's end. A write that
// cannot go on (a pipe nobody reads) is given up after a bounded wait.
void put_err(std::string_view text) {
  while (!text.empty() && !stderr_stuck) {
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n >= 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
    } else if ((errno != EINTR && errno != EAGAIN) || !wait_writable(STDERR_FILENO)) {
      stderr_stuck = 1;
    }
  }
}

void put_number(int n) {
  char digits[16];
  int len = std::snprintf(digits, sizeof digits, "%d", n);
  put_err(std::string_view(digits, static_cast<std::size_t>(len)));
}

void first_line(int n, std::string_view label) {
  put_err(label);
  if (n >= 0 && n <= 99) {
    put_err(": ");
    put_err(std::strerror(n));
  } else if (n == static_cast<int>(failure::end_of_file)) {
    put_err(": end of file");
  } else if (std::string_view message = message_of(n); !message.empty()) {
    put_err(": ");
    put_err(message);
  } else {
    put_err(": illegal error number ");
    put_number(n);
  }
  put_err("\n");
}

void state_lines() {
  layer_state& s = layer();
  if (s.current_unit >= 0) {
    put_err("apparent state: unit ");
    put_number(s.current_unit);
    const unit& u = s.units[s.current_unit];
    if (u.has_name) {
      put_err(" named ");
      put_err(u.name);
      put_err("\n");
    } else {
      put_err(" (unnamed)\n");
    }
  } else {
    put_err("apparent state: internal I/O\n");
  }
  if (s.layout_set) {
    put_err("last format: ");
    put_err(s.layout.substr(0, s.layout_length));
    put_err("\n");
  }
  put_err("lately ");
  put_err(s.kind.reading ? "reading " : "writing ");
  put_err(s.kind.sequential ? "sequential " : "direct ");
  put_err(s.kind.formatted ? "formatted " : "unformatted ");
  put_err(s.kind.external ? "external" : "internal");
}

[[noreturn]] void abort_now() {
  restore_descriptors();
  std::signal(SIGABRT, SIG_DFL);
  sigset_t abrt;
  sigemptyset(&abrt);
  sigaddset(&abrt, SIGABRT);
  sigprocmask(SIG_UNBLOCK, &abrt, nullptr);
  std::abort();
}

bool holds_output(std::FILE* stream) {
#if __has_include(<stdio_ext.h>)
  return __fpending(stream) > 0;
#else
  return stream != nullptr;
#endif
}

// Output buffered for a pipe or terminal is handed on only while it takes it; a stream whose
// write the signal interrupted (nobody reads it) is given up at once.
void flush_within_bound(std::FILE* stream, bool regular_file) {
  if (!holds_output(stream) || std::ferror(stream)) return;
  if (regular_file || wait_writable(fileno(stream))) std::fflush(stream);
}

// The closing of one unit as the signal end may do it: flush and cut, but neither close nor
// free, since the interrupted code may be inside the allocator.
void settle_unit_for_signal(unit& u) {
  if (!u.connected()) return;
  drop_replacement_at_signal(u);
  if (u.last_write) {
    flush_within_bound(u.stream, u.regular_file);
    if (!u.terminal && u.has_name) {
      const off_t where = ftello(u.stream);
      int fd = fileno(u.stream);
      if (where >= 0) {
        off_t end = lseek(fd, 0, SEEK_END);
        if (end > where) (void)ftruncate(fd, where);
      }
    }
  }
  u.stream = nullptr;
}

// The one path into an end for a failure, a failure report's or a layout's too many steps: the
// failure hook first, which a harness sets to throw instead.
void begin_failure_end(int number, std::string_view label, std::string_view own_line) {
  layer_state& s = layer();
  if (s.on_failure != nullptr) s.on_failure(number, label, own_line);
  // A wait that a signal interrupted fails too: the signal's end comes first.
  end_if_signalled();
  // From here a signal waits: the report and the closing are the end already under way.
  enter_closing();
}

[[noreturn]] void report_failure(int number, std::string_view label, std::string_view own_line) {
  begin_failure_end(number, label, own_line);
  layer_state& s = layer();
  if (!own_line.empty()) {
    put_err(own_line);
    put_err("\n");
  }
  first_line(number, label);
  if (s.report_made) end_from_signal(SIGABRT, "IOT Trap", end_kind::abort);
  s.report_made = true;
  if (s.initialised) state_lines();
  end_abnormally(" IO");
}

}  // namespace

void close_all_units(bool check) {
  layer_state& s = layer();
  if (!s.initialised) return;
  enter_closing();
  if (s.units_closed) return;
  s.units_closed = true;
  // Every unit is closed before a refusal is reported, so that one refused file does not keep
  // the others from being completed.
  int first_failed = -1;
  close_failure first;
  for (int i = 0; i < unit_count; ++i) {
    close_failure f = close_one(i);
    if (f && !first) {
      first = f;
      first_failed = i;
    }
  }
  if (check && first) report_close_failure(first_failed, first);
}

[[noreturn]] void end_abnormally(std::string_view message) {
  put_err(message);
  put_err("\n");
  close_all_units(false);
  std::fflush(nullptr);  // records already handed to the standard streams stay written
  abort_now();
}

[[noreturn]] void end_from_signal(int number, const char* message, end_kind end) {
  if (message[0] != '\0') {
    put_err(message);
    put_err("\n");
  }
  layer_state& s = layer();
  // Units that a closing already under way has closed are no longer connected.
  if (s.initialised) {
    for (unit& u : s.units) settle_unit_for_signal(u);
    s.units_closed = true;
  }
  restore_descriptors();
  switch (end) {
    case end_kind::exit_status_1:
      _exit(1);
    case end_kind::abort:
      abort_now();
    case end_kind::signal_default:
      break;
  }
  std::signal(number, SIG_DFL);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, number);
  sigprocmask(SIG_UNBLOCK, &own, nullptr);
  raise(number);
  abort_now();  // not reached: each of these signals ends the process by default
}

[[noreturn]] void layout_too_complicated(std::string_view layout) {
  begin_failure_end(0, "format too complicated", {});
  put_err("format too complicated:\n");
  end_abnormally(layout);
}

}  // namespace recio::detail

namespace recio {

using namespace detail;

[[noreturn]] void fail_run(int number, std::string_view label) { report_failure(number, label, {}); }

[[noreturn]] void fail_run(failure number, std::string_view label) {
  report_failure(static_cast<int>(number), label, {});
}

[[noreturn]] void fail_run(failure number, std::string_view label, std::string_view own_line) {
  report_failure(static_cast<int>(number), label, own_line);
}

[[noreturn]] void abort_run(std::string_view own_line) { end_abnormally(own_line); }

[[noreturn]] void stop_run(std::string_view text) {
  if (!text.empty()) {
    put_err("STOP ");
    put_err(text);
    put_err(" statement executed\n");
  }
  // The closing is checked here, where a refused record would otherwise end with status 0.
  close_all_units(true);
  end_if_signalled();
  std::exit(0);
}

}  // namespace recio
