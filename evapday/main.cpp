// Entry point of evapday: the layer's start-up runs the daily driver.
#include <recio/command_line.hpp>
#include <recio/recio.hpp>

#include "driver.hpp"

namespace {

constexpr std::string_view usage =
    "usage: evapday < days.txt > evaporation.txt\n"
    "Daily evaporation from weather records.\n"
    "reads:  standard input   a site record: albedo, scale factor, latitude (degrees north),\n"
    "                         height of the wind measurement (m), number of day records;\n"
    "                         then per day: year, month, day, air temperature (C), relative\n"
    "                         humidity (%), sunshine (hours), wind speed (m/s), pass-through\n"
    "writes: standard output  per day: year, month, day, day of year, evaporation (mm), its\n"
    "                         running total, the pass-through and its running total\n";

}  // namespace

int main(int argc, char** argv) {
  recio::answer_flags(argc, argv, {"evapday", HYDRO_PACKAGE, HYDRO_VERSION, usage});
  recio::run_program(argc, argv, evapday::main_routine);
}
