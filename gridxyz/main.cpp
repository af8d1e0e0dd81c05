// gridxyz: reads a grid of 200 x 200 reals in free form from standard input and writes one
// x, y, value record per cell centre, with every value at or below -900 written as -1000.
#include <span>

#include "recio/command_line.hpp"
#include "recio/recio.hpp"

#include "hydro_version.hpp"

namespace {

constexpr int rows = 200;
constexpr int columns = 200;
constexpr double floor_threshold = -900.0;
constexpr double replacement_value = -1000.0;
constexpr double centre_offset = 0.5;

// The whole grid is read before anything is written; every cell starts at 0.0, so a cell that
// its read statement leaves without a value is written as 0.0.
double h[rows][columns];

constexpr std::string_view usage =
    "usage: gridxyz < grid.txt > points.txt\n"
    "Turns a grid of 200 by 200 reals into one point record per cell.\n"
    "\n"
    "Reads:\n"
    "  standard input   40000 reals in free form, row by row\n"
    "\n"
    "Writes:\n"
    "  standard output  40000 records of x, y and the value at the cell centres,\n"
    "                   row by row; values at or below -900 (no data) as -1000\n";

void main_routine() {
  for (int i = 0; i < rows; ++i) {
    recio::read_values(5, std::span(h[i]));
  }
  for (int i = 1; i <= rows; ++i) {
    for (int j = 1; j <= columns; ++j) {
      double& cell = h[i - 1][j - 1];
      // Less than or equal: the threshold itself counts as no data.
      if (cell <= floor_threshold) cell = replacement_value;
      const double x = static_cast<double>(j) - centre_offset;
      const double y = static_cast<double>(i) - centre_offset;
      recio::write_record(6, "(F5.1,1X,F5.1,1X,F12.6)", x, y, cell);
    }
  }
  recio::stop_run();
}

}  // namespace

int main(int argc, char** argv) {
  recio::answer_flags(argc, argv, {"gridxyz", HYDRO_PACKAGE, HYDRO_VERSION, usage});
  recio::run_program(argc, argv, main_routine);
}
