// Which processor each stepping thread runs on. Left to itself, the scheduler may queue two of
// them on one processor while others stand idle (threads started together are placed before any
// of them has run, and a scheduler minded to pack a virtual machine's work keeps them there):
// the two then wait for each other's time slices, and their neighbours wait for both. With a
// processor of its own for each thread, that cannot happen. But a bound thread cannot escape a
// processor that other work wants, and the scheduler knows better than the stepping which ones
// are idle: threads are bound from the start only while nothing else runs, a thread that loses
// time to other work is set free again, and one that loses it to another stepping thread on the
// same processor is bound to a processor where none was seen.
#pragma once

#include <vector>

namespace soilcol {

class thread_places {
 public:
  // Thread t of `threads` on the t-th processor of the list (the caller's affinity mask), where
  // the list has a processor for each of them besides the `others` tasks that run already;
  // otherwise (or where others is unknown, < 0) every thread starts free.
  thread_places(std::vector<int> processors, int threads, int others);

  // The processor of thread t, or -1 where it may run on any processor of the list.
  int processor(int t) const;

  // At meeting number `meeting` (counted upwards), for the threads that stepped since the last:
  // seen[t] is the processor thread t ended its interval on (-1 unknown) and lost[t] whether it
  // lost too much of its time there. A thread that lost time on a processor where no other
  // stepping thread was seen lost it to other work: it is set free, and its processor is not
  // chosen at this meeting or the next. Of two or more that lost time on one processor, all but
  // the first are bound each to a processor of the list where no stepping thread was seen and no
  // thread is bound, the one where other work was seen longest ago first; where there is none,
  // they stay as they are.
  bool after_meeting(const std::vector<int>& seen, const std::vector<bool>& lost, int meeting);

  // Binds the calling thread to `processor`, or to the whole list where it is -1. Nothing
  // happens where the system cannot bind threads or refuses to.
  void bind_calling_thread(int processor) const;

 private:
  std::vector<int> processors_;
  std::vector<int> place_;       // by thread: a processor, or -1
  std::vector<int> other_work_;  // by index into processors_: the meeting it was last seen, or -1
};

// The processor the calling thread runs on, or -1 where the system does not tell.
int current_processor();

}  // namespace soilcol
