// Target marks set by the test instead of by the output target buttons.
#pragma once

#include <optional>

#include "chip/target_marks.h"

namespace rmtest {

struct FakeMarks final : rm::chip::TargetMarks {
    // No target marked until the test says so.
    std::optional<double> factor;

    bool anyTargetMarked() const override { return factor.has_value(); }
    std::optional<double> clampDisplayFactor() const override { return factor; }
    std::optional<double> clampHighFactor() const override { return factor; }
    std::optional<double> clampLowFactor() const override { return factor; }
};

}  // namespace rmtest
