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
  int take_error();
};

}  // namespace recio::detail
