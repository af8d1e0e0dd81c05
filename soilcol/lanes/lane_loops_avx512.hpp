// Eight-lane loops of the column step for x86-64 processors with AVX-512F, with the same
// exponential as the four-lane loops: exactly the bits of std::exp. Built only for x86-64.
#pragma once

#include "model/face_flux.hpp"

namespace soilcol {

// Whether this processor (and its operating system) runs the loops below.
bool avx512f_supported();

// y[i] = std::exp(x[i]) for i in [0, n), bit for bit, eight lanes at a time; the lanes it cannot
// be sure of are handed to std::exp, as in exp4_array.
void exp8_array(const double* x, double* y, int n);
// The lanes' own results of exp8_array, not a number where a lane would hand over to std::exp.
void exp8_decided(const double* x, double* y, int n);

// As plain_face_loop and plain_node_loop (column_window.hpp), every lane with the same
// operations in the same order, so the results are the same bits.
void avx512_face_loop(const step_consts& c, const double* below, double* q, int n);
void avx512_node_loop(const step_consts& c, double* u, const double* q, int n);
// As window_step_fn (column_window.hpp): the two in one loop.
void avx512_window_step(const step_consts& c, double* below, double* q, int faces, int nodes);
// x[i]/c.dz as the window step takes its fluxes' quotients, 8 lanes at a time.
void dz8_quotients(const step_consts& c, const double* x, double* q, int n);

}  // namespace soilcol
