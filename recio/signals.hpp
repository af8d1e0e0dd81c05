// The layer's signal handlers and the deferral of their end while a layer operation holds a
// stream: a signal that lands inside an operation ends the run at the operation's next safe
// point instead of inside the stream code.
#pragma once

namespace recio::detail {

void install_handlers();

// Marks a layer operation in progress for the lifetime of the guard. Leaving the outermost
// guard ends the run if a signal arrived meanwhile.
class operation_guard {
 public:
  operation_guard();
  ~operation_guard() noexcept(false);
  operation_guard(const operation_guard&) = delete;
  operation_guard& operator=(const operation_guard&) = delete;
};

// A safe point inside an operation (no stream call in progress): ends the run now if a signal
// arrived.
void end_if_signalled();

// The same mark for statements, whose begin and end are separate calls.
void enter_operation();
void leave_operation();  // ends the run if a signal arrived meanwhile
// For test harnesses that see failures as exceptions: no operation is in progress any more.
void reset_operations();

// While a read statement may block on a terminal or pipe, the handlers interrupt the read
// instead of letting it restart, so that an interrupt does not wait for input.
void set_reads_interruptible(bool interruptible);

}  // namespace recio::detail
