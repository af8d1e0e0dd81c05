// The signal handlers of the layer, installed once at start-up.
#pragma once

namespace recio::detail {

// Installs the handlers of every signal the layer ends a run on, without restarting system
// calls. Signals that end a process by default and were ignored at start stay ignored, as do
// SIGINT and SIGQUIT; a file-size limit becomes a failed write (SIGXFSZ ignored).
void install_handlers();

}  // namespace recio::detail
