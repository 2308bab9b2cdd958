/*
 * Turns the command line into a RigOptions value and later applies its bench part to a board.
 * parseRigOptions() walks the arguments once, gathers the misbehaviour settings apart from the
 * rest, and ends with the checks that need the complete set. It returns either options with an
 * empty message, or no options with a message that is an error or the usage text. Numbers go
 * through helpers that refuse trailing text and values out of range. setUpBench() comes into play
 * afterwards, when makeTools() calls it for each tool it builds.
 */
#include "rig_options.h"

#include <charconv>

namespace rmsim {
namespace {

// The whole text must be the number: from_chars() stops at the first character it cannot use, so
// "5ms", "0x10", "+5" and the empty text all give nothing. Both limits are allowed values.
std::optional<long> toNumber(const std::string& text, long lo, long hi)
{
    long v = 0;
    const auto* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || v < lo || v > hi) return std::nullopt;
    return v;
}

std::optional<double> toReal(const std::string& text, double lo, double hi)
{
    double v = 0;
    const auto* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    // The range test is negated because from_chars() accepts "nan", for which every ordered
    // comparison is false: `v < lo || v > hi` would let it through.
    if (ec != std::errc() || p != end || !(v >= lo && v <= hi)) return std::nullopt;
    return v;
}

// "N" or "N:K": tool N (from 1), after K frames.
std::optional<ToolFailure> toolFailure(const std::string& text, ToolFailure::Kind kind)
{
    const std::size_t colon = text.find(':');
    // Without a colon, substr(0, npos) is the whole text. "3:50" gives tool 3 after 50 frames, "3"
    // gives tool 3 after 0, and "3:" is refused because the part behind the colon is empty.
    // Whether tool 3 is served is checked at the end of parseRigOptions().
    const auto tool = toNumber(text.substr(0, colon), 1, 16);
    if (!tool) return std::nullopt;
    ToolFailure f{static_cast<int>(*tool), kind, 0};
    if (colon != std::string::npos) {
        const auto frames = toNumber(text.substr(colon + 1), 0, 100'000'000);
        if (!frames) return std::nullopt;
        f.afterFrames = static_cast<int>(*frames);
    }
    return f;
}

}  // namespace

// Also the message that parseRigOptions() returns for --help. The text is separate from the
// parser, so a changed option, limit or default has to be changed here as well.
std::string rigUsage()
{
    return "usage: rigsim [options]\n"
           "Serves simulated debugging tools on pseudo-terminals. Prints one line per\n"
           "device, \"tool PATH\", \"silent PATH\" or \"generator PATH\", then \"bench PATH\" with\n"
           "--bench-pty, then \"ready\"; runs until SIGTERM/SIGINT.\n"
           "  --tools N           number of tools (default 1)\n"
           "  --silent-devices N  extra ports with nothing behind them (default 0)\n"
           "  --version TEXT      answer to VER (default RM38V1.04)\n"
           "  --seed N            board seed; board i gets seed + i (default 1)\n"
           "  --reply-delay MS    delay of a normal reply (default 5)\n"
           "  --state FILE        stored tool values of tool 1; tool i uses FILE.i\n"
           "  --symlink PATH      symlink to the next device, in printed order (repeatable); a\n"
           "                      link another running rigsim serves is refused (PATH.lock\n"
           "                      names its process), and only links made here are removed\n"
           "  --chip-fault KIND   err: every chip request answers Err at once;\n"
           "                      mute: the chip never answers, Err after the tool's timeout\n"
           "the bench of every board (standard input takes the same settings as lines; \"help\" lists them):\n"
           "  --sensor KIND       bridge (default), pt100 or pt1000 at the pressure input\n"
           "  --range-kpa N       the bridge's pressure range, kPa (default 100)\n"
           "  --span-mv MV_PER_V  the bridge's span over that range at 25 degC, mV/V (default: each\n"
           "                      board's own, 2.4 .. 3.2, drawn from its seed)\n"
           "  --pressure KPA      applied pressure at start (default 0)\n"
           "  --temperature C     bench temperature at start (default 25)\n"
           "  --noise COUNTS      r.m.s. noise on the pressure word (default 0)\n"
           "  --panel             a window to drive the bench and read the true output\n"
           "  --bench-pty         a pseudo-terminal for a program to drive the bench, printed as\n"
           "                      \"bench PATH\": the lines of standard input, acting on every board\n"
           "                      until \"board N\"; each answer ends with a line \"ok\", or is one\n"
           "                      line \"error: ...\"\n"
           "  --bench-symlink PATH  symlink to the bench terminal (implies --bench-pty)\n"
           "  --generator         an 11+ signal generator (9600,n,8,1) on a port of its own, printed\n"
           "                      last; with its output on it is the RTD element of board 1\n"
           "  --generator-fault KIND  silent, refuse (every value) or function (switches ignored)\n"
           "misbehaviour of every tool (combinable):\n"
           "  --mute              no replies\n"
           "  --bad-check         wrong check value\n"
           "  --lower-check       check digits in lower case\n"
           "  --open CHAR         first reply character instead of {\n"
           "  --late MS           replies MS later\n"
           "  --chunk N           replies in chunks of N bytes ...\n"
           "  --chunk-gap MS      ... MS apart\n"
           "  --frames N          misbehave for the first N frames only\n"
           "  --only-for PREFIX   misbehave only on commands starting with PREFIX\n"
           "failures of one tool (repeatable; tools numbered from 1 in printed order):\n"
           "  --tool-mute N[:K]       tool N neither carries out nor answers anything (after K frames)\n"
           "  --tool-chip-fail N[:K]  the chip of tool N stops answering (after K frames)\n";
}

// Stops at the first error. When an option is repeated the last value counts, except for
// --symlink, --tool-mute and --tool-chip-fail, which add to a list.
ParsedRigOptions parseRigOptions(const std::vector<std::string>& args)
{
    RigOptions o;
    Misbehaviour how;
    // Set by the options that are a misbehaviour in themselves. --only-for, --chunk-gap and
    // --frames only shape one and do not set it, so on their own they leave `o.how` empty.
    bool misbehaves = false;
    auto fail = [](std::string message) { return ParsedRigOptions{std::nullopt, std::move(message)}; };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help takes the same form as an error, no options and a message; an error in an earlier
        // argument is reported first.
        if (a == "--help" || a == "-h") return {std::nullopt, rigUsage()};
        if (a == "--mute") { how.silent = misbehaves = true; continue; }
        if (a == "--bad-check") { how.check = CheckFault::WrongValue; misbehaves = true; continue; }
        if (a == "--lower-check") { how.check = CheckFault::LowerCase; misbehaves = true; continue; }
        if (a == "--panel") { o.panel = true; continue; }
        if (a == "--generator") { o.generator = true; continue; }
        if (a == "--bench-pty") { o.benchTerminal = true; continue; }

        // Options without a value have been handled by `continue` above. What is left needs one,
        // so an unknown option at the very end is reported as a missing value too.
        if (i + 1 >= args.size()) return fail("missing value after " + a);
        // The next argument is taken as the value whatever it looks like: in `--state --mute`,
        // "--mute" becomes the file name.
        const std::string& v = args[++i];
        auto number = [&](long lo, long hi) { return toNumber(v, lo, hi); };
        std::optional<long> n;
        if (a == "--version") {
            o.version = v;
        } else if (a == "--state") {
            o.stateFile = v;
        } else if (a == "--symlink") {
            o.symlinks.push_back(v);
        } else if (a == "--bench-symlink") {
            o.benchSymlink = v;
            o.benchTerminal = true;
        } else if (a == "--tool-mute" || a == "--tool-chip-fail") {
            const auto f = toolFailure(v, a == "--tool-mute" ? ToolFailure::Kind::Mute : ToolFailure::Kind::ChipFail);
            if (!f) return fail(a + " takes N or N:K (tool N from 1, after K frames)");
            o.toolFailures.push_back(*f);
        } else if (a == "--chip-fault") {
            if (v == "err") {
                o.chipFault = ChipFault::AnswersErr;
            } else if (v == "mute") {
                o.chipFault = ChipFault::NoAnswer;
            } else {
                return fail("--chip-fault takes err or mute");
            }
        } else if (a == "--generator-fault") {
            if (v == "silent") {
                o.generatorFault = GeneratorFault::Silent;
            } else if (v == "refuse") {
                o.generatorFault = GeneratorFault::RefuseValue;
            } else if (v == "function") {
                o.generatorFault = GeneratorFault::OtherFunction;
            } else {
                return fail("--generator-fault takes silent, refuse or function");
            }
            o.generator = true;
        } else if (a == "--sensor") {
            const auto kind = sensorKindNamed(v);
            if (!kind) return fail("--sensor takes bridge, pt100 or pt1000");
            o.sensor = *kind;
        } else if (a == "--range-kpa" && toReal(v, 1e-3, 1e6)) {
            // A value that toReal() refuses makes the condition above false, so it falls through
            // to the final `else` and gets the general message. The second call is needed because
            // the condition keeps no result.
            o.rangeKpa = *toReal(v, 1e-3, 1e6);
        } else if (a == "--span-mv" && toReal(v, 0.1, 100.0)) {
            o.spanMvPerV = *toReal(v, 0.1, 100.0);
        } else if (a == "--pressure" && toReal(v, -1e7, 1e7)) {
            o.pressureKpa = *toReal(v, -1e7, 1e7);
        } else if (a == "--temperature" && toReal(v, -1e3, 1e3)) {
            o.temperature = *toReal(v, -1e3, 1e3);
        } else if (a == "--noise" && toReal(v, 0, 1e5)) {
            o.noise = *toReal(v, 0, 1e5);
        } else if (a == "--only-for") {
            how.onlyFor = v;
        } else if (a == "--open") {
            if (v.size() != 1) return fail("--open takes one character");
            how.open = v[0];
            misbehaves = true;
        } else if (a == "--tools" && (n = number(0, 16))) {
            // `n` is assigned in the condition, so the branch is entered only with a number in
            // range; `--tools 17` matches no branch and is reported as a bad option or value.
            o.tools = static_cast<int>(*n);
        } else if (a == "--silent-devices" && (n = number(0, 16))) {
            o.silentDevices = static_cast<int>(*n);
        } else if (a == "--seed" && (n = number(0, 0x7FFFFFFF))) {
            o.seed = static_cast<std::uint32_t>(*n);
        } else if (a == "--reply-delay" && (n = number(0, 60000))) {
            o.replyDelayMs = static_cast<int>(*n);
        } else if (a == "--late" && (n = number(0, 60000))) {
            how.lateMs = static_cast<int>(*n);
            misbehaves = true;
        } else if (a == "--chunk" && (n = number(1, 1000))) {
            how.chunkSize = static_cast<std::size_t>(*n);
            misbehaves = true;
        } else if (a == "--chunk-gap" && (n = number(0, 60000))) {
            how.chunkGapMs = static_cast<int>(*n);
        } else if (a == "--frames" && (n = number(1, 1000000))) {
            o.frames = static_cast<int>(*n);
        } else {
            return fail("bad option or value: " + a + " " + v);
        }
    }
    if (o.tools + o.silentDevices == 0 && !o.generator) return fail("nothing to serve: no tools and no silent devices");
    // Checked after the loop because --tools may follow --tool-mute. With `--tools 1 --tool-mute
    // 2` the message is "tool 2 cannot fail: 1 tools served".
    for (const ToolFailure& f : o.toolFailures) {
        if (f.tool > o.tools) {
            return fail("tool " + std::to_string(f.tool) + " cannot fail: " + std::to_string(o.tools) +
                        " tools served");
        }
    }
    // Left unset without a misbehaviour, and makeTools() then does not call misbehave() at all.
    if (misbehaves) o.how = how;
    return {o, {}};
}

void setUpBench(Bench bench, const RigOptions& options)
{
    // Starts from the sensor the board already has and changes only the range and, if given, the
    // span, so its other traits survive. Without --span-mv the board keeps its own span;
    // `--span-mv 2.8` gives span25 = 0.0028, the same ratio in volts per volt.
    SensorTraits sensor = bench.sensor();
    sensor.rangeKpa = options.rangeKpa;
    if (options.spanMvPerV) sensor.span25 = *options.spanMvPerV / 1000.0;
    bench.setSensor(sensor);
    bench.setSensorKind(options.sensor);
    bench.setTemperature(options.temperature);
    bench.setPressureKpa(options.pressureKpa);
    bench.setNoise(options.noise);
}

}  // namespace rmsim
