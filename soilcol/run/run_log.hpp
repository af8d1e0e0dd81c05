// The run log "log.txt": its 16 header records and the progress line that goes to standard
// output and to the log.
#pragma once

#include <cstdint>

#include "model/parameters.hpp"
#include "run/run_files.hpp"

namespace soilcol {

// Writes the 16 header records on the log unit, which the caller has opened.
void write_log_header(const soil_params& s, const run_params& r);

// Writes one progress line on a unit: progress intervals done, " / ", intervals in the run, and
// the water contents at nodes 10, 100 and 1000.
void write_progress_line(int unit, std::int32_t interval, std::int32_t intervals, double th10,
                         double th100, double th1000);

}  // namespace soilcol
