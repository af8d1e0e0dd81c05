// Hooks for test harnesses: failures as exceptions, a fresh unit table, streams of their own.
#include "recio/testing.hpp"

#include <string>

#include "process/signal_marks.hpp"
#include "state/layer_state.hpp"
#include "units/units.hpp"

namespace recio::testing {

using namespace recio::detail;

namespace {

[[noreturn]] void throw_failure(int number, std::string_view label, std::string_view own_line) {
  throw run_failure{number, std::string(label), std::string(own_line)};
}

}  // namespace

failure_capture::failure_capture() { layer().on_failure = throw_failure; }

failure_capture::~failure_capture() { layer().on_failure = nullptr; }

void close_all() {
  operation_depth = 0;  // a harness that caught a failure abandoned its operation
  statement().values.reset();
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
  close_one(number);
  unit& u = s.units[number];
  u = unit{};
  u.stream = stream;
  u.owned = false;
  u.last_write = last_write;
  u.regular_file = true;
}

}  // namespace recio::testing
