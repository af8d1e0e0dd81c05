// The signal handlers. A handler ends the run at once when no layer operation is in progress;
// inside one it leaves the signal pending and returns, so that the interrupted wait fails with
// EINTR and the operation ends the run at its next safe point: no stream is entered twice and
// no record is torn.
#include "ends/signal_handlers.hpp"

#include <signal.h>

#include <cerrno>
#include <iterator>

#include "process/run_end.hpp"
#include "process/signal_marks.hpp"

namespace recio::detail {

namespace {

// The signals whose end writes a message of its own.
struct reported_signal {
  int number;
  const char* message;
  end_kind end;
  bool keep_ignored;  // a disposition of ignore found at start-up is put back
};

constexpr reported_signal reported[] = {
    {SIGFPE, "Floating Exception", end_kind::abort, false},
    {SIGABRT, "IOT Trap", end_kind::abort, false},
    {SIGTRAP, "Trace trap", end_kind::abort, false},
    {SIGQUIT, "Quit signal", end_kind::abort, true},
    {SIGINT, "Interrupt", end_kind::exit_status_1, true},
    {SIGTERM, "Killed", end_kind::exit_status_1, false},
};

// The other signals that end a process by default and that no fault of the program raises: the
// run ends through the same closing and then by the signal's own default action, silently (a
// shell names the signal itself). Ignored at start-up, they stay ignored.
constexpr int silent[] = {
    SIGHUP, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#if defined(SIGPOLL) && (!defined(SIGIO) || SIGPOLL != SIGIO)
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#if defined(SIGLOST) && (!defined(SIGPWR) || SIGLOST != SIGPWR)
    SIGLOST,
#endif
};

volatile std::sig_atomic_t ending = 0;  // set once the end of the run has begun
sigset_t caught;                        // every signal whose handler is installed

// The end may run inside the handler: only when no layer operation is in progress (or for a
// fault that cannot wait), else at the operation's safe point. Besides calls that are safe in a
// handler it flushes and tells the units' streams (fflush, ftell), which are not; that holds
// only because no operation of the layer, the one code that uses those streams, is under way.
[[noreturn]] void end_for_signal(int number) {
  ending = 1;
  restore_descriptors();
  // A further signal may still interrupt a wait of the end itself; its handler returns at once.
  sigprocmask(SIG_UNBLOCK, &caught, nullptr);
  for (const reported_signal& r : reported) {
    if (r.number == number) end_from_signal(number, r.message, r.end);
  }
  end_from_signal(number, "", end_kind::signal_default);
}

void handler(int number, siginfo_t* info, void*) {
  if (ending) return;  // the end is under way; an interrupted wait of it gives up
  const int saved_errno = errno;  // the interrupted code reads errno after its EINTR
  // A fault raised by the instruction itself cannot wait: returning would repeat it.
  const bool fault = (number == SIGFPE || number == SIGTRAP) && info != nullptr && info->si_code > 0;
  if (operation_depth > 0 && !fault) {
    if (pending_signal == 0) {
      pending_signal = number;
      stop_waits();
    }
    errno = saved_errno;
    return;
  }
  end_for_signal(number);
}

bool found_ignored(const struct sigaction& old) {
  return (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN;
}

bool found_default(const struct sigaction& old) {
  return (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL;
}

void catch_signal(int number) {
  struct sigaction act {};
  act.sa_sigaction = handler;
  act.sa_flags = SA_SIGINFO;  // no SA_RESTART: a wait returns EINTR to look at the pending mark
  sigfillset(&act.sa_mask);
  sigaction(number, &act, nullptr);
  sigaddset(&caught, number);
}

// A silent signal is caught only where its default action was found: a signal ignored (nohup)
// or handled by something loaded before the program keeps that.
void catch_if_default(int number) {
  struct sigaction old {};
  if (sigaction(number, nullptr, &old) != 0 || !found_default(old)) return;
  catch_signal(number);
}

}  // namespace

void install_handlers() {
  sigemptyset(&caught);
  for (const reported_signal& r : reported) {
    struct sigaction old {};
    sigaction(r.number, nullptr, &old);
    if (r.keep_ignored && found_ignored(old)) continue;
    catch_signal(r.number);
  }
  for (int number : silent) catch_if_default(number);
#ifdef SIGRTMIN
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) catch_if_default(number);
#endif
  // Past a file-size limit a write fails with EFBIG and is reported, naming the unit.
  struct sigaction old {};
  if (sigaction(SIGXFSZ, nullptr, &old) == 0 && found_default(old)) std::signal(SIGXFSZ, SIG_IGN);
}

void end_pending() { end_for_signal(pending_signal); }

}  // namespace recio::detail
