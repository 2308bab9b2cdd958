/*
 * Holds the entries of the register lists as tables and small generators, and converts clamp
 * values to and from their register bytes. Callers look a list up by control name and get its
 * entries in field-code order, so inserting, removing or moving an entry changes the code that
 * each later one stands for. The copy and mirror tables tie main-page lists to engineering lists
 * by the same index. The spans handed out point at constant tables in this file and stay valid for
 * the whole run.
 */
#include "chip/option_lists.h"

#include <cmath>
#include <cstdio>

#include "board/registers.h"
#include "link/numtext.h"

namespace rm::chip {

namespace {

std::vector<std::string> rateEntries()
{
    // The last two entries read the same but stand for codes 14 and 15. Merging them would leave
    // code 15 without an entry.
    return {"2.4kHz",           "1.2kHz",           "600Hz",           "300Hz",
            "150Hz",            "75Hz",             "37.5Hz",          "18.75Hz",
            "10Hz(60Hz陷波器)", "10Hz(50/60Hz陷波器)", "5Hz(60Hz陷波器)", "5Hz(50Hz陷波器)",
            "2.5Hz(60Hz陷波器)", "2.5Hz(50Hz陷波器)", "禁用",            "禁用"};
}

// Fifteen gains, indexes 0 to 14. The list made from them has a sixteenth entry, so index 15 must
// not be used on pressureGains().
constexpr int kGains[] = {1, 2, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256};

std::vector<std::string> pressureGainEntries()
{
    std::vector<std::string> e;
    for (int g : kGains) e.push_back(std::to_string(g));
    e.push_back("1禁用BUFFER");
    return e;
}

// "禁用", then k × 50 µA for k = 1..last.
std::vector<std::string> excitationEntries(int last)
{
    std::vector<std::string> e{"禁用"};
    // The index is also the multiplier: entry 3 reads "150uA", and with last = 15 the list ends at
    // "750uA".
    for (int k = 1; k <= last; ++k) e.push_back(std::to_string(k * 50) + "uA");
    return e;
}

std::vector<std::string> quitOwiEntries()
{
    std::vector<std::string> e{"永久退出"};
    // Entry j stands for j × 50 ms: entry 20 reads "1000mS" and entry 255 "12750mS". With entry 0
    // that makes 256 entries, one for each value of a byte.
    for (int j = 1; j <= 255; ++j) e.push_back(std::to_string(j * 50) + "mS");
    return e;
}

constexpr std::string_view kEngineeringLists[] = {
    "Combo_OUT_MODE", "Combo_fault_lvl", "Combo_OWI_AC_EN", "Combo_OWI_WINDOW", "Combo_JEFT_LVL",
    "Combo_ref_select", "Combo_DAC_REF", "Combo_GIG_GAIN", "Combo_INPUT_SWAP", "Combo_raw_p",
    "Combo_EXT_TEMP", "Combo_GAIN_T", "Combo_RAW_T", "Combo_GAIN_P", "Combo_odr_p",
    "Combo_ODR_T", "Combo_IEXC1", "Combo_IEXC2",
};

// Combo_odr_p_set starts as a copy of Combo_odr_p but has no pair in kMirrors, so its selection is
// not tied to that list afterwards. It is also the one copy that starts with its first entry
// selected.
constexpr ListCopy kCopies[] = {
    {"Combo_sp_pga", "Combo_GAIN_P", false},     {"Combo_odr_p_set", "Combo_odr_p", true},
    {"Combo_odr_p_shidi", "Combo_odr_p", false}, {"Combo_ODR_T_set", "Combo_ODR_T", false},
    {"Combo_IEXC1_set", "Combo_IEXC1", false},   {"Combo_IEXC2_set", "Combo_IEXC2", false},
};

// Some twins have their own wording from mainPageOwnEntries. As only the index is shared, both
// lists of a pair need the same number of entries in the same order.
constexpr ListMirror kMirrors[] = {
    {"Combo_GAIN_P", "Combo_sp_pga"},     {"Combo_ref_select", "Combo_ref_set"},
    {"Combo_GAIN_T", "Combo_GAIN_T_set"}, {"Combo_EXT_TEMP", "Combo_EXT_TEMP_set"},
    {"Combo_IEXC1", "Combo_IEXC1_set"},   {"Combo_IEXC2", "Combo_IEXC2_set"},
    {"Combo_odr_p", "Combo_odr_p_shidi"}, {"Combo_ODR_T", "Combo_ODR_T_set"},
};

// Register byte from a clamp value: floor(x + 0.5), refused outside 0..255.
std::optional<double> clampValue(std::string_view text)
{
    // Asked first so that text which is no number gives nothing, rather than whatever readNumber
    // makes of it.
    if (!link::isNumeric(text)) return std::nullopt;
    return link::readNumber(text);
}

}  // namespace

std::vector<std::string> engineeringEntries(std::string_view list)
{
    if (list == "Combo_OUT_MODE")
        return {"电压输出", "电压输出", "电流环输出", "电流环输出", "PDM输出", "PWM输出", "保留", "禁用模拟输出"};
    if (list == "Combo_fault_lvl") return {"报警电流3.375mA", "报警电流21.75mA"};
    if (list == "Combo_OWI_AC_EN") return {"单线OWI通信模式", "双线OWI通信模式"};
    if (list == "Combo_OWI_WINDOW") return {"10-80mS时间", "无限长时间"};
    if (list == "Combo_JEFT_LVL") return {"VDD=5.0V", "VDD=3.3V"};
    if (list == "Combo_ref_select") return {"VREFP输出4.0V", "VREFP输出2.5V"};
    if (list == "Combo_DAC_REF") return {"5.0V", "3.3V", "1.2V", "VDD比例方式"};
    if (list == "Combo_GIG_GAIN") return {"1", "2", "4", "8"};
    if (list == "Combo_INPUT_SWAP") return {"正常输入", "正负输入交换"};
    if (list == "Combo_raw_p") return {"校准后PADC存入", "未校准PADC存入"};
    if (list == "Combo_EXT_TEMP") return {"内部温度传感器", "外部温度传感器"};
    // Codes 2 and 3 both read "4 X"; the repeat keeps the index equal to the code.
    if (list == "Combo_GAIN_T") return {"1 X", "2 X", "4 X", "4 X"};
    if (list == "Combo_RAW_T") return {"校准后TADC存入", "未校准TADC存入"};
    if (list == "Combo_GAIN_P") return pressureGainEntries();
    if (list == "Combo_odr_p" || list == "Combo_ODR_T") return rateEntries();
    if (list == "Combo_IEXC1") return excitationEntries(15);
    if (list == "Combo_IEXC2") {
        // One current fewer than Combo_IEXC1: entries 0 to 14 match that list, and index 15 is the
        // external resistor instead of 750 µA.
        auto e = excitationEntries(14);
        e.push_back("外置电阻产生IEXC1");
        return e;
    }
    if (list == "Combo_quit_owi_cnt") return quitOwiEntries();
    return {};
}

std::span<const std::string_view> engineeringLists() { return kEngineeringLists; }

std::vector<std::string> mainPageOwnEntries(std::string_view list)
{
    if (list == "Combo_ref_set") return {"4.0", "2.5"};
    if (list == "Combo_EXT_TEMP_set") return {"内部", "外部"};
    if (list == "Combo_GAIN_T_set") return {"1X", "2X", "4X", "4X"};
    if (list == "Combo_jz_temnum") return {"1", "2", "3"};
    // The text, not the index, is the number here: entry 0 reads "2".
    if (list == "Combo_jz_ylnum") return {"2", "3", "4"};
    return {};
}

std::span<const ListCopy> mainPageCopies() { return kCopies; }

std::span<const ListMirror> listMirrors() { return kMirrors; }

std::span<const int> pressureGains() { return kGains; }

double clampHighValue(int code, double fullScale) { return board::clampHighFraction(code) * fullScale; }

double clampLowValue(int code, double fullScale) { return board::clampLowFraction(code) * fullScale; }

std::string clampText(double value) { return link::formatNumber(value, "0.000"); }

std::optional<std::uint8_t> clampHighCode(std::string_view text, double fullScale)
{
    const auto v = clampValue(text);
    // Written as a negated comparison so that a NaN full scale is refused along with zero and
    // negative ones, before the division below.
    if (!v || !(fullScale > 0.0)) return std::nullopt;
    // With a full scale of 5, entry 1 is shown as "4.990". Its fraction 0.998 lies about 1.02
    // steps of 128/65535 below 1, which rounds back to code 1.
    return board::clampHighCode(*v / fullScale);
}

std::optional<std::uint8_t> clampLowCode(std::string_view text, double fullScale)
{
    const auto v = clampValue(text);
    if (!v || !(fullScale > 0.0)) return std::nullopt;
    // With a full scale of 5, entry 10 is shown as "0.098". That is about 10.04 steps, which
    // rounds back to code 10.
    return board::clampLowCode(*v / fullScale);
}

std::string plainNumber(double value)
{
    // Zero has no finite logarithm, and converting an infinite or NaN exponent to int would be
    // undefined, so these leave before it is computed.
    if (value == 0.0 || !std::isfinite(value)) return "0";
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    // Chosen for 15 significant digits: 1234.5 has exponent 3 and gets 11 decimals, 0.00025 has
    // exponent -4 and gets 18. From 1e14 upward no decimals are left.
    const int decimals = exponent >= 14 ? 0 : 14 - exponent;
    std::string s = link::fixedText(value, decimals);
    // Zeros are stripped only behind a decimal point, otherwise a whole number ending in zeros
    // would shrink. "1.00000000000000" loses its zeros, then the bare point, and becomes "1".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

}  // namespace rm::chip
