#include "bench_console.h"

#include "tool_store.h"

#include <charconv>
#include <cmath>

namespace rmsim {
namespace {

std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}


}  // namespace

std::string BenchConsole::help()
{
    return "commands: pressure KPA | pressure PERCENT% | temperature DEGC | fault NAME on|off | fault clear | "
           "sensor bridge|pt100|pt1000 | ohms OHMS|off | noise COUNTS | board N | show | help "
           "(fault names: vip-open, vip-gnd, vin-open, vin-gnd)";
}

std::string BenchConsole::state() const
{
    return "board " + std::to_string(current_ + 1) + ": " + benches_[current_].describe();
}

std::string BenchConsole::run(std::string_view line)
{
    const auto w = words(line);
    if (w.empty()) return {};
    if (w[0] == "help") return help();
    if (benches_.empty()) return "error: no board on the bench";
    Bench& bench = benches_[current_];
    const auto bad = [&] { return "error: cannot read \"" + std::string(line) + "\"; " + help(); };

    if (w[0] == "show" && w.size() == 1) return state();
    if (w.size() != 2 && !(w[0] == "fault" && w.size() == 3)) return bad();
    if (w[0] == "pressure") {
        std::string_view v = w[1];
        const bool percent = v.back() == '%';
        if (percent) v.remove_suffix(1);
        const auto n = decimalNumber(v);
        if (!n) return bad();
        if (percent) {
            bench.setPressureFraction(*n / 100.0);
        } else {
            bench.setPressureKpa(*n);
        }
    } else if (w[0] == "temperature") {
        const auto n = decimalNumber(w[1]);
        if (!n) return bad();
        bench.setTemperature(*n);
    } else if (w[0] == "fault") {
        if (w.size() == 2 && w[1] == "clear") {
            bench.clearFaults();
        } else {
            const auto f = w.size() == 3 ? sensorFaultNamed(w[1]) : std::nullopt;
            if (!f || (w[2] != "on" && w[2] != "off")) return bad();
            bench.setFault(*f, w[2] == "on");
        }
    } else if (w[0] == "sensor") {
        const auto k = sensorKindNamed(w[1]);
        if (!k) return bad();
        bench.setSensorKind(*k);
    } else if (w[0] == "ohms") {
        if (w[1] == "off") {
            bench.setRtdOhms(std::nullopt);
        } else {
            const auto n = decimalNumber(w[1]);
            if (!n) return bad();
            bench.setRtdOhms(*n);
        }
    } else if (w[0] == "noise") {
        const auto n = decimalNumber(w[1]);
        if (!n) return bad();
        bench.setNoise(*n);
    } else if (w[0] == "board") {
        const auto n = decimalNumber(w[1]);
        if (!n || *n < 1 || *n > static_cast<double>(benches_.size()) || *n != std::floor(*n)) {
            return "error: boards are numbered 1 to " + std::to_string(benches_.size());
        }
        current_ = static_cast<std::size_t>(*n) - 1;
    } else {
        return bad();
    }
    return state();
}

}  // namespace rmsim
