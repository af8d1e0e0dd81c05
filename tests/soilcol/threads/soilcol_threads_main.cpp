// soilcol with the thread count of its stepping taken from the first argument and, optionally,
// the kernel from the second (best, avx512, avx2 or portable), for the tests and measurements
// that compare whole runs made with different counts and kernels. Users run soilcol, which
// takes none.
#include <cstdlib>
#include <cstring>

#include <recio/recio.hpp>

#include "run/run.hpp"

namespace {

soilcol::step_options options;

soilcol::kernel_choice kernel_named(const char* name) {
  if (std::strcmp(name, "avx512") == 0) return soilcol::kernel_choice::avx512;
  if (std::strcmp(name, "avx2") == 0) return soilcol::kernel_choice::avx2;
  if (std::strcmp(name, "portable") == 0) return soilcol::kernel_choice::portable;
  return soilcol::kernel_choice::best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) options.threads = std::atoi(argv[1]);
  if (argc > 2) options.kernel = kernel_named(argv[2]);
  recio::run_program(argc, argv, [] { soilcol::run(options); });
}
