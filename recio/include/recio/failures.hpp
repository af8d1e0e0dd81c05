// The layer's failure numbers, each beside the message its failure report shows, and fail_run,
// the end they lead to. System error numbers (0 to 99) are the platform's own and pass as plain
// integers. The layer's inner files reach fail_run here, not through recio.hpp.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace recio {

enum class failure : int {
  end_of_file = -1,
  error_in_format = 100,
  illegal_unit_number = 101,
  formatted_io_not_allowed = 102,
  unformatted_io_not_allowed = 103,
  direct_io_not_allowed = 104,
  sequential_io_not_allowed = 105,
  cannot_backspace_file = 106,
  null_file_name = 107,
  cannot_stat_file = 108,
  unit_not_connected = 109,
  off_end_of_record = 110,
  truncation_failed = 111,
  incomprehensible_list_input = 112,
  out_of_free_space = 113,
  unit_unconnected = 114,  // the same message as unit_not_connected
  read_unexpected_character = 115,
  bad_logical_input = 116,
  bad_variable_type = 117,
  bad_namelist_name = 118,
  variable_not_in_namelist = 119,
  no_end_record = 120,
  variable_count_incorrect = 121,
  subscript_for_scalar = 122,
  invalid_array_section = 123,
  substring_out_of_bounds = 124,
  subscript_out_of_bounds = 125,
  cannot_read_file = 126,
  cannot_write_file = 127,
  new_file_exists = 128,
  cannot_append_to_file = 129,
  non_positive_record_number = 130,
  io_recursion = 131,
  temporary_file_name_too_long = 132,
};

struct failure_message {
  failure number;
  std::string_view text;
};

// The message table: one row per number from error_in_format on, in order.
inline constexpr failure_message failure_messages[] = {
    {failure::error_in_format, "error in format"},
    {failure::illegal_unit_number, "illegal unit number"},
    {failure::formatted_io_not_allowed, "formatted io not allowed"},
    {failure::unformatted_io_not_allowed, "unformatted io not allowed"},
    {failure::direct_io_not_allowed, "direct io not allowed"},
    {failure::sequential_io_not_allowed, "sequential io not allowed"},
    {failure::cannot_backspace_file, "can't backspace file"},
    {failure::null_file_name, "null file name"},
    {failure::cannot_stat_file, "can't stat file"},
    {failure::unit_not_connected, "unit not connected"},
    {failure::off_end_of_record, "off end of record"},
    {failure::truncation_failed, "truncation failed in endfile"},
    {failure::incomprehensible_list_input, "incomprehensible list input"},
    {failure::out_of_free_space, "out of free space"},
    {failure::unit_unconnected, "unit not connected"},
    {failure::read_unexpected_character, "read unexpected character"},
    {failure::bad_logical_input, "bad logical input field"},
    {failure::bad_variable_type, "bad variable type"},
    {failure::bad_namelist_name, "bad namelist name"},
    {failure::variable_not_in_namelist, "variable not in namelist"},
    {failure::no_end_record, "no end record"},
    {failure::variable_count_incorrect, "variable count incorrect"},
    {failure::subscript_for_scalar, "subscript for scalar variable"},
    {failure::invalid_array_section, "invalid array section"},
    {failure::substring_out_of_bounds, "substring out of bounds"},
    {failure::subscript_out_of_bounds, "subscript out of bounds"},
    {failure::cannot_read_file, "can't read file"},
    {failure::cannot_write_file, "can't write file"},
    {failure::new_file_exists, "'new' file exists"},
    {failure::cannot_append_to_file, "can't append to file"},
    {failure::non_positive_record_number, "non-positive record number"},
    {failure::io_recursion, "I/O started while already doing I/O"},
    {failure::temporary_file_name_too_long, "Temporary file name (TMPDIR?) too long"},
};

// The table is indexed by number: a row out of order would show another failure's message.
constexpr bool failure_messages_in_order() {
  for (std::size_t i = 0; i < std::size(failure_messages); ++i) {
    if (static_cast<int>(failure_messages[i].number) !=
        static_cast<int>(failure::error_in_format) + static_cast<int>(i)) {
      return false;
    }
  }
  return true;
}
static_assert(failure_messages_in_order());

// The message of a number of the table, or an empty text for any other number.
constexpr std::string_view message_of(int number) {
  const int first = static_cast<int>(failure::error_in_format);
  if (number < first || number >= first + static_cast<int>(std::size(failure_messages))) return {};
  return failure_messages[number - first].text;
}

// Writes the failure report for a failure number and label and ends the run by abort. A system
// error number (0 to 99) is given as it is, the layer's own failures by their name.
[[noreturn]] void fail_run(int number, std::string_view label);
[[noreturn]] void fail_run(failure number, std::string_view label);

// The same, with a line of the program's own written first, so that the report names what the
// program found; the layer adds the newline.
[[noreturn]] void fail_run(failure number, std::string_view label, std::string_view own_line);

}  // namespace recio
