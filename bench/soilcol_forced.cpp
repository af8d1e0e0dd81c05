// soilcol with the thread count of its stepping taken from the first argument (0 lets it choose)
// and, optionally, the steps between neighbour meetings from the second (0 lets it choose), for
// the scenario bench, which runs whole processes with counts and blocks it names.
#include <cstdlib>

#include <recio/recio.hpp>

#include "run/run.hpp"

namespace {

soilcol::step_options options;

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) options.threads = std::atoi(argv[1]);
  if (argc > 2) options.block = std::atoi(argv[2]);
  recio::run_program(argc, argv, [] { soilcol::run(options); });
}
