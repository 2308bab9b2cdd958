// The tool settings page (meter constants) and the offline-defaults dialog.
#include <gtest/gtest.h>

#include <filesystem>

#include "records/tool_settings.h"
#include "fixtures/program_bench.h"

namespace {

using namespace rm::ui;
using rmtest::ProgramBench;

// Fixture for tests that need a connected tool. The tool pointer stays null until start() runs,
// since each test picks its own tool configuration and edition there. The bench's bus hands out
// the simulated tool by reference, so the fixture only observes it.
struct ToolSettings : ::testing::Test {
    ProgramBench rig;
    rmsim::ToolSim* tool = nullptr;
    // The edition and the simulated tool are in place before build(). Connecting goes through the
    // real button, and its green colour is the sign that the link is up.
    void start(rmsim::ToolConfig config = {}, rm::board::Edition edition = rm::board::kStandardEdition)
    {
        rig.edition = edition;
        tool = &rig.bus.attachTool(3, config);
        rig.build();
        rig.button("Command_LJ_EVM").click();
        ASSERT_EQ(rig.button("Command_LJ_EVM").backColor(), kGreen);
        // Both timers are stopped before the log is cleared, so the exact log comparisons see only
        // the commands a test triggers itself.
        rig.get<Timer>("Timer_VOT").setEnabled(false);
        rig.get<Timer>("Timer_amp").setEnabled(false);
        tool->clearLog();
    }
    Window& dialog() { return rig.main->offlineDefaults(); }
    // The text boxes form a control array per kind, so target("ajz", 1) is Text1_ajz[1], the box
    // written as AJZM; index 0 is the low target.
    TextBox& target(const char* kind, int i) { return dialog().array<TextBox>(std::string("Text1_") + kind)[i]; }
};

TEST_F(ToolSettings, CaptureTakesTheRawCountAndSendsNothingElse)
{
    start();
    rig.button("Command_V_cjL").click();
    EXPECT_EQ(tool->commandLog(), (std::vector<std::string>{"V_ADC"}));
    // The expected count is read from the simulator, so the test does not depend on a fixed
    // number.
    EXPECT_EQ(rig.box("Text_V_ADL").text(), std::to_string(tool->tool().voltmeterRaw()));
}

TEST_F(ToolSettings, TheThreeVoltAmmeterCaptureLowDoesNothing)
{
    start({}, rm::board::kThreeVoltEdition);
    rig.box("Text_A_ADL").setText("123");
    rig.button("Command_A_cjL").click();
    // An empty log and an untouched box show that the low button is inert in this edition. The
    // high button then sends A_ADC, which proves that the silence did not come from a dead link.
    EXPECT_TRUE(tool->commandLog().empty());
    EXPECT_EQ(rig.box("Text_A_ADL").text(), "123");
    rig.button("Command_A_cjH").click();
    EXPECT_EQ(tool->commandLog(), (std::vector<std::string>{"A_ADC"}));
}

TEST_F(ToolSettings, WriteAllSendsTheFourBoxesAndSaves)
{
    start();
    rig.box("Text_A_ADL").setText("10000");
    // Text that is not a number is sent as typed. Its rejection does not stop the sequence: the
    // save command still follows and succeeds.
    rig.box("Text_A_DSH").setText("x");
    rig.button("Command_A_qx").click();
    EXPECT_EQ(tool->commandLog(), (std::vector<std::string>{"W_A_ADL=10000", "W_A_ADH=" + rig.box("Text_A_ADH").text(),
                                                            "W_A_DSL=" + rig.box("Text_A_DSL").text(), "W_A_DSH=x",
                                                            "A_V_SAVE!"}));
    EXPECT_EQ(rig.box("Text_A_ADL").text(), "10000");
    EXPECT_EQ(rig.box("Text_A_DSH").text(), "Err");  // the tool's answer goes back into the box
    EXPECT_EQ(rig.status(), "SAVE_OK");
    EXPECT_TRUE(rig.messages.messages().empty());
}

TEST_F(ToolSettings, TheDialogReportsTheSaveByItsExactReply)
{
    // Nothing creates the parent folder, so the simulator cannot write its state file there and
    // the save fails.
    const std::string blocked = (std::filesystem::path(rig.folder.str()) / "no-such-folder" / "tool.state").string();
    for (const auto& [stateFile, message] : {std::pair<std::string, std::string>{"", "数据已写入，保存成功"},
                                             std::pair<std::string, std::string>{blocked, "数据写入异常！"}}) {
        // Each case needs its own bench because the state file is fixed when the tool is attached.
        ProgramBench fresh;
        rmsim::ToolConfig config;
        config.stateFile = stateFile;
        rmsim::ToolSim& t = fresh.bus.attachTool(3, config);
        fresh.build();
        fresh.button("Command_LJ_EVM").click();
        fresh.button("Command_tuoji").click();
        Window& d = fresh.main->offlineDefaults();
        d.array<TextBox>("Text1_ajz")[1].setText("11");
        // Opening the dialog already reads the targets. Clearing the log afterwards leaves the
        // write sequence alone: seven commands, with the current middle target at index 1, the
        // first voltage target at 3 and the save last.
        t.clearLog();

        d.get<CommandButton>("Command_wr").click();

        EXPECT_EQ(fresh.messages.messages(), (std::vector<std::string>{message}));
        const auto& log = t.commandLog();
        ASSERT_EQ(log.size(), 7u);
        EXPECT_EQ(log[1], "AJZM=11");
        EXPECT_EQ(log[3], "VJZL=" + d.array<TextBox>("Text1_vjz")[0].text());
        EXPECT_EQ(log[6], "A_V_SAVE!");
    }
}

TEST_F(ToolSettings, TheDialogReadsOnOpeningAndRefreshesTheMainPageOnClosing)
{
    start();
    rig.button("Command_tuoji").click();
    EXPECT_TRUE(dialog().visible());
    EXPECT_EQ(tool->commandLog(), (std::vector<std::string>{"AJZL", "AJZM", "AJZH", "VJZL", "VJZM", "VJZH"}));
    EXPECT_EQ(target("ajz", 1).text(), "12.000");

    // The tool's current low target changes behind the main page's back.
    target("ajz", 0).setText("3.800");
    tool->clearLog();
    // Neither this text nor the 3.800 typed into the dialog may survive the close: the main page
    // has to show 4.000, the value the tool still holds.
    rig.box("Text_bs_ajl").setText("stale");
    dialog().unload();  // the operator closes the dialog, nothing written
    EXPECT_EQ(rig.box("Text_bs_ajl").text(), "4.000");
    EXPECT_EQ(tool->commandLog().front(), "A_ADL");
    // start() stopped both timers, so finding them running shows that closing the dialog starts
    // them.
    EXPECT_TRUE(rig.get<Timer>("Timer_amp").running());
    EXPECT_TRUE(rig.get<Timer>("Timer_VOT").running());
}

}  // namespace
