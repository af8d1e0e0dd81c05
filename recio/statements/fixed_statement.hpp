// The begin shared by the fixed-field statements (write_record and read_record).
#pragma once

#include <string_view>

#include "state/unit.hpp"

namespace recio::detail {

// Sets the statement's kind, checks the unit, parses the layout and starts its walk. Answers the
// unit.
unit& begin_fixed_statement(int number, std::string_view layout, bool reading);

}  // namespace recio::detail
