// A stepping thread's clocks: the processor time it got and the time the scheduler kept it
// waiting while it was ready to run.
#pragma once

#include <limits>

namespace soilcol {

// The processor time of the calling thread in seconds; not a number where the system cannot
// tell.
double thread_cpu_seconds();

// The time the calling thread has spent ready to run while the scheduler gave its processor to
// other work, in seconds since it started; not a number where the system does not tell.
double thread_queued_seconds();

// What one thread did between two meetings: the wall time, the processor time it got (spinning
// included, sleeping not) and the time it was kept from a processor (not a number where unknown).
struct thread_time {
  double wall = 0.0;
  double cpu = 0.0;
  double queued = std::numeric_limits<double>::quiet_NaN();
};

// The share of its wall time a thread was kept from a processor (0 .. 1). Where the scheduler
// does not tell, the share it did not run (sleeps while a neighbour was late count too). Not a
// number where the interval is too short to tell or neither time is known.
double lost_share(const thread_time& t);

// Whether a thread lost so much of its time that its processor is better given up: with other
// work on the same processor a thread gets about half of it, and the whole stepping waits for it.
bool crowded_out(const thread_time& t);

}  // namespace soilcol
