// The record text layer as a main routine uses it: numbered units, free-form reading,
// fixed-field writing and reading under record layouts, and the ends of a run.
//
// Three statements move records, and the layer's own names follow them throughout:
// read_values reads free-form values, write_record writes one record under a layout and
// read_record reads one record under a layout. Each is begin, one transfer per item in list
// order, end (read_values_begin, read_values_item, read_values_end, and so on), held together
// by one statement_guard that marks the statement in progress from its begin to every way out.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "recio/failures.hpp"
#include "recio/value_text.hpp"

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

// fail_run, the failing end, is declared with the failure numbers (recio/failures.hpp).

// Ends the run by abort with one line of the program's own on standard error and no failure
// report, for a program that refuses its input before any record is written: every unit is
// closed (files bound whole keep their old content); the layer adds the newline.
[[noreturn]] void abort_run(std::string_view own_line);

// A read_values target that takes an integer and keeps nothing, or a field of asterisks (what a
// layout writes for a number too wide for its field) in its place: the index column of records
// that are read for the values beside it.
struct discarded_integer {};
inline constexpr discarded_integer discarded{};


// A read_values target (an integer or a real) whose value's text is kept too.
template <class T>
struct as_written {
  T& value;
  value_text& text;
};
template <class T>
as_written(T&, value_text&) -> as_written<T>;  // older compilers deduce no aggregate's arguments

namespace detail {

// Marks one statement in progress for its lifetime. Its begin refuses a statement begun inside
// another (io_recursion); its end, whichever way the statement leaves, clears the mark and ends
// the run if a signal arrived meanwhile.
class statement_guard {
 public:
  statement_guard();
  ~statement_guard();
  statement_guard(const statement_guard&) = delete;
  statement_guard& operator=(const statement_guard&) = delete;
};

void read_values_begin(int unit);
void read_values_int(std::int32_t& target);
void read_values_real(double& target);
void read_values_discarded();
void read_values_int_text(std::int32_t& target, value_text& text);
void read_values_real_text(double& target, value_text& text);
void read_values_end();

void write_record_begin(int unit, std::string_view layout);
void write_record_int(std::int32_t value);
void write_record_real(double value);
void write_record_text(std::string_view value);
void write_record_end();

void read_record_begin(int unit, std::string_view layout);
void read_record_int(std::int32_t& target);
void read_record_end();

inline void read_values_item(std::int32_t& target) { read_values_int(target); }
inline void read_values_item(double& target) { read_values_real(target); }
inline void read_values_item(discarded_integer) { read_values_discarded(); }
inline void read_values_item(as_written<std::int32_t> target) {
  read_values_int_text(target.value, target.text);
}
inline void read_values_item(as_written<double> target) {
  read_values_real_text(target.value, target.text);
}
template <std::size_t N>
void read_values_item(std::span<std::int32_t, N> targets) {
  for (auto& t : targets) read_values_int(t);
}
template <std::size_t N>
void read_values_item(std::span<double, N> targets) {
  for (auto& t : targets) read_values_real(t);
}

inline void write_record_item(std::int32_t value) { write_record_int(value); }
inline void write_record_item(double value) { write_record_real(value); }
inline void write_record_item(std::string_view value) { write_record_text(value); }
inline void write_record_item(const char* value) { write_record_text(value); }
template <class T, std::size_t N>
void write_record_item(std::span<T, N> values) {
  for (const auto& v : values) write_record_item(v);
}

inline void read_record_item(std::int32_t& target) { read_record_int(target); }
template <std::size_t N>
void read_record_item(std::span<std::int32_t, N> targets) {
  for (auto& t : targets) read_record_int(t);
}

}  // namespace detail

// One free-form read statement: integers, reals and spans of them, filled in order; a
// discarded integer, and targets as_written, which keep their value's text too.
template <class... Targets>
void read_values(int unit, Targets&&... targets) {
  detail::statement_guard guard;
  detail::read_values_begin(unit);
  (detail::read_values_item(targets), ...);
  detail::read_values_end();
}

// One fixed-field write statement: integers, reals, texts and spans of them, rendered in order
// under the layout.
template <class... Items>
void write_record(int unit, std::string_view layout, const Items&... items) {
  detail::statement_guard guard;
  detail::write_record_begin(unit, layout);
  (detail::write_record_item(items), ...);
  detail::write_record_end();
}

// One fixed-field read statement: integer targets and spans of them, read from one record.
template <class... Targets>
void read_record(int unit, std::string_view layout, Targets&&... targets) {
  detail::statement_guard guard;
  detail::read_record_begin(unit, layout);
  (detail::read_record_item(targets), ...);
  detail::read_record_end();
}

}  // namespace recio
