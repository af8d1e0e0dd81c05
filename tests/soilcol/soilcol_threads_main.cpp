// soilcol with the thread count of its stepping taken from the first argument, for the tests
// that compare whole runs made with different counts. Users run soilcol, which takes none.
#include <cstdlib>

#include <recio/recio.hpp>

#include "run.hpp"

namespace {

int thread_count = 0;

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) thread_count = std::atoi(argv[1]);
  recio::run_program(argc, argv, [] { soilcol::run({.threads = thread_count}); });
}
