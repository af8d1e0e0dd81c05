// Which processor each stepping thread runs on. Left to itself, the scheduler may queue two of
// them on one processor while others stand idle (threads started together are placed before any
// of them has run, and a scheduler minded to pack a virtual machine's work keeps them there):
// the two then wait for each other's time slices, and their neighbours wait for both. With a
// processor of its own for each thread, that cannot happen. But a bound thread cannot escape a
// processor that other work wants, and the scheduler knows better than the stepping which ones
// are idle: threads are bound only while nothing else runs, and a thread that loses time to
// other work on its processor is set free again.
#pragma once

#include <vector>

namespace soilcol {

class thread_places {
 public:
  // Thread t of `threads` on the t-th processor of the list (the caller's affinity mask), where
  // the list has a processor for each of them besides the `others` tasks that run already;
  // otherwise (or where others is unknown, < 0) every thread is free.
  thread_places(std::vector<int> processors, int threads, int others);

  bool placing() const { return !place_.empty(); }
  // The processor of thread t, or -1 where it may run on any processor of the list.
  int processor(int t) const;
  // From now on thread t may run on any processor of the list.
  void free(int t);
  // Binds the calling thread to `processor`, or to the whole list where it is -1. Nothing
  // happens where the system cannot bind threads or refuses to.
  void bind_calling_thread(int processor) const;

 private:
  std::vector<int> processors_;
  std::vector<int> place_;  // by thread: a processor, or -1
};

// The tasks of the whole system that are running or ready to run now, the caller included; -1
// where the system does not tell.
int tasks_ready_to_run();

}  // namespace soilcol
