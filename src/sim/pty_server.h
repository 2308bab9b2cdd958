// Serves simulated tools on pseudo-terminals in real time (POSIX only; the
// implementation lives in pty_server_posix.cpp).
#pragma once

#include <ostream>

#include "rig_options.h"

namespace rmsim {

// Creates one pseudo-terminal per device, prints "tool PATH" or "silent PATH"
// for each and then "ready" on `out` (flushed), and serves until SIGTERM or
// SIGINT. Returns the process exit code; problems go to `err`.
int servePseudoTerminals(const RigOptions& options, std::ostream& out, std::ostream& err);

}  // namespace rmsim
