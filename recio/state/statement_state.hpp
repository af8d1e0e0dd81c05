// The state of the one statement in progress: its unit, parsed layout and walk, the character
// source of a read, the pending skip of fixed-field reading and the free-form reader.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "reading/char_source.hpp"
#include "reading/value_rule.hpp"
#include "state/unit.hpp"
#include "writing/layout.hpp"

namespace recio::detail {

struct statement_state {
  unit* current = nullptr;
  parsed_layout layout;
  layout_walk walk;
  char_source source;
  std::size_t pending_skip = 0;
  std::optional<values_reader> values;
};

// Connects a statement's character source to the unit's stream for reading.
inline void start_reading(char_source& source, unit& u, const char* error_label) {
  source.stream = u.stream;
  source.unit_at_eof = &u.at_eof;
  source.statement_eof = false;
  source.error_label = error_label;
}

}  // namespace recio::detail
