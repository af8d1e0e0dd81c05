// The begin shared by the fixed-field statements.
#include "statements/fixed_statement.hpp"

#include "process/run_end.hpp"
#include "recio/recio.hpp"
#include "state/layer_state.hpp"

namespace recio::detail {

// Records what a failure report prints ahead of the checks that may fail: the kind before the
// first one, the unit number once it is in range and the unit's form fits, the layout before it is
// parsed.
unit& begin_fixed_statement(int number, std::string_view layout, bool reading) {
  layer_state& s = layer();
  s.kind = statement_kind{reading, true, true, true};
  if (number < 0 || number >= unit_count) fail_run(failure::illegal_unit_number, "startio");
  unit& u = s.units[number];
  if (u.connected() && !u.formatted) fail_run(failure::formatted_io_not_allowed, "sfe");
  s.current_unit = number;
  s.layout = layout;
  s.layout_set = true;
  statement_state& st = statement();
  st.current = &u;
  const layout_parse parsed = parse_layout(layout, st.layout);
  if (parsed == layout_parse::too_complicated) layout_too_complicated(layout);
  s.layout_length = st.layout.report_length;
  if (parsed == layout_parse::refused) fail_run(failure::error_in_format, "startio");
  st.walk.start(&st.layout);
  // Tested last, so a refused layout on an unconnected unit is reported as a format error.
  if (!u.connected()) fail_run(failure::unit_not_connected, "startio");
  return u;
}

}  // namespace recio::detail
