// The slow side of held_chars: what a read that gave no character means.
#include "reading/held_chars.hpp"

#include <cerrno>

#include "process/signal_marks.hpp"
#include "recio/failures.hpp"

namespace recio::detail {

// In this order: a pending signal ends the run, an interrupted read is retried, a read error
// ends the run; else the stream ended and the unit and statement take end of file.
int held_chars::at_end() {
  for (;;) {
    end_if_signalled();
    if (std::ferror(stream_)) {
      const int err = errno;
      std::clearerr(stream_);
      if (err == EINTR) {
        const int c = getc_unlocked(stream_);
        if (c != EOF) return c;
        continue;
      }
      fail_run(err != 0 ? err : EIO, source_.error_label);
    }
    *source_.unit_at_eof = true;
    source_.statement_eof = true;
    held_ = EOF;
    return EOF;
  }
}

}  // namespace recio::detail
