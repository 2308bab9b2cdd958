/*
 * Holds one constant table of output targets per edition and answers questions about a set of
 * marks: its full scale, its clamp factor, the output to trim and its record code. Table lookups
 * go through the edition, while the scale functions depend on the marks alone. An RTD mark may
 * stand beside an electrical one, so the order in which the two are examined decides each answer.
 */
#include "board/targets.h"

namespace rm::board {

namespace {

constexpr TargetInfo kStandard[] = {
    {.target = Target::Absolute5V, .button = "Command_juedui_v", .caption = "5V绝对", .command = "AVS_VO2",
     .voltage = true, .clampFactor = 5.0, .recordCode = 0},
    {.target = Target::Current, .button = "Command_dianliu", .caption = "电流", .command = "AVS_MA0",
     .voltage = false, .clampFactor = kCurrentFullScale, .recordCode = 1},
    {.target = Target::Ratio5V, .button = "Command_bili_v", .caption = "5V比例", .command = "AVS_VO1",
     .voltage = true, .clampFactor = 5.0, .recordCode = 2},
    {.target = Target::Volt10, .button = "Command_10V", .caption = "10V", .command = "AVS_VO3", .voltage = true,
     .clampFactor = 11.0, .recordCode = 3},
    {.target = Target::Pt100, .button = "Command_PT100", .caption = "PT100", .command = "", .voltage = false,
     .clampFactor = 0.0, .recordCode = 4},
    {.target = Target::Pt1000, .button = "Command_PT1000", .caption = "PT1000", .command = "", .voltage = false,
     .clampFactor = 0.0, .recordCode = 5},
};

// The first four rows are copied from the standard table, so shared targets keep their record
// codes. Code 4 means 3V绝对 here but PT100 there: a code can be read only together with its
// edition.
constexpr TargetInfo kThreeVolt[] = {
    kStandard[0],
    kStandard[1],
    kStandard[2],
    kStandard[3],
    {.target = Target::Absolute3V, .button = "Command_juedui_v3", .caption = "3V绝对", .command = "AVS_VO2",
     .voltage = true, .clampFactor = 3.3, .recordCode = 4},
};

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

std::span<const TargetInfo> targetsOf(const Edition& edition)
{
    if (edition.threeVolt()) return kThreeVolt;
    return kStandard;
}

const TargetInfo* targetInfo(const Edition& edition, Target target)
{
    // The result points into a constant table, so it stays valid for the whole run.
    for (const TargetInfo& t : targetsOf(edition))
        if (t.target == target) return &t;
    return nullptr;
}

bool isRtd(Target target) { return target == Target::Pt100 || target == Target::Pt1000; }

TargetMarks marking(Target target)
{
    if (isRtd(target)) return {.electrical = std::nullopt, .rtd = target};
    return {.electrical = target, .rtd = std::nullopt};
}

double clampFactor(const TargetMarks& marks)
{
    // Pt100 only stands in for "no electrical mark" here; it leaves the switch, and the RTD mark
    // then decides between 24 and 0.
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
    // PT100 beside 10V counts as both kinds, passes this test and gets 11. With nothing marked the
    // voltage kind holds as well, which leads to the final 0.
    if (!marks.voltageKind()) return kCurrentFullScale;
    if (marks.electrical) return electricalFullScale(*marks.electrical);
    return 0.0;
}

double voltageFullScaleOfDacHigh(double highReading)
{
    return highReading <= kFiveVoltDacHigh ? kFiveVoltFullScale : kTenVoltFullScale;
}

std::optional<Target> dacOutput(const TargetMarks& marks)
{
    if (!marks.any()) return std::nullopt;
    if (!marks.voltageKind()) return Target::Current;
    return marks.electrical;
}

int recordCode(const Edition& edition, const TargetMarks& marks)
{
    // The RTD mark is tried first, so PT1000 beside 10V gives 5, not 3. A mark that the edition's
    // table lacks is passed over, and the next one is tried.
    for (const auto& t : {marks.rtd, marks.electrical})
        if (t)
            if (const TargetInfo* info = targetInfo(edition, *t)) return info->recordCode;
    return -1;
}

double spanErrorPercent(double reading, double standard, double span) { return (reading - standard) / span * 100.0; }

}  // namespace rm::board
