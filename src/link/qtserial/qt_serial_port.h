// The serial port service on Qt SerialPort. COM numbers are mapped to
// devices through a PortMap.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "link/port_map.h"
#include "services/serial_port.h"

class QSerialPort;

namespace rm::link {

class QtSerialPort final : public services::SerialPort {
public:
    explicit QtSerialPort(PortMap map);
    ~QtSerialPort() override;

    void setCommPort(int number) override;
    int commPort() const override { return number_; }
    void setSettings(std::string_view settings) override;
    void setInputMode(services::InputMode mode) override { mode_ = mode; }

    bool isOpen() const override;
    bool open() override;
    // Why the last open() failed when a serial lock file held the device
    // (with the lock file's path); "" otherwise.
    const std::string& lockProblem() const { return lockProblem_; }
    void close() override;

    void output(const std::vector<std::uint8_t>& bytes) override;
    int outBufferCount() override;
    int inBufferCount() override;
    std::vector<std::uint8_t> input() override;
    bool waitForInput(int timeoutMs) override;

private:
    // Moves what the device holds into Qt's buffer without blocking.
    void pull();
    // The device has hung up (unplugged, or the far end of a pseudo-terminal
    // closed): close the port so that callers see it.
    void lost();

    PortMap map_;
    std::unique_ptr<QSerialPort> port_;
    std::string lockProblem_;
    int number_ = 1;
    int baud_ = 9600;
    char parity_ = 'n';
    int dataBits_ = 8;
    int stopBits_ = 1;
    services::InputMode mode_ = services::InputMode::Text;
};

// The machine's serial devices as Qt lists them (system locations).
std::vector<std::string> systemSerialDevices();

}  // namespace rm::link
