// The debugging tool's firmware: what it answers to each command text, and
// how long it takes. Wire framing and timing of the bytes are ToolSim's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "chip.h"

namespace rmsim {

struct ToolConfig {
    std::string version = "RM38V1.04";  // answer to "VER"
    std::uint32_t seed = 1;             // makes each simulated board different
    int replyDelayMs = 5;               // tool's own commands: frame end to reply
    int owiDelayMs = 12;                // chip exchanges take a little longer
    std::string stateFile;              // where "A_V_SAVE!" keeps the stored values; empty: nowhere
};

struct ToolAnswer {
    std::string payload;
    int delayMs = 0;  // from the end of the frame to the reply
};

class Tool {
public:
    explicit Tool(ToolConfig config = {});

    ToolAnswer handle(std::string_view command, std::int64_t nowMs);

    Chip& chip() { return chip_; }
    const Chip& chip() const { return chip_; }
    const ToolConfig& config() const { return config_; }
    void setVersion(std::string version) { config_.version = std::move(version); }

private:
    ToolAnswer own(std::string payload) const { return {std::move(payload), config_.replyDelayMs}; }
    ToolAnswer owi(std::string payload) const { return {std::move(payload), config_.owiDelayMs}; }
    ToolAnswer chipRead(std::string_view command, std::int64_t nowMs);
    ToolAnswer chipWrite(std::string_view command, std::int64_t nowMs);

    ToolConfig config_;
    Chip chip_;
};

}  // namespace rmsim
