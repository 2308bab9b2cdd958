/*
 * Turns the TOML text of a recipe into a checked Recipe, or into a list of what is wrong with it.
 * loadRecipe reads the file and hands its text to parseRecipe, where one shared Reader collects
 * mistakes while the section readers fill one Recipe. The output section has to be read before the
 * points, whose standard values are tested against its low and high. A recipe is handed out only
 * when the error list is empty, so the section readers may store doubtful values on the way.
 * Whether the ports exist on this machine is tested separately by checkStationPorts.
 */
#include "line/recipe.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include <toml++/toml.h>

#include "board/edition.h"
#include "board/registers.h"
#include "board/targets.h"

namespace rm::line {
namespace {

constexpr board::Edition kEditions[] = {board::kStandardEdition, board::kThreeVoltEdition};

constexpr int kMinRows = 1, kMaxRows = 3;
constexpr int kMinColumns = 2, kMaxColumns = 4;
// Held as long long to match TOML's 64-bit integers, so a huge value is compared before it is
// narrowed.
constexpr auto kMaxSettleCounts = static_cast<long long>(board::kFullCode);  // the span of the 24-bit word
constexpr long long kMaxSettleReads = 10'000;

// A text from outside as a terminal shows it: valid UTF-8 without control
// characters, at most `maxCharacters` characters. Empty when it is good,
// else what is wrong.
std::string textProblem(const std::string& text, std::size_t maxCharacters)
{
    // Counts characters, not bytes: the loop header adds one per sequence while i moves on by the
    // sequence's length. A three-byte Chinese character therefore counts once against the limit.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0x41 gives 1, 0xC3 gives 2, 0xE6 gives 3. A stray
        // continuation byte such as 0x80 matches no pattern and gives 0.
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // The length must be tested against the end of the text before the loop below reads the
        // continuation bytes.
        if (length == 0 || i + length > text.size()) return "不是有效的 UTF-8 文字";
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return "不是有效的 UTF-8 文字";
        if (c < 0x20 || c == 0x7F) return "含有控制字符";
        // U+0080 to U+009F are control characters too, encoded as 0xC2 followed by 0x80 to 0x9F,
        // so the single-byte test above misses them.
        if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return "含有控制字符";
        i += length;
    }
    if (characters > maxCharacters) return "过长（最多 " + std::to_string(maxCharacters) + " 个字符）";
    return {};
}

std::string number(double v)
{
    char buffer[32];
    // The fixed format keeps exponents out of the messages, and whole values show no decimals:
    // 20.0 becomes "20".
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    return std::string(buffer, r.ptr);
}

int lineOf(const toml::node& n) { return static_cast<int>(n.source().begin.line); }

// Positions are shown from 1: index 0 of "stations" becomes "stations[1]".
std::string item(const std::string& key, std::size_t index) { return key + "[" + std::to_string(index + 1) + "]"; }

bool isComPort(const std::string& port)
{
    // Four to six characters, with no leading zero in the number, admit COM1 to COM999 in upper or
    // lower case.
    if (port.size() < 4 || port.size() > 6) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(port[i])) != "COM"[i]) return false;
    }
    if (port[3] == '0') return false;
    return std::all_of(port.begin() + 3, port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads the document, noting every mistake with its line and key.
class Reader {
public:
    std::vector<RecipeError> errors;

    void fail(int line, std::string key, std::string message)
    {
        // Noting a mistake does not stop the reading, so one run can report several. Callers must
        // therefore cope with the missing value themselves.
        errors.push_back({line, std::move(key), std::move(message)});
    }

    // Keys of `t` that are not among `known`.
    void unknownKeys(const toml::table& t, const std::string& prefix, std::initializer_list<std::string_view> known)
    {
        for (auto&& [k, v] : t) {
            if (std::find(known.begin(), known.end(), k.str()) != known.end()) continue;
            fail(static_cast<int>(k.source().begin.line), prefix + std::string(k.str()), "未知的键");
        }
    }

    // Finds a required sub-table. The pointer refers into the parsed document and is valid as long
    // as that is. parentLine is used just for a missing key; 0 leaves the line number out of the
    // text.
    const toml::table* table(const toml::table& parent, std::string_view key, int parentLine)
    {
        const toml::node* n = parent.get(key);
        if (!n) {
            fail(parentLine, std::string(key), "缺少此项");
            return nullptr;
        }
        if (!n->is_table()) {
            fail(lineOf(*n), std::string(key), "应为表");
            return nullptr;
        }
        return n->as_table();
    }

    // A required entry of `t`; nothing (noted) when it is missing.
    const toml::node* entry(const toml::table& t, std::string_view key, const std::string& path)
    {
        const toml::node* n = t.get(key);
        if (!n) fail(lineOf(t), path, "缺少此项");
        return n;
    }

    std::optional<double> real(const toml::node& n, const std::string& path)
    {
        std::optional<double> v;
        // An integer is accepted where a real is wanted, so low = 4 means the same as low = 4.0.
        if (n.is_integer()) v = static_cast<double>(n.as_integer()->get());
        if (n.is_floating_point()) v = n.as_floating_point()->get();
        if (!v) {
            fail(lineOf(n), path, "应为数值");
        } else if (!std::isfinite(*v)) {
            // TOML itself allows nan and inf. Refusing them here means the range tests made on the
            // result meet finite numbers.
            fail(lineOf(n), path, "应为有限数值");
            v.reset();
        }
        return v;
    }

    std::optional<long long> whole(const toml::node& n, const std::string& path)
    {
        if (!n.is_integer()) {
            fail(lineOf(n), path, "应为整数");
            return std::nullopt;
        }
        return n.as_integer()->get();
    }

    std::optional<std::string> text(const toml::node& n, const std::string& path)
    {
        if (!n.is_string()) {
            fail(lineOf(n), path, "应为文字（加引号）");
            return std::nullopt;
        }
        return n.as_string()->get();
    }

    // The numbers of an array that must hold `count` of them (count 0: not
    // known, any length); nothing when any is wrong.
    std::optional<std::vector<double>> reals(const toml::node& n, const std::string& path, int count)
    {
        const toml::array* a = n.as_array();
        if (!a) {
            fail(lineOf(n), path, "应为数值数组，如 [4.0, 20.0]");
            return std::nullopt;
        }
        std::vector<double> out;
        bool good = true;
        // Goes on after a bad element so that each one is reported under its own position. A wrong
        // length is reported as well, and either kind of mistake withholds the whole list.
        for (std::size_t i = 0; i < a->size(); ++i) {
            const auto v = real(*a->get(i), item(path, i));
            good = good && v;
            if (v) out.push_back(*v);
        }
        if (count > 0 && static_cast<int>(a->size()) != count) {
            fail(lineOf(n), path, "应有 " + std::to_string(count) + " 个数值");
            good = false;
        }
        return good ? std::optional(out) : std::nullopt;
    }
};

// True when the target and both end values are good.
bool readOutput(Reader& r, const toml::table& root, Recipe& recipe, const board::Edition* edition)
{
    const toml::table* t = r.table(root, "output", 0);
    if (!t) return false;
    r.unknownKeys(*t, "output.", {"target", "low", "high"});
    const board::TargetInfo* target = nullptr;
    if (const toml::node* n = r.entry(*t, "target", "output.target")) {
        if (const auto name = r.text(*n, "output.target")) {
            // With an unknown edition there is no list of targets to search. The edition's own
            // error is already noted, so the target draws no second one and stays null.
            if (edition) {
                for (const board::TargetInfo& row : board::targetsOf(*edition)) {
                    if (row.caption == *name) target = &row;
                }
                if (!target) {
                    r.fail(lineOf(*n), "output.target",
                           std::string(edition->name) + " 没有输出目标“" + *name + "”");
                } else if (board::isRtd(target->target)) {
                    // The RTD targets need a signal generator at the board's
                    // input, which the line does not drive.
                    r.fail(lineOf(*n), "output.target", "生产线不能校准热电阻目标“" + *name + "”（需信号发生器）");
                    // Cleared so that the function returns false below, as it does for a name that
                    // was not found.
                    target = nullptr;
                }
            }
            recipe.target = *name;
        }
    }
    // Plain values beside flags: optional<double> here trips a false
    // maybe-uninitialized warning of GCC 12.
    double low = 0.0, high = 0.0;
    bool haveLow = false, haveHigh = false;
    // Both ends are read before the target is judged, so a missing or mistyped low or high is
    // reported even when the target is wrong.
    const toml::node* lowNode = r.entry(*t, "low", "output.low");
    const toml::node* highNode = r.entry(*t, "high", "output.high");
    if (lowNode) {
        const auto v = r.real(*lowNode, "output.low");
        haveLow = v.has_value();
        low = v.value_or(0.0);
    }
    if (highNode) {
        const auto v = r.real(*highNode, "output.high");
        haveHigh = v.has_value();
        high = v.value_or(0.0);
    }
    // The full scale comes from the target, so without one there is no range to test the ends
    // against.
    if (!target) return false;
    const board::TargetMarks marks = board::marking(target->target);
    const double fullScale = board::outputFullScale(marks);
    recipe.targetCode = target->recordCode;
    recipe.currentOutput = marks.currentKind();
    const std::string range = "应在 0 到 " + number(fullScale) + (recipe.currentOutput ? " mA" : " V") + " 之间";
    if (haveLow && (low < 0 || low > fullScale)) {
        r.fail(lineOf(*lowNode), "output.low", range);
        // Dropping the flag skips the comparison of low with high, which would add a second error
        // for the same mistake.
        haveLow = false;
    }
    if (haveHigh && (high < 0 || high > fullScale)) {
        r.fail(lineOf(*highNode), "output.high", range);
        haveHigh = false;
    }
    if (!haveLow || !haveHigh) return false;
    // Equal ends are refused too: low = 4 with high = 4 leaves no span.
    if (!(high > low)) {
        r.fail(lineOf(*highNode), "output.high", "应大于 low");
        return false;
    }
    // Stored just when both ends are good, so a true result tells readPoints that it may test
    // against them.
    recipe.low = low;
    recipe.high = high;
    return true;
}

void readPoints(Reader& r, const toml::table& root, Recipe& recipe, bool rangeKnown)
{
    const toml::table* t = r.table(root, "points", 0);
    if (!t) return;
    r.unknownKeys(*t, "points.",
                  {"temperature_count", "pressure_count", "temperatures", "standard_values", "pressures"});
    // Gives 0 for a missing, mistyped or out-of-range count. reals takes 0 as "any length", so a
    // bad count does not also put the blame on the lists that depend on it.
    auto count = [&](std::string_view key, int lo, int hi) {
        const std::string path = "points." + std::string(key);
        const toml::node* n = r.entry(*t, key, path);
        if (!n) return 0;
        const auto v = r.whole(*n, path);
        if (!v) return 0;
        if (*v < lo || *v > hi) {
            r.fail(lineOf(*n), path, "应为 " + std::to_string(lo) + " 到 " + std::to_string(hi));
            return 0;
        }
        return static_cast<int>(*v);
    };
    const int rows = count("temperature_count", kMinRows, kMaxRows);
    const int columns = count("pressure_count", kMinColumns, kMaxColumns);
    recipe.temperatureCount = rows;
    recipe.pressureCount = columns;

    if (const toml::node* n = r.entry(*t, "temperatures", "points.temperatures")) {
        if (const auto v = r.reals(*n, "points.temperatures", rows)) {
            for (std::size_t i = 0; i < v->size(); ++i) {
                if ((*v)[i] < kMinTemperature || (*v)[i] > kMaxTemperature) {
                    r.fail(lineOf(*n->as_array()->get(i)), item("points.temperatures", i),
                           "温度超出温箱范围 " + number(kMinTemperature) + " 到 " + number(kMaxTemperature) + " ℃");
                }
            }
            // Stored even when a temperature is out of range; the noted error already keeps the
            // recipe from being handed out.
            recipe.temperatures = *v;
        }
    }
    if (const toml::node* n = r.entry(*t, "standard_values", "points.standard_values")) {
        if (const auto v = r.reals(*n, "points.standard_values", columns)) {
            // Without a known range, low and high hold no checked values, so the whole test is
            // skipped.
            for (std::size_t i = 0; rangeKnown && i < v->size(); ++i) {
                if ((*v)[i] < recipe.low || (*v)[i] > recipe.high) {
                    r.fail(lineOf(*n->as_array()->get(i)), item("points.standard_values", i),
                           "标准值应在 low 与 high 之间（" + number(recipe.low) + " 到 " + number(recipe.high) + "）");
                }
            }
            recipe.standardValues = *v;
        }
    }
    if (const toml::node* n = r.entry(*t, "pressures", "points.pressures")) {
        if (const auto v = r.reals(*n, "points.pressures", columns)) {
            bool good = true;
            for (std::size_t i = 0; i < v->size(); ++i) {
                const int line = lineOf(*n->as_array()->get(i));
                if ((*v)[i] < kMinPressureKpa || (*v)[i] > kMaxPressureKpa) {
                    r.fail(line, item("points.pressures", i),
                           "压力超出台架范围 " + std::to_string(static_cast<long long>(kMinPressureKpa)) + " 到 " +
                               std::to_string(static_cast<long long>(kMaxPressureKpa)) + " kPa");
                    good = false;
                }
                // Compares with the earlier entries and stops at the first match: 0, 100, 0 notes
                // that entry 3 equals entry 1. Two equal pressures would leave the order of their
                // standard values undefined.
                for (std::size_t k = 0; k < i; ++k) {
                    if ((*v)[k] == (*v)[i]) {
                        r.fail(line, item("points.pressures", i), "与 " + item("points.pressures", k) + " 压力相同");
                        good = false;
                        break;
                    }
                }
            }
            // A faulty list is not stored. Its size then differs from that of the standard values,
            // and the order check below is skipped.
            if (good) recipe.pressuresKpa = *v;
        }
    }
    // The standard values in the pressures' order: all rising with the
    // pressure, or all falling (an inverted output); never two the same.
    const std::vector<double>& p = recipe.pressuresKpa;
    const std::vector<double>& v = recipe.standardValues;
    // The sizes differ when one of the lists failed, and a direction needs at least two points.
    if (p.size() == v.size() && p.size() >= 2) {
        std::vector<std::size_t> order(p.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Sorts positions rather than values, so both lists keep their written order and messages
        // can name the entry as the user wrote it.
        std::sort(order.begin(), order.end(), [&p](std::size_t a, std::size_t b) { return p[a] < p[b]; });
        // The values at the lowest and highest pressure set the direction. Pressures 100, 0, 50
        // with values 20, 4, 12 read 4, 12, 20 in pressure order and pass. With 3 in place of 12
        // they read 4, 3, 20: rising overall, but failing at the first step.
        const bool rising = v[order.back()] > v[order.front()];
        const toml::node* n = t->get("standard_values");
        for (std::size_t k = 1; n && k < order.size(); ++k) {
            const double before = v[order[k - 1]];
            const double now = v[order[k]];
            if (rising ? now > before : now < before) continue;
            r.fail(lineOf(*n), "points.standard_values",
                   now == before ? "两列标准值相同（" + item("points.standard_values", order[k - 1]) + "、" +
                                       item("points.standard_values", order[k]) + "）"
                                 : "标准值应随压力全部递增或全部递减");
            // One report is enough, since a single misplaced value can upset both of its
            // neighbours.
            break;
        }
    }
}

void readSettle(Reader& r, const toml::table& root, Recipe& recipe)
{
    const toml::table* t = r.table(root, "settle", 0);
    if (!t) return;
    r.unknownKeys(*t, "settle.", {"counts", "reads", "time_limit"});
    if (const toml::node* n = r.entry(*t, "counts", "settle.counts")) {
        const auto v = r.whole(*n, "settle.counts");
        if (v && (*v <= 0 || *v > kMaxSettleCounts))
            r.fail(lineOf(*n), "settle.counts", "应为 1 到 " + std::to_string(kMaxSettleCounts));
        // Clamped before the cast, since a 64-bit value may not fit an int. An out-of-range value
        // has been reported above, so the clamped one does not reach a caller.
        if (v) recipe.settleCounts = static_cast<int>(std::clamp<long long>(*v, 0, kMaxSettleCounts));
    }
    if (const toml::node* n = r.entry(*t, "reads", "settle.reads")) {
        const auto v = r.whole(*n, "settle.reads");
        // At least two reads are required.
        if (v && (*v < 2 || *v > kMaxSettleReads))
            r.fail(lineOf(*n), "settle.reads", "应为 2 到 " + std::to_string(kMaxSettleReads));
        if (v) recipe.settleReads = static_cast<int>(std::clamp<long long>(*v, 0, kMaxSettleReads));
    }
    if (const toml::node* n = r.entry(*t, "time_limit", "settle.time_limit")) {
        const auto v = r.real(*n, "settle.time_limit");
        if (v && !(*v > 0 && *v <= kMaxSettleSeconds))
            r.fail(lineOf(*n), "settle.time_limit", "应大于 0 秒，最多 " + number(kMaxSettleSeconds) + " 秒");
        // The same pattern as for the whole numbers: the mistake is noted first, then the value is
        // forced into range.
        if (v) recipe.settleSeconds = std::clamp(*v, 0.0, kMaxSettleSeconds);
    }
}

void readAsLeft(Reader& r, const toml::table& root, Recipe& recipe)
{
    const toml::node* n = root.get("as_left");
    // This section may be left out, and the recipe then keeps its initial values. If the key is
    // there, it must be a table, which the next call checks.
    if (!n) return;
    const toml::table* t = r.table(root, "as_left", 0);
    if (!t) return;
    r.unknownKeys(*t, "as_left.", {"tolerance", "check_pressures", "check_temperatures"});
    if (const toml::node* tol = t->get("tolerance")) {
        const auto v = r.real(*tol, "as_left.tolerance");
        if (v && !records::acceptedTolerance(*v))
            r.fail(lineOf(*tol), "as_left.tolerance", "应大于 0，最多 " + number(kMaxTolerancePercent) + " %");
        if (v) recipe.tolerancePercent = *v;
    }
    // Each list: 1 to its limit of numbers, each within the bench's range.
    const auto list = [&](const char* key, std::size_t limit, double lo, double hi, const char* unit,
                          std::vector<double>& into) {
        const toml::node* n = t->get(key);
        if (!n) return;
        const std::string path = std::string("as_left.") + key;
        // Passing 0 lets any length through, since these lists have an upper limit rather than a
        // fixed count. An empty array comes back as an empty list and is refused just below.
        const auto v = r.reals(*n, path, 0);
        if (!v) return;
        if (v->empty() || v->size() > limit) {
            r.fail(lineOf(*n), path, "应有 1 到 " + std::to_string(limit) + " 个数值");
            return;
        }
        bool good = true;
        for (std::size_t i = 0; i < v->size(); ++i)
            if ((*v)[i] < lo || (*v)[i] > hi) {
                r.fail(lineOf(*n->as_array()->get(i)), item(path, i),
                       "超出台架范围 " + number(lo) + " 到 " + number(hi) + " " + unit);
                good = false;
            }
        // Replaces the recipe's list as a whole or not at all; one value out of range leaves the
        // earlier content in place.
        if (good) into = *v;
    };
    list("check_pressures", kMaxCheckPoints, kMinPressureKpa, kMaxPressureKpa, "kPa", recipe.checkPressuresKpa);
    list("check_temperatures", kMaxCheckTemperatures, kMinTemperature, kMaxTemperature, "℃", recipe.checkTemperatures);
}

void readStations(Reader& r, const toml::table& root, Recipe& recipe)
{
    const toml::node* n = root.get("stations");
    if (!n) {
        r.fail(0, "stations", "缺少工位，至少 1 个");
        return;
    }
    const toml::array* a = n->as_array();
    // Tested before the form, so that stations = [] is answered with the allowed number of
    // stations rather than with a remark on its form.
    if (a && a->empty()) {
        r.fail(lineOf(*n), "stations", "工位应为 1 到 " + std::to_string(kMaxStations) + " 个");
        return;
    }
    if (!a || !a->is_array_of_tables()) {
        r.fail(lineOf(*n), "stations", "应为 [[stations]] 表");
        return;
    }
    // Does not return: the stations are still read, so their own mistakes show up in the same run.
    if (a->size() > static_cast<std::size_t>(kMaxStations)) {
        r.fail(lineOf(*n), "stations", "工位应为 1 到 " + std::to_string(kMaxStations) + " 个");
    }
    for (std::size_t i = 0; i < a->size(); ++i) {
        // Every element is known to be a table from the check above, so the pointer can be
        // followed without a test.
        const toml::table& s = *a->get(i)->as_table();
        const std::string key = item("stations", i);
        r.unknownKeys(s, key + ".", {"port", "label"});
        Station station;
        // Starts as the line of the station's table and moves to that of the port once it is read.
        // checkStationPorts reports this line later, when the document is gone.
        station.line = lineOf(s);
        if (const toml::node* p = r.entry(s, "port", key + ".port")) {
            if (const auto port = r.text(*p, key + ".port")) {
                station.port = *port;
                station.line = lineOf(*p);
                const std::string problem = textProblem(*port, kMaxPortLength);
                if (isComPort(*port)) {
                    // Upper case makes com5 and COM5 count as the same port below, and
                    // checkStationPorts recognises such ports by this prefix.
                    station.port.replace(0, 3, "COM");
                } else if (port->empty() || port->front() != '/') {
                    r.fail(lineOf(*p), key + ".port", "端口应为 COMn 或设备路径（如 /dev/ttyUSB0）");
                } else if (!problem.empty()) {
                    r.fail(lineOf(*p), key + ".port", "设备路径" + problem);
                }
                // Looks back at the stations read so far, so the repeated entry is reported rather
                // than the first. An empty port has its own error and is not called a duplicate.
                for (const Station& earlier : recipe.stations) {
                    if (!station.port.empty() && earlier.port == station.port) {
                        r.fail(lineOf(*p), key + ".port", "端口重复");
                        break;
                    }
                }
            }
        }
        if (const toml::node* l = s.get("label")) {
            if (const auto label = r.text(*l, key + ".label")) {
                // A label with a problem is not stored, so it stays empty and takes no part in the
                // duplicate check.
                if (const std::string problem = textProblem(*label, kMaxLabelLength); !problem.empty())
                    r.fail(lineOf(*l), key + ".label", "标签" + problem);
                else
                    station.label = *label;
                for (const Station& earlier : recipe.stations) {
                    if (!station.label.empty() && earlier.label == station.label) {
                        r.fail(lineOf(*l), key + ".label", "标签重复");
                        break;
                    }
                }
            }
        }
        // Added even when something is wrong with it, so that a later station with the same port
        // or label is still noticed.
        recipe.stations.push_back(std::move(station));
    }
}

}  // namespace

std::string RecipeError::text() const
{
    std::string out = "配方";
    if (line > 0) out += "第 " + std::to_string(line) + " 行";
    if (!key.empty()) out += " " + key;
    return out + "：" + message;
}

RecipeResult parseRecipe(std::string_view text)
{
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        // A syntax error leaves no document to inspect, so it is returned alone, with the parser's
        // own description and line.
        RecipeError error{static_cast<int>(e.source().begin.line), {}, "格式错误（" + std::string(e.description()) + "）"};
        return {std::nullopt, {std::move(error)}};
    }

    Reader r;
    Recipe recipe;
    r.unknownKeys(root, "", {"edition", "output", "points", "settle", "as_left", "stations"});
    const board::Edition* edition = nullptr;
    if (const toml::node* n = r.entry(root, "edition", "edition")) {
        if (const auto name = r.text(*n, "edition")) {
            for (const board::Edition& e : kEditions) {
                if (e.name == *name) edition = &e;
            }
            if (!edition) r.fail(lineOf(*n), "edition", "版本应为 RM38V104 或 RM38V102");
            // The name is kept even when it matches no edition; the error noted above then
            // withholds the recipe.
            recipe.edition = *name;
        }
    }
    // Must come before readPoints, which needs both the result and the low and high stored on the
    // way.
    const bool rangeKnown = readOutput(r, root, recipe, edition);
    readPoints(r, root, recipe, rangeKnown);
    readSettle(r, root, recipe);
    readAsLeft(r, root, recipe);
    readStations(r, root, recipe);
    // A single mistake withholds the whole recipe, so a caller gets either a complete one or a
    // list of reasons.
    if (!r.errors.empty()) return {std::nullopt, std::move(r.errors)};
    return {std::move(recipe), {}};
}

// Tests what depends on this machine rather than on the text. COM ports are put to the caller's
// mapping function and other ports are looked up as paths; the result is empty when each one is
// found.
std::vector<RecipeError> checkStationPorts(const Recipe& recipe, const std::function<bool(int)>& comMapped)
{
    std::vector<RecipeError> errors;
    for (std::size_t i = 0; i < recipe.stations.size(); ++i) {
        const Station& s = recipe.stations[i];
        const std::string key = item("stations", i) + ".port";
        if (s.port.rfind("COM", 0) == 0) {
            // The number follows the three letters: "COM12" asks for 12.
            if (!comMapped(std::atoi(s.port.c_str() + 3)))
                errors.push_back({s.line, key, s.port + " 不在端口映射中（ports.conf）"});
            continue;
        }
        std::error_code ec;
        // The error_code form does not throw; a path that cannot be examined counts as absent.
        if (!std::filesystem::exists(s.port, ec)) errors.push_back({s.line, key, "设备不存在：" + s.port});
    }
    return errors;
}

RecipeResult loadRecipe(const std::filesystem::path& path)
{
    const RecipeResult unreadable{std::nullopt, {{0, {}, "无法读取配方文件 " + path.string()}}};
    std::error_code ec;
    // Refuses directories and devices before opening, because on some platforms a directory opens
    // and fails only on reading.
    if (!std::filesystem::is_regular_file(path, ec)) return unreadable;
    std::ifstream in(path, std::ios::binary);
    if (!in) return unreadable;
    std::ostringstream text;
    text << in.rdbuf();
    // Just the input stream is tested. Copying an empty file sets the fail bit on the output
    // stream, so such a file goes on to the parser and is reported for its missing keys.
    if (in.bad()) return unreadable;
    return parseRecipe(text.str());
}

}  // namespace rm::line
