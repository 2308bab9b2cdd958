/*
 * Reads one text command, carries it out on the selected boards and answers in text. run() splits
 * the line and hands tool commands to toolLine(); for the others it checks the arguments before
 * forSelected() touches a board, so a refused command changes nothing. The selection, held in
 * current_ and all_, lasts from one call to the next and decides both which boards are changed and
 * which are reported. reply() adds the end mark that a program waits for.
 */
#include "bench_console.h"

#include "tool_store.h"

#include <charconv>
#include <cmath>

namespace rmsim {
namespace {

// The words are views into the line, so the line's text must outlive them.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        // Trailing blanks leave j equal to i, so no empty word is ever stored; run() relies on
        // this when it looks at a word's last character.
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

std::optional<int> wholeNumber(std::string_view text, int lo, int hi)
{
    const auto n = decimalNumber(text);
    // The range is checked before the cast, because converting a double that does not fit an int
    // is undefined. A fraction such as 2.5 differs from its floor and is refused.
    if (!n || *n < lo || *n > hi || *n != std::floor(*n)) return std::nullopt;
    return static_cast<int>(*n);
}

std::vector<Bench> benchesOf(const std::vector<ToolSim*>& tools)
{
    std::vector<Bench> benches;
    // Each bench points into its tool, so the tools must outlive the console.
    for (ToolSim* t : tools) benches.push_back(t->bench());
    return benches;
}

std::string_view chipState(ChipFault fault)
{
    switch (fault) {
    case ChipFault::NoAnswer: return "fail";
    case ChipFault::AnswersErr: return "err";
    case ChipFault::None: break;
    }
    return "ok";
}

}  // namespace

// benches_ and tools_ are filled from the same list, so one index names the same board in both;
// ports_ may be shorter.
BenchConsole::BenchConsole(const std::vector<ToolSim*>& tools, std::vector<std::string> ports, bool allBoards)
    : benches_(benchesOf(tools)), tools_(tools), ports_(std::move(ports)), all_(allBoards)
{
}

std::string BenchConsole::help()
{
    return "commands: pressure KPA | pressure PERCENT% | temperature DEGC | fault NAME on|off | fault clear | "
           "sensor bridge|pt100|pt1000 | ohms OHMS|off | noise COUNTS | board N|all | show [all] | "
           "tool N mute on|off | tool N mute after FRAMES | tool N chip-fail on|off | tool N chip-fail after FRAMES | "
           "help (fault names: vip-open, vip-gnd, vin-open, vin-gnd)";
}

std::optional<std::size_t> BenchConsole::board() const
{
    if (all_) return std::nullopt;
    return current_;
}

std::string BenchConsole::stateOf(std::size_t index) const
{
    // Boards count from 0 inside and from 1 in the text.
    std::string line = "board " + std::to_string(index + 1) + ": " + benches_[index].describe();
    if (index < ports_.size()) line += ", port " + ports_[index];
    // tools_ is empty when the console was made from benches alone; the line then ends with the
    // bench's own description.
    if (index < tools_.size()) {
        const ToolSim& t = *tools_[index];
        line += t.mute() ? ", tool mute" : ", tool ok";
        if (t.framesBeforeMute()) line += " (mute after " + std::to_string(*t.framesBeforeMute()) + " frames)";
        line += ", chip " + std::string(chipState(benches_[index].tool().chip().fault()));
        if (t.framesBeforeChipFails()) {
            line += " (fail after " + std::to_string(*t.framesBeforeChipFails()) + " frames)";
        }
    }
    return line;
}

std::string BenchConsole::allStates() const
{
    std::string out;
    // The line break goes between boards, not after the last one.
    for (std::size_t i = 0; i < benches_.size(); ++i) out += (i ? "\n" : "") + stateOf(i);
    return out;
}

std::string BenchConsole::state() const { return all_ ? allStates() : stateOf(current_); }

template <typename F>
void BenchConsole::forSelected(F&& f)
{
    // current_ is in range here: run() returns early when there are no boards, and "board N"
    // stores only checked numbers.
    if (!all_) {
        f(benches_[current_]);
        return;
    }
    for (Bench& b : benches_) f(b);
}

// Expects four or five words, as run() makes sure, since w[1] to w[3] are read without a check. An
// empty answer means the command was not understood, and run() turns it into its general error.
std::string BenchConsole::toolLine(const std::vector<std::string_view>& w)
{
    if (tools_.empty()) return "error: this bench cannot switch its tools";
    const auto n = wholeNumber(w[1], 1, static_cast<int>(tools_.size()));
    if (!n) return "error: tools are numbered 1 to " + std::to_string(tools_.size());
    ToolSim& tool = *tools_[static_cast<std::size_t>(*n - 1)];
    const bool mute = w[2] == "mute";
    if (!mute && w[2] != "chip-fail") return {};
    // Empty means switch off. "on" is the same as "after 0", so both share one call with a frame
    // count.
    std::optional<int> after;
    if (w.size() == 4 && w[3] == "on") {
        after = 0;
    } else if (w.size() == 5 && w[3] == "after") {
        after = wholeNumber(w[4], 0, 100'000'000);
        if (!after) return {};
    } else if (!(w.size() == 4 && w[3] == "off")) {
        return {};
    }
    if (mute) {
        // The condition tests whether a count is present, not its value, so 0 still starts the
        // failure.
        after ? tool.goMute(*after) : tool.unmute();
    } else {
        after ? tool.failChip(*after) : tool.mendChip();
    }
    // Reports the tool that was named, whatever board is selected, and leaves the selection as it
    // was.
    return stateOf(static_cast<std::size_t>(*n - 1));
}

std::string BenchConsole::run(std::string_view line)
{
    const auto w = words(line);
    if (w.empty()) return {};
    // Answered before the test for boards, so it works on an empty bench too.
    if (w[0] == "help") return help();
    if (benches_.empty()) return "error: no board on the bench";
    const auto bad = [&] { return "error: cannot read \"" + std::string(line) + "\"; " + help(); };

    if (w[0] == "show" && w.size() == 1) return state();
    if (w[0] == "show" && w.size() == 2 && w[1] == "all") return allStates();
    if (w[0] == "tool" && (w.size() == 4 || w.size() == 5)) {
        const std::string answer = toolLine(w);
        return answer.empty() ? bad() : answer;
    }
    // From here on a command has exactly one argument, except "fault NAME on|off" with two. This
    // check is what makes reading w[1] valid in the branches below.
    if (w.size() != 2 && !(w[0] == "fault" && w.size() == 3)) return bad();
    if (w[0] == "pressure") {
        std::string_view v = w[1];
        const bool percent = v.back() == '%';
        if (percent) v.remove_suffix(1);
        const auto n = decimalNumber(v);
        if (!n) return bad();
        // "75%" arrives as 0.75 and is scaled by each board's own range, so boards with different
        // sensors get different pressures; a plain number gives them all the same kPa, within
        // their limits.
        forSelected([&](Bench& b) { percent ? b.setPressureFraction(*n / 100.0) : b.setPressureKpa(*n); });
    } else if (w[0] == "temperature") {
        const auto n = decimalNumber(w[1]);
        if (!n) return bad();
        forSelected([&](Bench& b) { b.setTemperature(*n); });
    } else if (w[0] == "fault") {
        if (w.size() == 2 && w[1] == "clear") {
            forSelected([](Bench& b) { b.clearFaults(); });
        } else {
            // A two-word command other than "fault clear" yields no fault here, and the test of f
            // then stops before w[2], which does not exist, is read.
            const auto f = w.size() == 3 ? sensorFaultNamed(w[1]) : std::nullopt;
            if (!f || (w[2] != "on" && w[2] != "off")) return bad();
            forSelected([&](Bench& b) { b.setFault(*f, w[2] == "on"); });
        }
    } else if (w[0] == "sensor") {
        const auto k = sensorKindNamed(w[1]);
        if (!k) return bad();
        forSelected([&](Bench& b) { b.setSensorKind(*k); });
    } else if (w[0] == "ohms") {
        // Stays empty for "off", which setRtdOhms() takes as the element itself.
        std::optional<double> ohms;
        if (w[1] != "off") {
            ohms = decimalNumber(w[1]);
            if (!ohms) return bad();
        }
        forSelected([&](Bench& b) { b.setRtdOhms(ohms); });
    } else if (w[0] == "noise") {
        const auto n = decimalNumber(w[1]);
        if (!n) return bad();
        forSelected([&](Bench& b) { b.setNoise(*n); });
    } else if (w[0] == "board") {
        if (w[1] == "all") {
            all_ = true;
        } else {
            const auto n = wholeNumber(w[1], 1, static_cast<int>(benches_.size()));
            if (!n) return "error: boards are numbered 1 to " + std::to_string(benches_.size());
            // The typed number is turned into an index, 2 into 1. all_ must be cleared too, or
            // current_ would be ignored.
            current_ = static_cast<std::size_t>(*n) - 1;
            all_ = false;
        }
    } else {
        return bad();
    }
    // Read after the change, so "board 2" already answers with board 2.
    return state();
}

std::string BenchConsole::reply(std::string_view line)
{
    const std::string answer = run(line);
    // Searching backwards from position 0 tests only the start of the answer.
    if (answer.rfind("error: ", 0) == 0) return answer;
    // run() gives an empty answer only for a line without words, which is acknowledged with a bare
    // "ok".
    return answer.empty() ? "ok" : answer + "\nok";
}

}  // namespace rmsim
