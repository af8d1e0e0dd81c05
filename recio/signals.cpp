// The six signal handlers. A handler ends the run at once when no layer operation is in
// progress; inside one it leaves a mark, and the operation ends the run at its next safe point,
// so that no stream is entered twice and no record is torn.
#include "signals.hpp"

#include <csignal>

#include "run_end.hpp"

namespace recio::detail {

namespace {

struct handled_signal {
  int number;
  const char* message;
  end_kind end;
  bool keep_ignored;  // a disposition of ignore found at installation is put back
};

constexpr handled_signal handled[] = {
    {SIGFPE, "Floating Exception", end_kind::abort, false},
    {SIGABRT, "IOT Trap", end_kind::abort, false},
    {SIGTRAP, "Trace trap", end_kind::abort, false},
    {SIGQUIT, "Quit signal", end_kind::abort, true},
    {SIGINT, "Interrupt", end_kind::exit_status_1, true},
    {SIGTERM, "Killed", end_kind::exit_status_1, true},
};

volatile std::sig_atomic_t operation_depth = 0;
volatile std::sig_atomic_t pending = -1;  // index into handled, -1 for none
bool caught[std::size(handled)] = {};     // false where the ignore was kept

void handler(int number, siginfo_t* info, void*) {
  int which = 0;
  while (handled[which].number != number) ++which;
  // A fault raised by the instruction itself cannot wait: returning would repeat it.
  bool fault = (number == SIGFPE || number == SIGTRAP) && info != nullptr && info->si_code > 0;
  if (operation_depth > 0 && !fault) {
    if (pending < 0) pending = which;
    return;
  }
  end_from_signal(handled[which].message, handled[which].end);
}

void set_restart(bool restart) {
  for (std::size_t i = 0; i < std::size(handled); ++i) {
    if (!caught[i]) continue;
    struct sigaction act {};
    act.sa_sigaction = handler;
    act.sa_flags = SA_SIGINFO | (restart ? SA_RESTART : 0);
    sigfillset(&act.sa_mask);
    sigaction(handled[i].number, &act, nullptr);
  }
}

[[noreturn]] void end_pending() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
  const handled_signal& h = handled[pending];
  end_from_signal(h.message, h.end);
}

}  // namespace

void install_handlers() {
  for (std::size_t i = 0; i < std::size(handled); ++i) {
    struct sigaction old {};
    sigaction(handled[i].number, nullptr, &old);
    caught[i] = !(handled[i].keep_ignored && old.sa_handler == SIG_IGN);
  }
  set_restart(true);
}

void enter_operation() { operation_depth = operation_depth + 1; }

void leave_operation() {
  if (operation_depth > 0) operation_depth = operation_depth - 1;
  if (operation_depth == 0 && pending >= 0) end_pending();
}

void reset_operations() { operation_depth = 0; }

operation_guard::operation_guard() { enter_operation(); }

operation_guard::~operation_guard() noexcept(false) { leave_operation(); }

void end_if_signalled() {
  if (pending >= 0) end_pending();
}

void set_reads_interruptible(bool interruptible) {
  static bool current = false;
  if (interruptible == current) return;
  current = interruptible;
  set_restart(!interruptible);
}

}  // namespace recio::detail
