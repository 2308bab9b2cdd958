/*
 * Keeps a sliding window of the latest readings and compares its spread, highest minus lowest,
 * with a strict limit.
 */
#include "calibration/settle_rule.h"

#include <algorithm>

namespace rm::calibration {

bool SettleRule::add(std::int32_t padc)
{
    ++seen_;
    window_.push_back(padc);
    while (static_cast<int>(window_.size()) > reads_) window_.pop_front();
    if (seen_ < minimum_ || static_cast<int>(window_.size()) < reads_) return false;
    const auto [lo, hi] = std::minmax_element(window_.begin(), window_.end());
    // Widened first: two int32 values can differ by more than int32 holds.
    return static_cast<std::int64_t>(*hi) - *lo < counts_;
}

}  // namespace rm::calibration
