// Characters of the current unit's stream, one at a time, with the end-of-file flags that
// free-form and fixed-field reading keep.
#pragma once

#include <cstdio>

namespace recio::detail {

struct char_source {
  std::FILE* stream = nullptr;
  bool* unit_at_eof = nullptr;  // the unit's flag; survives the statement
  bool statement_eof = false;   // set when this statement met the end of the stream
  const char* error_label = "list in";  // the label of a read error the stream reports

  // The next character, or EOF at the end of the stream (setting both flags). A read error
  // ends the run with the system's error number and error_label; a signal that arrived
  // meanwhile ends the run here. A reader that takes characters from the stream's buffer by
  // other means must look at the pending signal (end_if_signalled) at least once per refill.
  int get();
  // Gives a character back; it is read again next.
  void unget(int c);
  // The system error number of a read error on the stream (cleared), or 0 when there is none.
  int take_error();
};

}  // namespace recio::detail
