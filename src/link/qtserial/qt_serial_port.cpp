/*
 * Drives one QSerialPort behind the serial port service. The setters only record the COM number
 * and line settings; open() looks the number up in the port map and applies the settings, so both
 * must be set before it. Reads go through pull(), which moves device bytes into Qt's buffer and
 * closes the port once the device has hung up and that buffer is empty. Callers learn of a loss
 * from isOpen() turning false, which is why the readers test it again after pull().
 */
#include "qt_serial_port.h"

#include "device_wait.h"
#include "link/settings_file.h"

#include <QSerialPort>
#include <QSerialPortInfo>

#include <cctype>
#include <cstdlib>


namespace rm::link {

QtSerialPort::QtSerialPort(PortMap map) : map_(std::move(map)), port_(std::make_unique<QSerialPort>()) {}

QtSerialPort::~QtSerialPort()
{
    if (port_->isOpen()) port_->close();
}

void QtSerialPort::setCommPort(int number)
{
    // A change is silently ignored while the port is open, so commPort() keeps naming the device
    // in use; close first to switch.
    if (!port_->isOpen()) number_ = number;
}

// "38400,n,8,1": baud, parity (n, e, o, m, s), data bits, stop bits.
void QtSerialPort::setSettings(std::string_view settings)
{
    std::vector<std::string> parts(1);
    for (char c : settings) {
        if (c == ',') parts.emplace_back();
        else if (!std::isspace(static_cast<unsigned char>(c))) parts.back().push_back(c);
    }
    // An empty or missing part keeps its earlier value: ",e" changes the parity and leaves baud,
    // data bits and stop bits alone.
    if (parts.size() >= 1 && !parts[0].empty()) baud_ = std::atoi(parts[0].c_str());
    if (parts.size() >= 2 && !parts[1].empty()) parity_ = static_cast<char>(std::tolower(static_cast<unsigned char>(parts[1][0])));
    if (parts.size() >= 3 && !parts[2].empty()) dataBits_ = std::atoi(parts[2].c_str());
    // Anything other than "2" counts as one stop bit, "1.5" included.
    if (parts.size() >= 4 && !parts[3].empty()) stopBits_ = parts[3] == "2" ? 2 : 1;
}

bool QtSerialPort::isOpen() const
{
    return port_->isOpen();
}

bool QtSerialPort::open()
{
    // An open port is left as it is: settings recorded since it was opened wait for the next real
    // open.
    if (port_->isOpen()) return true;
    const std::string device = map_.deviceOf(number_);
    // Never handed to the driver: a NUL cuts the name its lock file gets.
    if (devicePathProblem(device)) return false;
    port_->setPortName(QString::fromStdString(device));
    lockProblem_.clear();
    if (!port_->open(QIODevice::ReadWrite)) {
        // A lock file left by a run that crashed is cleared and the device
        // tried once more; one that is held is named.
        if (port_->error() != QSerialPort::PermissionError) return false;
        // None does not prove that a lock was removed. There may have been no lock file at all,
        // and the second try then fails again on plain access rights.
        const std::optional<std::string> held = clearStaleSerialLock(device);
        if (held) {
            lockProblem_ = "串口" + device + "被锁文件" + *held + "占用。";
            qWarning("%s", lockProblem_.c_str());
            return false;
        }
        port_->clearError();
        if (!port_->open(QIODevice::ReadWrite)) return false;
    }
    bool ok = port_->setBaudRate(baud_);
    QSerialPort::Parity parity = QSerialPort::NoParity;
    switch (parity_) {
    case 'e': parity = QSerialPort::EvenParity; break;
    case 'o': parity = QSerialPort::OddParity; break;
    case 'm': parity = QSerialPort::MarkParity; break;
    case 's': parity = QSerialPort::SpaceParity; break;
    default: break;
    }
    // The setter stands left of "&& ok" so that it runs even after an earlier one failed; the
    // other way round, one refusal would skip the rest.
    ok = port_->setParity(parity) && ok;
    ok = port_->setDataBits(static_cast<QSerialPort::DataBits>(dataBits_)) && ok;
    ok = port_->setStopBits(stopBits_ == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) && ok;
    ok = port_->setFlowControl(QSerialPort::NoFlowControl) && ok;
    // A pseudo-terminal refuses some line settings; the port still works.
    (void)ok;
    // Discards what both directions still hold from before the opening, so that the first read
    // does not start with old bytes.
    port_->clear();
    return true;
}

void QtSerialPort::close()
{
    if (port_->isOpen()) port_->close();
}

void QtSerialPort::lost()
{
    port_->clearError();
    port_->close();
}

void QtSerialPort::pull()
{
    if (!port_->isOpen()) return;
    const std::optional<DeviceState> state = waitOnDevice(port_->handle(), 0);
    if (!state) {
        // Without a descriptor to look at, a lost device shows itself only through the
        // ResourceError test below.
        port_->waitForReadyRead(0);
    } else {
        if (state->readable) port_->waitForReadyRead(0);
        // Bytes come before the loss: with both flags set they are taken into the buffer first,
        // the port stays open until input() has emptied it, and the next pull() closes it.
        if (state->hungUp && port_->bytesAvailable() == 0) lost();
    }
    if (port_->isOpen() && port_->error() == QSerialPort::ResourceError && port_->bytesAvailable() == 0) lost();
}

void QtSerialPort::output(const std::vector<std::uint8_t>& bytes)
{
    if (!port_->isOpen() || bytes.empty()) return;
    port_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    // Writes what the driver takes at once without waiting; the remainder stays in Qt's buffer and
    // is counted by outBufferCount().
    port_->flush();
}

int QtSerialPort::outBufferCount()
{
    if (!port_->isOpen()) return 0;
    // Gives Qt up to 1 ms to pass on more bytes, so a caller that polls this count makes progress
    // without an event loop.
    if (port_->bytesToWrite() > 0) port_->waitForBytesWritten(1);
    return static_cast<int>(port_->bytesToWrite());
}

int QtSerialPort::inBufferCount()
{
    if (!port_->isOpen()) return 0;
    pull();
    return port_->isOpen() ? static_cast<int>(port_->bytesAvailable()) : 0;
}

std::vector<std::uint8_t> QtSerialPort::input()
{
    if (!port_->isOpen()) return {};
    pull();
    if (!port_->isOpen()) return {};
    const QByteArray data = port_->readAll();
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

bool QtSerialPort::waitForInput(int timeoutMs)
{
    if (!port_->isOpen()) return false;
    // Bytes already in Qt's buffer have left the driver, so poll would not report them and the
    // wait could run its full time.
    if (port_->bytesAvailable() > 0) return true;
    const std::optional<DeviceState> state = waitOnDevice(port_->handle(), timeoutMs);
    if (!state) {
        port_->waitForReadyRead(timeoutMs);
        return port_->bytesAvailable() > 0;
    }
    if (!state->readable && !state->hungUp) return false;
    pull();
    // A hang-up with nothing left to read ends the wait early: pull() has closed the port and the
    // answer is false.
    return port_->isOpen() && port_->bytesAvailable() > 0;
}

std::vector<std::string> systemSerialDevices()
{
    std::vector<std::string> out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        out.push_back(info.systemLocation().toStdString());
    return out;
}

}  // namespace rm::link
