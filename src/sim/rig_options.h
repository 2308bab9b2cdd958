// Command line of the rigsim program: which simulated devices it serves on
// pseudo-terminals and how they behave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench.h"
#include "generator_sim.h"
#include "tool_sim.h"

namespace rmsim {

// One tool that fails for good: goes mute, or its chip stops answering,
// after `afterFrames` frames (0: from the start).
struct ToolFailure {
    enum class Kind { Mute, ChipFail };
    int tool = 1;  // from 1, in printed order
    Kind kind = Kind::Mute;
    int afterFrames = 0;

    bool operator==(const ToolFailure&) const = default;
};

struct RigOptions {
    int tools = 1;               // simulated tools, one pseudo-terminal each
    int silentDevices = 0;       // extra ports with no tool behind them
    std::string version = "RM38V1.04";
    std::uint32_t seed = 1;      // board i gets seed + i
    int replyDelayMs = 5;
    std::string stateFile;       // tool 1 keeps its stored values here, tool i in "<file>.<i>"
    std::vector<std::string> symlinks;  // one per device, in the order printed
    // Misbehaviour of every tool: `how` for the first `frames` frames
    // (ToolSim::kUntilCleared for all of them).
    ChipFault chipFault = ChipFault::None;
    std::optional<Misbehaviour> how;
    int frames = ToolSim::kUntilCleared;
    std::vector<ToolFailure> toolFailures;
    // The bench of every board at start.
    SensorKind sensor = SensorKind::Bridge;
    double rangeKpa = 100.0;
    // The bridge's span over its range at 25 degC, mV/V; nothing: each
    // board's own, drawn from its seed (sensor.h).
    std::optional<double> spanMvPerV;
    double pressureKpa = 0.0;
    double temperature = 25.0;
    double noise = 0.0;          // r.m.s. counts on the pressure word
    bool panel = false;          // show the bench's window (rigsim built with Qt)
    // A terminal on which a program drives the whole bench with the lines
    // of bench_console.h, printed as "bench PATH" after the devices.
    bool benchTerminal = false;
    std::string benchSymlink;    // names the bench terminal too
    // A signal generator on a port of its own, after the tools and silent
    // devices; its output is the RTD element of board 1. It reports the
    // bench temperature as the room temperature.
    bool generator = false;
    GeneratorFault generatorFault = GeneratorFault::None;
};

struct ParsedRigOptions {
    std::optional<RigOptions> options;  // empty on an error or after --help
    std::string message;                // the error, or the help text
};

ParsedRigOptions parseRigOptions(const std::vector<std::string>& args);

std::string rigUsage();

// Puts the bench of one board as the options start it: sensor, range and
// span, temperature, pressure, noise.
void setUpBench(Bench bench, const RigOptions& options);

}  // namespace rmsim
