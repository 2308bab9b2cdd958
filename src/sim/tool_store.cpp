/*
 * Gives each stored value a text key and converts between the two. The table built by slots() is
 * the single link between keys and fields: queries, changes and the state file all go through it.
 * formatStore() writes the same texts that answer a query, and parseStore() feeds each line to
 * setStoreValue(), so file and commands obey the same number rules. Numbers are converted with
 * from_chars and to_chars, which ignore the locale.
 */
#include "tool_store.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace rmsim {
namespace {

enum class Kind { Raw, Value };

// Exactly one pointer is set, the one that matches kind; check kind before dereferencing.
struct Slot {
    const char* key;
    Kind kind;
    std::int32_t* raw;
    double* value;
};

// The pointers lead into s and are valid only while it lives. The order here is also the order of
// lines in the state file, and a value added here is picked up by query, set, save and load.
std::vector<Slot> slots(ToolStore& s)
{
    return {
        {"A_ADL", Kind::Raw, &s.ammeter.adl, nullptr},   {"A_ADH", Kind::Raw, &s.ammeter.adh, nullptr},
        {"A_DSL", Kind::Value, nullptr, &s.ammeter.dsl}, {"A_DSH", Kind::Value, nullptr, &s.ammeter.dsh},
        {"V_ADL", Kind::Raw, &s.voltmeter.adl, nullptr}, {"V_ADH", Kind::Raw, &s.voltmeter.adh, nullptr},
        {"V_DSL", Kind::Value, nullptr, &s.voltmeter.dsl}, {"V_DSH", Kind::Value, nullptr, &s.voltmeter.dsh},
        {"AJZL", Kind::Value, nullptr, &s.ajzl},         {"AJZM", Kind::Value, nullptr, &s.ajzm},
        {"AJZH", Kind::Value, nullptr, &s.ajzh},         {"VJZL", Kind::Value, nullptr, &s.vjzl},
        {"VJZM", Kind::Value, nullptr, &s.vjzm},         {"VJZH", Kind::Value, nullptr, &s.vjzh},
    };
}

std::string_view trimmed(std::string_view t)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
    return t;
}

}  // namespace

std::optional<double> decimalNumber(std::string_view text)
{
    text = trimmed(text);
    // from_chars does not accept a leading "+".
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end pointer rejects trailing text such as "4.0mA"; isfinite rejects "inf" and "nan",
    // which from_chars does parse.
    if (text.empty() || ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

std::string fixedText(double value, int decimals)
{
    char buf[64];
    const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // Reached when the fixed form does not fit the buffer, as with 1e300.
    if (ec != std::errc()) return "0";
    std::string out(buf, p);
    // At three decimals -0.0004 prints as "-0.000" and becomes "0.000"; "-0.001" holds another
    // digit and keeps its sign.
    if (out.find_first_not_of("-0.") == std::string::npos && out.front() == '-') out.erase(0, 1);  // no "-0.000"
    return out;
}

ToolStore factoryStore(std::uint32_t seed)
{
    ToolStore s;
    const MeterTraits a = ammeterTraitsFor(seed);
    const MeterTraits v = voltmeterTraitsFor(seed);
    // The raw points come from the meter's own conversion of the two true values, so calibration
    // matches this seed's meter at those points.
    s.ammeter = {meterRaw(4.0, a), meterRaw(20.0, a), 4.0, 20.0};
    s.voltmeter = {meterRaw(1.0, v), meterRaw(10.0, v), 1.0, 10.0};
    return s;
}

const std::vector<std::string>& storeKeys()
{
    static const std::vector<std::string> keys = [] {
        ToolStore s;
        std::vector<std::string> k;
        for (const Slot& slot : slots(s)) k.emplace_back(slot.key);
        return k;
    }();
    return keys;
}

std::optional<std::string> storeValue(const ToolStore& store, std::string_view key)
{
    // slots() needs a store it can point into for writing, so a copy stands in for the const one.
    ToolStore copy = store;
    for (const Slot& slot : slots(copy)) {
        if (key != slot.key) continue;
        return slot.kind == Kind::Raw ? std::to_string(*slot.raw) : fixedText(*slot.value, 3);
    }
    return std::nullopt;
}

bool setStoreValue(ToolStore& store, std::string_view key, std::string_view text)
{
    for (const Slot& slot : slots(store)) {
        if (key != slot.key) continue;
        const auto v = decimalNumber(text);
        if (!v) return false;
        if (slot.kind == Kind::Raw) {
            // Keeps the rounded value well inside the 32-bit range, so the cast cannot overflow.
            // Halves round away from zero: 10126.5 is stored as 10127.
            if (*v < -1e9 || *v > 1e9) return false;
            *slot.raw = static_cast<std::int32_t>(std::lround(*v));
        } else {
            *slot.value = *v;
        }
        return true;
    }
    return false;
}

std::string formatStore(const ToolStore& store)
{
    std::string out = "# debugging tool: meter calibration constants and output set points\n";
    // Values pass through their three-decimal text, so a set point of 4.0004 works as such in
    // memory but reloads as 4.000.
    for (const std::string& key : storeKeys()) out += key + "=" + *storeValue(store, key) + "\n";
    return out;
}

void parseStore(std::string_view text, ToolStore& store)
{
    while (!text.empty()) {
        const auto nl = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, nl));
        // A last line without a newline is still processed, and the emptied text then ends the
        // loop.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (line.empty() || line.front() == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // The result is ignored on purpose of tolerance: a bad line leaves its value alone and the
        // rest still apply. When a key occurs twice, the later valid line wins.
        setStoreValue(store, trimmed(line.substr(0, eq)), line.substr(eq + 1));
    }
}

bool saveStore(const ToolStore& store, const std::string& path)
{
    // Written beside the target and then renamed over it, so a failed write leaves the previous
    // state file untouched.
    const std::string temp = path + ".tmp";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (!f) return false;
        f << formatStore(store);
        // Flushing brings out write errors before the old file is replaced; the end of this block
        // closes the stream ahead of the rename.
        if (!f.flush()) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

bool loadStore(ToolStore& store, const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    parseStore(ss.str(), store);
    return true;
}

}  // namespace rmsim
