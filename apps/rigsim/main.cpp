// rigsim: simulated debugging tools served on pseudo-terminals.
#include <iostream>
#include <string>
#include <vector>

#include "sim/pty_server.h"
#include "sim/rig_options.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = rmsim::parseRigOptions(args);
    if (!parsed.options) {
        const bool help = parsed.message == rmsim::rigUsage();
        (help ? std::cout : std::cerr) << parsed.message << (help ? "" : "\n" + rmsim::rigUsage());
        return help ? 0 : 2;
    }
    return rmsim::servePseudoTerminals(*parsed.options, std::cout, std::cerr);
}
