// Run files that soilcol refuses before it touches any file: a column without a node, one too
// long to index, and one whose storage exceeds the memory the run may take. A refusal quotes
// the value as the run file holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "run/memory_room.hpp"

namespace soilcol {

// The largest top node accepted. Every index expression of the program (iz + 1, iz + 2, a loop
// i <= iz that steps past iz, node counts plus a thread's margins, twice the node count) then
// stays far inside a 32-bit integer.
constexpr std::int32_t largest_top_node = (1 << 30) - 1;

// The columns are held with room for at least nodes 0 .. 4001, so that nodes 10, 100 and 1000
// of the progress line exist for every iz; those above iz stay at the zero they start with.
constexpr std::int32_t least_top_node = 4001;

// Columns of max(iz, least_top_node) + 1 doubles the run may hold at once: the profile and the
// fluxes of the main routine, and up to four working columns of the threaded stepping (two
// published copies and the threads' windows of nodes and faces).
constexpr std::uint64_t columns_held = 6;

// The bytes of those columns for a top node iz >= 0.
std::uint64_t column_bytes(std::int32_t iz);

// Why the run file cannot be honoured, or nothing. iz_text is iz as the run file holds it
// (empty where it could not be kept: iz's own digits are shown then). Without a memory bound only
// the index bounds are checked; the allocation of the columns then reports a lack of memory.
std::optional<std::string> refusal(std::int32_t iz, std::string_view iz_text,
                                   const std::optional<memory_bound>& room);

// Why the run file's spacing or step cannot be honoured, or nothing. A dz that is not above 0
// (NaN included) turns the face fluxes into NaN, so it is refused where the column has a face
// (iz 1 or more); node 0 alone uses no spacing. A dt below 0 runs the water balance backwards in
// time and a NaN dt turns it into NaN; a dt of 0 is a run in which nothing moves.
std::optional<std::string> step_refusal(double dz, double dt, std::int32_t iz);

// Writes the reason as one line on standard error and ends the run by abort (status 134).
[[noreturn]] void refuse_run(const std::string& why);

}  // namespace soilcol
