// The write_record statement: begin, one rendered item per transfer, end.
#include <cmath>
#include <cstdint>

#include "process/signal_marks.hpp"
#include "recio/recio.hpp"
#include "state/layer_state.hpp"
#include "state/statement_state.hpp"
#include "statements/fixed_statement.hpp"
#include "units/units.hpp"
#include "writing/render.hpp"

namespace recio::detail {

namespace {

// What the walk meets besides data steps, on the writing side.
struct write_sink {
  void move(int n) { layer().record.move(static_cast<std::size_t>(n)); }
  void record_end() {
    emit_record(*statement().current);
    end_if_signalled();
  }
};

const layout_step* next_field() {
  write_sink sink;
  const layout_step* step = statement().walk.next_item(sink);
  if (step != nullptr) layer().record.settle();
  return step;
}

// Integers under I, reals under F and E, texts under A are what the programs give; other
// pairings are rendered as the nearest sensible field.
std::int64_t as_integer(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

void render_number(const layout_step& step, double real, std::int64_t integer, bool is_real) {
  record_buffer& out = layer().record;
  switch (step.kind) {
    case step_kind::i:
      render_i(out, step.width, is_real ? as_integer(real) : integer);
      break;
    case step_kind::f:
      render_f(out, step.width, step.decimals, is_real ? real : static_cast<double>(integer));
      break;
    case step_kind::e:
      render_e(out, step.width, step.decimals, is_real ? real : static_cast<double>(integer));
      break;
    case step_kind::aw:
      out.put(' ', static_cast<std::size_t>(step.width));
      break;
    default:  // A without width: a number has no text length
      break;
  }
}

}  // namespace

void write_record_begin(int number, std::string_view layout) {
  unit& u = begin_fixed_statement(number, layout, false);
  layer().record.clear();
  if (!u.last_write && !switch_to_writing(u)) fail_run(failure::cannot_write_file, "write start");
}

void write_record_int(std::int32_t value) {
  if (const layout_step* step = next_field()) render_number(*step, 0.0, value, false);
}

void write_record_real(double value) {
  if (const layout_step* step = next_field()) render_number(*step, value, 0, true);
}

void write_record_text(std::string_view value) {
  const layout_step* step = next_field();
  if (step == nullptr) return;
  record_buffer& out = layer().record;
  switch (step->kind) {
    case step_kind::a:
      render_a(out, value);
      break;
    case step_kind::aw:
    case step_kind::i:
    case step_kind::f:
    case step_kind::e:
      render_aw(out, step->width, value);
      break;
    default:
      break;
  }
}

void write_record_end() {
  statement_state& st = statement();
  write_sink sink;
  st.walk.finish(sink);
  emit_record(*st.current);
  layer().layout_set = false;
}

}  // namespace recio::detail
