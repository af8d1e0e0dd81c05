// Records reach a file whole: each write the stream hands the system carries whole records, a
// file rewritten from a position is cut there at its first write, and a write the system refuses
// is cut back to the end of the last whole record.
#pragma once

#include <string_view>

#include "state/layer_state.hpp"

namespace recio::detail {

// Gives a freshly opened stream a buffer whose room the layer knows (not for terminals, whose
// records go out at their newline anyway).
void give_record_buffer(unit& u);

// The unit starts writing at its stream's position: a file the layer opened by name loses what
// lay behind that position now rather than at its close, so that no end leaves new records
// followed by old ones.
void begin_writing(unit& u);

// Hands one record, newline included, to the stream. False when the system refused it; errno
// then tells why, and the file has been cut back to its last whole record.
bool put_whole_record(unit& u, std::string_view record);

// Flushes the stream. False when the system refused it, as put_whole_record.
bool flush_whole(unit& u);

}  // namespace recio::detail
