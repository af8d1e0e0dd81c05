// Start-up: the command line kept, the handlers installed, the standard units connected, the
// end-of-run closing registered, the main routine run.
#include <cstdlib>

#include "layer_state.hpp"
#include "recio/recio.hpp"
#include "run_end.hpp"
#include "signals.hpp"
#include "standard_streams.hpp"

namespace recio {

namespace {
void close_at_exit() { detail::close_all_units(false); }
}  // namespace

[[noreturn]] void run_program(int argc, char** argv, void (*main_routine)()) {
  detail::prepare_standard_streams();
  detail::layer_state& s = detail::layer();
  s.argc = argc;
  s.argv = argv;
  detail::install_handlers();
  detail::init_units();
  std::atexit(close_at_exit);
  main_routine();
  stop_run();
}

}  // namespace recio
