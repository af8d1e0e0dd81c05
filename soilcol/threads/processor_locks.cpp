// The processors and run slots of the shared lock file.
// The locks are record locks (fcntl), one byte each: processor p at byte p, run slots from
// run_base on. Only the thread that plans the stepping takes and gives them.
#include "threads/processor_locks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace soilcol {

namespace {

// Locks of an open file description where the system has them (Linux): they do not vanish when
// some other descriptor of the file in the process is closed.
#if defined(F_OFD_SETLK)
constexpr int set_command = F_OFD_SETLK;
constexpr int get_command = F_OFD_GETLK;
#else
constexpr int set_command = F_SETLK;
constexpr int get_command = F_GETLK;
#endif

constexpr off_t run_base = off_t{1} << 30;  // beyond any processor number
constexpr off_t run_slots = 4096;

bool set_lock(int fd, short type, off_t at) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = at;
  l.l_len = 1;
  int rc;
  do {
    rc = fcntl(fd, set_command, &l);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace

std::string users_lock_file() {
  return "/tmp/soilcol-processors-" + std::to_string(static_cast<unsigned long>(geteuid()));
}

processor_locks::processor_locks(const std::string& path) {
  // O_NOFOLLOW and the owner check: another user cannot point the run at a file of theirs.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return;
  }
  for (off_t slot = 0; slot < run_slots; ++slot) {
    if (set_lock(fd, F_WRLCK, run_base + slot)) break;
  }
  fd_ = fd;
}

processor_locks::~processor_locks() {
  if (fd_ >= 0) close(fd_);
}

int processor_locks::runs() const {
  if (fd_ < 0) return 1;
  // Each query names the first lock of another run in the range; this run's own never conflict.
  int others = 0;
  for (off_t from = run_base; from < run_base + run_slots;) {
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = from;
    l.l_len = run_base + run_slots - from;
    if (fcntl(fd_, get_command, &l) != 0 || l.l_type == F_UNLCK) break;
    ++others;
    from = l.l_start + (l.l_len > 0 ? l.l_len : 1);
  }
  return others + 1;
}

bool processor_locks::take(int processor) {
  return fd_ < 0 || set_lock(fd_, F_WRLCK, processor);
}

void processor_locks::give_back(int processor) {
  if (fd_ >= 0) set_lock(fd_, F_UNLCK, processor);
}

}  // namespace soilcol
