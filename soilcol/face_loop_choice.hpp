// The choice between the four-lane loops and the scalar ones for a run.
#pragma once

#include "column_window.hpp"
#include "kernel_choice.hpp"

namespace soilcol {

// The four-lane kernel where the processor has it and its exponential has been seen to give
// std::exp's bits, both on a wide sample once per process and on the arguments of this run's
// exponents; the scalar kernel otherwise.
// A forced path is taken as asked where the processor has it, without the check.
column_kernel choose_column_kernel(const step_consts& c, kernel_choice want);

// The same check on its own: exp4 against std::exp on n arguments spread over [lo, hi].
bool exp4_agrees(double lo, double hi, int n);

}  // namespace soilcol
