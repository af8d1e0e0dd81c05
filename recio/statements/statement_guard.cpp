// The mark of a statement in progress: set by one guard's begin, cleared by its end on every
// way out of the statement (its end, a failure a harness catches), where a signal that arrived
// meanwhile ends the run.
#include "process/signal_marks.hpp"
#include "recio/recio.hpp"
#include "state/layer_state.hpp"
#include "units/units.hpp"

namespace recio::detail {

statement_guard::statement_guard() {
  if (!layer().initialised) init_units();
  if (operation_in_progress()) fail_run(failure::io_recursion, "I/O recursion");
  enter_operation();
}

statement_guard::~statement_guard() { leave_operation(); }

}  // namespace recio::detail
