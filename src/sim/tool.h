// The debugging tool's firmware: what it answers to each command text, and
// how long it takes. Wire framing and the timing of the bytes are ToolSim's.
//
// Commands and answers:
//   VER                      the version text (config.version)
//   SEND_ACT!                powers the board if it is off, opens the chip's OWI
//                            link: "OK", or "Err" when the chip does not respond
//   OWIR / OWIW (field form) chip read: N+1 decimal bytes separated by blanks;
//                            chip write: "OK"; "Err" when the chip does not
//                            answer (link not opened, board off, chip fault) or
//                            the fields are malformed
//   EGR, UNEGR, OWISTART     "OK" with the link open, else "Err"
//   POWER_OFF!               switches the board's supply off: "OK"
//   AVS_VO1/VO2/VO3/MA0/PT100/PT1000   output path to the meters: "OK"
//   A_ADC, V_ADC             meter raw count, an integer
//   A_ADP, V_ADP             calibrated meter reading, four decimals (mA, V)
//   A_ADL ... V_DSH, AJZL ... VJZH      stored values (see tool_store.h)
//   W_A_ADL= ... W_V_DSH=, AJZL= ... VJZH=   set a value: answers the value
//                            as stored, or "Err" (value kept) for a non-number
//   A_V_SAVE!                keeps the values through power loss: "SAVE_OK",
//                            or "SAVE_ERR" when the state file cannot be written
//   anything else            "Err"
// The meter on the selected path sees the board's output; the other meter,
// and both when no path is selected or the board is off, see 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "board.h"
#include "chip.h"
#include "tool_store.h"

namespace rmsim {

struct ToolConfig {
    std::string version = "RM38V1.04";  // answer to "VER"
    std::uint32_t seed = 1;             // makes each simulated board and tool different
    int replyDelayMs = 5;               // tool's own commands: frame end to reply
    int owiDelayMs = 12;                // chip exchanges take a little longer
    std::string stateFile;              // where "A_V_SAVE!" keeps the stored values; empty: memory only
};

struct ToolAnswer {
    std::string payload;
    int delayMs = 0;  // from the end of the frame to the reply
};

class Tool {
public:
    // Waiting for a chip that never answers ends after this long with "Err".
    static constexpr int kOwiTimeoutMs = 100;
    static constexpr int kWakeMs = 30;     // "SEND_ACT!": supply and wake-up pulse
    static constexpr int kMeterMs = 10;    // one meter conversion
    static constexpr int kSaveMs = 20;     // writing the non-volatile store

    // Loads the stored values from config.stateFile when it exists.
    explicit Tool(ToolConfig config = {});

    ToolAnswer handle(std::string_view command, std::int64_t nowMs);

    Chip& chip() { return chip_; }
    const Chip& chip() const { return chip_; }
    const ToolConfig& config() const { return config_; }
    void setVersion(std::string version) { config_.version = std::move(version); }

    OutputPath path() const { return path_; }
    // The working values and the ones kept through power loss.
    ToolStore& store() { return store_; }
    const ToolStore& savedStore() const { return saved_; }
    BoardTraits& boardTraits() { return board_; }

    // The board's output on the selected path (mA or V; 0 when off or no path).
    double boardOutput() const;
    // The output the board would give on `path` (mA or V; 0 when off).
    double outputOn(OutputPath path) const;
    std::int32_t ammeterRaw() const;
    std::int32_t voltmeterRaw() const;

private:
    ToolAnswer own(std::string payload, int extraMs = 0) const
    {
        return {std::move(payload), config_.replyDelayMs + extraMs};
    }
    ToolAnswer owi(std::string payload) const { return {std::move(payload), config_.owiDelayMs}; }
    ToolAnswer chipFailure() const;
    ToolAnswer linkCommand(std::int64_t nowMs);
    ToolAnswer chipRead(std::string_view command, std::int64_t nowMs);
    ToolAnswer chipWrite(std::string_view command, std::int64_t nowMs);
    ToolAnswer save();

    ToolConfig config_;
    Chip chip_;
    BoardTraits board_;
    MeterTraits ammeter_;
    MeterTraits voltmeter_;
    ToolStore store_;
    ToolStore saved_;
    OutputPath path_ = OutputPath::None;
};

}  // namespace rmsim
