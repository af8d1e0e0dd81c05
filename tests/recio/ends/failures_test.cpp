// The failure numbers and the messages a report shows for them.
#include <gtest/gtest.h>

#include <string>

#include "recio/failures.hpp"

namespace {

using recio::failure;

// One expected entry of the failure table. The number is written out beside the enumerator rather
// than derived from it, so a renumbered enumerator shows up as a mismatch instead of changing both
// sides of the comparison.
struct message_row {
  int number;
  failure name;
  // Compared as the whole text, so case, quotes and punctuation count, as in "'new' file exists".
  std::string message;
};

TEST(failure_messages, each_number_shows_its_own_message) {
  // The rows run from 100 to 132 without a gap. Texts need not be unique: 109 and 114 both read
  // "unit not connected", so a message alone does not tell which number was raised.
  const message_row rows[] = {
      {100, failure::error_in_format, "error in format"},
      {101, failure::illegal_unit_number, "illegal unit number"},
      {102, failure::formatted_io_not_allowed, "formatted io not allowed"},
      {103, failure::unformatted_io_not_allowed, "unformatted io not allowed"},
      {104, failure::direct_io_not_allowed, "direct io not allowed"},
      {105, failure::sequential_io_not_allowed, "sequential io not allowed"},
      {106, failure::cannot_backspace_file, "can't backspace file"},
      {107, failure::null_file_name, "null file name"},
      {108, failure::cannot_stat_file, "can't stat file"},
      {109, failure::unit_not_connected, "unit not connected"},
      {110, failure::off_end_of_record, "off end of record"},
      {111, failure::truncation_failed, "truncation failed in endfile"},
      {112, failure::incomprehensible_list_input, "incomprehensible list input"},
      {113, failure::out_of_free_space, "out of free space"},
      {114, failure::unit_unconnected, "unit not connected"},
      {115, failure::read_unexpected_character, "read unexpected character"},
      {116, failure::bad_logical_input, "bad logical input field"},
      {117, failure::bad_variable_type, "bad variable type"},
      {118, failure::bad_namelist_name, "bad namelist name"},
      {119, failure::variable_not_in_namelist, "variable not in namelist"},
      {120, failure::no_end_record, "no end record"},
      {121, failure::variable_count_incorrect, "variable count incorrect"},
      {122, failure::subscript_for_scalar, "subscript for scalar variable"},
      {123, failure::invalid_array_section, "invalid array section"},
      {124, failure::substring_out_of_bounds, "substring out of bounds"},
      {125, failure::subscript_out_of_bounds, "subscript out of bounds"},
      {126, failure::cannot_read_file, "can't read file"},
      {127, failure::cannot_write_file, "can't write file"},
      {128, failure::new_file_exists, "'new' file exists"},
      {129, failure::cannot_append_to_file, "can't append to file"},
      {130, failure::non_positive_record_number, "non-positive record number"},
      {131, failure::io_recursion, "I/O started while already doing I/O"},
      {132, failure::temporary_file_name_too_long, "Temporary file name (TMPDIR?) too long"},
  };
  // Each row is checked in two steps: the enumerator against its number, then the lookup by that
  // plain number against the text. EXPECT lets the remaining rows run after a mismatch, and the
  // trace names the row concerned.
  for (const message_row& row : rows) {
    SCOPED_TRACE(row.number);
    EXPECT_EQ(static_cast<int>(row.name), row.number);
    EXPECT_EQ(recio::message_of(row.number), row.message);
  }
}

TEST(failure_messages, numbers_outside_the_table_have_none) {
  // 99 and 133 sit directly outside the two ends of the table, so a bound that is off by one fails
  // here.
  for (int number : {-2, -1, 0, 99, 133, 1000}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(recio::message_of(number), "");
  }
  // End of file has a name but no text in this lookup: its value -1 is among the numbers above
  // that must give an empty message.
  EXPECT_EQ(static_cast<int>(failure::end_of_file), -1);
}

}  // namespace
