// The stream of a read statement with the end-of-file flags that free-form and fixed-field
// reading keep; held_chars takes its characters.
#pragma once

#include <cstdio>

namespace recio::detail {

struct char_source {
  std::FILE* stream = nullptr;
  bool* unit_at_eof = nullptr;  // the unit's flag; survives the statement
  bool statement_eof = false;   // set when this statement met the end of the stream
  const char* error_label = "list in";  // the label of a read error the stream reports

  // The system error number of a read error on the stream (cleared), or 0 when there is none.
  // The stream is only ever read by the one statement in progress, so its error flag needs no
  // lock; a locked look costs as much as a whole value read from the buffer.
  int take_error() {
#if defined(__GLIBC__)
    if (ferror_unlocked(stream) == 0) return 0;
#else
    if (std::ferror(stream) == 0) return 0;
#endif
    return error_number();
  }

 private:
  int error_number();
};

}  // namespace recio::detail
