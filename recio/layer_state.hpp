// The layer's process-wide state: the unit table, the marks, the report state and the record
// being assembled. It lives in one place, reached through layer().
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "record_buffer.hpp"

namespace recio::detail {

inline constexpr int unit_count = 100;

struct unit {
  std::FILE* stream = nullptr;  // none when not connected
  std::string name;             // empty for the preconnected units
  bool has_name = false;
  bool formatted = true;
  bool seekable = false;
  bool regular_file = false;    // reads on other streams may block (terminal, pipe)
  bool can_read = false;
  bool can_write = false;
  bool at_eof = false;
  bool last_write = false;
  bool owned = true;            // false: a stream the layer must not close (standard, attached)
  bool connected() const { return stream != nullptr; }

  // Whole records and whole files (whole_records.cpp, replaced_file.cpp): the stream's buffer,
  // whose room the layer knows so that each write to the system carries whole records; where
  // the file's last whole record ends, to cut a refused write back to; and the file that the
  // replacement binding puts in place at close_unit, with the temporary file written meanwhile.
  std::unique_ptr<char[]> out_buffer;
  std::size_t out_room = 0;     // 0: the stream buffers on its own (terminals, harness streams)
  std::size_t out_pending = 0;  // bytes handed to the buffer since its last flush
  off_t whole_end = -1;         // -1: not a file the layer cuts
  bool replacing = false;
  std::string replace_target;
  std::string temp_path;
};

// The kind of the latest statement; every flag starts at its second word.
struct statement_kind {
  bool reading = false;      // reading / writing
  bool sequential = false;   // sequential / direct
  bool formatted = false;    // formatted / unformatted
  bool external = false;     // external / internal
};

struct layer_state {
  unit units[unit_count];

  bool initialised = false;
  bool busy = false;
  bool units_closed = false;
  bool report_made = false;

  int argc = 0;
  char** argv = nullptr;

  // Report state.
  int current_unit = -1;
  bool layout_set = false;
  std::string_view layout;
  std::size_t layout_length = 0;
  statement_kind kind;

  record_buffer record;
  bool capture_failures = false;  // test harnesses see failures as exceptions
};

layer_state& layer();

// Initialises the unit table with units 0, 5 and 6 on the standard streams (start-up step 3).
void init_units();

// Switches of direction; each answers success.
bool switch_to_writing(unit& u);
bool switch_to_reading(unit& u);

// What the system refused when a unit was closed: a flush or close ("close"), or the cut
// (111, "endfile").
struct close_failure {
  int number = 0;
  const char* label = nullptr;
  explicit operator bool() const { return label != nullptr; }
};

// close_unit without the recursion check; the caller decides whether a failure is reported.
// A unit under the replacement binding puts its file in place only when complete is set (an
// explicit close); every other closing drops the temporary file and keeps the old one.
close_failure close_one(int number, bool complete = false);
[[noreturn]] void report_close_failure(int number, const close_failure& failure);

// Hands the finished record of the current write statement to the unit's stream.
void emit_record(unit& u);

}  // namespace recio::detail
