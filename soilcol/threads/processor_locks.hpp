// Processors shared among the runs of one user on one machine: one lock per processor and one
// per run in a lock file, taken without waiting. The system releases a process's locks whatever
// ends it (SIGKILL too), so a lock never outlives its run. Beside the locks, each run writes the
// processors it may use into a record of the file at its run slot's place, so that runs whose
// processors do not meet leave each other their whole share.
#pragma once

#include <span>
#include <string>

namespace soilcol {

// The lock file of the calling user: /tmp/soilcol-processors-<user id>.
std::string users_lock_file();

class processor_locks {
 public:
  // Opens (or creates) the lock file and registers this run. A path that is no regular file of
  // the calling user (a link, another user's file) is not used: the run is then on its own.
  explicit processor_locks(const std::string& path);
  ~processor_locks();  // closing the file releases every lock of this run
  processor_locks(const processor_locks&) = delete;
  processor_locks& operator=(const processor_locks&) = delete;

  // Whether the lock file is in use; without it every processor is free and the run alone.
  bool shared() const { return fd_ >= 0; }

  // Tells the other runs which processors this run may use, for runs_meeting.
  void announce(std::span<const int> mask);

  // The runs registered now, this one included.
  int runs() const;
  // The runs registered now whose processors meet the mask, this one included. A run that has
  // not told its processors counts as meeting every mask.
  int runs_meeting(std::span<const int> mask) const;

  // Takes the lock of a processor where no other run holds it.
  bool take(int processor);
  void give_back(int processor);

 private:
  // Calls visit(slot) for every run slot another run holds.
  template <class Visit>
  void each_other_run(Visit visit) const;

  int fd_ = -1;
  long slot_ = -1;  // the run slot this run holds
};

}  // namespace soilcol
