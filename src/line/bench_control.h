// The bench a line calibrates on: one temperature chamber and one pressure
// manifold shared by every station. The line sets each point once and then
// collects every board.
//
//   SimulatedBench bench("/dev/pts/9");       // the "bench PATH" rigsim printed
//   BenchOutcome done = bench.set(60.0, 100.0);
//   if (!done.ok) report(done.message);       // "台架无应答" ...
//   for (const BoardOutput& b : bench.trueOutputs()) ...  // board 2 on /dev/pts/5: 20.0012 mA
//
// Two benches:
//  - SimulatedBench drives rigsim's bench terminal (rigsim --bench-pty). One
//    line out, its reply back: one line per board ("board N: ...") ended by a
//    line "ok", or one line "error: ...". Every board gets the setting; the
//    reply must show each board at the point asked for (rigsim takes a point
//    beyond its bench's limits as the nearest limit, which is refused here).
//    Numbers are written with "." in any locale. POSIX file I/O, a reply
//    timeout per line (kReplyTimeoutMs unless given).
//  - OperatorBench asks a person at a terminal to set each point and press
//    Enter ("q" gives up); it knows no true outputs.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace rm::line {

struct BenchOutcome {
    bool ok = false;
    std::string message;  // why not, short; empty when ok
};

// A board's true output as the bench measures it beside the tool's meters.
struct BoardOutput {
    int board = 0;     // from 1, in the order the tools are served
    std::string port;  // the board's tool port, empty when not known
    double value = 0.0;
    std::string unit;  // "mA" or "V"

    bool operator==(const BoardOutput&) const = default;
};

class BenchControl {
public:
    virtual ~BenchControl() = default;
    // Brings the chamber to `celsius` and the manifold to `kPa`; returns once
    // the bench holds them, or why it does not.
    virtual BenchOutcome set(double celsius, double kPa) = 0;
    // Every board's true output; empty when the bench cannot tell.
    virtual std::vector<BoardOutput> trueOutputs() = 0;
};

// One reply of rigsim's bench terminal.
struct BenchReply {
    bool ok = false;
    std::vector<std::string> lines;  // the board lines, without the end "ok"
    std::string message;             // the "error: ..." line, or why there was no reply
};

// A board line of the reply ("board 2: ... output 20.0012 mA (current), port
// /dev/pts/5, ..."); nothing for any other line.
std::optional<BoardOutput> boardOutputOf(std::string_view line);

class SimulatedBench final : public BenchControl {
public:
    static constexpr int kReplyTimeoutMs = 2000;

    // Opens the terminal; a bench that cannot be opened answers every call
    // with why.
    explicit SimulatedBench(const std::string& path, int replyTimeoutMs = kReplyTimeoutMs);
    ~SimulatedBench() override;
    SimulatedBench(const SimulatedBench&) = delete;
    SimulatedBench& operator=(const SimulatedBench&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    BenchOutcome set(double celsius, double kPa) override;
    std::vector<BoardOutput> trueOutputs() override;

    // Any line of the bench's vocabulary ("tool 2 mute on", "show all").
    BenchReply ask(std::string_view line);

private:
    int fd_ = -1;
    int timeoutMs_;
    std::string openError_;
    std::string pending_;  // bytes read past the end of a reply
};

class OperatorBench final : public BenchControl {
public:
    OperatorBench(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

    // Asks for the temperature only when it changes.
    BenchOutcome set(double celsius, double kPa) override;
    std::vector<BoardOutput> trueOutputs() override { return {}; }

private:
    std::istream& in_;
    std::ostream& out_;
    std::optional<double> celsius_;
};

// A number as the bench reads it: shortest form, "." as the decimal mark.
std::string benchNumber(double v);

}  // namespace rm::line
