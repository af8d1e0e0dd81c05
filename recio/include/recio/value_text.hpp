// The text of a value as read, which read_values can keep beside the value.
#pragma once

#include <string_view>

namespace recio {

// The characters of a value as its file holds them, for a program that quotes what its user
// wrote: the repeat prefix, sign, digits and exponent. A text longer than 63 characters keeps its
// first 30 and its last 30 with "..." between them, so that its sign and exponent still show.
// Empty where the stream cannot be read again by position (a pipe, a terminal).
struct value_text {
  char chars[63];
  unsigned char size = 0;
  std::string_view view() const { return {chars, size}; }
};

}  // namespace recio
