/*
 * Two button handlers each read one text box, convert its number and write the result into the
 * other, or show a message when the input has no answer.
 */
#include "rtd/converter.h"

#include "ui/controls.h"
#include "ui/window.h"
#include "link/numtext.h"
#include "rtd/rtd_conversion.h"

namespace rm::rtd {

Converter::Converter(const workflow::Context& ctx)
    : ctx_(ctx),
      temperature_(ctx.window.get<ui::TextBox>("Text4_wd")),
      resistance_(ctx.window.get<ui::TextBox>("Text3_dz"))
{
    ctx.window.get<ui::CommandButton>("Command5").onClick = [this] { toResistance(); };
    ctx.window.get<ui::CommandButton>("Command4").onClick = [this] { toTemperature(); };
}

void Converter::toResistance()
{
    if (temperature_.text().empty()) return;
    const double t = link::readNumber(temperature_.text());
    // Both limits are themselves accepted; outside them the resistance box keeps its old text.
    if (t < kMinTemperature || t > kMaxTemperature) {
        ctx_.messages().message(kOutOfRange);
        return;
    }
    // Looked up at each click, so a changed target takes effect at once.
    const bool pt1000 = ctx_.links.targets().marked(board::Target::Pt1000);
    resistance_.setText(plainNumber(wdtodz(t, pt1000)));
}

void Converter::toTemperature()
{
    // Always PT100 ohms, whatever the element and the unit shown.
    const std::optional<double> t = dztowd(link::readNumber(resistance_.text()));
    if (!t) {
        ctx_.messages().message(kUnsuitableResistance);
        // Emptied so that an earlier temperature does not stand beside a resistance it does not
        // belong to.
        temperature_.setText("");
        return;
    }
    temperature_.setText(plainNumber(*t));
}

}  // namespace rm::rtd
