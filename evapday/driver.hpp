// The main routine of evapday: site record, then one result line per day record.
#pragma once

#include <string_view>

#include <recio/failures.hpp>

namespace evapday {

// Year, month, day, day of year, E, total E, pass-through, total pass-through: 49 columns.
inline constexpr std::string_view result_layout =
    "(I4,2(1X,I2),1X,I3,1X,F9.6,1X,F11.6,1X,F5.1,1X,F6.1)";

// Failure and label under which a month without a day-table entry ends the run: the layer's
// "subscript out of bounds", raised by the day-of-year lookup.
inline constexpr recio::failure bad_month_failure = recio::failure::subscript_out_of_bounds;
inline constexpr std::string_view bad_month_label = "doy";

void main_routine();

}  // namespace evapday
