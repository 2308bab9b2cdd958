// The tool link: every command to the debugging tool goes through Comm_Send,
// one frame outstanding at a time, on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "services/clock.h"
#include "services/edition.h"
#include "services/notify.h"
#include "services/random.h"
#include "services/serial_port.h"

namespace rm {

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

const LinkProfile& linkProfile(const Edition& edition);

class ToolLink {
public:
    ToolLink(SerialPort& port, Clock& clock, Random& random, StatusSink& status, const LinkProfile& profile)
        : port_(port), clock_(clock), random_(random), status_(status), profile_(profile)
    {
    }
    ToolLink(SerialPort& port, Clock& clock, Random& random, StatusSink& status, const Edition& edition)
        : ToolLink(port, clock, random, status, linkProfile(edition))
    {
    }

    // Sends one command and returns the reply payload, or "Err_C" (no reply
    // within commdelay ms after the fixed pause), "Err_B" (check wrong), or
    // "" (six well-checked replies that were not framed as replies). The 3V
    // edition answers "Err" for a timeout, a check failure or a fault.
    std::string Comm_Send(const std::string& command, std::int32_t commdelay);

private:
    enum class Wait { Complete, TimedOut, Faulty };
    Wait collectReply(ReplyDecoder& decoder, std::int32_t commdelay);
    void sendFrame(const std::string& command, std::uint8_t s);

    SerialPort& port_;
    Clock& clock_;
    Random& random_;
    StatusSink& status_;
    const LinkProfile& profile_;
};

}  // namespace rm
