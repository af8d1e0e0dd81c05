// Start-up: the command line kept, the handlers installed, the standard units connected, the
// end-of-run closing registered, the main routine run.
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "ends/signal_handlers.hpp"
#include "process/run_end.hpp"
#include "process/signal_marks.hpp"
#include "process/standard_streams.hpp"
#include "recio/recio.hpp"
#include "state/layer_state.hpp"
#include "units/units.hpp"

namespace recio {

namespace {
// A signal that came during the last closing has left the watched descriptors non-blocking.
void close_at_exit() {
  detail::close_all_units(false);
  detail::restore_descriptors();
}
}  // namespace

[[noreturn]] void run_program(int argc, char** argv, void (*main_routine)()) {
  detail::prepare_standard_streams();
  detail::layer_state& s = detail::layer();
  s.argc = argc;
  s.argv = argv;
  detail::install_handlers();
  detail::init_units();
  // The standard streams are the units that may wait on a pipe or terminal.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) detail::watch_descriptor(fd);
  std::atexit(close_at_exit);
  // Storage a main routine cannot get ends the run as the layer's own lack of memory does,
  // with the report, rather than by the library's termination.
  try {
    main_routine();
  } catch (const std::bad_alloc&) {
    fail_run(failure::out_of_free_space, "no space");
  }
  stop_run();
}

}  // namespace recio
