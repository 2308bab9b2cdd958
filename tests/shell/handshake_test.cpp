// Port discovery and the tool handshake on the step 1 frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/handshake.h"
#include "fixtures/program_bench.h"

namespace {

using namespace rm::ui;
using rmtest::ProgramBench;

// Whole strings are compared, so a longer command that merely begins with the given text is not
// counted.
long count(const std::vector<std::string>& log, const std::string& command)
{
    return std::count(log.begin(), log.end(), command);
}

// The fixture does not call build() itself: each test first puts its devices on the bus and then
// builds the window. connect() presses the button the operator uses, so the port scan and the
// handshake run together as one action.
struct Handshake : ::testing::Test {
    ProgramBench rig;
    ComboBox& com() { return rig.get<ComboBox>("Com"); }
    void connect() { rig.button("Command_LJ_EVM").click(); }
};

TEST_F(Handshake, TheFirstAnsweringPortWinsAndLaterPortsAreNeverAsked)
{
    rmsim::ToolSim& com3 = rig.bus.attachTool(3);
    rmsim::ToolSim& com7 = rig.bus.attachTool(7);
    rig.build();

    // One press lists the ports and then asks them in list order, beginning with port 3. Its
    // answer ends the search.
    connect();

    EXPECT_EQ(com().items(), (std::vector<std::string>{"COM03", "COM07"}));
    EXPECT_EQ(com().text(), "COM03");
    EXPECT_TRUE(rig.port.isOpen());
    EXPECT_EQ(rig.port.commPort(), 3);
    EXPECT_EQ(rig.port.settings(), "38400,n,8,1");
    EXPECT_EQ(rig.port.inputMode(), rm::services::InputMode::Binary);
    // Port 7 is in the list but got no command at all, not even VER. This is what proves that the
    // search stopped at port 3.
    EXPECT_TRUE(com7.commandLog().empty());
    // The caption is a fixed part up to the slash, then the tool's version, then the connected
    // mark. After a failed handshake the fixed part stands alone.
    EXPECT_EQ(rig.form().caption(), "GW-700系列电路板校准软件/RM38V1.04/已建立连接!");
    EXPECT_EQ(rig.status(), "当前端口COM03与调试器连接成功！");
    EXPECT_EQ(rig.button("Command_LJ_EVM").backColor(), kGreen);
    EXPECT_TRUE(rig.get<Frame>("Frame_2").enabled());
    // Both meter blocks, read twice, start both meter polls at 200 ms.
    const auto& log = com3.commandLog();
    // front() on an empty vector is undefined, so an empty log has to end the test here.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "VER");
    EXPECT_EQ(count(log, "A_ADL"), 2);
    EXPECT_EQ(count(log, "VJZH"), 2);
    for (const char* timer : {"Timer_VOT", "Timer_amp"}) {
        EXPECT_TRUE(rig.get<Timer>(timer).running()) << timer;
        EXPECT_EQ(rig.get<Timer>(timer).interval(), 200) << timer;
    }
}

TEST_F(Handshake, ASilentPortIsSkippedAndTwoDigitPortsAreReadFromTheirEntry)
{
    rig.bus.attachSilentDevice(2);
    // A busy port is left out of the list altogether, while the silent one on port 2 is listed and
    // then passed over when it gives no answer.
    rig.bus.setBusy(5);
    rmsim::ToolSim& com12 = rig.bus.attachTool(12);
    rig.build();

    connect();

    // An entry is "COM0" followed by the number without padding, so port 12 becomes "COM012". The
    // number has to be read from everything after that prefix: taking one digit would open port 1
    // or 2 instead of 12.
    EXPECT_EQ(com().items(), (std::vector<std::string>{"COM02", "COM012"}));
    EXPECT_EQ(rig.port.commPort(), 12);
    EXPECT_EQ(rig.status(), "当前端口COM012与调试器连接成功！");
    EXPECT_EQ(com12.commandLog().front(), "VER");
}

TEST_F(Handshake, AToolWithAnotherVersionIsNoTool)
{
    // The simulated tool answers VER properly and differs only in its version text, so the refusal
    // can come only from comparing the version.
    rmsim::ToolConfig other;
    other.version = "RM38V1.02";
    rmsim::ToolSim& tool = rig.bus.attachTool(4, other);
    rig.build();

    connect();

    // After the wrong version nothing more is sent: the meter blocks are not read, and so the
    // meter polls below have nothing to start them.
    EXPECT_EQ(tool.commandLog(), (std::vector<std::string>{"VER"}));
    EXPECT_EQ(rig.status(), "连接失败，请检查端口是否正确，调试器是否正常！");
    EXPECT_EQ(rig.form().caption(), "GW-700系列电路板校准软件/");
    EXPECT_EQ(rig.button("Command_LJ_EVM").backColor(), kButtonFace);
    EXPECT_FALSE(rig.get<Frame>("Frame_2").enabled());
    EXPECT_FALSE(rig.get<Timer>("Timer_amp").running());
    EXPECT_TRUE(rig.port.isOpen());  // left open on the last port tried
    EXPECT_EQ(rig.port.commPort(), 4);
}

TEST_F(Handshake, NoPortsAtAllSendNothing)
{
    rig.build();
    connect();
    EXPECT_EQ(com().listCount(), 0);
    // With an empty list there is no port to try, so none is opened. In the version test above the
    // port stays open because one had been tried.
    EXPECT_FALSE(rig.port.isOpen());
    EXPECT_TRUE(rig.port.written().empty());
    EXPECT_EQ(rig.status(), "连接失败，请检查端口是否正确，调试器是否正常！");
}

TEST_F(Handshake, ThePortScanAloneOpensTheHighestPortAndChoosingAnEntryMovesThere)
{
    rig.bus.attachTool(3);
    rmsim::ToolSim& com9 = rig.bus.attachTool(9);
    rig.build();
    // A full connection comes first, so that the meter polls are running and the scan has
    // something to stop.
    rig.button("Command_LJ_EVM").click();
    ASSERT_TRUE(rig.get<Timer>("Timer_VOT").running());

    // The scan opens the ports it finds one after another and stays on the last, here 9, although
    // the handshake had settled on 3.
    rig.button("Command_find_com").click();
    EXPECT_FALSE(rig.get<Timer>("Timer_VOT").running());  // stopped first
    EXPECT_FALSE(rig.get<Timer>("Timer_amp").running());
    EXPECT_EQ(com().text(), "COM09");
    EXPECT_EQ(rig.port.commPort(), 9);
    EXPECT_TRUE(rig.port.isOpen());
    // Opening a port during the scan sends nothing to it. VER belongs to the handshake alone.
    EXPECT_TRUE(com9.commandLog().empty());

    // Index 0 is COM03, so selecting the entry must move the open port from 9 back to 3.
    com().setListIndex(0);  // by hand: no handshake, the button keeps its colour
    EXPECT_EQ(rig.port.commPort(), 3);
    EXPECT_TRUE(rig.port.isOpen());
    EXPECT_EQ(rig.button("Command_LJ_EVM").backColor(), kGreen);
}

TEST(PortEntries, TextAndNumber)
{
    // The entry text goes into the message unchanged, including the extra zero of a two-digit
    // port.
    EXPECT_EQ(rm::shell::connectedStatus("COM012"), "当前端口COM012与调试器连接成功！");
}

}  // namespace

namespace {

// The tool pulled out and plugged back while the meters poll it.
TEST(ToolUnplugged, TheWindowStopsClaimingTheConnectionAndOnePressReconnects)
{
    for (rm::board::Edition edition : {rm::board::kStandardEdition, rm::board::kThreeVoltEdition}) {
        // The edition's name is added to each failure message, since both editions run through the
        // same lines.
        const std::string context(edition.name);
        rmtest::ProgramBench rig(edition);
        rig.startUp();
        // The button must be green before the tool is pulled out, or the button-face colour
        // checked below would prove no change.
        ASSERT_EQ(rig.button("Command_LJ_EVM").backColor(), kGreen) << context;

        rig.bus.unplug(3);
        // The loop itself advances 2000 ms. The bound of 2100 therefore leaves less than 100 ms
        // for waiting inside the handlers, which repeated polls running into their timeouts would
        // exceed.
        const std::int64_t t0 = rig.clock.ticks();
        rig.loop.advance(2000);
        // One short poll found the port gone; the meters stopped polling.
        EXPECT_LT(rig.clock.ticks() - t0, 2100) << context;
        EXPECT_FALSE(rig.get<Timer>("Timer_VOT").running()) << context;
        EXPECT_FALSE(rig.get<Timer>("Timer_amp").running()) << context;
        EXPECT_EQ(rig.form().caption(), "GW-700系列电路板校准软件/") << context;
        EXPECT_EQ(rig.button("Command_LJ_EVM").backColor(), kButtonFace) << context;
        EXPECT_EQ(rig.status(), rm::shell::kConnectionLost) << context;

        // Plugging the tool back in does not reconnect by itself in this test: the button is
        // pressed once, and the same window and port object are used again.
        rig.bus.attachTool(3);
        rig.button("Command_LJ_EVM").click();
        EXPECT_EQ(rig.button("Command_LJ_EVM").backColor(), kGreen) << context;
        EXPECT_EQ(rig.form().caption(), "GW-700系列电路板校准软件/RM38V1.04/已建立连接!") << context;
        EXPECT_TRUE(rig.get<Timer>("Timer_amp").running()) << context;
    }
}

}  // namespace

namespace {

// The tool pulled out in the middle of "DAC校准": the step ends red, the
// status bar keeps the connection-lost text (the later commands' timeouts do
// not cover it), and the marks of what the unpowered board no longer holds
// are cleared.
TEST(ToolUnplugged, MidStepTheLossStaysSaidAndTheBoardsMarksAreCleared)
{
    for (rm::board::Edition edition : {rm::board::kStandardEdition, rm::board::kThreeVoltEdition}) {
        const std::string context(edition.name);
        rmtest::ProgramBench rig(edition);
        rig.startUp();
        rig.button("Command_dianliu").click();
        rig.button("Command_WR_ACT").click();
        // Both marks must be set before the loss. Otherwise finding them cleared afterwards would
        // say nothing.
        ASSERT_TRUE(rig.main->marks().isDone(rm::workflow::Step::Activate)) << context;
        ASSERT_TRUE(rig.main->marks().isDone(rm::workflow::Step::ReadAll)) << context;

        // Pulled out when the DAC calibration reaches its middle point.
        struct Unplug final : rm::ui::WindowObserver {
            rmtest::ProgramBench& rig;
            explicit Unplug(rmtest::ProgramBench& r) : rig(r) {}
            void changed(rm::ui::Control& c, const rm::ui::Change& change) override
            {
                if (c.name() != "ProgressBar" || change.aspect != rm::ui::Aspect::Value) return;
                if (rig.get<rm::ui::ProgressBar>("ProgressBar").value() == 100) rig.bus.unplug(3);
            }
        } unplug(rig);
        // The form refers to a local object here. It is removed again right after the press,
        // before the object goes out of scope, so that later changes cannot reach a dead observer.
        rig.form().addObserver(unplug);
        // An empty handler takes the messages raised during the broken step. Their texts are not
        // part of this test.
        rig.messages.onMessage = [](const std::string&) {};
        rig.button("Command_dac_jz").click();
        rig.form().removeObserver(unplug);

        EXPECT_EQ(rig.status(), rm::shell::kConnectionLost) << context;
        EXPECT_FALSE(rig.main->marks().isDone(rm::workflow::Step::Activate)) << context;
        EXPECT_FALSE(rig.main->marks().isDone(rm::workflow::Step::ReadAll)) << context;
        // This accepts any mark except Done, so it holds whether the step is marked failed or not
        // marked at all.
        EXPECT_NE(rig.main->marks().mark(rm::workflow::Step::DacCalibration), rm::workflow::Mark::Done) << context;
        // A reading taken before the loss must not survive as if the calibration had completed.
        EXPECT_EQ(rig.main->state().dacHighReading, 0) << context;
    }
}

}  // namespace
