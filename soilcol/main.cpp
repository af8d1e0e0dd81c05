// soilcol: water movement in a soil column above a water table, stepped to a final profile.
#include <recio/recio.hpp>

#include "run.hpp"

int main(int argc, char** argv) {
  recio::run_program(argc, argv, [] { soilcol::run({}); });
}
