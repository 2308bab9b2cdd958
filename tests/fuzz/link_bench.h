// A tool link over a ScriptedPort in virtual time, for the fuzz targets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "fixtures/virtual_clock.h"
#include "link/tool_link.h"
#include "scripted_port.h"
#include "services/notify.h"
#include "services/random.h"

namespace rmfuzz {

// Send-offset draws taken in turn from a list, round and round.
class CycledRandom final : public rm::services::Random {
public:
    explicit CycledRandom(std::array<int, 4> draws) : draws_(draws) {}
    int uniform(int lo, int hi) override;

private:
    std::array<int, 4> draws_;
    std::size_t next_ = 0;
};

// The one place a fuzz target builds a ToolLink.
std::unique_ptr<rm::link::ToolLink> makeToolLink(rm::services::SerialPort& port, rm::services::Clock& clock, rm::services::Random& random,
                                           rm::services::StatusSink& status, bool threeVolt);

struct LinkBench {
    rmtest::VirtualClock clock;
    ScriptedPort port;
    CycledRandom random;
    rm::services::StatusText status;
    std::unique_ptr<rm::link::ToolLink> link;

    LinkBench(std::vector<ScriptedReply> script, PortBehaviour behaviour, std::array<int, 4> draws, bool threeVolt)
        : port(clock, std::move(script), behaviour), random(draws),
          link(makeToolLink(port, clock, random, status, threeVolt))
    {
    }
};

}  // namespace rmfuzz
