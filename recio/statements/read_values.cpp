// The read_values statement: begin, one transfer per target, end.
#include "recio/recio.hpp"
#include "state/layer_state.hpp"
#include "state/statement_state.hpp"
#include "units/units.hpp"

namespace recio::detail {

// Runs a list-directed read in three phases that share the reader held in the statement state:
// begin checks the unit, turns it to reading and builds the reader, each transfer passes one
// target to it, and end finishes and destroys it. Transfers and end use the reader unchecked, so
// begin must have succeeded first.
void read_values_begin(int number) {
  layer_state& s = layer();
  s.kind = statement_kind{true, true, true, true};
  s.layout = "list io";
  s.layout_length = s.layout.size();
  s.layout_set = true;
  if (number < 0 || number >= unit_count) fail_run(failure::illegal_unit_number, "stler");
  // Only 0 to 99 gets past the range check, so the number can index the unit table.
  s.current_unit = number;
  unit& u = s.units[number];
  if (!u.connected()) fail_run(failure::unit_not_connected, "stler");
  statement_state& st = statement();
  st.current = &u;
  // Pending output is flushed and the stream repositioned before a read may follow a write.
  if (u.last_write && !switch_to_reading(u)) fail_run(failure::cannot_read_file, "read start");
  start_reading(st.source, u, "list in");
  if (u.at_eof) fail_run(failure::end_of_file, "read start");
  st.values.emplace(st.source);
}

void read_values_int(std::int32_t& target) { statement().values->transfer_int(target); }

void read_values_real(double& target) { statement().values->transfer_real(target); }

void read_values_discarded() { statement().values->transfer_discarded(); }

void read_values_int_text(std::int32_t& target, value_text& text) {
  statement().values->transfer_int_text(target, text);
}

void read_values_real_text(double& target, value_text& text) {
  statement().values->transfer_real_text(target, text);
}

void read_values_end() {
  statement_state& st = statement();
  st.values->finish();
  st.values.reset();
}

}  // namespace recio::detail
