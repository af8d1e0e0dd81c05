// Reading the soil file and the run file, one value per line.
#pragma once

#include <recio/recio.hpp>

#include "model/parameters.hpp"

namespace soilcol {

// Reads the eight soil values from "../05_soil/parameter.txt"; a and b are left for
// the caller, who derives them before the run file is read.
soil_params read_soil_file();

// The run file's values as it holds them, for a refusal that quotes what the user wrote.
struct run_texts {
  recio::value_text dz, iz, dt, tmax, cnt;
};

// Reads the five run values from "parameter.txt", keeping their texts.
run_params read_run_file(run_texts& texts);

}  // namespace soilcol
