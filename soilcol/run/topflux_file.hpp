// "topflux.txt", the optional top-flux series of a run folder: one record a line, a start time
// and a flux in the run's units, blank lines and notes after "#" skipped. A file that cannot be
// used is refused before any output file is opened, naming its line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/top_series.hpp"

namespace soilcol {

// The records of a series file's text, or the refusal line that names what is wrong.
struct topflux_text {
  std::vector<flux_record> records;
  std::string refusal;  // empty: the records are good
};
topflux_text parse_topflux(std::string_view text);

// The series of "topflux.txt" in the working folder, or nothing where there is no such file.
// Refuses the run (refuse_run) when the file is there but cannot be read or used.
std::optional<std::vector<flux_record>> read_topflux_file();

}  // namespace soilcol
