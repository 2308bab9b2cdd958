// A simulated device at the far end of a serial line, driven by a clock that
// the caller supplies (virtual time in tests, the steady clock in rigsim).
//
// Bytes from the host go in with receive() at the time they arrive; the
// device schedules its answer bytes, each with its own arrival time, and
// transmit() hands over those that have arrived by a given time. Each device
// listens at its own line settings: a host port set to anything else reaches
// it only as noise.
//
//   debugging tool      38400,n,8,1
//   signal generator     9600,n,8,1
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rmsim {

struct LineSettings {
    int baud = 38400;
    char parity = 'n';  // 'n', 'e', 'o', 'm' or 's'
    int dataBits = 8;
    int stopBits = 1;

    bool operator==(const LineSettings&) const = default;
};

// "38400,n,8,1" and its parts; a text that is only a speed ("9600") keeps the
// other fields at n, 8, 1. Nothing for a malformed text.
std::optional<LineSettings> parseLineSettings(std::string_view text);
std::string lineSettingsText(const LineSettings& line);

class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    // The line settings the device listens and answers at.
    virtual LineSettings line() const = 0;
    // What the device is, as rigsim announces it ("tool", "generator").
    virtual std::string kind() const = 0;

    // Host -> device: bytes that arrived at nowMs.
    virtual void receive(const std::vector<std::uint8_t>& bytes, std::int64_t nowMs) = 0;
    // Device -> host: removes and returns the bytes that have arrived by nowMs.
    virtual std::vector<std::uint8_t> transmit(std::int64_t nowMs) = 0;
    // Bytes that have arrived by nowMs and not been taken yet.
    virtual std::size_t pending(std::int64_t nowMs) const = 0;
    // Arrival time of the next byte not yet taken (arrived or not).
    virtual std::optional<std::int64_t> nextArrival() const = 0;
};

}  // namespace rmsim
