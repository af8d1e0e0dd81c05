// Record text of the grid tools' inputs and expected outputs.
#include "grid_text.hpp"

#include <algorithm>
#include <cstdlib>

namespace grid_test {

std::string right_aligned(const std::string& text, std::size_t width) {
  // Returning early also keeps the unsigned subtraction below from wrapping round to a huge count.
  if (text.size() >= width) return text;
  std::string aligned(width - text.size(), ' ');
  aligned += text;
  return aligned;
}

std::string tenths_decimal(int t) {
  // The sign is written separately because integer division would lose it: -5 / 10 is 0, while
  // magnitude 5 gives "0", "." and "5" after the "-".
  const int magnitude = std::abs(t);
  std::string text = t < 0 ? "-" : "";
  text += std::to_string(magnitude / 10);
  text += '.';
  text += std::to_string(magnitude % 10);
  return text;
}

std::string tenths_record(int lead, std::span<const int> values) {
  std::string record = right_aligned(std::to_string(lead), 9);
  // -9999 just fills the five columns; a longer value would widen the record and shift the fields
  // after it.
  for (int v : values) record += right_aligned(std::to_string(v), 5);
  return record;
}

std::string tenthgrid_row(std::span<const int> tenths) {
  std::string row;
  for (std::size_t j = 0; j < grid_size; ++j) {
    const int t = j < tenths.size() ? tenths[j] : 0;
    row += ' ';
    row += right_aligned(tenths_decimal(t), 6);
  }
  return row;
}

// For n from 1, this gives n - 0.5 without floating point: 200 becomes "199.5", which fills the
// field.
std::string centre_field(int n) { return right_aligned(std::to_string(n - 1) + ".5", 5); }

std::string floored_value_field(int t) {
  // The bound is -900.0 inclusive, so a no-data value of -9999 tenths (-999.9) ends here.
  if (t <= -9000) return "-1000.000000";
  // Five zeros extend the one decimal to six: -4801 gives "-480.100000", padded to 12 columns.
  return right_aligned(tenths_decimal(t) + "00000", 12);
}

std::string point_record(int i, int j, const std::string& value_field) {
  return centre_field(j) + " " + centre_field(i) + " " + value_field + "\n";
}

std::string first_difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  const std::vector<std::string> got_records = split_lines(got);
  const std::vector<std::string> want_records = split_lines(want);
  const std::size_t common = std::min(got_records.size(), want_records.size());
  for (std::size_t k = 0; k < common; ++k) {
    if (got_records[k] != want_records[k]) {
      return "record " + std::to_string(k + 1) + ": got '" + got_records[k] + "', want '" +
             want_records[k] + "'";
    }
  }
  // The shared records all match by now, so a difference in count means extra records at one end.
  if (got_records.size() != want_records.size()) {
    return std::to_string(got_records.size()) + " records, want " +
           std::to_string(want_records.size());
  }
  return "the texts differ, but not in their records";
}

}  // namespace grid_test
