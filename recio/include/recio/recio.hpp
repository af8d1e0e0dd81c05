// The record text layer as a main routine uses it: numbered units, free-form reading,
// fixed-field writing and reading under record layouts, and the ends of a run.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace recio {

// Start-up: keeps the command line, installs the signal handlers, connects units 0, 5 and 6 to
// the standard streams, registers the end-of-run closing and runs the main routine. A main
// routine that returns ends the run with status 0.
[[noreturn]] void run_program(int argc, char** argv, void (*main_routine)());

// How open_unit binds a unit to its file.
enum class binding {
  // The file itself: read-write keeping the content, else read-only, else created empty. A file
  // rewritten from a position is cut there at its first write.
  in_place,
  // For a file written whole, which others read in place (a profile a later run starts from):
  // the records go to a temporary file beside it ("<file>.part"), which close_unit flushes,
  // syncs and renames over the old file, keeping its mode; a symbolic link is written through
  // to its target. Any other end of the run (a failure, a signal, a unit left open) keeps the
  // old file and removes the temporary one. A file that is no regular file, or that this run may
  // not write, is bound in place instead.
  whole_file,
};

// Binds a unit (0 to 99) to a named file.
void open_unit(int unit, std::string_view name, binding how = binding::in_place);

// Disconnects a unit; a rewritten file is cut where its writing ended, and a file bound whole is
// put in place.
void close_unit(int unit);

// The normal end: writes "STOP <text> statement executed" for a non-empty text, closes every
// unit and exits with status 0.
[[noreturn]] void stop_run(std::string_view text = {});

// Writes the failure report for a failure number and label and ends the run by abort.
[[noreturn]] void fail_run(int number, std::string_view label);

namespace detail {

// Each statement is begin, one transfer per item in list order, end.
void list_begin(int unit);
void list_int(std::int32_t& target);
void list_real(double& target);
void list_end();

void write_begin(int unit, std::string_view layout);
void write_int(std::int32_t value);
void write_real(double value);
void write_text(std::string_view value);
void write_end();

void field_begin(int unit, std::string_view layout);
void field_int(std::int32_t& target);
void field_end();

inline void list_item(std::int32_t& target) { list_int(target); }
inline void list_item(double& target) { list_real(target); }
template <std::size_t N>
void list_item(std::span<std::int32_t, N> targets) {
  for (auto& t : targets) list_int(t);
}
template <std::size_t N>
void list_item(std::span<double, N> targets) {
  for (auto& t : targets) list_real(t);
}

inline void write_item(std::int32_t value) { write_int(value); }
inline void write_item(double value) { write_real(value); }
inline void write_item(std::string_view value) { write_text(value); }
inline void write_item(const char* value) { write_text(value); }
template <class T, std::size_t N>
void write_item(std::span<T, N> values) {
  for (const auto& v : values) write_item(v);
}

inline void field_item(std::int32_t& target) { field_int(target); }
template <std::size_t N>
void field_item(std::span<std::int32_t, N> targets) {
  for (auto& t : targets) field_int(t);
}

}  // namespace detail

// One free-form read statement: integers, reals and spans of them, filled in order.
template <class... Targets>
void read_values(int unit, Targets&&... targets) {
  detail::list_begin(unit);
  (detail::list_item(targets), ...);
  detail::list_end();
}

// One fixed-field write statement: integers, reals, texts and spans of them, rendered in order
// under the layout.
template <class... Items>
void write_record(int unit, std::string_view layout, const Items&... items) {
  detail::write_begin(unit, layout);
  (detail::write_item(items), ...);
  detail::write_end();
}

// One fixed-field read statement: integer targets and spans of them, read from one record.
template <class... Targets>
void read_record(int unit, std::string_view layout, Targets&&... targets) {
  detail::field_begin(unit, layout);
  (detail::field_item(targets), ...);
  detail::field_end();
}

}  // namespace recio
