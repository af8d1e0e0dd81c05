// Growth of the record buffer: 400 characters, then 1024, then doubling.
#include "writing/record_buffer.hpp"

#include <cstdlib>
#include <cstring>

#include "recio/failures.hpp"

namespace recio::detail {

// Steps the room up until it covers needed, then reallocates with the characters kept: a first
// request for 3000 goes 400, 1024, 2048, 4096.
void record_buffer::grow(std::size_t needed) {
  std::size_t room = room_ == 0 ? 400 : room_ < 1024 ? 1024 : room_ * 2;
  while (room < needed) {
    // Checked before doubling, which could otherwise wrap to 0 and never reach needed.
    if (room > (static_cast<std::size_t>(-1) >> 2)) fail_run(failure::out_of_free_space, "malloc failure");
    room = room < 1024 ? 1024 : room * 2;
  }
  void* bigger = std::realloc(data_, room);
  if (bigger == nullptr) fail_run(failure::out_of_free_space, "malloc failure");
  data_ = static_cast<char*>(bigger);
  room_ = room;
}

}  // namespace recio::detail
