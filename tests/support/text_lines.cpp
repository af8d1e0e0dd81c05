// Splitting texts into their records.
#include "text_lines.hpp"

namespace test_support {

// Cuts the text at newlines in one pass: "a\nb" gives "a" and "b<no newline>", "a\n" gives only
// "a", and an empty text gives no records.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no newline>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace test_support
