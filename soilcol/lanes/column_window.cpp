// The steps of a window of nodes: every face from the old values, then every node from its two
// faces, as the water balance is written.
#include "lanes/column_window.hpp"

namespace soilcol {

void plain_face_loop(const step_consts& c, const double* below, double* q, int n) {
  for (int f = 0; f < n; ++f) q[f] = face_flux(c, below[f], below[f + 1]);
}

void plain_node_loop(const step_consts& c, double* u, const double* q, int n) {
  for (int i = 0; i < n; ++i) u[i] = u[i] - (q[i + 1] - q[i]) * c.dt / c.dz;
}

void advance_window(const step_consts& c, lane_loops loops, int iz, int wlo, int whi,
                    int steps, double* u, double* q, double& bottom_sum,
                    const window_top& top_face) {
  const bool bottom = wlo == 0;
  const bool top = whi == iz + 1;
  const top_series* const series = top ? top_face.series : nullptr;
  std::size_t record = series ? record_of_step(*series, top_face.steps_before + 1) : 0;
  for (int s = 1; s <= steps; ++s) {
    // Nodes n0 .. n1-1 get new values in this step (node 0 is only reset).
    const int n0 = bottom ? 1 : wlo + s;
    const int n1 = top ? iz + 1 : whi - s;
    const int last_face = n1 <= iz ? n1 : iz;
    const bool faces_due = last_face >= n0;
    // With a series the top face depends on this step's flux below the top node, so a fused
    // step leaves the top node to be balanced once the top face is known.
    const bool fused = loops.step != nullptr && faces_due;
    const bool top_apart = series != nullptr && iz >= 1;
    if (!series && top) q[iz + 1 - wlo] = c.top_flux;
    const int fused_nodes = top_apart ? last_face - n0 : n1 - n0;
    if (fused) {
      loops.step(c, u + (n0 - 1 - wlo), q + (n0 - wlo), last_face - n0 + 1, fused_nodes);
    } else if (faces_due) {
      loops.faces(c, u + (n0 - 1 - wlo), q + (n0 - wlo), last_face - n0 + 1);
    }
    if (series) {
      const std::int32_t j = top_face.steps_before + s;
      if (record + 1 < series->first_step.size() && series->first_step[record + 1] == j) ++record;
      // Node 0 alone is the water table's, which takes and gives whatever comes.
      q[iz + 1 - wlo] = iz >= 1 ? taken_top_flux(c, series->flux[record], u[iz - wlo],
                                                 q[iz - wlo], *top_face.sums)
                                : -series->flux[record];
    }
    // Face 1 is the top face itself when the column is node 0 alone.
    if (bottom) bottom_sum += q[1];
    // Face 1 has been computed from the old node 0; the balance then resets it (no node reads it
    // any more).
    if (bottom) u[0] = c.thmax;
    if (!fused) {
      if (n1 > n0) loops.nodes(c, u + (n0 - wlo), q + (n0 - wlo), n1 - n0);
    } else if (top_apart) {
      loops.nodes(c, u + (iz - wlo), q + (iz - wlo), 1);
    }
  }
}

}  // namespace soilcol
