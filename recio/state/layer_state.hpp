// The layer's process-wide state, with one owner: the unit table, the marks of the run, the
// report state, the record being assembled and the statement in progress, reached through
// layer(). What a signal handler may touch lives apart (process/signal_marks.hpp).
#pragma once

#include <cstddef>
#include <string_view>

#include "state/statement_state.hpp"
#include "state/unit.hpp"
#include "writing/record_buffer.hpp"

namespace recio::detail {

// The kind of the latest statement; every flag starts at its second word.
struct statement_kind {
  bool reading = false;      // reading / writing
  bool sequential = false;   // sequential / direct
  bool formatted = false;    // formatted / unformatted
  bool external = false;     // external / internal
};

// Called at the start of every end for a failure, before anything is written: by fail_run with
// the failure's number, label and the program's own line (empty when there is none), and for a
// layout of too many steps with number 0 and label "format too complicated". A handler that
// returns lets the end go on.
using failure_handler = void (*)(int number, std::string_view label, std::string_view own_line);

struct layer_state {
  unit units[unit_count];

  bool initialised = false;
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
  statement_state statement;
  failure_handler on_failure = nullptr;
};

// The one instance, made on first use. Defined here, inline, so that reaching it costs no call:
// the statements reach it many times a record.
inline layer_state& layer() {
  static layer_state state;
  return state;
}

inline statement_state& statement() { return layer().statement; }

}  // namespace recio::detail
