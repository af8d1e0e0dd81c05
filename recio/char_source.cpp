// Characters of a unit's stream for the read statements, one at a time.
#include "char_source.hpp"

#include <cerrno>

#include "recio/recio.hpp"
#include "signals.hpp"

namespace recio::detail {

int char_source::get() {
  if (*unit_at_eof) return EOF;
  for (;;) {
    int c = getc_unlocked(stream);
    if (c != EOF) {
      // Input that never ends a value (endless blanks) is used up from the buffer without a
      // wait: the pending mark is looked at here, at every character.
      end_if_signalled();
      return c;
    }
    // An interrupted or refused wait: the signal's end comes first; otherwise read on.
    end_if_signalled();
    if (std::ferror(stream)) {
      int err = errno;
      std::clearerr(stream);
      if (err == EINTR) continue;
      fail_run(err != 0 ? err : EIO, error_label);
    }
    *unit_at_eof = true;
    statement_eof = true;
    return EOF;
  }
}

void char_source::unget(int c) {
  if (c != EOF) ungetc(c, stream);
}

int char_source::take_error() {
  if (!std::ferror(stream)) return 0;
  int err = errno;
  std::clearerr(stream);
  return err != 0 ? err : EIO;
}

}  // namespace recio::detail
