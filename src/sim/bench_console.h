// The bench driven by text lines, as typed on rigsim's standard input (and
// sent by its panel). One command a line; every answer is one line starting
// with "board N: " for the board it concerns, or "error: ".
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
//   show                 the state of the board and its true output
//   help                 this list
// After a change the answer is the board's state as "show" gives it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bench.h"

namespace rmsim {

class BenchConsole {
public:
    explicit BenchConsole(std::vector<Bench> benches) : benches_(std::move(benches)) {}

    // Runs one line; returns the answer (empty for an empty line).
    std::string run(std::string_view line);

    std::size_t board() const { return current_; }
    static std::string help();

private:
    std::string state() const;

    std::vector<Bench> benches_;
    std::size_t current_ = 0;
};

}  // namespace rmsim
