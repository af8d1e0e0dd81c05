// tenthgrid: reads a heading and 200 rows of 200 integers in tenths from standard input and
// writes the rows to standard output as reals with one decimal.
#include <cstdint>
#include <span>

#include "recio/command_line.hpp"
#include "recio/recio.hpp"

#include "hydro_version.hpp"

namespace {

constexpr int rows = 200;
constexpr int columns = 200;

// The grid as read, in tenths, and as written; both live for the whole run.
std::int32_t h[rows][columns];
double z[rows][columns];
// Receives the leading field of each data record, which is read but never used.
std::int32_t scratch;

constexpr std::string_view usage =
    "usage: tenthgrid < tenths.txt > grid.txt\n"
    "Turns a grid of 200 by 200 integers in tenths into reals with one decimal.\n"
    "\n"
    "Reads:\n"
    "  standard input   a heading record, then 200 records of a field of 9 columns\n"
    "                   and 200 integers of 5 columns each\n"
    "\n"
    "Writes:\n"
    "  standard output  200 records of 200 reals, 7 columns each\n";

void main_routine() {
  recio::read_values(5);
  for (int i = 0; i < rows; ++i) {
    recio::read_record(5, "(I9,200I5)", scratch, std::span(h[i]));
    for (int j = 0; j < columns; ++j) {
      z[i][j] = static_cast<double>(h[i][j]) / 10.0;
    }
    // Each row goes out before the next one is read.
    recio::write_record(6, "(200(1X,F6.1))", std::span(z[i]));
  }
  recio::stop_run();
}

}  // namespace

int main(int argc, char** argv) {
  recio::answer_flags(argc, argv, {"tenthgrid", HYDRO_PACKAGE, HYDRO_VERSION, usage});
  recio::run_program(argc, argv, main_routine);
}
