#include "tool_link.h"

#include <algorithm>

#include "protocol.h"

namespace rm::link {

namespace {

constexpr LinkProfile kStandardLink{.pauseAfterSendMs = kPauseAfterSendMs,
                                    .opensPortItself = false,
                                    .knowsReplyOffset = false,
                                    .faultIsFailure = false,
                                    .timeoutReply = kErrTimeout,
                                    .badCheckReply = kErrCheck,
                                    .timeoutStatus = kStatusTimeout};
// The 3V edition's link opens its port itself and answers every failure
// with the tool's own "Err".
constexpr LinkProfile kThreeVoltLink{.pauseAfterSendMs = kPauseAfterSend3VMs,
                                     .opensPortItself = true,
                                     .knowsReplyOffset = true,
                                     .faultIsFailure = true,
                                     .timeoutReply = kErrTool,
                                     .badCheckReply = kErrTool,
                                     .timeoutStatus = kStatusTimeout3V};

}  // namespace

const LinkProfile& linkProfile(const board::Edition& edition)
{
    return edition.threeVolt() ? kThreeVoltLink : kStandardLink;
}

void ToolLink::sendFrame(const std::string& command, std::uint8_t s)
{
    port_.input();  // stale bytes of an earlier, timed-out reply
    port_.output(encodeFrame(command, s));
    // Bounded: a port that cannot send is found out by the reply time limit.
    const std::int64_t start = clock_.ticks();
    while (port_.outBufferCount() > 0 && clock_.ticks() - start < kOutputDrainLimitMs)
        clock_.pause(1);
}

namespace {

// The rest of a reply that broke off: read and dropped until its "}" has
// gone by, the line has been quiet for kQuietAfterFaultMs or the reply's
// time limit has passed, so that the next attempt hears only its own reply.
void drainFaultyReply(services::SerialPort& port, services::Clock& clock, ReplyDecoder& decoder, std::int64_t deadline)
{
    std::int64_t lastByte = clock.ticks();
    while (!decoder.faultyReplyEnded() && port.isOpen()) {
        const std::int64_t now = clock.ticks();
        const std::int64_t quiet = now - lastByte;
        if (quiet >= kQuietAfterFaultMs || now >= deadline) return;
        if (port.inBufferCount() > 0 || port.waitForInput(static_cast<int>(std::min(kQuietAfterFaultMs - quiet, deadline - now)))) {
            decoder.feed(port.input());
            lastByte = clock.ticks();
        }
    }
}

}  // namespace

// Step order inside the wait matters: bytes are read first, the end test
// comes second and the time test last, so a reply completed in the same poll
// in which the limit passes is still accepted.
ToolLink::Wait ToolLink::collectReply(ReplyDecoder& decoder, std::int32_t commdelay)
{
    const std::int64_t t0 = clock_.ticks();
    for (;;) {
        if (port_.inBufferCount() > 0) {
            if (!decoder.feed(port_.input())) {
                drainFaultyReply(port_, clock_, decoder, t0 + commdelay);
                return Wait::Faulty;
            }
        }
        if (decoder.complete()) return Wait::Complete;
        const std::int64_t elapsed = clock_.ticks() - t0;
        if (elapsed > commdelay) return Wait::TimedOut;
        const int remaining = static_cast<int>(std::min<std::int64_t>(commdelay - elapsed + 1, 1 << 30));
        // Nothing can arrive on a closed (or vanished) port.
        if (!port_.isOpen()) return Wait::PortGone;
        port_.waitForInput(remaining);
        if (!port_.isOpen() && port_.inBufferCount() == 0) return Wait::PortGone;
    }
}

void ToolLink::noteLoss()
{
    if (!wasOpen_) return;
    wasOpen_ = false;
    lost_ = true;
    if (lossListener_) lossListener_->linkLost();
}

std::string ToolLink::portGone()
{
    // Once the loss has been told, the commands that still try leave its
    // text in the status bar rather than a timeout's.
    if (!lost_) status_.setStatus(profile_.timeoutStatus);
    noteLoss();
    return profile_.timeoutReply;
}

std::string ToolLink::Comm_Send(const std::string& command, std::int32_t commdelay)
{
    const LinkProfile& p = profile_;
    if (p.opensPortItself && !port_.isOpen() && !port_.open()) {
        // A fault of the routine, which that edition answers with "Err" at once.
        noteLoss();
        return kErrTool;
    }
    if (!port_.isOpen()) return portGone();
    wasOpen_ = true;
    lost_ = false;

    for (int attempt = 1;; ++attempt) {
        const std::uint8_t s = SEND_OFFSETS[static_cast<std::size_t>(random_.uniform(0, 3))];
        sendFrame(command, s);
        clock_.pause(p.pauseAfterSendMs);

        ReplyDecoder decoder = p.knowsReplyOffset ? ReplyDecoder(REPLY_OFFSETS[s]) : ReplyDecoder();
        const Wait wait = collectReply(decoder, commdelay);
        if (wait == Wait::PortGone) return portGone();
        if (wait == Wait::TimedOut) {
            status_.setStatus(p.timeoutStatus);
            return p.timeoutReply;
        }
        if (wait == Wait::Faulty && p.faultIsFailure) return kErrTool;

        const ReplyVerdict verdict =
            wait == Wait::Faulty ? ReplyVerdict::Malformed : judgeReply(decoder.text());
        if (verdict == ReplyVerdict::BadCheck) return p.badCheckReply;
        if (verdict == ReplyVerdict::Payload) return replyPayload(decoder.text());
        if (p.faultIsFailure && decoder.text().size() < 3) return kErrTool;

        status_.setStatus(kStatusMalformed);
        if (attempt >= kMaxAttempts) return "";
    }
}

}  // namespace rm::link
