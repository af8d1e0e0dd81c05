// tenthgrid written plainly on C stdio, for the filter benchmark: the heading line passed over,
// 200 rows of an I9 field and 200 I5 fields cut out of each line, written with " %6.1f".
// It handles the well-formed input the benchmark feeds it, nothing more.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int rows = 200;
constexpr int columns = 200;
int h[rows][columns];
double z[rows][columns];

// The integer in columns [from, from + width) of the line; columns past its end are blanks.
int field(const char* line, std::size_t length, std::size_t from, std::size_t width) {
  char text[16] = {};
  for (std::size_t k = 0; k < width && from + k < length; ++k) text[k] = line[from + k];
  return static_cast<int>(std::strtol(text, nullptr, 10));
}

}  // namespace

int main() {
  static char line[8192];
  if (std::fgets(line, sizeof line, stdin) == nullptr) return 1;
  for (int i = 0; i < rows; ++i) {
    if (std::fgets(line, sizeof line, stdin) == nullptr) return 1;
    std::size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') --length;
    for (int j = 0; j < columns; ++j) h[i][j] = field(line, length, 9 + 5 * static_cast<std::size_t>(j), 5);
    for (int j = 0; j < columns; ++j) z[i][j] = static_cast<double>(h[i][j]) / 10.0;
    for (int j = 0; j < columns; ++j) std::printf(" %6.1f", z[i][j]);
    std::putchar('\n');
  }
  return 0;
}
