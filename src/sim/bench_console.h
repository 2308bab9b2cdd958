// The bench driven by text lines, as typed on rigsim's standard input (and
// sent by its panel or, over rigsim's bench terminal, by a program). One
// command a line; the answer is one line per board it concerns, each
// starting with "board N: ", or one line starting with "error: ".
//
//   pressure 50          applied pressure, kPa
//   pressure 75%         applied pressure, percent of the sensor's range
//   temperature -20      bench temperature, degC
//   fault vip-open on    sensor fault on or off: vip-open, vip-gnd, vin-open, vin-gnd
//   fault clear          every fault off
//   sensor pt100         what sits at the input: bridge, pt100, pt1000
//   ohms 138.5           a signal generator's resistance in place of the element
//   ohms off             the element itself again
//   noise 3              r.m.s. noise on the pressure word, counts (0: none)
//   board 2              later commands act on board 2 (the second tool)
//   board all            later commands act on every board: one manifold, one chamber
//   show                 the state of the board(s) acted on and the true output
//   show all             the same for every board
//   tool 2 mute on       tool 2 neither carries out nor answers anything; "off": it does again
//   tool 2 mute after 40 tool 2 answers 40 more frames, then goes mute
//   tool 2 chip-fail on  the chip of tool 2 stops answering ("Err" after the
//                        tool's timeout); "off" mends it; "after K" as for mute
//   help                 this list
// After a change the answer is the state of the board(s) acted on, as
// "show" gives it. The console starts acting on board 1, or on every board
// when made with `allBoards`.
//
// A board's line, fields joined by ", " (the last three only for a console
// that knows the tools):
//
//   board 2: pressure 100.000 kPa (100.00 % of 100.0 kPa), temperature 25.00 degC,
//   sensor bridge, faults none, input 12.3456 mV, PADC 2779098, output 20.0012 mA
//   (current)[, board off], port /dev/pts/5, tool ok, chip ok
//
// "output VALUE UNIT (PATH)": the board's true output, UNIT "mA" or "V";
// "tool ok|mute" (a planned fall shows as "tool ok (mute after K frames)");
// "chip ok|fail|err" (fail: no answer; err: "Err" at once).
//
// For a program (reply()), every answer ends with a line "ok", unless it is
// the one line "error: ...".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench.h"
#include "tool_sim.h"

namespace rmsim {

class BenchConsole {
public:
    explicit BenchConsole(std::vector<Bench> benches) : benches_(std::move(benches)) {}
    // The boards of `tools`, served on `ports` (one each, in order; may be
    // fewer), whose own failures "tool N ..." switches.
    BenchConsole(const std::vector<ToolSim*>& tools, std::vector<std::string> ports, bool allBoards = false);

    // Runs one line; returns the answer (empty for an empty line).
    std::string run(std::string_view line);
    // Runs one line; the answer with its end: a last line "ok", or the one
    // line "error: ...". Never empty.
    std::string reply(std::string_view line);

    // The board acted on, from 0; nothing while every board is.
    std::optional<std::size_t> board() const;
    static std::string help();

private:
    std::string stateOf(std::size_t index) const;
    std::string state() const;
    std::string allStates() const;
    std::string toolLine(const std::vector<std::string_view>& w);
    template <typename F>
    void forSelected(F&& f);

    std::vector<Bench> benches_;
    std::vector<ToolSim*> tools_;
    std::vector<std::string> ports_;
    std::size_t current_ = 0;
    bool all_ = false;
};

}  // namespace rmsim
