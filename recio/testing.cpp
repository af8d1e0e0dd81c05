// Hooks for test harnesses: failures as exceptions, a fresh unit table, streams of their own.
#include "recio/testing.hpp"

#include "layer_state.hpp"
#include "run_end.hpp"
#include "signals.hpp"
#include "statement_state.hpp"

namespace recio::testing {

using namespace recio::detail;

// Lets a harness outlive failures and start again from a fresh unit table. Capturing lasts as long
// as its object, whose destructor also clears the marks an abandoned statement leaves behind.
// Restarting closes every unit before the standard ones are connected again.
failure_capture::failure_capture() { layer().capture_failures = true; }

failure_capture::~failure_capture() {
  layer().capture_failures = false;
  layer().busy = false;
  reset_operations();
}

void close_all() {
  layer_state& s = layer();
  s.busy = false;
  reset_operations();
  statement().list.reset();
  for (int i = 0; i < unit_count; ++i) close_one(i);
}

void start_layer() {
  close_all();
  layer_state& s = layer();
  s.units_closed = false;
  s.report_made = false;
  s.current_unit = -1;
  s.layout_set = false;
  s.kind = statement_kind{};
  init_units();
}

void attach_stream(int number, std::FILE* stream, bool last_write) {
  layer_state& s = layer();
  if (!s.initialised) init_units();
  // Comes before the reset below, which would lose the pointer to the old stream.
  close_one(number);
  unit& u = s.units[number];
  u = unit{};
  u.stream = stream;
  // Makes close_one flush the stream at most and leave closing it to the harness.
  u.owned = false;
  u.last_write = last_write;
  u.seekable = true;
  u.regular_file = true;
}

}  // namespace recio::testing
