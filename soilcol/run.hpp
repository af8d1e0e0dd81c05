// The main routine of soilcol: parameters, run log, starting profile, time stepping and the
// profile files, ending with the normal end of the run.
#pragma once

namespace soilcol {

// Runs the whole simulation and ends the run; threads is passed to the time stepping
// (0 lets it choose).
[[noreturn]] void run(int threads);

}  // namespace soilcol
