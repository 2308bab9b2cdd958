#include "chip/link_test.h"

#include <cmath>

#include "ui/controls.h"
#include "ui/window.h"
#include "link/chip_access.h"
#include "link/numtext.h"

namespace rm::chip {

namespace {

using rm::ui::CommandButton;
using workflow::Step;
namespace addr = workflow::addr;

constexpr std::int32_t kMaxDacValue = 65535;

// Keeps the running flag true for the life of a test, whatever ends it.
class RunningScope {
public:
    explicit RunningScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningScope() { flag_ = false; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

std::optional<std::uint16_t> dacValue(const std::string& text)
{
    const double v = std::nearbyint(link::readNumber(text));  // the default rounding: halves to even
    if (!(v >= 0 && v <= kMaxDacValue)) return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

LinkTest::LinkTest(const workflow::Context& ctx)
    : ctx_(ctx),
      testButton_(ctx.window.get<CommandButton>("Command_DAC_WRITE")),
      dacText_(ctx.window.get<rm::ui::TextBox>("Text_dac"))
{
    ctx.window.get<CommandButton>("Command_dac__wr").onClick = [this] { dacOutput(); };
    testButton_.onClick = [this] { communicationTestClick(); };
}

void LinkTest::writeDacValue(std::uint16_t value)
{
    workflow::MemoryImage& image = ctx_.image();
    image.setU16(addr::DAC_DATA, value);
    image.write(ctx_.link(), addr::DAC_DATA, 2);
}

void LinkTest::dacOutput()
{
    const auto value = dacValue(dacText_.text());
    if (!value) {
        ctx_.messages().message(kMessageDacValueRange);
        return;
    }
    link::ToolLink& link = ctx_.link();
    workflow::MemoryImage& image = ctx_.image();
    link::PC_COMMAND(link, "SEND_ACT!", kDacTestWakeMs);
    image.put(link, addr::RUN_MODE, workflow::kRunModeStopped);
    image.put(link, addr::PCH_CONFIG2, kDacTestPchConfig2);
    image.put(link, addr::quit_owi_cnt, ctx_.links.registers().owiTimeout());
    writeDacValue(*value);
    image.put(link, addr::OWI_CMD, kStartDacOutput);
    image[addr::OWI_CMD] = 0;
}

void LinkTest::writeAndCheck(std::uint8_t address, std::uint8_t value, const char* linkError, const char* valueError,
                             std::vector<std::string>& faults)
{
    link::ToolLink& link = ctx_.link();
    ctx_.image().put(link, address, value);
    const std::string reply = link::PC_COMMAND(link, link::readCommand(address, 1), kLinkTestReadBackMs);
    if (reply == link::kErrTool) {
        faults.emplace_back(linkError);
        return;
    }
    // The first blank-separated field.
    const std::string first = reply.substr(0, reply.find(' '));
    if (link::readNumber(first) != value) faults.emplace_back(valueError);
}

void LinkTest::communicationPass(std::vector<std::string>& faults)
{
    link::ToolLink& link = ctx_.link();
    workflow::MemoryImage& image = ctx_.image();

    writeAndCheck(addr::RUN_MODE, workflow::kRunModeContinuous, kMessageContinuousLinkError, kMessageContinuousValueError,
                  faults);
    // The DAC value as the DAC test output takes it; one outside 0..65535
    // leaves the chip's DAC_DATA as it is.
    if (const auto value = dacValue(dacText_.text())) writeDacValue(*value);
    writeAndCheck(addr::RUN_MODE, workflow::kRunModeStopped, kMessageRunModeLinkError, kMessageRunModeValueError, faults);
    image.put(link, addr::quit_owi_cnt, ctx_.links.registers().owiTimeout());
    writeAndCheck(addr::PCH_CONFIG2, 0, kMessageA5LinkError, kMessageA5ValueError, faults);
    writeAndCheck(addr::PCH_CONFIG2, 1, kMessageA5LinkError, kMessageA5ValueError, faults);
    writeAndCheck(addr::RUN_MODE, workflow::kRunModeContinuous, kMessageRunModeLinkError, kMessageRunModeValueError, faults);
    image.put(link, addr::OWI_CMD, kStartDacOutput);
    image[addr::OWI_CMD] = 0;
}

void LinkTest::communicationTestClick()
{
    if (running_) {
        stopRequested_ = true;
        return;
    }
    RunningScope scope(running_);
    stopRequested_ = false;
    // Closing the window ends the test, whatever the link does by itself.
    while (!stopRequested_ && ctx_.window.loaded()) {
        const std::int64_t start = ctx_.clock().ticks();
        ctx_.marks.clear(Step::Activate);
        if (const workflow::Outcome woken = ctx_.links.activation().activate(); !woken) {
            // The activation has told the operator, unless its rule is silence.
            if (!woken.shown()) ctx_.messages().message(kMessageTestStopped + woken.message());
            return;
        }

        std::vector<std::string> faults;
        communicationPass(faults);
        const double seconds = static_cast<double>(ctx_.clock().ticks() - start) / 1000.0;
        ctx_.status().setStatus(link::formatNumber(seconds, "0.000"));

        // A press that waited during the pass is seen here, before the
        // pass's message takes the operator's attention.
        ctx_.window.loop().yield();
        // One message per failed check, each waiting for the operator.
        for (const std::string& f : faults) {
            if (stopRequested_ || !ctx_.window.loaded()) return;
            ctx_.messages().warning(f);
            ctx_.window.loop().yield();
        }
    }
}

}  // namespace rm::chip
