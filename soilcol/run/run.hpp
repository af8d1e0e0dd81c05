// The main routine of soilcol: parameters, run log, starting profile, time stepping and the
// profile files, ending with the normal end of the run.
#pragma once

#include "threads/stepping.hpp"

namespace soilcol {

// Runs the whole simulation and ends the run; the options are passed to the time stepping
// (the defaults let it choose).
[[noreturn]] void run(const step_options& options);

}  // namespace soilcol
