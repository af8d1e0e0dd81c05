// The rules a meeting plans by: pure functions of what the meeting has measured.
#include "threads/meeting_plan.hpp"

#include <algorithm>
#include <cstdint>

#include "threads/column_split.hpp"
#include "threads/stepping.hpp"
#include "threads/tuning.hpp"

namespace soilcol {

using namespace tuning;

// Needs nodes >= threads, since with least_owned at 0 the clamp to 1 .. least_owned has no valid
// range. No block exceeds least_owned, so share_nodes can still give every thread a block of
// nodes.
int chosen_block(int nodes, int threads, int asked) {
  const int least_owned = nodes / threads;
  if (asked > 0) return std::clamp(asked, 1, least_owned);
  // The inner min keeps the lower bound from passing the upper one when threads own fewer than
  // shortest_block nodes.
  return std::clamp(std::min(usual_block, least_owned / block_share_of_range), std::min(shortest_block, least_owned),
                    least_owned);
}

int next_meeting(int j, int steps_made, double seconds, int block, int tmax) {
  // Strictly after j: from a j that is itself a multiple of progress_interval, the next multiple
  // is taken.
  const int report_at = (j / progress_interval + 1) * progress_interval;
  const double per_step = seconds / std::max(steps_made, 1);
  // An interval too short for the clock to measure asks for the longest stretch instead of
  // dividing by zero.
  const double wanted = per_step > 0 ? seconds_between_meetings / per_step : progress_interval;
  // The upper bound keeps the count an int; the next report comes first anyway.
  const int steps = static_cast<int>(std::clamp(
      wanted, 1.0 * least_blocks_between_meetings * block, 1.0 * progress_interval));
  // Summed in 64 bits because j + steps may pass the int range near a large tmax; the minimum fits
  // an int again.
  return static_cast<int>(
      std::min<std::int64_t>({tmax, report_at, static_cast<std::int64_t>(j) + steps}));
}

int first_meeting(int block, int tmax) {
  return std::min({tmax, progress_interval, blocks_before_first_meeting * block});
}

int bounded_by_records(const print_steps* prints, int record_room, int j, int end) {
  if (prints == nullptr) return end;
  std::int64_t step = j;
  // Finds the record_room-th print step after j. With a print step every 10, room 3 and j = 0, an
  // end of 100 becomes 30, while an end of 25 stays. The value none also counts as past end, so
  // the cast below stays in range. A room of 0 would return j, and the stepping would not advance.
  for (int r = 0; r < record_room; ++r) {
    step = prints->after(step);
    if (step >= end) return end;
  }
  return static_cast<int>(step);
}

double smoothed_speed(double last, double node_steps, double busy_seconds) {
  if (busy_seconds <= 0 || node_steps <= 0) return last;
  const double measured = node_steps / busy_seconds;
  // A last speed of 0 means unknown, as share_out sets it for a thread that changed processor.
  return last > 0 ? new_speed_weight * measured + (1 - new_speed_weight) * last : measured;
}

void share_nodes(std::span<const double> speed, int nodes, int block, std::span<int> first_node) {
  const bool alone = speed.size() == 1;
  // A margin shrinks from block - 1 nodes to none over a block: for 5 steps, 4+3+2+1+0 is 10, a
  // mean of 2.
  balance_split(speed, nodes, alone ? nodes : block, (block - 1) / 2.0, first_node);
}

}  // namespace soilcol
