// A buffer of known room, flushed before a record that would not fit: every write(2) ends at a
// record's end, so a killed process leaves whole records only.
#include "units/whole_records.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "process/signal_marks.hpp"

namespace recio::detail {

namespace {

// The room the system prefers for the file, as the stream itself would choose it.
std::size_t preferred_room(int fd) {
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_blksize >= 512 && st.st_blksize <= (1 << 20)) {
    return static_cast<std::size_t>(st.st_blksize);
  }
  return BUFSIZ;
}

// A refused write: the stream has dropped what it held, and the system may have taken part of a
// record. The file goes back to the end of its last whole record and the stream with it.
void cut_back(unit& u, int err) {
  u.out_pending = 0;
  std::clearerr(u.stream);
  if (u.whole_end >= 0) {
    (void)ftruncate(fileno(u.stream), u.whole_end);
    (void)fseeko(u.stream, u.whole_end, SEEK_SET);
  }
  errno = err;
}

// Why the system refused a write; none for one cut by an ending signal (or left without room
// by the non-blocking descriptor it set): the signal ends the run from here.
int refusal_reason() {
  const int err = errno != 0 ? errno : EIO;
  if (err == EINTR || err == EAGAIN) end_if_signalled();
  return err;
}

// A record longer than the whole buffer goes out in writes of its own, after the buffer has
// been emptied; the stream is then told where the file now ends.
bool write_past_buffer(unit& u, std::string_view record) {
  const int fd = fileno(u.stream);
  const off_t start = u.regular_file ? ftello(u.stream) : -1;
  std::string_view left = record;
  while (!left.empty()) {
    const ssize_t n = ::write(fd, left.data(), left.size());
    if (n < 0) {
      const int err = refusal_reason();
      if (err == EINTR) continue;  // no signal to end on: the write goes on
      cut_back(u, err);
      return false;
    }
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  if (start >= 0) {
    const off_t end = start + static_cast<off_t>(record.size());
    (void)fseeko(u.stream, end, SEEK_SET);
    if (u.whole_end >= 0) u.whole_end = end;
  }
  return true;
}

}  // namespace

void give_record_buffer(unit& u) {
  u.out_room = 0;
  u.out_pending = 0;
  const int fd = fileno(u.stream);
  if (fd < 0 || isatty(fd)) return;
  const std::size_t room = preferred_room(fd);
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[room]);
  if (!buffer || std::setvbuf(u.stream, buffer.get(), _IOFBF, room) != 0) return;
  u.out_buffer = std::move(buffer);
  u.out_room = room;
}

void begin_writing(unit& u) {
  u.out_pending = 0;
  u.whole_end = -1;
  if (!u.owned || !u.has_name || !u.regular_file) return;
  const off_t where = ftello(u.stream);
  if (where < 0) return;
  const int fd = fileno(u.stream);
  struct stat st {};
  // A cut refused here is met again, and reported, when the unit is closed.
  if (fstat(fd, &st) == 0 && st.st_size > where) (void)ftruncate(fd, where);
  u.whole_end = where;
}

bool flush_whole(unit& u) {
  errno = 0;
  if (std::fflush(u.stream) == 0 && !std::ferror(u.stream)) {
    u.out_pending = 0;
    if (u.whole_end >= 0) {
      const off_t at = ftello(u.stream);
      if (at >= 0) u.whole_end = at;
    }
    return true;
  }
  cut_back(u, refusal_reason());
  return false;
}

bool put_whole_record(unit& u, std::string_view record) {
  if (u.out_room == 0) {
    errno = 0;
    if (std::fwrite(record.data(), 1, record.size(), u.stream) == record.size() &&
        !std::ferror(u.stream)) {
      return true;
    }
    cut_back(u, refusal_reason());
    return false;
  }
  if (u.out_pending > 0 && u.out_pending + record.size() > u.out_room && !flush_whole(u)) {
    return false;
  }
  if (record.size() > u.out_room) return write_past_buffer(u, record);
  // The record fits the room left: the stream only copies it.
  errno = 0;
  if (std::fwrite(record.data(), 1, record.size(), u.stream) != record.size()) {
    cut_back(u, refusal_reason());
    return false;
  }
  u.out_pending += record.size();
  return true;
}

}  // namespace recio::detail
