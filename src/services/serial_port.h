// The serial port as the program's links use it: the tool port (38400 8N1,
// binary) and the signal generator port (9600, text). Everything is polled;
// no port events are used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rm::services {

enum class InputMode { Text, Binary };

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // COM number 1..16. Set only while the port is closed; read back as set.
    virtual void setCommPort(int number) = 0;
    virtual int commPort() const = 0;
    // "38400,n,8,1" and the like; takes effect at the next open.
    virtual void setSettings(std::string_view settings) = 0;
    virtual void setInputMode(InputMode mode) = 0;

    virtual bool isOpen() const = 0;
    // Opens the port named by commPort(). Returns false, leaving the port
    // closed, when the port is absent or busy.
    virtual bool open() = 0;
    virtual void close() = 0;

    // Thresholds and input length are accepted for completeness: input is
    // always polled and one read always takes everything waiting.
    virtual void setRThreshold(int) {}
    virtual void setSThreshold(int) {}
    virtual void setInputLen(int) {}

    // Queues the bytes for sending and returns at once.
    virtual void output(const std::vector<std::uint8_t>& bytes) = 0;
    // Bytes queued but not yet sent.
    virtual int outBufferCount() = 0;
    // Received bytes waiting to be read.
    virtual int inBufferCount() = 0;
    // Removes and returns everything waiting (empty when nothing waits).
    virtual std::vector<std::uint8_t> input() = 0;

    // Blocks until input is waiting, the port is lost or closed, or
    // timeoutMs passes, without using the processor meanwhile. Returns true
    // when input is waiting. A port whose device went away closes itself
    // here, so isOpen() reports it.
    virtual bool waitForInput(int timeoutMs) = 0;
};

}  // namespace rm::services
