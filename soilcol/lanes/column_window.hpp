// Stepping of a run of consecutive nodes held in a private buffer: the whole column, or one
// thread's nodes with a margin of neighbour nodes that it recomputes itself.
#pragma once

#include <cstdint>

#include "model/face_flux.hpp"
#include "model/top_face.hpp"
#include "model/top_series.hpp"

namespace soilcol {

// q[f] = face_flux(below[f], below[f + 1]) for f in [0, n): n consecutive faces, below[0] the
// node under the first of them.
using face_loop_fn = void (*)(const step_consts& c, const double* below, double* q, int n);

// u[i] = u[i] - (q[i+1] - q[i])·dt/dz for i in [0, n): the balance of n consecutive nodes, q[i]
// the face below node i.
using node_loop_fn = void (*)(const step_consts& c, double* u, const double* q, int n);

// One step of a window in one call: q[f] for f in [0, faces) as face_loop_fn, then below[i] for
// i in [1, nodes] as node_loop_fn with u = below + 1, where nodes is faces - 1, or faces with
// q[faces] given. below[0] is left as it was.
using window_step_fn = void (*)(const step_consts& c, double* below, double* q, int faces,
                                int nodes);

struct lane_loops {
  face_loop_fn faces;
  node_loop_fn nodes;
  window_step_fn step = nullptr;  // where none: faces, then nodes
};

// One call of face_flux per face, one node after the other.
void plain_face_loop(const step_consts& c, const double* below, double* q, int n);
void plain_node_loop(const step_consts& c, double* u, const double* q, int n);
inline constexpr lane_loops plain_lane_loops{plain_face_loop, plain_node_loop};

// The top face of a window that holds the column's top: without a series the constant inflow
// c.top_flux, with one the series flux of each step as far as the top node takes it
// (taken_top_flux), what it turns away added to *sums.
struct window_top {
  const top_series* series = nullptr;
  std::int32_t steps_before = 0;  // steps of the run made before the window's first step
  top_sums* sums = nullptr;
};

// The nodes wlo .. whi-1 of a column with top node iz, held in u[0 .. whi-wlo), advanced by
// `steps` steps. q needs whi - wlo + 1 entries; face i is q[i - wlo]. An end of the window that is
// not an end of the column loses one node per step (its outer neighbour is not known any more),
// so after the steps u holds the new values of nodes wlo + steps .. whi - steps - 1 (the column's
// ends do not shrink), and q the faces of the last step between them. A window at the bottom of
// the column adds each step's q(1) to bottom_sum, one step after the other; one at the top takes
// its top face as top_face says.
void advance_window(const step_consts& c, lane_loops loops, int iz, int wlo, int whi,
                    int steps, double* u, double* q, double& bottom_sum,
                    const window_top& top_face = {});

}  // namespace soilcol
