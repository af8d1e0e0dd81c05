/*
 * Opens a file by name, copies its bytes into a string until read returns 0, and hands back
 * nothing, the text, or the failed call with its errno.
 */
#include "run/optional_input.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include <recio/recio.hpp>

namespace soilcol {

std::optional<optional_input> read_optional_input(const char* name) {
  int fd;
  do {
    fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  // Only a missing file counts as absent; other errors are reported to the caller.
  if (fd < 0 && errno == ENOENT) return std::nullopt;
  optional_input in;
  if (fd < 0) {
    in.error = errno;
    in.call = "open";
    return in;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Only the open had to be non-blocking; with the flag cleared, reads wait for data instead of
  // failing with EAGAIN.
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  try {
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        in.error = errno;
        in.call = "read";
        break;
      }
      in.text.append(chunk, static_cast<std::size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    ::close(fd);
    recio::fail_run(recio::failure::out_of_free_space, "no space");
  }
  ::close(fd);
  return in;
}

}  // namespace soilcol
