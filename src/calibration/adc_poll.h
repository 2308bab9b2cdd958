// The ADC poll of the main window: Timer_adc (200 ms), which reads the
// chip's pressure word while a calibration is under way. Other steps stop
// it before they talk to the chip, start it again and reset its running
// average through workflow::AdcPoll.
#pragma once

#include "workflow/context.h"

namespace rm::ui {
class Timer;
}

namespace rm::calibration {

inline constexpr int kAdcPollMs = 200;

class AdcPollTimer final : public workflow::AdcPoll {
public:
    explicit AdcPollTimer(const workflow::Context& ctx);
    AdcPollTimer(const AdcPollTimer&) = delete;
    AdcPollTimer& operator=(const AdcPollTimer&) = delete;

    void stop() override;
    void start() override;
    bool running() const override;
    void resetAverage() override;

private:
    workflow::Context ctx_;
    ui::Timer& timer_;
};

}  // namespace rm::calibration
