// The unit table's operations inside the layer: the standard units, the switches of direction,
// the closing of one unit and the hand-over of a finished record to its stream.
#pragma once

#include "state/layer_state.hpp"
#include "units/close_failure.hpp"

namespace recio::detail {

// Initialises the unit table with units 0, 5 and 6 on the standard streams.
void init_units();

// Switches of direction; each answers success.
bool switch_to_writing(unit& u);
bool switch_to_reading(unit& u);

// close_unit without the recursion check; the caller decides whether a failure is reported.
// A unit under the replacement binding puts its file in place only when complete is set (an
// explicit close); every other closing drops the temporary file and keeps the old one.
close_failure close_one(int number, bool complete = false);
[[noreturn]] void report_close_failure(int number, const close_failure& failure);

// Hands the finished record of the current write statement to the unit's stream.
void emit_record(unit& u);

}  // namespace recio::detail
