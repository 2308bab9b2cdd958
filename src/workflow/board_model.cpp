/*
 * Describes the output targets of a board through two static tables and a set of full-scale
 * constants. The edition picks the table in targetsOf, and targetInfo and recordCode search
 * whichever table it returns. The scale functions work from TargetMarks alone and do not look at
 * the edition. The conversion of raw ADC words stands apart from both and keeps no state.
 */
#include "workflow/board_model.h"

namespace rm::workflow {

namespace {

constexpr std::int64_t kAdcWordRange = 0x1000000;  // 2^24

constexpr TargetInfo kStandard[] = {
    {.target = Target::Absolute5V, .button = "Command_juedui_v", .caption = "5V绝对", .command = "AVS_VO2",
     .voltage = true, .clampFactor = 5.0, .recordCode = 0},
    {.target = Target::Current, .button = "Command_dianliu", .caption = "电流", .command = "AVS_MA0",
     .voltage = false, .clampFactor = 24.0, .recordCode = 1},
    {.target = Target::Ratio5V, .button = "Command_bili_v", .caption = "5V比例", .command = "AVS_VO1",
     .voltage = true, .clampFactor = 5.0, .recordCode = 2},
    {.target = Target::Volt10, .button = "Command_10V", .caption = "10V", .command = "AVS_VO3", .voltage = true,
     .clampFactor = 11.0, .recordCode = 3},
    {.target = Target::Pt100, .button = "Command_PT100", .caption = "PT100", .command = "", .voltage = false,
     .clampFactor = 0.0, .recordCode = 4},
    {.target = Target::Pt1000, .button = "Command_PT1000", .caption = "PT1000", .command = "", .voltage = false,
     .clampFactor = 0.0, .recordCode = 5},
};

// The first four entries are copied by position, so reordering kStandard changes this table too.
// Code 4 means Absolute3V here but Pt100 in kStandard, so a stored code can be read only together
// with its edition.
constexpr TargetInfo kThreeVolt[] = {
    kStandard[0],
    kStandard[1],
    kStandard[2],
    kStandard[3],
    {.target = Target::Absolute3V, .button = "Command_juedui_v3", .caption = "3V绝对", .command = "AVS_VO2",
     .voltage = true, .clampFactor = 3.3, .recordCode = 4},
};

constexpr double kCurrentFullScale = 24.0;
constexpr double kFiveVoltFullScale = 5.03;  // both 5 V paths span 5.03 V
constexpr double kTenVoltFullScale = 11.0;
constexpr double kThreeVoltFullScale = 3.3;
constexpr double kFiveVoltDacHigh = 5.0;

double electricalFullScale(Target t)
{
    switch (t) {
    case Target::Current: return kCurrentFullScale;
    case Target::Absolute5V:
    case Target::Ratio5V: return kFiveVoltFullScale;
    case Target::Volt10: return kTenVoltFullScale;
    case Target::Absolute3V: return kThreeVoltFullScale;
    case Target::Pt100:
    case Target::Pt1000: break;
    }
    return 0.0;
}

}  // namespace

// Bits above the low 24 are dropped first. A word above kAdcWordSign then has 2^24 subtracted, so
// 0xFFFFFF becomes -1, while a word equal to kAdcWordSign stays positive.
std::int32_t signedAdcWord(std::uint32_t raw)
{
    raw &= 0xFFFFFF;
    if (raw > kAdcWordSign) return static_cast<std::int32_t>(static_cast<std::int64_t>(raw) - kAdcWordRange);
    return static_cast<std::int32_t>(raw);
}

std::int32_t signedAdcWord(std::uint8_t high, std::uint8_t middle, std::uint8_t low)
{
    return signedAdcWord(std::uint32_t{high} << 16 | std::uint32_t{middle} << 8 | low);
}

std::span<const TargetInfo> targetsOf(const services::Edition& edition)
{
    if (edition.threeVolt()) return kThreeVolt;
    return kStandard;
}

// The pointer leads into a static table and stays valid for the whole run; null means the edition
// does not offer the target.
const TargetInfo* targetInfo(const services::Edition& edition, Target target)
{
    for (const TargetInfo& t : targetsOf(edition))
        if (t.target == target) return &t;
    return nullptr;
}

bool isRtd(Target target) { return target == Target::Pt100 || target == Target::Pt1000; }

double clampFactor(const TargetMarks& marks)
{
    // Pt100 stands in for a missing electrical mark, so that case leaves the switch and the RTD
    // mark decides. Absolute5V gives 5.0 here but 5.03 in outputFullScale, so the two functions
    // are not interchangeable.
    switch (marks.electrical.value_or(Target::Pt100)) {
    case Target::Current: return kCurrentFullScale;
    case Target::Absolute5V: return 5.0;
    case Target::Ratio5V: return kFiveVoltFullScale;
    case Target::Volt10: return kTenVoltFullScale;
    case Target::Absolute3V: return kThreeVoltFullScale;
    case Target::Pt100:
    case Target::Pt1000: break;
    }
    return marks.rtd ? kCurrentFullScale : 0.0;
}

double outputFullScale(const TargetMarks& marks)
{
    if (!marks.voltageKind()) return kCurrentFullScale;
    if (marks.electrical) return electricalFullScale(*marks.electrical);
    return 0.0;
}

double voltageFullScaleOfDacHigh(double highReading)
{
    // The limit is inclusive: a reading of 5.0 selects 5.03, and 5.01 already selects 11.0.
    return highReading <= kFiveVoltDacHigh ? kFiveVoltFullScale : kTenVoltFullScale;
}

std::optional<Target> dacOutput(const TargetMarks& marks)
{
    if (!marks.any()) return std::nullopt;
    if (!marks.voltageKind()) return Target::Current;
    return marks.electrical;
}

int recordCode(const services::Edition& edition, const TargetMarks& marks)
{
    // The RTD mark takes precedence. A mark that the edition's table lacks is passed over, so with
    // the three-volt table an RTD mark gives way to the electrical one.
    for (const auto& t : {marks.rtd, marks.electrical})
        if (t)
            if (const TargetInfo* info = targetInfo(edition, *t)) return info->recordCode;
    return -1;
}

}  // namespace rm::workflow
