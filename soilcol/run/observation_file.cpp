// "observation.txt" read whole before any output file is opened. The layer reads values and
// integer fields but no lines of text, so the file is read here, without ever creating it, and a
// failure to read it ends the run with the layer's failure report.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include <recio/recio.hpp>

#include "run/observation_file.hpp"
#include "run/run_files.hpp"
#include "run/run_refusal.hpp"

namespace soilcol {

namespace {

// The registry's names are literals, so their text ends with a zero for open(2).
constexpr const char* observation_name = files::observation.name.data();

[[noreturn]] void fail_reading(int err, const char* label) {
  recio::fail_run(static_cast<recio::failure>(err), label,
                  std::string("soilcol: ") + observation_name + " cannot be read");
}

// The file's bytes, or nothing where there is no such file.
std::optional<std::string> whole_file() {
  // Not blocking in the open: a FIFO without a writer reads as empty.
  int fd;
  do {
    fd = ::open(observation_name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ENOENT) return std::nullopt;
  if (fd < 0) fail_reading(errno, "open");
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::string text;
  try {
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd);
        fail_reading(err, "read");
      }
      text.append(chunk, static_cast<std::size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    ::close(fd);
    recio::fail_run(recio::failure::out_of_free_space, "no space");
  }
  ::close(fd);
  return text;
}

}  // namespace

std::optional<observation_plan> read_observation_file(const observation_frame& frame) {
  const std::optional<std::string> text = whole_file();
  if (!text) return std::nullopt;
  observation_parse parsed = parse_observations(*text, frame);
  if (!parsed.plan) {
    const std::string where = parsed.line > 0 ? "line " + std::to_string(parsed.line) + " of " : "";
    refuse_run("soilcol: refused: " + where + observation_name + ": " + parsed.why);
  }
  return std::move(parsed.plan);
}

}  // namespace soilcol
