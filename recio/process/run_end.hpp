// The ends of a run inside the layer: the closing of every unit and the abnormal ends.
#pragma once

#include <string_view>

namespace recio::detail {

// abort: by SIGABRT; exit_status_1: status 1; signal_default: by the default action of the
// signal that ended the run.
enum class end_kind { abort, exit_status_1, signal_default };

// Writes the message as one line on standard error, closes every unit and aborts.
[[noreturn]] void end_abnormally(std::string_view message);

// The end for a signal, from its handler or at the safe point after it: the message (none when
// empty), every unit settled, then the end. It frees and closes nothing, and writes with
// write(2); the flush and tell of each unit's stream are safe only because the caller comes
// outside every layer operation (see end_for_signal).
[[noreturn]] void end_from_signal(int number, const char* message, end_kind end);

// The end-of-run closing of every unit, at most once per run. With check set, a flush or close
// the system refuses is reported (the normal end); otherwise failures are ignored.
void close_all_units(bool check);

// "format too complicated:" and the layout text, then the abnormal end.
[[noreturn]] void layout_too_complicated(std::string_view layout);

}  // namespace recio::detail
