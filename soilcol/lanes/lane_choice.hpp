// The choice of the column loops for a run: the widest lane path that the processor runs and
// whose exponential has been seen to give std::exp's bits, else the portable loops.
#pragma once

#include <span>

#include "lanes/column_window.hpp"
#include "lanes/lane_path.hpp"

namespace soilcol {

// One path of lane loops that this build holds.
struct built_path {
  lane_path choice;
  const char* name;
  int lanes;
  bool (*runs_here)();  // whether this processor has the instructions
  void (*exp_array)(const double* x, double* y, int n);  // y[i] = std::exp(x[i]), lane by lane
  lane_loops loops;
  // The lanes' own results of exp_array, not a number where a lane hands over to std::exp.
  void (*decided_exp)(const double* x, double* y, int n) = nullptr;
  // q[i] = x[i]/c.dz as the path's window step takes its fluxes' quotients.
  void (*dz_quotients)(const step_consts& c, const double* x, double* q, int n) = nullptr;
};

// The lane paths built for this processor family, widest first; none where there is none.
std::span<const built_path> built_paths();

// The built path of a forced choice, or nullptr for the portable loops, for best, and for a
// path that is not built here.
const built_path* built_path_of(lane_path want);

// best: the widest built path that runs here and passes both checks below for this run; the
// portable loops when none does. A forced path is taken as asked where the processor has it,
// without the checks, and the portable loops where it has not.
lane_loops choose_lane_loops(const step_consts& c, lane_path want);

// The check that every run needs of a path, made once per process by choose_lane_loops:
// special arguments, the whole range and the range of common soils.
bool path_agrees_everywhere(const built_path& path);

// The check for one run: the arguments its exponents give, and a short column whose nodes lie
// on, next to and beyond the run's bounds stepped by the path's loops and by the portable ones.
bool path_agrees_for_run(const built_path& path, const step_consts& c);

// The path's exponential against std::exp on n arguments spread over [lo, hi], both ends
// included.
bool exp_agrees(const built_path& path, double lo, double hi, int n);

}  // namespace soilcol
