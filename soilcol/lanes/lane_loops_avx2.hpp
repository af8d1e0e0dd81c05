// Four-lane loops of the column step for x86-64 processors with AVX2 and FMA, with an
// exponential that returns exactly the bits of std::exp. Built only for x86-64.
#pragma once

#include "model/face_flux.hpp"

namespace soilcol {

// Whether this processor runs the loops below.
bool avx2_fma_supported();

// y[i] = std::exp(x[i]) for i in [0, n), bit for bit, four lanes at a time. A lane whose value
// lies too close to a rounding boundary to be sure of, or outside |x| < 700, is handed to
// std::exp itself.
void exp4_array(const double* x, double* y, int n);
// The lanes' own results of exp4_array, not a number where a lane would hand over to std::exp.
void exp4_decided(const double* x, double* y, int n);

// As plain_face_loop and plain_node_loop (column_window.hpp), every lane with the same
// operations in the same order, so the results are the same bits.
void avx2_face_loop(const step_consts& c, const double* below, double* q, int n);
void avx2_node_loop(const step_consts& c, double* u, const double* q, int n);
// As window_step_fn (column_window.hpp): the two in one loop.
void avx2_window_step(const step_consts& c, double* below, double* q, int faces, int nodes);
// x[i]/c.dz as the window step takes its fluxes' quotients, 4 lanes at a time.
void dz4_quotients(const step_consts& c, const double* x, double* q, int n);

}  // namespace soilcol
