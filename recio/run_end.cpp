// Failure reports and the three ends of a run: stop_run, fail_run and the signal ends.
#include "run_end.hpp"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "layer_state.hpp"
#include "recio/recio.hpp"
#include "recio/testing.hpp"
#include "replaced_file.hpp"

namespace recio::detail {

namespace {

// Ends the run and writes the text that goes with it to standard error. A failure enters at
// fail_run, which prints its own line, then the state kept in layer(), and goes on through
// end_abnormally to the closing of the units and abort_now. A normal stop closes the units with
// refusals reported and exits with status 0, while the signal end settles the units without
// closing them. These paths share the flag units_closed, which keeps the closing from being done
// twice. With capture_failures set, a failure is thrown as an exception instead.
constexpr const char* messages[] = {
    "error in format",                         // 100
    "illegal unit number",                     // 101
    "formatted io not allowed",                // 102
    "unformatted io not allowed",              // 103
    "direct io not allowed",                   // 104
    "sequential io not allowed",               // 105
    "can't backspace file",                    // 106
    "null file name",                          // 107
    "can't stat file",                         // 108
    "unit not connected",                      // 109
    "off end of record",                       // 110
    "truncation failed in endfile",            // 111
    "incomprehensible list input",             // 112
    "out of free space",                       // 113
    "unit not connected",                      // 114
    "read unexpected character",               // 115
    "bad logical input field",                 // 116
    "bad variable type",                       // 117
    "bad namelist name",                       // 118
    "variable not in namelist",                // 119
    "no end record",                           // 120
    "variable count incorrect",                // 121
    "subscript for scalar variable",           // 122
    "invalid array section",                   // 123
    "substring out of bounds",                 // 124
    "subscript out of bounds",                 // 125
    "can't read file",                         // 126
    "can't write file",                        // 127
    "'new' file exists",                       // 128
    "can't append to file",                    // 129
    "non-positive record number",              // 130
    "I/O started while already doing I/O",     // 131
    "Temporary file name (TMPDIR?) too long",  // 132
};

// Standard error is written with write(2): unbuffered, and safe in a signal's end.
void put_err(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Errors other than an interruption drop the rest of the text, so that a closed standard
      // error cannot keep the run from ending.
      return;
    }
    // A write may take part of the text: if 4 of 10 bytes went out, the loop goes round for the
    // other 6.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void put_number(int n) {
  // The longest 32-bit value, -2147483648, needs 11 characters and the terminating null.
  char digits[16];
  int len = std::snprintf(digits, sizeof digits, "%d", n);
  put_err(std::string_view(digits, static_cast<std::size_t>(len)));
}

void first_line(int n, std::string_view label) {
  put_err(label);
  if (n >= 0 && n <= 99) {
    put_err(": ");
    put_err(std::strerror(n));
  } else if (n == -1) {
    put_err(": end of file");
  } else if (n >= 100 && n <= 132) {
    put_err(": ");
    // The table starts at number 100, so 112 picks messages[12], "incomprehensible list input".
    // The range tested above must match the table's length.
    put_err(messages[n - 100]);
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
  // The line is left open here: fail_run completes it with " IO", as in "lately reading sequential
  // formatted external IO".
  put_err(s.kind.external ? "external" : "internal");
}

[[noreturn]] void abort_now() {
  // The layer handles SIGABRT itself, so the default action is put back first, or the abort would
  // enter that handler. The signal is then unblocked because the handlers run with all signals
  // masked.
  std::signal(SIGABRT, SIG_DFL);
  sigset_t abrt;
  sigemptyset(&abrt);
  sigaddset(&abrt, SIGABRT);
  sigprocmask(SIG_UNBLOCK, &abrt, nullptr);
  std::abort();
}

// The closing of one unit as the signal end may do it: flush and cut, but neither close nor
// free, since the interrupted code may be inside the allocator.
void settle_unit_for_signal(unit& u) {
  if (!u.connected()) return;
  drop_replacement_at_signal(u);
  std::fflush(u.stream);
  if (u.last_write && u.seekable && u.has_name) {
    long where = std::ftell(u.stream);
    int fd = fileno(u.stream);
    if (where >= 0) {
      off_t end = lseek(fd, 0, SEEK_END);
      // Cuts what lies beyond the last write: with the position at 120 and the file's end at 200,
      // the file is cut to 120. A failed ftell gives -1 and leaves the file alone.
      if (end > where) (void)ftruncate(fd, where);
    }
  }
  u.stream = nullptr;
}

}  // namespace

void close_all_units(bool check) {
  layer_state& s = layer();
  if (!s.initialised) return;
  s.busy = false;
  if (s.units_closed) return;
  // Set before the first close, so that a failure raised while closing comes back to the return
  // above instead of starting the loop again.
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

[[noreturn]] void end_abnormally(std::string_view message, end_kind end) {
  put_err(message);
  put_err("\n");
  // exit runs the closing registered with atexit; abort does not, so the path below closes the
  // units itself.
  if (end == end_kind::exit_status_1) std::exit(1);
  std::fflush(stderr);
  close_all_units(false);
  std::fflush(stderr);
  std::fflush(nullptr);  // records already handed to the standard streams stay written
  abort_now();
}

[[noreturn]] void end_from_signal(const char* message, end_kind end) {
  put_err(message);
  put_err("\n");
  layer_state& s = layer();
  if (s.initialised && !s.units_closed) {
    s.units_closed = true;
    s.busy = false;
    for (unit& u : s.units) settle_unit_for_signal(u);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // _exit skips the atexit functions and static destructors, which could re-enter the code the
  // signal interrupted.
  if (end == end_kind::exit_status_1) _exit(1);
  abort_now();
}

[[noreturn]] void layout_too_complicated(std::string_view layout) {
  if (layer().capture_failures) {
    // The caller that catches the exception goes on running, so the statement must not stay marked
    // as in progress.
    layer().busy = false;
    throw recio::testing::run_failure{0, "format too complicated"};
  }
  put_err("format too complicated:\n");
  end_abnormally(layout, end_kind::abort);
}

}  // namespace recio::detail

namespace recio {

using namespace detail;

[[noreturn]] void fail_run(int number, std::string_view label) {
  layer_state& s = layer();
  if (s.capture_failures) {
    s.busy = false;
    throw testing::run_failure{number, std::string(label)};
  }
  first_line(number, label);
  // A second failure, such as one met during the closing for the first, takes the short end here,
  // so reports cannot recurse.
  if (s.report_made) end_from_signal("IOT Trap", end_kind::abort);
  s.report_made = true;
  if (s.initialised) state_lines();
  s.busy = false;
  end_abnormally(" IO", end_kind::abort);
}

[[noreturn]] void stop_run(std::string_view text) {
  if (!text.empty()) {
    put_err("STOP ");
    put_err(text);
    put_err(" statement executed\n");
  }
  // The closing is checked here, where a refused record would otherwise end with status 0.
  close_all_units(true);
  // The closing registered for exit runs once more here and returns at once, since units_closed is
  // set.
  std::exit(0);
}

}  // namespace recio
