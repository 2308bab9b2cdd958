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

class ToolLink {
public:
    ToolLink(SerialPort& port, Clock& clock, Random& random, StatusSink& status, Edition edition)
        : port_(port), clock_(clock), random_(random), status_(status), edition_(edition)
    {
    }

    // Sends one command and returns the reply payload, or "Err_C" (no reply
    // within commdelay ms after the fixed pause), "Err_B" (check wrong), or
    // "" (six well-checked replies that were not framed as replies). The 3V
    // edition answers "Err" for a timeout, a check failure or a fault.
    std::string Comm_Send(const std::string& command, std::int32_t commdelay);

    SerialPort& port() { return port_; }
    Clock& clock() { return clock_; }
    StatusSink& status() { return status_; }
    const Edition& edition() const { return edition_; }

private:
    enum class Wait { Complete, TimedOut, Faulty };
    Wait collectReply(ReplyDecoder& decoder, std::int32_t commdelay);
    void sendFrame(const std::string& command, std::uint8_t s);

    SerialPort& port_;
    Clock& clock_;
    Random& random_;
    StatusSink& status_;
    Edition edition_;
};

}  // namespace rm
