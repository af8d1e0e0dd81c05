// Entry point of evapday: the layer's start-up runs the daily driver.
#include <recio/command_line.hpp>
#include <recio/recio.hpp>

#include "hydro_version.hpp"

#include "driver.hpp"

namespace {

// Hands the command line to the layer first, then main_routine for it to run. This text lists the
// input in the order main_routine reads it from unit 5, so a change to those reads must be made
// here too.
constexpr std::string_view usage =
    "usage: evapday < days.txt > evaporation.txt\n"
    "Computes each day's evaporation at one site from daily weather records.\n"
    "\n"
    "Reads:\n"
    "  standard input   a site record: the albedo, a scale factor, the latitude\n"
    "                   (degrees north), the height of the wind measurement (m)\n"
    "                   and the number of day records; then one record per day:\n"
    "                   year, month, day, air temperature (C), relative humidity\n"
    "                   (%), sunshine (hours), wind speed (m/s) and a value passed\n"
    "                   through\n"
    "\n"
    "Writes:\n"
    "  standard output  one line per day: year, month, day, day of the year, the\n"
    "                   evaporation (mm) and its running total, the passed value\n"
    "                   and its running total\n";

}  // namespace

int main(int argc, char** argv) {
  recio::answer_flags(argc, argv, {"evapday", HYDRO_PACKAGE, HYDRO_VERSION, usage});
  // A normal run does not return here: main_routine ends in stop_run, which closes the units and
  // exits with status 0.
  recio::run_program(argc, argv, evapday::main_routine);
}
