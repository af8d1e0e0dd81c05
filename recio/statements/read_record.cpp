// The read_record statement: one record read field by field under a layout (Iw and nX).
#include <cstdint>

#include "reading/held_chars.hpp"
#include "recio/recio.hpp"
#include "state/layer_state.hpp"
#include "state/statement_state.hpp"
#include "statements/fixed_statement.hpp"
#include "units/units.hpp"

namespace recio::detail {

namespace {

// A newline is returned but left in the stream (held, and given back when the reading of the
// field ends), so fields beyond the end of a record see only the newline and never reach into
// the next record.
int field_char(held_chars& in) {
  const int c = in.get();
  if (c == '\n') in.hold(c);
  return c;
}

// Characters up to and including the next newline; the end of the stream sets the unit's
// at-end-of-file flag.
void skip_rest_of_record() {
  held_chars in(statement().source);
  int c;
  do {
    c = in.get();
  } while (c != '\n' && c != EOF);
}

struct read_sink {
  void move(int n) { statement().pending_skip += static_cast<std::size_t>(n); }
  void record_end() {
    skip_rest_of_record();
    statement().pending_skip = 0;
  }
};

[[noreturn]] void field_ends_early(held_chars& in, int remaining) {
  for (; remaining > 0; --remaining) {
    if (field_char(in) == EOF) fail_run(failure::end_of_file, "fmt");
  }
  fail_run(failure::read_unexpected_character, "fmt");
}

// An Iw field, base 10. The value accumulates in unsigned arithmetic so that a wide field wraps
// instead of overflowing; the 9-digit fields of the programs always fit.
void integer_field(held_chars& in, int w, std::int32_t& target) {
  int taken = 0;
  int c;
  for (;;) {
    if (taken == w) {
      target = 0;
      return;
    }
    c = field_char(in);
    if (c == EOF) fail_run(failure::end_of_file, "fmt");
    ++taken;
    if (c != ' ') break;
  }
  if (c == ',' || c == '\n') {
    target = 0;
    return;
  }
  bool negative = false;
  std::uint64_t value = 0;
  if (c == '+' || c == '-') {
    negative = c == '-';
  } else if (c >= '0' && c <= '9') {
    value = static_cast<std::uint64_t>(c - '0');
  } else {
    target = 0;
    field_ends_early(in, w - taken);
  }
  auto store = [&] {
    std::uint64_t v = negative ? 0 - value : value;
    target = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  };
  while (taken < w) {
    c = field_char(in);
    if (c == EOF) fail_run(failure::end_of_file, "fmt");
    ++taken;
    if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    } else if (c == ' ') {
      continue;
    } else if (c == ',' || c == '\n') {
      break;
    } else {
      store();
      field_ends_early(in, w - taken);
    }
  }
  store();
}

}  // namespace

void read_record_begin(int number, std::string_view layout) {
  unit& u = begin_fixed_statement(number, layout, true);
  statement().pending_skip = 0;
  if (u.last_write && !switch_to_reading(u)) fail_run(failure::cannot_read_file, "read start");
  start_reading(statement().source, u, "fmt");
  if (u.at_eof) fail_run(failure::end_of_file, "read start");
}

void read_record_int(std::int32_t& target) {
  statement_state& st = statement();
  read_sink sink;
  const layout_step* step = st.walk.next_item(sink);
  if (step == nullptr) return;
  // The field's characters come straight from the stream's buffer; a newline met is given back
  // when the transfer ends, on every way out.
  held_chars in(st.source);
  // Past the end of the record the skip would only meet the newline again and again.
  for (; st.pending_skip > 0; --st.pending_skip) {
    int c = field_char(in);
    if (c == EOF) fail_run(failure::end_of_file, "fmt");
    if (c == '\n') break;
  }
  st.pending_skip = 0;
  if (step->kind != step_kind::i) fail_run(failure::bad_variable_type, "fmt");  // the programs read only Iw fields
  integer_field(in, step->width, target);
}

void read_record_end() {
  statement_state& st = statement();
  read_sink sink;
  st.walk.finish(sink);
  skip_rest_of_record();
  st.pending_skip = 0;
  layer().layout_set = false;
}

}  // namespace recio::detail
