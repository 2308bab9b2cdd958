#include "rtd/generator_link.h"

#include <algorithm>
#include <optional>

#include "rtd/generator_protocol.h"

namespace rm::rtd {

GeneratorLink::GeneratorLink(services::SerialPort& port, services::Clock& clock) : port_(port), clock_(clock)
{
    if (!port_.isOpen()) port_.setSettings(kGeneratorSettings);
    port_.setInputMode(services::InputMode::Text);
}

std::string GeneratorLink::Comm_xh(const std::string& command, std::int32_t commdelay)
{
    if (!port_.isOpen()) {
        port_.setSettings(kGeneratorSettings);
        if (!port_.open()) return {};
    }
    std::vector<std::uint8_t> frame(command.begin(), command.end());
    frame.push_back('\r');
    port_.output(frame);

    // The wait runs from the moment the command is handed to the port; it
    // covers the command's own time on the line.
    const std::int64_t t0 = clock_.ticks();

    std::string collected;
    std::optional<std::int64_t> carriageReturnAt;
    for (;;) {
        if (port_.inBufferCount() > 0) {
            const std::vector<std::uint8_t> bytes = port_.input();
            collected.append(bytes.begin(), bytes.end());
        }
        const std::int64_t now = clock_.ticks();
        if (replyEnded(collected)) break;
        if (!carriageReturnAt && collected.find('\r') != std::string::npos) carriageReturnAt = now;
        if (carriageReturnAt && now - *carriageReturnAt >= kTrailerGraceMs) break;
        const std::int64_t elapsed = now - t0;
        if (elapsed >= commdelay) break;
        // Nothing more can come on a port that closed itself.
        if (!port_.isOpen()) return {};
        std::int64_t wait = commdelay - elapsed;
        if (carriageReturnAt) wait = std::min<std::int64_t>(wait, kTrailerGraceMs - (now - *carriageReturnAt));
        port_.waitForInput(static_cast<int>(std::max<std::int64_t>(wait, 1)));
    }
    return generatorReply(collected);
}

}  // namespace rm::rtd
