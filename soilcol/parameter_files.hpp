// Reading the soil file and the run file, one value per line.
#pragma once

#include "parameters.hpp"

namespace soilcol {

// Reads the eight soil values from "../05_soil/parameter.txt" (unit 10); a and b are left for
// the caller, who derives them before the run file is read.
soil_params read_soil_file();

// Reads the five run values from "parameter.txt" (unit 11).
run_params read_run_file();

}  // namespace soilcol
