// soilcol: water movement in a soil column above a water table, stepped to a final profile.
#include <recio/command_line.hpp>
#include <recio/recio.hpp>

#include "hydro_version.hpp"

#include "run/run.hpp"

namespace {

// The adjacent literals join into one string, so every line needs its own \n, and the descriptions
// stay aligned only through the spaces typed here.
constexpr std::string_view usage =
    "usage: soilcol\n"
    "Steps water movement in a soil column above a water table to a final profile.\n"
    "Run it in the folder that holds the run file: every file is named relative to\n"
    "that folder.\n"
    "\n"
    "Reads:\n"
    "  ../05_soil/parameter.txt  the soil parameters\n"
    "  parameter.txt             the run parameters: dz, iz, dt, tmax and cnt\n"
    "  steady.tmp                the starting profile, when cnt is 2\n"
    "  observation.txt           optional: observed heights or nodes, and print steps\n"
    "  topflux.txt               optional: a top-flux series in place of the inflow\n"
    "\n"
    "Writes:\n"
    "  log.txt                   the run log, with a progress line every 10000 steps\n"
    "  balance.txt               the water balance and the distance to steady state\n"
    "  steady.txt, steady.tmp    the final profile with its fluxes\n"
    "  observations.csv          with observation.txt: th and q at each point and\n"
    "                            print step\n"
    "  standard output           the progress lines\n";
// The text spells the interval out as a literal, so changing the constant alone stops the build
// until the usage line is changed with it.
static_assert(soilcol::progress_interval == 10000, "the usage text names the progress interval");

}  // namespace

// There is no return statement, so reaching the end reports status 0; any other exit status has to
// come from inside the two calls.
int main(int argc, char** argv) {
  recio::answer_flags(argc, argv, {"soilcol", HYDRO_PACKAGE, HYDRO_VERSION, usage});
  // The lambda captures nothing and passes an empty-brace argument, so no command-line value
  // reaches the run through it.
  recio::run_program(argc, argv, [] { soilcol::run({}); });
}
