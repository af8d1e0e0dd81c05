// Input records and expected output text of the grid tools, built from values in tenths with
// integer arithmetic only, so that the expectations do not share the tools' decimal rendering.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "text_lines.hpp"

namespace grid_test {

using test_support::split_lines;

constexpr int grid_size = 200;

// `text` right-aligned in `width` columns (never cut).
std::string right_aligned(const std::string& text, std::size_t width);

// The decimal that t tenths denote, with one decimal: 25 -> "2.5", -5 -> "-0.5", 0 -> "0.0".
std::string tenths_decimal(int t);

// One data record of tenthgrid under (I9,200I5), without its newline.
std::string tenths_record(int lead, std::span<const int> values);

// One output row of tenthgrid: " " and a six-column field per value, 200 values; values
// beyond the given ones are 0.
std::string tenthgrid_row(std::span<const int> tenths);

// The F5.1 field of a 1-based cell number n, that is of n - 0.5.
std::string centre_field(int n);

// The F12.6 field of t tenths after the no-data floor of gridxyz.
std::string floored_value_field(int t);

// One gridxyz record for the 1-based cell (i, j) with its F12.6 field, newline included.
std::string point_record(int i, int j, const std::string& value_field);

// Empty when the texts are equal; otherwise the first record in which they differ, numbered
// from 1 (a missing last newline shows as split_lines marks it), or the difference in their
// record counts. Outputs of many kilobytes compare in one line of message this way.
std::string first_difference(const std::string& got, const std::string& want);

}  // namespace grid_test
