// When a run of PADC readings counts as settled: the last `reads` of them
// lie within less than `counts` of each other, after at least
// `minimumReads` since the rule started over (so that the poll's mean holds
// only words of the new point).
//
//   SettleRule rule(20, 5, 5);
//   rule.add(5581190) ... rule.add(5581203)   // fifth read: true, 13 < 20
//   rule.add(5581260)                          // false: 70 apart
//
// The production line waits on it at each bench point; the window shows it
// beside the P: readout, with the sample recipe's figures.
#pragma once

#include <cstdint>
#include <deque>

namespace rm::calibration {

inline constexpr int kWindowSettleCounts = 20;
inline constexpr int kWindowSettleReads = 5;

class SettleRule {
public:
    SettleRule(int counts, int reads, int minimumReads) : counts_(counts), reads_(reads), minimum_(minimumReads) {}
    void reset() { window_.clear(), seen_ = 0; }
    // One reading; true once they have settled.
    bool add(std::int32_t padc);

private:
    int counts_;
    int reads_;
    int minimum_;
    int seen_ = 0;
    std::deque<std::int32_t> window_;
};

}  // namespace rm::calibration
