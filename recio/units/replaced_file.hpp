// The replacement binding: a unit writes a temporary file beside its file, and close_unit puts
// it in place whole (flushed, synced, renamed over the old one). Readers of the file, a later
// run among them, see the old content or the new, never a part or a mix.
#pragma once

#include "state/unit.hpp"
#include "units/close_failure.hpp"

namespace recio::detail {

// Binds the unit, whose name is set, to the temporary file of the file its name leads to
// (symbolic links followed). False when that file exists but is not a regular file this run may
// write: the unit is then bound in place, as the default binding does. A temporary file that the
// folder refuses fails the open, naming the unit's file.
bool connect_replacement(unit& u);

// Puts the temporary file in place of the old one, with the old file's mode. Answers what the
// system refused, if anything; the old file then stays and the temporary file is removed.
close_failure complete_replacement(unit& u);

// Closes the stream and removes the temporary file; the old file stays as it was.
void drop_replacement(unit& u);

// The same from a signal's end: only removes the temporary file, which is safe there.
void drop_replacement_at_signal(const unit& u) noexcept;

}  // namespace recio::detail
