// Console start of an edition: finds the debugging tool on the mapped serial
// ports, reports the handshake and reads the chip's state register.
#pragma once

#include "services/edition.h"

namespace rm {
int runToolProbe(const Edition& edition, int argc, char** argv);
}
