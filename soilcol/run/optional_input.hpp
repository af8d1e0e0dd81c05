// An optional input file of the run folder, read whole with the system's calls before any output
// is opened and never created: the record layer reads values but no lines of text, and opening a
// unit would create a missing file.
#pragma once

#include <optional>
#include <string>

namespace soilcol {

struct optional_input {
  std::string text;
  int error = 0;            // the errno of the call that failed, 0 where none did
  const char* call = "";    // that call: "open" or "read"
};

// Nothing where there is no such file. The open does not block, so a FIFO without a writer reads
// as empty; no room for the text ends the run with the layer's failure report.
std::optional<optional_input> read_optional_input(const char* name);

}  // namespace soilcol
