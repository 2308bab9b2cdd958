// What a caller learns when an action fails: automatic gain, "计算写入"
// with its burn, and the range migration's three actions, each on the
// program bench with a rig that lets it fail. The failure reaches the
// caller as a failed outcome carrying what the operator was told (the
// message box or the status text), or, for a step that fails without a
// word, marked as not shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chip/chip_texts.h"
#include "chip/eeprom_burn.h"
#include "coefficients/computation_steps.h"
#include "operator.h"
#include "records/range_migration.h"

namespace {

using rm::workflow::Outcome;
using rmtest::Operator;

// "自动增益" as the window's click runs it, with the full-scale pressure on
// when the program asks for it; `whenAsked` then happens to the rig.
Outcome autoGain(Operator& op, const std::function<void(Operator&)>& whenAsked = nullptr)
{
    op.sim().setPressureFraction(0);
    op.bench.messages.onMessage = [&op, &whenAsked](const std::string& text) {
        if (text != rm::chip::kMessageApplyHighPressure) return;
        op.sim().setPressureFraction(1.0);
        if (whenAsked) whenAsked(op);
    };
    Outcome r = op.bench.links().settings().autoGain();
    op.bench.messages.onMessage = nullptr;
    return r;
}

// The frames the tool receives for the chip state query, the burn's start
// and its progress query.
constexpr const char* kChipStateFrame = "OWIRA=0N=0";
constexpr const char* kBurnStartFrame = "OWIWA=106N=0D=46";  // EE_PROG 0x2E
constexpr const char* kBurnProgressFrame = "OWIRA=106N=0";

bool isChipStateRead(const std::string& frame) { return frame == kChipStateFrame; }

// From now on the chip answers its state query as a chip that has left
// its one-wire mode (not 129).
void chipLeavesOwi(Operator& op)
{
    rmsim::Misbehaviour left;
    left.onlyFor = kChipStateFrame;
    left.answer = "0";
    op.bench.tool().misbehave(left);
}

void toSettings(Operator& op)
{
    op.activate();
    op.calibrateDac();
    op.activate();
    op.settings();
}

// Of the frames an action sends on a board that answers throughout, the
// one at which the chip is to stop answering.
using Pick = std::function<std::size_t(const std::vector<std::string>&)>;

// The burn's link probe: the second chip state query before the burn
// starts (EE_PROG 0x2E), the chip state check between them.
std::size_t burnProbe(const std::vector<std::string>& frames)
{
    std::size_t i = frames.size();
    for (std::size_t j = 0; j < frames.size(); ++j)
        if (frames[j] == kBurnStartFrame) i = j;
    int seen = 0;
    while (i-- > 0)
        if (isChipStateRead(frames[i]) && ++seen == 2) return i;
    ADD_FAILURE() << "no burn in the write";
    return frames.size();
}

void toComputation(Operator& op)
{
    op.toCollect();
    op.collect(3);
}

void eeProgStaysBusy(Operator& op)
{
    rmsim::Misbehaviour busy;
    busy.onlyFor = kBurnProgressFrame;
    busy.answer = "46";
    op.bench.tool().misbehave(busy);
}

struct Case {
    const char* name;
    std::function<void(Operator&)> before;  // the steps taken first
    std::function<Outcome(Operator&)> action;
    // The fault: the chip stops answering at the frame `chipFailsAt` picks
    // (measured on a board that answers throughout), or what `fault` does to
    // the rig beforehand.
    Pick chipFailsAt;
    std::function<void(Operator&)> fault;
    std::string message;
    bool shown;
};

Outcome computeAndWrite(Operator& op) { return op.bench.links().coefficients().computeAndWrite(); }

const Case kCases[] = {
    // The chip stops answering once the full-scale word is read.
    {"AutoGainWhoseSettingsFindTheChipGone", toSettings,
     [](Operator& op) { return autoGain(op, [](Operator& o) { o.bench.tool().failChip(1); }); }, nullptr, nullptr,
     rm::chip::kStatusConnectionFailed, false},
    {"AutoGainWhoseSettingsFindTheChipOutOfOwi", toSettings,
     [](Operator& op) { return autoGain(op, chipLeavesOwi); }, nullptr, nullptr, rm::chip::kStatusConnectionFailed,
     true},
    {"WriteWhoseBurnNeverEnds", toComputation, computeAndWrite, nullptr, eeProgStaysBusy,
     rm::chip::kStatusBurnFailed, true},
    {"WriteWhoseBurnFindsNoChip", toComputation, computeAndWrite, burnProbe, nullptr,
     rm::coefficients::kStatusReadFailed, true},
    {"MigrationReadFromASilentBoard", [](Operator& op) { op.activate(); },
     [](Operator& op) { return op.bench.links().scaling().readBoard(); }, nullptr,
     [](Operator& op) { op.bench.tool().failChip(); }, rm::chip::kStatusConnectionFailed, true},
    {"MigrationWithoutItsNewHighEnd", [](Operator& op) { op.activate(); },
     [](Operator& op) { return op.bench.links().scaling().compute(); }, nullptr, nullptr,
     rm::records::kMessageNoNewHigh, true},
    {"RestoreWhoseStoreNeverEnds", [](Operator& op) { op.activate(); },
     [](Operator& op) { return op.bench.links().scaling().restore(); }, nullptr, eeProgStaysBusy,
     rm::records::kOutcomeStoreFailed, false},
};

class FailedAction : public ::testing::TestWithParam<Case> {};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

TEST_P(FailedAction, ReachesTheCallerWithWhatTheOperatorWasTold)
{
    const Case& c = GetParam();
    auto prepared = [&c] {
        auto op = std::make_unique<Operator>(rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20);
        op->startUp();
        c.before(*op);
        op->bench.newCommands();
        op->bench.messages.clear();
        return op;
    };
    std::size_t chipFailsAt = 0;
    if (c.chipFailsAt) {
        auto healthy = prepared();
        ASSERT_TRUE(c.action(*healthy)) << healthy->bench.status();
        chipFailsAt = c.chipFailsAt(healthy->bench.newCommands());
    }

    auto op = prepared();
    if (c.chipFailsAt) op->bench.tool().failChip(static_cast<int>(chipFailsAt));
    if (c.fault) c.fault(*op);
    const Outcome r = c.action(*op);

    EXPECT_FALSE(r);
    EXPECT_EQ(r.message(), c.message);
    EXPECT_EQ(r.shown(), c.shown);
    const std::string status = op->bench.status();
    const std::vector<std::string>& boxes = op->bench.messages.messages();
    const bool told = status.rfind(c.message, 0) == 0 || std::find(boxes.begin(), boxes.end(), c.message) != boxes.end();
    EXPECT_EQ(told, c.shown) << "status \"" << status << "\", last message \"" << op->bench.messages.last() << "\"";
}

INSTANTIATE_TEST_SUITE_P(Actions, FailedAction, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Automatic gain is done only once its settings are applied with the gain
// it found.
TEST(AutoGain, IsDoneOnlyWhenItsSettingsAreApplied)
{
    for (const bool chipLeaves : {false, true}) {
        Operator op(rm::board::kStandardEdition, rmtest::kCurrentLoop, 4, 20);
        op.startUp();
        toSettings(op);
        const Outcome r = chipLeaves ? autoGain(op, chipLeavesOwi) : autoGain(op);
        EXPECT_EQ(r.ok(), !chipLeaves);
        EXPECT_EQ(op.bench.button("Command_autoset_pga").backColor(), chipLeaves ? rm::ui::kRed : rm::ui::kGreen);
        EXPECT_EQ(op.bench.button("Command_set_ok").backColor(), chipLeaves ? rm::ui::kRed : rm::ui::kGreen);
    }
}

}  // namespace
