#include "calibration/adc_poll.h"

#include "controls/controls.h"
#include "controls/window.h"

namespace rm::calibration {

AdcPollTimer::AdcPollTimer(const workflow::Context& ctx) : ctx_(ctx), timer_(ctx.window.get<ui::Timer>("Timer_adc"))
{
    ctx.links.provide(static_cast<workflow::AdcPoll&>(*this));
}

void AdcPollTimer::stop() { timer_.setEnabled(false); }

void AdcPollTimer::start()
{
    timer_.setInterval(kAdcPollMs);
    timer_.setEnabled(true);
}

bool AdcPollTimer::running() const { return timer_.enabled(); }

void AdcPollTimer::resetAverage() { ctx_.state.padcAverage.reset(); }

}  // namespace rm::calibration
