// The meeting's plan: what the calling thread decides at a meeting for the steps up to the next
// one, and the pure rules it decides by (the block, the step of the next meeting, the share of
// nodes, a thread's smoothed speed).
#pragma once

#include <span>
#include <vector>

#include "threads/print_steps.hpp"

namespace soilcol {

struct meeting_plan {
  int j = 0;          // steps made
  int blocks = 0;     // blocks made
  int end = 0;        // the step after which the threads meet again
  int active = 1;     // threads 0 .. active-1 step; the others sleep until they are called back
  int answering = 1;  // threads 0 .. answering-1 report at the next meeting
  std::vector<int> first_node;  // thread t owns nodes first_node[t] .. first_node[t+1]-1
  std::vector<int> processor;   // of thread t: a processor, or -1 where the system places it
};

// The most steps between two meetings of neighbours (and the width of a window's margins) for
// `nodes` nodes over `threads` threads: `asked` > 0 within 1 .. the fewest nodes a thread owns,
// else min(usual_block, a quarter of those nodes), but at least shortest_block where they allow.
int chosen_block(int nodes, int threads, int asked);

// The step of the next meeting after step j, from the `seconds` that the `steps_made` steps since
// the last meeting took: seconds_between_meetings away, but at least two blocks and at most a
// progress interval, and never past the next progress report or tmax.
int next_meeting(int j, int steps_made, double seconds, int block, int tmax);

// The first meeting: two blocks in, or sooner at a progress report or tmax.
int first_meeting(int block, int tmax);

// The end of an interval from step j on that was planned to end at `end`, brought forward so
// that the records of its print steps fit `record_room` records; `prints` null: no records.
int bounded_by_records(const print_steps* prints, int record_room, int j, int end);

// A thread's speed in node steps a second, smoothed over the meetings: the mean of the last
// smoothed speed and the one measured since (the measured one alone where there is no last one
// yet); unchanged where the interval measured nothing.
double smoothed_speed(double last, double node_steps, double busy_seconds);

// Thread t's nodes first_node[t] .. first_node[t+1]-1 over `nodes` nodes, in proportion to each
// thread's speed (speed.size() threads; a speed of 0 counts as the mean of the others): every
// thread at least `block` nodes, and its margins of `block` nodes counted at their mean width.
void share_nodes(std::span<const double> speed, int nodes, int block, std::span<int> first_node);

}  // namespace soilcol
