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

  // The stream's read error number (cleared), or 0. Unlocked: only the statement in progress
  // reads the stream, and a locked look costs as much as a whole value.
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
