// How the nodes of the column are shared among the stepping threads: in proportion to how fast
// each thread has been, so that all of them finish a block of steps at the same time.
#pragma once

#include <span>

namespace soilcol {

// Fills first_node[0 .. n] (n = speed.size()) with the node ranges of n threads over nodes
// 0 .. nodes-1: thread t gets first_node[t] .. first_node[t+1]-1, at least `least` nodes
// (nodes >= n·least), and as nearly as possible an equal time per step, where a thread's time
// is (its nodes + its margin) / speed[t]. A thread recomputes `margin` extra nodes per step for
// each neighbour. Speeds that are not positive and finite count as the mean of the others (or
// all as equal).
void balance_split(std::span<const double> speed, int nodes, int least, double margin,
                   std::span<int> first_node);

}  // namespace soilcol
