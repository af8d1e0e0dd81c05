// The profile files: "steady.tmp" read as a starting profile (start mode 2), and the final
// profile with its fluxes written to "steady.txt" and "steady.tmp".
#pragma once

#include <span>

#include "run/run_files.hpp"

namespace soilcol {

// Reads th[0..iz] from "steady.tmp", one record per node: the node index (read and discarded,
// asterisks included) and the water content; the flux column is skipped. With iz < 0 the file
// is opened and closed and nothing is read.
void read_start_profile(int iz, std::span<double> th);

// Opens the file on its unit, writes one record per node i = 0 .. iz with i, th[i] and
// q[i + 1] (the flux through the face above the node), and closes it. The file is replaced
// whole at the close, so a run ended before it leaves the earlier profile.
void write_profile(const folder_file& file, int iz, std::span<const double> th,
                   std::span<const double> q);

}  // namespace soilcol
