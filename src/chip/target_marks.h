// What the register work needs to know of the chosen output target. The
// choice lives in the green marks of the target buttons; the calibration
// layer reads them (rm::calibration::OutputTarget) and answers these
// questions for the edition at hand.
#pragma once

#include <optional>

namespace rm::chip {

class TargetMarks {
public:
    virtual ~TargetMarks() = default;

    // At least one target button of the edition is marked.
    virtual bool anyTargetMarked() const = 0;
    // Full-scale factor with which the clamp bytes are shown; nothing with
    // no target marked (the clamp texts then stay as they are).
    virtual std::optional<double> clampDisplayFactor() const = 0;
    // Factor with which a change of the high / low clamp list is encoded
    // into its byte; nothing when the marked target does not encode that
    // clamp (the byte then keeps its value).
    virtual std::optional<double> clampHighFactor() const = 0;
    virtual std::optional<double> clampLowFactor() const = 0;
};

}  // namespace rm::chip
