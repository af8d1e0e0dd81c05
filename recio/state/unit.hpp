// One entry of the unit table: the stream a unit is connected to and what the layer knows of it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace recio::detail {

inline constexpr int unit_count = 100;

struct unit {
  std::FILE* stream = nullptr;  // none when not connected
  std::string name;             // empty for the preconnected units
  bool has_name = false;
  bool formatted = true;
  bool terminal = false;        // the stream is a terminal: close_unit cuts no file there
  bool regular_file = false;    // reads and writes on other streams may wait (terminal, pipe)
  bool can_read = false;
  bool can_write = false;
  bool at_eof = false;
  bool last_write = false;
  bool owned = true;            // false: a stream the layer must not close (standard, attached)
  bool connected() const { return stream != nullptr; }

  // Whole records and whole files (whole_records.cpp, replaced_file.cpp): the stream's buffer,
  // whose room the layer knows so that each write to the system carries whole records; where
  // the file's last whole record ends, to cut a refused write back to; and the file that the
  // replacement binding puts in place at close_unit, with the temporary file written meanwhile.
  std::unique_ptr<char[]> out_buffer;
  std::size_t out_room = 0;     // 0: the stream buffers on its own (terminals, harness streams)
  std::size_t out_pending = 0;  // bytes handed to the buffer since its last flush
  off_t whole_end = -1;         // -1: not a file the layer cuts
  bool replacing = false;
  std::string replace_target;
  std::string temp_path;
};

}  // namespace recio::detail
