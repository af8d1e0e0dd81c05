// One entry of the unit table: the stream a unit is connected to and what the layer knows of it.
#pragma once

#include <cstdio>
#include <string>

namespace recio::detail {

inline constexpr int unit_count = 100;

struct unit {
  std::FILE* stream = nullptr;  // none when not connected
  std::string name;             // empty for the preconnected units
  bool has_name = false;
  bool formatted = true;
  bool seekable = false;
  bool regular_file = false;    // reads and writes on other streams may wait (terminal, pipe)
  bool can_read = false;
  bool can_write = false;
  bool at_eof = false;
  bool last_write = false;
  bool owned = true;            // false: a stream the layer must not close (standard, attached)
  bool connected() const { return stream != nullptr; }
};

}  // namespace recio::detail
