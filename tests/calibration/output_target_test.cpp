// Output target selection on the step 2 frame, against the simulated tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "calibration/output_target.h"
#include "chip/option_lists.h"
#include "fixtures/program_bench.h"

namespace {

using namespace rm::calibration;
using rm::ui::kButtonFace;
using rm::ui::kGreen;
using rmtest::ProgramBench;

// Notes what the output target asks of the calibration grid and the shell.
struct Spies final : rm::workflow::PointGrid, rm::workflow::WindowOpener {
    void divideEqually() override { ++divisions; }
    void pressureCountChanged() override { ++pointCounts; }
    void setPressureCountIndex(int) override {}
    void setRowWords(int, const std::vector<long long>&) override {}
    rm::workflow::Outcome collect(int, int) override { return rm::workflow::Outcome::done(); }
    void setTemperatureRows(const std::vector<double>&) override {}
    void setStandardValues(const std::vector<double>&) override {}
    rm::workflow::Outcome collectTemperatureWord(int) override { return rm::workflow::Outcome::done(); }
    const rm::workflow::PointTable& table() const override { return table_; }
    rm::workflow::PointTable table_;
    void openOfflineDefaults() override { ++offlineOpened; }
    void openRtdWindow(rm::board::Target element) override
    {
        // The caption comes from the standard edition's table whichever edition the bench runs,
        // and the result is dereferenced at once, so the element has to be a target of that table.
        rtdOpened.push_back(std::string(rm::board::targetInfo(rm::board::kStandardEdition, element)->caption));
    }
    void hideRtdWindow() override { ++rtdHidden; }

    std::vector<std::string> rtdOpened;
    int rtdHidden = 0;
    int offlineOpened = 0;
    int divisions = 0;
    int pointCounts = 0;
};

// A started program whose calibration grid and window opener are replaced by the spies. Tests
// press real buttons and then read the simulated tool, the controls and the spies' counters.
struct TargetBench {
    explicit TargetBench(rm::board::Edition edition = rm::board::kStandardEdition) : rig(edition)
    {
        rig.startUp();
        rig.links().allowStandIns();
        // The constructor body runs after both members are built, so spies exists here although it
        // is declared after rig. The casts choose which of its two interfaces is being provided.
        rig.links().provide(static_cast<rm::workflow::PointGrid&>(spies));
        rig.links().provide(static_cast<rm::workflow::WindowOpener&>(spies));
        // Both meters start with a reading, so a test can tell a cleared box, a dashed box and an
        // untouched one apart.
        rig.box("Text_VOL").setText("1.234V");
        rig.box("Text_AMP").setText("12.345mA");
    }
    const rm::workflow::TargetQueries& target() { return rig.links().targets(); }
    // Finds the target's row in the bench's own edition and returns that row's button. A target
    // the edition does not list throws, which ends the test instead of pressing some other button.
    rm::ui::CommandButton& button(Target t)
    {
        for (const TargetInfo& s : targetsOf(rig.edition))
            if (s.target == t) return rig.button(s.button);
        throw std::out_of_range("target");
    }
    // Only these targets carry the green mark.
    void expectMarks(std::initializer_list<Target> green, const std::string& context = {})
    {
        // Walks through the edition's whole target list, so a mark left behind on a target that
        // was not named fails too. An empty list demands that no target is green.
        for (const TargetInfo& s : targetsOf(rig.edition)) {
            const bool expected = std::find(green.begin(), green.end(), s.target) != green.end();
            EXPECT_EQ(rig.button(s.button).backColor(), expected ? kGreen : kButtonFace) << s.caption << " " << context;
        }
    }
    bool running(const char* timer) { return rig.get<rm::ui::Timer>(timer).enabled(); }
    const std::string& clampHigh0() { return rig.list("Combo_CLAMPH").list(0); }
    // Makes the tool answer "Err" to this one command. Call it after any selection that still has
    // to succeed with the same command.
    void refuse(const std::string& command)
    {
        rmsim::Misbehaviour refusal;
        refusal.onlyFor = command;
        refusal.answer = "Err";
        rig.tool().misbehave(refusal);
    }

    ProgramBench rig;
    Spies spies;
};

// Runs each row of both editions on a fresh bench, so the counters and marks seen belong to a
// single click.
TEST(OutputTarget, EachElectricalTargetSwitchesTheToolAndTheMeters)
{
    for (rm::board::Edition edition : {rm::board::kStandardEdition, rm::board::kThreeVoltEdition}) {
        for (const TargetInfo& row : targetsOf(edition)) {
            // Rows without a command switch nothing in the tool; the RTD targets are such rows and
            // have their own test below.
            if (row.command.empty()) continue;
            TargetBench b(edition);
            const std::string context = std::string(edition.name) + " " + std::string(row.caption);
            b.rig.button(row.button).click();

            EXPECT_EQ(b.rig.newCommands(), std::vector<std::string>{std::string(row.command)}) << context;
            b.expectMarks({row.target}, context);
            EXPECT_EQ(b.running("Timer_VOT"), row.voltage) << context;
            EXPECT_EQ(b.running("Timer_amp"), !row.voltage) << context;
            // The meter that now measures is emptied for its first reading, the other one is
            // dashed out. A voltage target turns "1.234V" into "" and "12.345mA" into "-------".
            EXPECT_EQ(b.rig.box("Text_VOL").text(), row.voltage ? "" : "-------") << context;
            EXPECT_EQ(b.rig.box("Text_AMP").text(), row.voltage ? "-------" : "") << context;
            EXPECT_EQ(b.spies.divisions, 1) << context;
            EXPECT_EQ(b.clampHigh0(), rm::chip::clampText(row.clampFactor)) << context;
            // One entry for each value of a clamp byte, 0 to 255. Refilling the lists leaves
            // nothing selected, hence the index of -1 on the next line.
            EXPECT_EQ(b.rig.list("Combo_CLAMPL").listCount(), 256) << context;
            EXPECT_EQ(b.rig.list("Combo_CLAMPH").listIndex(), -1) << context;
            // Only the standard edition hides the RTD window on an electrical selection.
            EXPECT_EQ(b.spies.rtdHidden, edition.threeVolt() ? 0 : 1) << context;
            EXPECT_EQ(b.target().recordCode(), row.recordCode) << context;
        }
    }
}

TEST(OutputTarget, TenVoltsAfterCurrentAnsweredOk)
{
    TargetBench b;
    b.button(Target::Current).click();
    b.button(Target::Volt10).click();
    b.expectMarks({Target::Volt10});
    EXPECT_TRUE(b.running("Timer_VOT"));
    EXPECT_FALSE(b.running("Timer_amp"));
    EXPECT_EQ(b.rig.box("Text_AMP").text(), "-------");
    EXPECT_EQ(b.clampHigh0(), "11.000");
    EXPECT_EQ(b.rig.tool().tool().path(), rmsim::OutputPath::Voltage10);
}

TEST(OutputTarget, TenVoltsAfterCurrentRefusedKeepsTheCurrentMark)
{
    TargetBench b;
    b.button(Target::Current).click();
    // Set after the current target was accepted, so the bench holds a valid selection that the
    // refused one could damage.
    b.refuse("AVS_VO3");
    // Drops the command of the first click, so the next check sees only what the 10 V click sent.
    b.rig.newCommands();
    b.button(Target::Volt10).click();

    EXPECT_EQ(b.rig.newCommands(), std::vector<std::string>{"AVS_VO3"});
    b.expectMarks({Target::Current});
    EXPECT_TRUE(b.running("Timer_amp"));
    EXPECT_FALSE(b.running("Timer_VOT"));
    EXPECT_EQ(b.spies.divisions, 1);  // from the current selection only
    EXPECT_TRUE(b.rig.messages.messages().empty());
    // The clamp lists already show the new target's scale.
    EXPECT_EQ(b.clampHigh0(), "11.000");
    EXPECT_EQ(b.rig.list("Combo_CLAMPL").list(0), "0.000");
    EXPECT_EQ(b.rig.tool().tool().path(), rmsim::OutputPath::Current);
    // One call for each click: the RTD window is hidden even when the tool then refuses the
    // target.
    EXPECT_EQ(b.spies.rtdHidden, 2);
}

TEST(OutputTarget, RtdTargetsExcludeOnlyEachOther)
{
    TargetBench b;
    b.button(Target::Current).click();
    b.button(Target::Pt100).click();
    // Taken after the two setup clicks, so the later comparison shows only what the change from
    // PT100 to PT1000 does.
    const int divisions = b.spies.divisions;
    b.rig.newCommands();
    // Refilling the lists would reset the index to -1, so an index that is still 5 at the end
    // proves they were left alone.
    b.rig.list("Combo_CLAMPH").setListIndex(5);

    b.button(Target::Pt1000).click();
    b.expectMarks({Target::Current, Target::Pt1000});
    EXPECT_TRUE(b.rig.newCommands().empty());
    EXPECT_EQ(b.spies.rtdOpened, (std::vector<std::string>{"PT100", "PT1000"}));
    EXPECT_EQ(b.rig.list("Combo_CLAMPH").listIndex(), 5);  // lists untouched
    EXPECT_EQ(b.spies.divisions, divisions);
    // With an electrical and an RTD target marked together, the RTD target supplies the record
    // code.
    EXPECT_EQ(b.target().recordCode(), 5);
}

// A stored code acts like a press of the matching button: electrical targets send their command,
// RTD targets open their window and send nothing.
TEST(OutputTarget, StoredRecordCodeAtStartUp)
{
    struct Case {
        rm::board::Edition edition;
        int code;
        std::vector<Target> marked;
        std::vector<std::string> commands;
        std::vector<std::string> rtd;
    };
    // The same code can mean different targets: 4 is PT100 in the standard edition and the 3 V
    // output in the three-volt one. Codes without a target, such as 7, -1 or 5 on the three-volt
    // board, mark nothing, send nothing and open nothing.
    const Case kCases[] = {
        {rm::board::kStandardEdition, 3, {Target::Volt10}, {"AVS_VO3"}, {}},
        {rm::board::kStandardEdition, 0, {Target::Absolute5V}, {"AVS_VO2"}, {}},
        {rm::board::kStandardEdition, 4, {Target::Pt100}, {}, {"PT100"}},
        {rm::board::kStandardEdition, 5, {Target::Pt1000}, {}, {"PT1000"}},
        {rm::board::kStandardEdition, 7, {}, {}, {}},
        {rm::board::kStandardEdition, -1, {}, {}, {}},
        {rm::board::kThreeVoltEdition, 4, {Target::Absolute3V}, {"AVS_VO2"}, {}},
        {rm::board::kThreeVoltEdition, 5, {}, {}, {}},
    };
    for (const Case& c : kCases) {
        TargetBench b(c.edition);
        b.rig.main->startupSteps().pressStoredOutputTarget(c.code);
        const std::string context = std::string(c.edition.name) + " code " + std::to_string(c.code);
        for (const TargetInfo& s : targetsOf(c.edition)) {
            const bool green = std::find(c.marked.begin(), c.marked.end(), s.target) != c.marked.end();
            EXPECT_EQ(b.rig.button(s.button).backColor(), green ? kGreen : kButtonFace) << context << " " << s.caption;
        }
        EXPECT_EQ(b.rig.newCommands(), c.commands) << context;
        EXPECT_EQ(b.spies.rtdOpened, c.rtd) << context;
    }
    TargetBench v3(rm::board::kThreeVoltEdition);
    v3.rig.main->startupSteps().pressStoredOutputTarget(4);
    EXPECT_EQ(v3.clampHigh0(), "3.300");
}

TEST(OutputTarget, StoredTargetRefusedByTheToolIsNotMarked)
{
    TargetBench b;
    b.refuse("AVS_MA0");
    b.rig.main->startupSteps().pressStoredOutputTarget(1);
    b.expectMarks({});
    EXPECT_FALSE(b.target().anyTargetMarked());
    // The clamp lists take the scale of the refused target, here 24 for current, because they do
    // not depend on the tool's answer.
    EXPECT_EQ(b.clampHigh0(), "24.000");
}

TEST(OutputTarget, QueriesReadTheMarks)
{
    TargetBench b;
    EXPECT_FALSE(b.target().anyTargetMarked());
    EXPECT_FALSE(b.target().currentKind());
    // With nothing marked the kind counts as voltage, the full scale is 0, the record code is -1
    // and the clamp factors are empty rather than zero.
    EXPECT_TRUE(b.target().voltageKind());
    EXPECT_EQ(b.target().fullScaleFactor(), 0.0);
    EXPECT_EQ(b.target().recordCode(), -1);
    EXPECT_FALSE(b.target().clampDisplayFactor());
    EXPECT_FALSE(b.target().clampHighFactor());
    EXPECT_FALSE(b.target().clampLowFactor());

    b.button(Target::Ratio5V).click();
    EXPECT_EQ(b.target().fullScaleFactor(), 5.03);
    EXPECT_EQ(b.target().clampLowFactor(), 5.03);
    EXPECT_TRUE(b.target().voltageKind());

    b.button(Target::Volt10).click();
    b.button(Target::Pt100).click();  // the RTD window's voltage output
    // Both kinds are true at once here: PT100 counts as current and the marked 10 V as voltage.
    // The full scale follows the electrical mark, 11.0, while the record code follows the RTD
    // mark, 4.
    EXPECT_TRUE(b.target().currentKind());
    EXPECT_TRUE(b.target().voltageKind());
    EXPECT_EQ(b.target().fullScaleFactor(), 11.0);
    EXPECT_EQ(b.target().recordCode(), 4);

    // Sets the marks directly to leave an RTD target without an electrical one. It then counts as
    // current only, and the full scale falls back to 24.
    b.rig.links().targetSelection().setMarks({.electrical = std::nullopt, .rtd = rm::board::Target::Pt100});
    EXPECT_TRUE(b.target().currentKind());
    EXPECT_FALSE(b.target().voltageKind());
    EXPECT_EQ(b.target().fullScaleFactor(), 24.0);
    EXPECT_EQ(b.target().clampHighFactor(), 24.0);

    TargetBench v3(rm::board::kThreeVoltEdition);
    v3.button(Target::Absolute3V).click();
    EXPECT_EQ(v3.target().fullScaleFactor(), 3.3);
    EXPECT_EQ(v3.target().clampDisplayFactor(), 3.3);
    // On the three-volt board only the display factor has a value. The high and low factors stay
    // empty, so callers must test them before use.
    EXPECT_FALSE(v3.target().clampHighFactor());
    EXPECT_FALSE(v3.target().clampLowFactor());
    EXPECT_TRUE(v3.target().voltageKind());
}

TEST(OutputEndValues, HighVoltageOutOfRangeBecomesTen)
{
    TargetBench b;
    auto& vjh = b.rig.box("Text_bs_vjh");
    for (const char* text : {"12", "-0.5"}) {
        b.rig.messages.clear();
        // Cleared in each round, so the count covers one bad text. It must end at 1 although the
        // box changes twice, first to the bad text and then to "10".
        b.spies.pointCounts = 0;
        vjh.setText(text);
        EXPECT_EQ(b.rig.messages.messages(), std::vector<std::string>{"电压满度数据设置范围不合适，请修改"}) << text;
        EXPECT_EQ(vjh.text(), "10");
        EXPECT_EQ(b.spies.pointCounts, 1) << "the standard values follow the corrected text";
        vjh.setText("4.5");
    }
    b.rig.messages.clear();
    vjh.setText("abc");  // reads 0: accepted
    EXPECT_TRUE(b.rig.messages.messages().empty());
    vjh.setText("11");
    EXPECT_TRUE(b.rig.messages.messages().empty());

    b.spies.pointCounts = 0;
    // The other three end values have no range message to trigger here; each change notifies the
    // grid once and nothing goes to the tool while the text is being edited.
    for (const char* box : {"Text_bs_vjl", "Text_bs_ajl", "Text_bs_ajh"}) b.rig.box(box).setText("7");
    EXPECT_EQ(b.spies.pointCounts, 3);
    EXPECT_TRUE(b.rig.newCommands().empty());
}

TEST(OutputEndValues, CurrentEndValuesGoToTheToolWhenLeft)
{
    TargetBench b;
    auto& ajl = b.rig.box("Text_bs_ajl");
    auto& ajh = b.rig.box("Text_bs_ajh");
    ajl.setText("4");
    // The box needs the focus first, because the command is sent when the focus leaves it.
    ajl.setFocus();
    ajh.setFocus();
    EXPECT_EQ(b.rig.newCommands(), std::vector<std::string>{"AJZL=4"});
    EXPECT_EQ(ajl.text(), "4.000");  // the tool's answer
    EXPECT_EQ(b.rig.tool().tool().store().ajzl, 4.0);
    // The text is not checked before it is sent: "x" goes out as it stands, and the box then shows
    // the tool's "Err".
    ajh.setText("x");
    b.rig.box("Text_bs_vjl").setFocus();
    EXPECT_EQ(b.rig.newCommands(), std::vector<std::string>{"AJZH=x"});
    EXPECT_EQ(ajh.text(), "Err");
    b.rig.box("Text_bs_vjh").setFocus();  // the voltage boxes send nothing
    EXPECT_TRUE(b.rig.newCommands().empty());
}

TEST(OutputEndValues, SaveSendsAllFourAndStoresThem)
{
    TargetBench b;
    // An empty box is still sent, as "AJZL=". Its "Err" answer does not stop the other three
    // values or the closing save command.
    b.rig.box("Text_bs_ajl").setText("");
    b.rig.box("Text_bs_ajh").setText("20");
    b.rig.box("Text_bs_vjl").setText("0.5");
    b.rig.box("Text_bs_vjh").setText("4.5");
    // Disabled beforehand, so finding the frame enabled at the end shows that saving switched it
    // on.
    b.rig.get<rm::ui::Frame>("Frame_3").setEnabled(false);
    b.rig.button("Command_JZ_SAVE").click();
    EXPECT_EQ(b.rig.newCommands(),
              (std::vector<std::string>{"AJZL=", "AJZH=20", "VJZL=0.5", "VJZH=4.5", "A_V_SAVE!"}));
    EXPECT_EQ(b.rig.box("Text_bs_ajl").text(), "Err");
    EXPECT_EQ(b.rig.box("Text_bs_vjh").text(), "4.500");
    EXPECT_EQ(b.rig.status(), "SAVE_OK");
    EXPECT_TRUE(b.rig.get<rm::ui::Frame>("Frame_3").enabled());
    EXPECT_EQ(b.rig.tool().tool().savedStore().vjzh, 4.5);
}

TEST(OutputEndValues, OfflineButtonOpensTheDefaultsDialog)
{
    TargetBench b;
    b.rig.button("Command_tuoji").click();
    EXPECT_EQ(b.spies.offlineOpened, 1);
    EXPECT_TRUE(b.rig.newCommands().empty());
}

}  // namespace
