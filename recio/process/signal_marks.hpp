// The few marks a signal handler may touch: the pending signal, the depth of layer operations
// and the descriptors whose waits a pending signal stops. They live apart from the layer's state
// because a handler may read and write only lock-free sig_atomic_t objects.
#pragma once

#include <csignal>

namespace recio::detail {

// The number of a signal that arrived inside an operation and waits for its end, or 0.
extern volatile std::sig_atomic_t pending_signal;
// How deep operations are nested; a handler leaves its signal pending while it is not 0.
extern volatile std::sig_atomic_t operation_depth;

// Ends the run for the pending signal (defined with the handlers).
[[noreturn]] void end_pending();

// A safe point (no stream call in progress): ends the run now if a signal arrived. Reads call it
// at every character taken and on an interrupted read, writes after each record and on an
// interrupted write, so that a blocked or long transfer is given up for the signal's end.
inline void end_if_signalled() {
  if (pending_signal != 0) end_pending();
}

// The marks of a layer operation (a statement, open_unit, close_unit, the end's closing). Only
// the statement guard and the ends move them. Inline: a statement enters and leaves one.
inline bool operation_in_progress() { return operation_depth > 0; }
inline void enter_operation() { operation_depth = operation_depth + 1; }
// Leaving the outermost operation ends the run if a signal arrived meanwhile.
inline void leave_operation() {
  if (operation_depth > 0) operation_depth = operation_depth - 1;
  if (operation_depth == 0) end_if_signalled();
}
// The end-of-run closing: an operation that no statement's mark may be mistaken for; whatever
// was in progress is over.
void enter_closing();

// Descriptors that may wait (a pipe, a terminal) and that the run reads or writes through the
// standard units: when a signal is left pending, the handler makes them non-blocking, so that a
// wait begun after the last safe point returns at once instead of waiting for ever. The end of
// the run gives them back their flags.
void watch_descriptor(int fd);
// Makes the watched descriptors non-blocking; safe in a handler (fcntl only).
void stop_waits();
// Gives the watched descriptors back their flags; every end of the run calls it. Safe in a
// handler too.
void restore_descriptors();

}  // namespace recio::detail
