// soilcol: water movement in a soil column above a water table, stepped to a final profile.
#include <recio/command_line.hpp>
#include <recio/recio.hpp>

#include "run/run.hpp"

namespace {

constexpr std::string_view usage =
    "usage: soilcol\n"
    "Steps water movement in a soil column above a water table to a final profile.\n"
    "Run it in the folder that holds the run file; files are named relative to it.\n"
    "reads:  ../05_soil/parameter.txt  soil parameters\n"
    "        parameter.txt             run parameters: dz, iz, dt, tmax, cnt\n"
    "        steady.tmp                the starting profile when cnt is 2\n"
    "        topflux.txt               a top-flux series in place of the inflow, if present\n"
    "writes: log.txt                   the run log, with a progress line every 10000 steps\n"
    "        balance.txt               the water balance and the distance to steady state\n"
    "        steady.txt, steady.tmp    the final profile with its fluxes\n"
    "        standard output           the progress lines\n";
static_assert(soilcol::progress_interval == 10000, "the usage text names the progress interval");

}  // namespace

int main(int argc, char** argv) {
  recio::answer_flags(argc, argv, {"soilcol", HYDRO_PACKAGE, HYDRO_VERSION, usage});
  recio::run_program(argc, argv, [] { soilcol::run({}); });
}
