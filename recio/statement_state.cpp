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

unit& begin_fixed_statement(int number, std::string_view layout, bool reading) {
  begin_statement();
  layer_state& s = layer();
  s.kind = statement_kind{reading, true, true, true};
  if (number < 0 || number >= unit_count) fail_run(101, "startio");
  unit& u = s.units[number];
  if (u.connected() && !u.formatted) fail_run(102, "sfe");
  s.current_unit = number;
  s.layout = layout;
  s.layout_set = true;
  statement_state& st = statement();
  st.current = &u;
  bool parsed = parse_layout(layout, st.layout);
  s.layout_length = st.layout.report_length;
  if (!parsed) fail_run(100, "startio");
  st.walk.start(&st.layout);
  if (!u.connected()) fail_run(109, "startio");
  return u;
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
