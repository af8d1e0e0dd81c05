// The standard descriptors and the buffer of standard output, prepared before anything else is
// opened.
#pragma once

#include <cstddef>

namespace recio::detail {

// Opens a closed descriptor 0, 1 or 2 on /dev/null with the access its use does not have
// (standard input write-only, the output descriptors read-only): no file the run opens takes
// its number, so no report or record lands in a user's file, and output to a closed standard
// output is refused and reported as output to a full device is. Then gives standard output, when
// it is no terminal, a buffer whose room the layer knows. To be called first at start-up.
void prepare_standard_streams();

// The room of standard output's buffer; 0 when the layer did not set it.
std::size_t standard_output_room();

}  // namespace recio::detail
