// The tool link: every command to the debugging tool goes through Comm_Send,
// one frame outstanding at a time, on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "services/clock.h"
#include "board/edition.h"
#include "services/notify.h"
#include "services/random.h"
#include "services/serial_port.h"

namespace rm::link {

class ReplyDecoder;

// Results of Comm_Send besides the payload.
inline constexpr const char* kErrTimeout = "Err_C";
inline constexpr const char* kErrCheck = "Err_B";
// The tool's own failure answer (and every failure of the 3V edition's link).
inline constexpr const char* kErrTool = "Err";

inline constexpr const char* kStatusTimeout = "指令超时！";
inline constexpr const char* kStatusTimeout3V = "通信超时！";
inline constexpr const char* kStatusMalformed = "接受数据不符合规范。";

// How an edition's link behaves; one constant per edition.
struct LinkProfile {
    int pauseAfterSendMs;         // fixed pause between sending and reading
    bool opensPortItself;         // a closed port is opened by the command; one that cannot be is "Err"
    bool knowsReplyOffset;        // the reply is unscrambled with the offset paired with the sent one
    bool faultIsFailure;          // a byte that gives no character, or a short reply, ends in "Err"
    const char* timeoutReply;     // "Err_C" or "Err"
    const char* badCheckReply;    // "Err_B" or "Err"
    const char* timeoutStatus;    // status text of a timeout
};

const LinkProfile& linkProfile(const board::Edition& edition);

// Told when the tool port is found gone (a device that went away closes
// its port) after a command had found it open.
class LinkLossListener {
public:
    virtual ~LinkLossListener() = default;
    virtual void linkLost() = 0;
};

class ToolLink {
public:
    ToolLink(services::SerialPort& port, services::Clock& clock, services::Random& random, services::StatusSink& status, const LinkProfile& profile)
        : port_(port), clock_(clock), random_(random), status_(status), profile_(profile)
    {
    }
    ToolLink(services::SerialPort& port, services::Clock& clock, services::Random& random, services::StatusSink& status, const board::Edition& edition)
        : ToolLink(port, clock, random, status, linkProfile(edition))
    {
    }

    // Sends one command and returns the reply payload, or "Err_C" (no reply
    // within commdelay ms after the fixed pause), "Err_B" (check wrong), or
    // "" (six well-checked replies that were not framed as replies). The 3V
    // edition answers "Err" for a timeout, a check failure or a fault. On a
    // port that is closed, or that closes itself while the reply is awaited
    // (the device went away), nothing can answer: the timeout result comes
    // at once instead of after the limit.
    std::string Comm_Send(const std::string& command, std::int32_t commdelay);

    // Who hears of a lost tool port; one at a time, null for none.
    void setLossListener(LinkLossListener* listener) { lossListener_ = listener; }
    // The port went away and no command has found it open since.
    bool lost() const { return lost_; }

private:
    enum class Wait { Complete, TimedOut, Faulty, PortGone };
    Wait collectReply(ReplyDecoder& decoder, std::int32_t commdelay);
    void sendFrame(const std::string& command, std::uint8_t s);
    // The timeout result for a port that cannot answer; tells the listener
    // once when the port was open at the last command.
    std::string portGone();
    void noteLoss();

    services::SerialPort& port_;
    services::Clock& clock_;
    services::Random& random_;
    services::StatusSink& status_;
    const LinkProfile& profile_;
    LinkLossListener* lossListener_ = nullptr;
    bool wasOpen_ = false;
    bool lost_ = false;  // the loss was told and no command has found the port open since
};

}  // namespace rm::link
