// The processors this process may run on, and binding a thread to one of them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace soilcol {

// The processors of the calling thread's affinity mask, in increasing order; empty where the
// system keeps no mask.
std::vector<int> usable_processors();

// The size of that mask where the system keeps one, else the hardware's count (at least 1).
int usable_cores();

// Binds threads to single processors of a mask, or back to the whole mask. The sets are made
// once, so binding allocates nothing. Where the system cannot bind threads nothing happens.
class thread_binder {
 public:
  thread_binder(std::vector<int> mask, int threads);

  // Binds the calling thread, as thread t, to `processor`, or to the whole mask where it is -1.
  void bind_calling_thread(int t, int processor);

 private:
  std::vector<int> mask_;
  std::size_t set_bytes_ = 0;
  int cpus_ = 0;  // processors a set can name
  struct set_free {
    void operator()(void* set) const;
  };
  std::vector<std::unique_ptr<void, set_free>> sets_;  // one per thread
};

}  // namespace soilcol
