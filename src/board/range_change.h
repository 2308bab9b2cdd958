// What a range migration changes on a board: the ends of its range before
// and after (in % of the output, as the migration page shows them) and the
// output scaling registers OFF and S before and after.
#pragma once

namespace rm::board {

struct RangeChange {
    double oldHigh = 0.0;
    double oldLow = 0.0;
    double newHigh = 0.0;
    double newLow = 0.0;
    double oldOff = 0.0;
    double oldS = 0.0;
    double newOff = 0.0;
    double newS = 0.0;
    bool operator==(const RangeChange&) const = default;
};

}  // namespace rm::board
