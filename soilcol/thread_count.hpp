// How many threads step a column: the cores this process may run on, no more than the column
// can keep busy, and fewer while the machine is found too busy to give each of them a core.
#pragma once

#include <limits>
#include <span>
#include <vector>

namespace soilcol {

// The numbers of the processors in the calling thread's affinity mask, in increasing order;
// empty where the system keeps no mask.
std::vector<int> usable_processors();

// The processors this process may run on: those of its affinity mask where the system keeps
// one, else the hardware's count (at least 1).
int usable_cores();

// The threads for a column with top node iz stepped tmax times: requested > 0 is taken as it is
// (but a thread gets at least one node), 0 chooses from the usable cores and the column's size.
int column_threads(int requested, int iz, int tmax);

// The processor time of the calling thread in seconds; not a number where the system cannot
// tell.
double thread_cpu_seconds();

// The time the calling thread has spent ready to run while the scheduler gave its processor to
// other work, in seconds since it started; not a number where the system does not tell.
double thread_queued_seconds();

// The tasks of the whole system that are running or ready to run now, the caller included; -1
// where the system does not tell.
int tasks_ready_to_run();

// What one thread did between two meetings: the wall time it took, the processor time it got
// (spinning while it waited for a neighbour included, sleeping not) and the time it was kept
// from a processor while ready to run (not a number where unknown).
struct thread_time {
  double wall = 0.0;
  double cpu = 0.0;
  double queued = std::numeric_limits<double>::quiet_NaN();
};

// The share of its wall time a thread was kept from a processor (0 .. 1). Where the scheduler
// does not tell, the share it did not run: that counts the sleeps while a neighbour was late
// too, most often because that one had no processor. Not a number where the interval is too
// short to tell or neither time is known.
double lost_share(const thread_time& t);

// Whether that share is large enough to call for fewer threads, or for another processor.
bool lost_its_processor(const thread_time& t);

// The number of threads that step a column, kept from one meeting to the next.
struct active_threads {
  int count = 1;     // stepping now
  int most = 1;      // started
  int calm = 0;      // meetings in a row at which no thread lost its processor
  int patience = 1;  // calm meetings awaited before one more thread is tried
  int patience_fewer = 1;  // calm meetings awaited before fewer threads are tried
  // The count changed at the last meeting, or the threads have just started: the interval since
  // then paid for waking threads and sharing the nodes out anew, so it tells nothing about the
  // new count, and only the next one is judged.
  bool settling = false;
  bool trying = false;  // the count changed as a try, from count_before_try
  int count_before_try = 1;
  double rate_before_try = 0.0;
};

// At a meeting, from the times of the count threads that stepped since the last one and the
// rate of the stepping (node updates per second): fewer threads when some did not run for a
// noticeable share of the time (as many as the processor time they had between them keeps busy,
// but no fewer than half). After enough calm meetings it tries a quarter fewer threads (a host
// that runs this machine's processors on fewer of its own shows only in the rate), else one more.
// A try of fewer that does not step faster, a try of more that steps clearly slower, or a try of
// more that makes threads lose their processor, is given up; the wait before the next try that
// way doubles each time one is given up and halves when one holds. The meeting right after a
// change, and the first after the start, only passes: its interval paid for the change. Returns
// the new count.
int next_thread_count(std::span<const thread_time> times, double rate, active_threads& a);

}  // namespace soilcol
