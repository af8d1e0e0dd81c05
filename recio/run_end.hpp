// The ends of a run inside the layer: the closing of every unit and the abnormal end.
#pragma once

#include <string_view>

namespace recio::detail {

enum class end_kind { abort, exit_status_1 };

// Writes the message as one line on standard error and ends the run.
[[noreturn]] void end_abnormally(std::string_view message, end_kind end);

// The same end from a signal handler or a deferred signal: only calls that are safe there.
[[noreturn]] void end_from_signal(const char* message, end_kind end);

// The end-of-run closing of every unit, at most once per run. With check set, a flush or close
// the system refuses is reported (the normal end); otherwise failures are ignored.
void close_all_units(bool check);

// "format too complicated:" and the layout text, then the abnormal end.
[[noreturn]] void layout_too_complicated(std::string_view layout);

}  // namespace recio::detail
