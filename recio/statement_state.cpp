// The statement in progress, shared by the three kinds of statement.
#include "statement_state.hpp"

#include "recio/recio.hpp"
#include "signals.hpp"

namespace recio::detail {

statement_state& statement() {
  static statement_state state;
  return state;
}

void begin_statement() {
  layer_state& s = layer();
  if (!s.initialised) init_units();
  if (s.busy) fail_run(131, "I/O recursion");
  enter_operation();
  s.busy = true;
}

void start_reading(unit& u, const char* error_label) {
  char_source& src = statement().source;
  src.stream = u.stream;
  src.unit_at_eof = &u.at_eof;
  src.statement_eof = false;
  src.error_label = error_label;
  // Reads from a terminal or pipe may wait for input; an interrupt must not wait with them.
  set_reads_interruptible(!u.regular_file);
}

}  // namespace recio::detail
