// The lines of a text, the way the tests compare program output and files line by line.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// The records of a text, each without its newline. A last record that lacks its newline keeps
// the mark "<no newline>" at its end, so that a comparison shows the missing end.
std::vector<std::string> split_lines(const std::string& text);

}  // namespace test_support
