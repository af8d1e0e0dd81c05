// The unit table: connecting files, closing units with the cut at the write position, and the
// switches between reading and writing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "process/signal_marks.hpp"
#include "process/standard_streams.hpp"
#include "recio/recio.hpp"
#include "units/replaced_file.hpp"
#include "units/units.hpp"
#include "units/whole_records.hpp"

namespace recio::detail {

namespace {

void describe_stream(unit& u) {
  int fd = fileno(u.stream);
  u.terminal = fd >= 0 && isatty(fd);
  struct stat st {};
  u.regular_file = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

void connect_standard(int number, std::FILE* stream, bool last_write) {
  unit& u = layer().units[number];
  u = unit{};
  u.stream = stream;
  u.owned = false;
  u.last_write = last_write;
  describe_stream(u);
  if (stream == stdout) u.out_room = standard_output_room();
}

// Opens the unit's file anew in the given mode in place of its stream and moves to where. The
// old stream is closed only once the new one is open (a failed freopen would leave it unusable).
bool reopen(unit& u, const char* mode, off_t where) {
  flush_whole(u);
  std::FILE* again = std::fopen(u.name.c_str(), mode);
  if (again == nullptr) return false;
  std::fclose(u.stream);
  u.stream = again;
  give_record_buffer(u);
  if (where > 0) fseeko(u.stream, where, SEEK_SET);
  return true;
}

// Once the stream is closed: its buffer goes with it.
void forget_stream_buffer(unit& u) {
  u.out_buffer.reset();
  u.out_room = 0;
  u.out_pending = 0;
  u.whole_end = -1;
}

// A unit whose stream could not be reopened is no longer connected. It keeps its name, which the
// report of the refused switch shows: the next open_unit of the unit sets it anew.
void disconnect(unit& u) {
  std::fclose(u.stream);
  u.stream = nullptr;
  forget_stream_buffer(u);
}

// The reopening of a switch whose stream was not opened the new way: the named file again, at
// the stream's position, read-write or, when reading is all the switch needs, read-only. A unit
// that no mode reopens is no longer connected.
bool reopen_for_switch(unit& u, bool read_only_will_do) {
  if (!u.has_name) return false;
  const off_t where = ftello(u.stream);
  if (reopen(u, "r+", where)) {
    u.can_read = u.can_write = true;
  } else if (read_only_will_do && reopen(u, "r", where)) {
    u.can_read = true;
    u.can_write = false;
  } else {
    disconnect(u);
    return false;
  }
  return true;
}

// An open that waits (a FIFO without its writer) gives way to a signal that ends the run.
std::FILE* open_stream(const std::string& name, const char* mode) {
  for (;;) {
    errno = 0;
    std::FILE* stream = std::fopen(name.c_str(), mode);
    if (stream != nullptr || errno != EINTR) return stream;
    end_if_signalled();
  }
}

// A FIFO (or /dev/fd/N of a pipe) is an input: opened read-write it would hold its own write end
// and never reach end of file.
bool names_a_fifo(const std::string& name) {
  struct stat st {};
  return stat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// The three attempts of open_unit: read-write keeping the content, read-only, create.
void connect_file(unit& u) {
  const bool fifo = names_a_fifo(u.name);
  if (!fifo && (u.stream = open_stream(u.name, "r+")) != nullptr) {
    u.can_read = u.can_write = true;
  } else if ((u.stream = open_stream(u.name, "r")) != nullptr) {
    u.can_read = true;
    u.can_write = false;
  } else if ((u.stream = open_stream(u.name, "w")) != nullptr) {
    u.can_read = false;
    u.can_write = true;
    u.last_write = true;
  } else {
    fail_run(errno, "open");
  }
  describe_stream(u);
  give_record_buffer(u);
  if (u.last_write) begin_writing(u);
}

// A rewritten file ends where its writing ended. A flush the system refuses is answered as
// such: the stream drops the refused records, so its close would not tell of them again.
close_failure cut_at_write_position(unit& u) {
  if (u.terminal || !u.has_name) return {};
  errno = 0;
  if (!flush_whole(u)) return {errno != 0 ? errno : EIO, "close"};
  const off_t where = ftello(u.stream);
  if (where < 0) return {};
  struct stat st {};
  int fd = fileno(u.stream);
  if (fstat(fd, &st) != 0 || where >= st.st_size) return {};
  if (ftruncate(fd, where) != 0) return {static_cast<int>(failure::truncation_failed), "endfile"};
  fseeko(u.stream, where, SEEK_SET);
  return {};
}

}  // namespace

void init_units() {
  layer_state& s = layer();
  s.initialised = true;
  connect_standard(0, stderr, true);
  connect_standard(5, stdin, false);
  connect_standard(6, stdout, true);
}

bool switch_to_writing(unit& u) {
  if (u.can_write) {
    // C streams opened for update need a positioning call between reading and writing.
    if (std::feof(u.stream)) {
      fseeko(u.stream, 0, SEEK_END);
    } else {
      fseeko(u.stream, 0, SEEK_CUR);
    }
  } else if (!reopen_for_switch(u, false)) {
    return false;
  }
  u.last_write = true;
  begin_writing(u);
  return true;
}

bool switch_to_reading(unit& u) {
  if (u.can_read) {
    flush_whole(u);
    fseeko(u.stream, 0, SEEK_CUR);
  } else if (!reopen_for_switch(u, true)) {
    return false;
  }
  u.last_write = false;
  return true;
}

void emit_record(unit& u) {
  record_buffer& r = layer().record;
  r.put('\n');
  const bool put = put_whole_record(u, r.text());
  const int err = errno;
  r.clear();
  // The system refused the record: reporting it beats ending with status 0 on lost output.
  // A write a signal interrupted (a pipe nobody reads) was given up for the signal's end.
  if (!put) fail_run(err != 0 ? err : EIO, "write");
}

close_failure close_one(int number, bool complete) {
  if (number < 0 || number >= unit_count) return {};
  unit& u = layer().units[number];
  close_failure failure;
  const bool was_connected = u.connected();
  if (was_connected && u.replacing) {
    if (complete) {
      failure = complete_replacement(u);
    } else {
      drop_replacement(u);
    }
  } else if (was_connected) {
    if (u.last_write) failure = cut_at_write_position(u);
    errno = 0;
    if (u.owned) {
      if (std::fclose(u.stream) != 0 && !failure) failure = {errno != 0 ? errno : EIO, "close"};
    } else if (u.last_write && !flush_whole(u)) {
      if (!failure) failure = {errno != 0 ? errno : EIO, "close"};
    }
  }
  if (was_connected) {
    u.stream = nullptr;
    forget_stream_buffer(u);
    // A failing unit keeps its name until the report has shown it.
    if (!failure) {
      u.name.clear();
      u.has_name = false;
    }
  }
  u.at_eof = false;
  return failure;
}

void report_close_failure(int number, const close_failure& failure) {
  layer().current_unit = number;
  fail_run(failure.number, failure.label);
}

}  // namespace recio::detail

namespace recio {

using namespace detail;

void open_unit(int number, std::string_view name, binding how) {
  statement_guard guard;
  layer_state& s = layer();
  s.kind.external = true;
  if (number < 0 || number >= unit_count) fail_run(failure::illegal_unit_number, "open");
  s.current_unit = number;
  unit& u = s.units[number];

  std::size_t length = name.size();
  while (length > 0 && name[length - 1] == ' ') --length;
  std::string_view trimmed = name.substr(0, length);

  if (u.connected()) {
    if (u.has_name && u.name == trimmed) return;
    if (close_failure f = close_one(number, true)) report_close_failure(number, f);
  }
  u.formatted = true;
  if (trimmed.empty()) fail_run(failure::null_file_name, "open");
  u.at_eof = false;
  u.last_write = false;
  u.can_read = u.can_write = true;
  u.owned = true;
  try {
    u.name.assign(trimmed);
  } catch (const std::bad_alloc&) {
    fail_run(failure::out_of_free_space, "no space");
  }
  u.has_name = true;
  bool replacing = false;
  try {
    replacing = how == binding::whole_file && connect_replacement(u);
  } catch (const std::bad_alloc&) {
    fail_run(failure::out_of_free_space, "no space");
  }
  if (!replacing) {
    connect_file(u);
    return;
  }
  describe_stream(u);
  give_record_buffer(u);
  begin_writing(u);
}

void close_unit(int number) {
  statement_guard guard;
  if (close_failure f = close_one(number, true)) report_close_failure(number, f);
}

}  // namespace recio
