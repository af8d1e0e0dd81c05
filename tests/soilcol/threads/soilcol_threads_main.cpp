// soilcol with the thread count of its stepping taken from the first argument and, optionally,
// the lane path from the second (best, avx512, avx2 or portable), for the tests and measurements
// that compare whole runs made with different counts and lane paths. Users run soilcol, which
// takes none.
#include <cstdlib>
#include <cstring>

#include <recio/recio.hpp>

#include "run/run.hpp"

namespace {

soilcol::step_options options;

soilcol::lane_path path_named(const char* name) {
  if (std::strcmp(name, "avx512") == 0) return soilcol::lane_path::avx512;
  if (std::strcmp(name, "avx2") == 0) return soilcol::lane_path::avx2;
  if (std::strcmp(name, "portable") == 0) return soilcol::lane_path::portable;
  return soilcol::lane_path::best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) options.threads = std::atoi(argv[1]);
  if (argc > 2) options.lanes = path_named(argv[2]);
  recio::run_program(argc, argv, [] { soilcol::run(options); });
}
