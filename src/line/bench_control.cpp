/*
 * Brings a calibration bench to a temperature and pressure, either by exchanging text lines with a
 * terminal or by prompting a person. On the terminal, set and trueOutputs both go through ask,
 * which sends one line and gathers the reply until its end line or the deadline. set then compares
 * the values in the reply with those it sent, while trueOutputs turns the board lines into
 * measured outputs. Failures travel back as messages or an empty list, not as exceptions.
 */
#include "line/bench_control.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

namespace rm::line {
namespace {

// The bench's reply shows the pressure with three decimals and the
// temperature with two: a setting it holds reads back within these.
constexpr double kPressureReadBack = 0.0006;
constexpr double kTemperatureReadBack = 0.006;

std::optional<double> numberAfter(std::string_view line, std::string_view key)
{
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const char* begin = line.data() + at + key.size();
    double v = 0;
    // from_chars skips no leading blanks, so the key has to include the space before the number.
    // It stops at the first character that is not part of the number, which lets a unit follow.
    const auto [end, ec] = std::from_chars(begin, line.data() + line.size(), v);
    // "nan" and "inf" read as numbers but hold no setting.
    if (ec != std::errc() || end == begin || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool endsReply(const std::string& line) { return line == "ok" || line.rfind("error: ", 0) == 0; }

std::string trimmed(std::string s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    return s.substr(i);
}

}  // namespace

std::string benchNumber(double v)
{
    char buffer[32];
    // The shortest form of a double takes at most 24 characters, so the buffer suffices and the
    // error code needs no test.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

std::optional<BoardOutput> boardOutputOf(std::string_view line)
{
    constexpr std::string_view kBoard = "board ";
    if (line.substr(0, kBoard.size()) != kBoard) return std::nullopt;
    BoardOutput out;
    const char* begin = line.data() + kBoard.size();
    const auto [end, ec] = std::from_chars(begin, line.data() + line.size(), out.board);
    // The end of the line is tested before the character there is read; a board number without its
    // colon is no board line.
    if (ec != std::errc() || end == begin || end == line.data() + line.size() || *end != ':') return std::nullopt;

    constexpr std::string_view kOutput = ", output ";
    const std::size_t at = line.find(kOutput);
    if (at == std::string_view::npos) return std::nullopt;
    const char* vBegin = line.data() + at + kOutput.size();
    const auto [vEnd, vec] = std::from_chars(vBegin, line.data() + line.size(), out.value);
    if (vec != std::errc() || vEnd == vBegin || *vEnd != ' ' || !std::isfinite(out.value)) return std::nullopt;
    const std::string_view rest = line.substr(static_cast<std::size_t>(vEnd + 1 - line.data()));
    out.unit = std::string(rest.substr(0, rest.find(' ')));
    if (out.unit != "mA" && out.unit != "V") return std::nullopt;

    constexpr std::string_view kPort = ", port ";
    const std::size_t p = line.find(kPort);
    if (p != std::string_view::npos) {
        // The port runs to the next ", " or to the end of the line. A line without a port is still
        // accepted, with the field left empty.
        const std::string_view port = line.substr(p + kPort.size());
        out.port = std::string(port.substr(0, port.find(", ")));
    }
    return out;
}

SimulatedBench::SimulatedBench(const std::string& path, int replyTimeoutMs) : timeoutMs_(replyTimeoutMs)
{
    // O_NOCTTY keeps the terminal from becoming the process's controlling one. O_NONBLOCK lets ask
    // empty old input without hanging and leaves the waiting to poll.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        openError_ = "无法打开台架端口 " + path + "（" + std::strerror(errno) + "）";
        return;
    }
    termios t{};
    // Raw mode turns off echo and line editing, which would otherwise mix the sent text into the
    // replies. A path that is no terminal fails tcgetattr and is used as it is.
    if (tcgetattr(fd_, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd_, TCSANOW, &t);
    }
    tcflush(fd_, TCIOFLUSH);
}

SimulatedBench::~SimulatedBench()
{
    if (fd_ >= 0) ::close(fd_);
}

BenchReply SimulatedBench::ask(std::string_view line)
{
    if (fd_ < 0) return {false, {}, openError_};
    // A reply that came after its caller gave up must not answer this line.
    char buffer[1024];
    while (::read(fd_, buffer, sizeof buffer) > 0) {
    }
    pending_.clear();

    using Clock = std::chrono::steady_clock;
    // One deadline covers both the writing and the whole reply, so a bench that trickles out bytes
    // cannot stretch the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    auto waitFor = [&](short events) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, events, 0};
        return ::poll(&p, 1, static_cast<int>(left)) > 0 && (p.revents & events);
    };

    const std::string text = std::string(line) + "\n";
    // A write may take just part of the text; the loop resumes at the first unsent byte.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN && waitFor(POLLOUT)) {
            continue;
        } else {
            return {false, {}, "台架无应答"};
        }
    }

    BenchReply reply;
    while (true) {
        std::size_t nl;
        // One read can bring several lines or half a line. Whole lines are taken out here, and an
        // unfinished one stays in pending_ until its newline arrives.
        while ((nl = pending_.find('\n')) != std::string::npos) {
            std::string got = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            if (!got.empty() && got.back() == '\r') got.pop_back();
            if (got == "ok") {
                reply.ok = true;
                return reply;
            }
            if (endsReply(got)) {
                reply.message = "台架拒绝：" + got;
                return reply;
            }
            reply.lines.push_back(std::move(got));
        }
        if (!waitFor(POLLIN)) break;
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            pending_.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            // A read of 0 means the other end has closed, so waiting out the deadline would gain
            // nothing.
            break;
        }
    }
    reply.message = "台架无应答";
    return reply;
}

BenchOutcome SimulatedBench::set(double celsius, double kPa)
{
    if (!std::isfinite(celsius) || !std::isfinite(kPa)) return {false, "温度或压力不是数值"};
    struct Step {
        std::string line;
        std::string_view readBack;
        double wanted;
        double within;
        std::string refused;
    };
    // "board all" goes first because the two settings after it are meant for every board. It has
    // no value to read back, so an ok with at least one board line is enough.
    const Step steps[] = {
        {"board all", {}, 0, 0, {}},
        {"temperature " + benchNumber(celsius), ", temperature ", celsius, kTemperatureReadBack,
         "温度 " + benchNumber(celsius) + " ℃ 超出台架范围"},
        {"pressure " + benchNumber(kPa), ": pressure ", kPa, kPressureReadBack,
         "压力 " + benchNumber(kPa) + " kPa 超出台架范围"},
    };
    for (const Step& step : steps) {
        const BenchReply reply = ask(step.line);
        if (!reply.ok) return {false, reply.message};
        if (reply.lines.empty()) return {false, "台架上没有板卡"};
        if (step.readBack.empty()) continue;
        for (const std::string& l : reply.lines) {
            const auto held = numberAfter(l, step.readBack);
            // One board line without the value fails the whole step, as does one board held at
            // another point.
            if (!held) return {false, "台架答复无法识别：" + l};
            if (std::abs(*held - step.wanted) > step.within) return {false, step.refused};
        }
    }
    return {true, {}};
}

std::vector<BoardOutput> SimulatedBench::trueOutputs()
{
    const BenchReply reply = ask("show all");
    std::vector<BoardOutput> out;
    if (!reply.ok) return out;
    for (const std::string& l : reply.lines) {
        if (auto b = boardOutputOf(l)) out.push_back(std::move(*b));
    }
    return out;
}

BenchOutcome OperatorBench::set(double celsius, double kPa)
{
    const std::string pressure = "压力设为 " + benchNumber(kPa) + " kPa";
    // celsius_ starts empty, and an empty optional differs from any number, so the first call
    // names the temperature too.
    if (celsius_ != celsius) {
        out_ << "请将温箱设为 " << benchNumber(celsius) << " ℃、" << pressure;
    } else {
        out_ << "请将" << pressure;
    }
    out_ << "，稳定后按回车（输入 q 放弃）：" << std::flush;
    std::string answer;
    if (!std::getline(in_, answer)) return {false, "未得到操作员确认"};
    // After trimming, " q" or "q" with a carriage return still gives up; other text confirms just
    // as an empty line does.
    answer = trimmed(answer);
    if (answer == "q" || answer == "Q") return {false, "操作员已放弃"};
    // Stored after the confirmation, so a temperature the operator gave up on is asked for again
    // next time.
    celsius_ = celsius;
    return {true, {}};
}

}  // namespace rm::line
