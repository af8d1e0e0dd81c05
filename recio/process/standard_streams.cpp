// Descriptors 0, 1 and 2 made safe, as daemons and the standard utilities make them, and
// standard output's buffer of known room, so that its records reach a file whole.
#include "process/standard_streams.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace recio::detail {

namespace {

char standard_output_buffer[1 << 16];
std::size_t standard_output_buffer_room = 0;

bool is_closed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

}  // namespace

void prepare_standard_streams() {
  // In ascending order, so that each open takes the number it stands in for.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (!is_closed(fd)) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    // Without /dev/null any file opened later could take the number: nothing is run.
    if (opened < 0) std::abort();
    if (opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  if (isatty(STDOUT_FILENO)) return;  // a terminal takes each record at its newline
  std::size_t room = BUFSIZ;
  struct stat st {};
  if (fstat(STDOUT_FILENO, &st) == 0 && st.st_blksize >= 512 &&
      static_cast<std::size_t>(st.st_blksize) <= sizeof standard_output_buffer) {
    room = static_cast<std::size_t>(st.st_blksize);
  }
  if (std::setvbuf(stdout, standard_output_buffer, _IOFBF, room) == 0) {
    standard_output_buffer_room = room;
  }
}

std::size_t standard_output_room() { return standard_output_buffer_room; }

}  // namespace recio::detail
