// The read error of a statement's stream.
#include "char_source.hpp"

#include <cerrno>

namespace recio::detail {

int char_source::take_error() {
  if (!std::ferror(stream)) return 0;
  int err = errno;
  std::clearerr(stream);
  return err != 0 ? err : EIO;
}

}  // namespace recio::detail
