// The read_values statement: begin, one transfer per target, end.
#include "layer_state.hpp"
#include "recio/recio.hpp"
#include "signals.hpp"
#include "statement_state.hpp"

namespace recio::detail {

void list_begin(int number) {
  begin_statement();
  layer_state& s = layer();
  s.kind = statement_kind{true, true, true, true};
  s.layout = "list io";
  s.layout_length = 7;
  s.layout_set = true;
  // Checked before the number indexes the units below.
  if (number < 0 || number >= unit_count) fail_run(101, "stler");
  s.current_unit = number;
  unit& u = s.units[number];
  if (!u.connected()) fail_run(109, "stler");
  statement_state& st = statement();
  st.current = &u;
  if (u.last_write && !switch_to_reading(u)) fail_run(126, "read start");
  start_reading(u, "list in");
  // The unit's flag outlives the statement that met the end, so a further read fails here, before
  // any target.
  if (u.at_eof) fail_run(-1, "read start");
  // A fresh reader per statement: two repeats left over from '3*5' do not reach the next one.
  st.list.emplace(st.source);
}

// Only between list_begin and list_end, while the reader exists.
void list_int(std::int32_t& target) { statement().list->transfer_int(target); }

void list_real(double& target) { statement().list->transfer_real(target); }

void list_end() {
  layer().busy = false;
  statement_state& st = statement();
  st.list->finish();
  st.list.reset();
  set_reads_interruptible(false);
  // Last, because a pending signal ends the run here.
  leave_operation();
}

}  // namespace recio::detail
