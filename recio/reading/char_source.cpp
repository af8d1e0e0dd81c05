// The read error of a statement's stream.
#include "reading/char_source.hpp"

#include <cerrno>

namespace recio::detail {

// The error the stream's flag tells of, which is then cleared.
int char_source::error_number() {
  int err = errno;
  std::clearerr(stream);
  return err != 0 ? err : EIO;
}

}  // namespace recio::detail
