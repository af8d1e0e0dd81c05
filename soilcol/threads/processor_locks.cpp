// The processors and run slots of the shared lock file.
// The locks are record locks (fcntl), one byte each: processor p at byte p, run slots from
// run_base on. The file's content holds, for run slot s, the record at s * record_bytes: a bit
// per processor (numbered modulo record_bits) that the run may use, all clear while unknown.
// Locks and content are apart: a lock covers a byte whether the file holds it or not. Only the
// thread that plans the stepping takes and gives the locks.
#include "threads/processor_locks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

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

// A run's processors as bits. Processors beyond record_bits share bits with lower ones, so two
// masks may seem to meet where they do not: the runs then share as before, never less.
constexpr std::size_t record_bytes = 128;
constexpr std::size_t record_bits = 8 * record_bytes;
using mask_record = unsigned char[record_bytes];

void fill_record(std::span<const int> mask, mask_record& out) {
  std::fill(std::begin(out), std::end(out), 0);
  for (const int p : mask) {
    if (p < 0) continue;
    const std::size_t bit = static_cast<std::size_t>(p) % record_bits;
    out[bit / 8] = static_cast<unsigned char>(out[bit / 8] | (1u << (bit % 8)));
  }
}

// Whether the two records share a processor; a record with no bit set is not known yet.
bool records_meet(const mask_record& a, const mask_record& b) {
  bool any = false;
  for (std::size_t i = 0; i < record_bytes; ++i) {
    if ((a[i] & b[i]) != 0) return true;
    any = any || b[i] != 0;
  }
  return !any;
}

// The first lock of another run within [from, to) of the run slots, or none (l_type F_UNLCK).
struct flock first_lock_in(int fd, off_t from, off_t to) {
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = from;
  l.l_len = to - from;
  if (fcntl(fd, get_command, &l) != 0) l.l_type = F_UNLCK;
  return l;
}

// Every slot another run holds within [from, to): the system answers with one conflicting lock,
// not necessarily the lowest (it answers in the order the runs took their locks), so the slots
// on both sides of the one answered are searched again. A lock of more than one slot (no run
// of ours takes one) counts once.
template <class Visit>
void each_held_slot(int fd, off_t from, off_t to, Visit& visit) {
  while (from < to) {
    const struct flock l = first_lock_in(fd, from, to);
    if (l.l_type == F_UNLCK) return;
    const off_t start = std::clamp<off_t>(l.l_start, from, to - 1);
    const off_t end = l.l_len > 0 ? std::min<off_t>(l.l_start + l.l_len, to) : to;
    each_held_slot(fd, from, start, visit);
    visit(static_cast<long>(start - run_base));
    from = std::max(end, start + 1);
  }
}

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
    if (set_lock(fd, F_WRLCK, run_base + slot)) {
      slot_ = static_cast<long>(slot);
      break;
    }
  }
  fd_ = fd;
  // What an earlier run of this slot wrote is no longer true: unknown until announced.
  announce({});
}

void processor_locks::announce(std::span<const int> mask) {
  if (fd_ < 0 || slot_ < 0) return;
  mask_record record;
  fill_record(mask, record);
  const off_t at = static_cast<off_t>(slot_) * static_cast<off_t>(record_bytes);
  // A record not written leaves the slot unknown to the others, who then count it as meeting.
  [[maybe_unused]] const ssize_t written = pwrite(fd_, record, record_bytes, at);
}

template <class Visit>
void processor_locks::each_other_run(Visit visit) const {
  each_held_slot(fd_, run_base, run_base + run_slots, visit);
}

processor_locks::~processor_locks() {
  if (fd_ >= 0) close(fd_);
}

int processor_locks::runs() const {
  if (fd_ < 0) return 1;
  // This run's own locks never conflict with its queries.
  int others = 0;
  each_other_run([&](long) { ++others; });
  return others + 1;
}

int processor_locks::runs_meeting(std::span<const int> mask) const {
  if (fd_ < 0) return 1;
  mask_record mine;
  fill_record(mask, mine);
  int others = 0;
  each_other_run([&](long slot) {
    mask_record theirs{};
    const off_t at = static_cast<off_t>(slot) * static_cast<off_t>(record_bytes);
    if (pread(fd_, theirs, record_bytes, at) != static_cast<ssize_t>(record_bytes)) {
      std::fill(std::begin(theirs), std::end(theirs), 0);
    }
    if (records_meet(mine, theirs)) ++others;
  });
  return others + 1;
}

bool processor_locks::take(int processor) {
  return fd_ < 0 || set_lock(fd_, F_WRLCK, processor);
}

void processor_locks::give_back(int processor) {
  if (fd_ >= 0) set_lock(fd_, F_UNLCK, processor);
}

}  // namespace soilcol
