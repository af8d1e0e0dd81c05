// The read error of a statement's stream.
#include "char_source.hpp"

#include <cerrno>

namespace recio::detail {

namespace {

// The statement's stream is only ever read by the one statement in progress, so its error flag
// needs no lock; a locked look costs as much as a whole value read from the buffer.
bool has_error(std::FILE* stream) {
#if defined(__GLIBC__)
  return ferror_unlocked(stream) != 0;
#else
  return std::ferror(stream) != 0;
#endif
}

}  // namespace

int char_source::take_error() {
  if (!has_error(stream)) return 0;
  int err = errno;
  std::clearerr(stream);
  return err != 0 ? err : EIO;
}

}  // namespace recio::detail
