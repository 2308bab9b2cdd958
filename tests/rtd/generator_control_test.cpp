// The signal generator controls of the RTD window on the program as
// composed: the search, the room temperature and the output routines,
// against the simulated generator in virtual time.
#include <gtest/gtest.h>

#include "ui/controls.h"
#include "fixtures/program_bench.h"
#include "rtd/generator_control.h"

namespace {

using rmsim::GeneratorFault;
using rmtest::kGeneratorPort;
using Strings = std::vector<std::string>;

struct GeneratorBench {
    // `connect`: "连接11+" has found the generator, its commands forgotten.
    explicit GeneratorBench(bool connect = true)
    {
        rig.startUp();
        rig.attachGenerator();
        rtd().show();  // loaded, so its timer ticks
        if (connect) {
            click("Command_xh_search");
            roomTimer().setEnabled(false);
            heard();
        }
        rig.messages.clear();
    }
    rm::ui::Window& rtd() { return *rig.main->rtdWindow(); }
    rm::ui::StatusBar& statusBar() { return rtd().get<rm::ui::StatusBar>("StatusBar1"); }
    std::string status() { return statusBar().panelText(1); }
    rm::ui::Timer& roomTimer() { return rtd().get<rm::ui::Timer>("Timer_shiwen"); }
    std::string room() { return rtd().get<rm::ui::TextBox>("Text1_shiwen").text(); }
    void click(const char* name) { rtd().get<rm::ui::CommandButton>(name).click(); }
    rmsim::GeneratorSim& generator() { return rig.generator(); }
    // The routines as the RTD calibration reaches them.
    rm::workflow::SignalGenerator& control() { return rig.links().generator(); }
    Strings heard()
    {
        Strings log = generator().commandLog();
        generator().clearLog();
        return log;
    }

    rmtest::ProgramBench rig;
};

TEST(GeneratorSearch, FindsTheGeneratorWithoutDisturbingTheTool)
{
    GeneratorBench b(false);
    const int toolPort = b.rig.port.commPort();
    b.click("Command_xh_search");

    EXPECT_EQ(b.status(), rm::rtd::kGeneratorFound);
    EXPECT_EQ(b.statusBar().panelText(2), "COM5");
    EXPECT_EQ(b.rig.generatorPort.commPort(), kGeneratorPort);
    EXPECT_TRUE(b.rig.generatorPort.isOpen());
    EXPECT_EQ(b.heard(), (Strings{"0\x1bR", "0SF?", "0MT1"}));
    EXPECT_EQ(b.roomTimer().interval(), 300);
    EXPECT_TRUE(b.roomTimer().running());
    // The tool's port was busy to the search: still open, nothing sent on it.
    EXPECT_TRUE(b.rig.port.isOpen());
    EXPECT_EQ(b.rig.port.commPort(), toolPort);
    EXPECT_TRUE(b.rig.newCommands().empty());
    EXPECT_EQ(b.rig.link().Comm_Send("VER", 400), "RM38V1.04");
}

TEST(GeneratorSearch, ReportsWhenNoPortAnswers)
{
    GeneratorBench b(false);
    b.rig.bus.unplug(kGeneratorPort);
    b.rig.bus.attachSilentDevice(7);
    const std::int64_t t0 = b.rig.clock.ticks();
    b.click("Command_xh_search");
    EXPECT_EQ(b.status(), rm::rtd::kGeneratorNotFound);
    EXPECT_EQ(b.statusBar().panelText(2), "COM16");
    EXPECT_FALSE(b.rig.generatorPort.isOpen());
    EXPECT_FALSE(b.roomTimer().running());
    // Only the silent port costs its two waits.
    EXPECT_EQ(b.rig.clock.ticks() - t0, 200);
}

TEST(GeneratorSearch, ASecondSearchLetsThePreviousPortGo)
{
    GeneratorBench b(false);
    b.click("Command_xh_search");
    b.rig.bus.unplug(kGeneratorPort);
    b.rig.attachGenerator(12);
    b.click("Command_xh_search");
    EXPECT_EQ(b.status(), rm::rtd::kGeneratorFound);
    EXPECT_EQ(b.rig.generatorPort.commPort(), 12);
}

TEST(GeneratorRoomTemperature, TheTimerShowsTheRoomTemperatureOrAnError)
{
    GeneratorBench b(false);
    b.generator().setRoomTemperature(23.5);
    b.click("Command_xh_search");
    b.rig.loop.advance(300);
    EXPECT_EQ(b.room(), "23.5℃");

    b.generator().misbehave(GeneratorFault::Silent);
    b.rig.loop.advance(300);
    EXPECT_EQ(b.room(), rm::rtd::kRoomUnreadable);
}

TEST(GeneratorRoomTemperature, ReadingByHandShowsTheValueAndSlowsThePoll)
{
    GeneratorBench b(false);
    b.generator().setRoomTemperature(21.0);
    b.click("Command_xh_search");
    b.heard();
    b.click("Command_rd_11hjwd");
    EXPECT_EQ(b.heard(), (Strings{"0MT1", "0MS?"}));
    EXPECT_EQ(b.room(), "21");
    EXPECT_EQ(b.roomTimer().interval(), 1000);
    EXPECT_TRUE(b.roomTimer().running());
}

TEST(GeneratorOutput, ResistanceInOhmsBecomesTheBoardsRtdElement)
{
    GeneratorBench b;
    (void)b.control().outputOhms("138.51");

    EXPECT_EQ(b.heard(), (Strings{"0SF?", "0SR0", "0SD+0138.51", "0SD?", "0SO1", "0SO?"}));
    EXPECT_EQ(b.status(), "信号发生器输出+0138.51电阻值");
    EXPECT_TRUE(b.rig.messages.messages().empty());
    ASSERT_TRUE(b.rig.tool().bench().rtdOhms());
    EXPECT_DOUBLE_EQ(*b.rig.tool().bench().rtdOhms(), 138.51);
}

TEST(GeneratorOutput, EachRoutineSelectsItsFunctionRangeAndFormat)
{
    struct Case {
        const char* name;
        rm::workflow::Outcome (rm::workflow::SignalGenerator::*routine)(const std::string&);
        const char* value;
        Strings commands;
        const char* status;
        double ohms;
    };
    using C = rm::workflow::SignalGenerator;
    const Case cases[] = {
        {"kilo-ohms", &C::outputKiloOhms, "1.385",
         {"0SF?", "0SR1", "0SD+01.3850", "0SD?", "0SO1", "0SO?"}, "信号发生器输出+01.3850电阻值", 1385.0},
        {"PT1000", &C::outputPt1000Temperature, "-20",
         {"0SF?", "0SF4", "0SF?", "0SR?", "0SR3", "0SD-00020.0", "0SD?", "0SO1", "0SO?"}, "信号发生器输出-00020.0℃",
         921.599},
        {"PT100", &C::outputPt100Temperature, "100",
         {"0SF?", "0SF4", "0SF?", "0SR?", "0SD+00100.0", "0SD?", "0SO1", "0SO?"}, "信号发生器输出+00100.0℃",
         138.5055},
    };
    for (const Case& c : cases) {
        GeneratorBench b;
        (void)(b.control().*c.routine)(c.value);
        EXPECT_EQ(b.heard(), c.commands) << c.name;
        EXPECT_EQ(b.status(), c.status) << c.name;
        ASSERT_TRUE(b.rig.tool().bench().rtdOhms()) << c.name;
        EXPECT_NEAR(*b.rig.tool().bench().rtdOhms(), c.ohms, 0.001) << c.name;
    }
}

TEST(GeneratorOutput, TheElementIsSentOnlyWhenTheGeneratorIsNotOnItAlready)
{
    GeneratorBench b;
    b.generator().setFunction(4, 3);
    (void)b.control().outputPt1000Temperature("25");
    EXPECT_EQ(b.heard(), (Strings{"0SF?", "0SR?", "0SD+00025.0", "0SD?", "0SO1", "0SO?"}));
    (void)b.control().outputPt100Temperature("25");
    EXPECT_EQ(b.heard(), (Strings{"0SF?", "0SR?", "0SR0", "0SD+00025.0", "0SD?", "0SO1", "0SO?"}));
}

TEST(GeneratorOutput, AGeneratorThatWillNotSwitchCountsAsLostAfterAFewAttempts)
{
    GeneratorBench b;
    b.generator().setFunction(4, 0);
    b.generator().misbehave(GeneratorFault::OtherFunction);
    const std::int64_t t0 = b.rig.clock.ticks();
    (void)b.control().outputOhms("100");
    const Strings heard = b.heard();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "0SF?"), rm::rtd::kFunctionAttempts);
    EXPECT_EQ(heard.back(), "0SF?");
    EXPECT_EQ(b.rig.messages.messages(), Strings{rm::rtd::kLinkBroken});
    EXPECT_LT(b.rig.clock.ticks() - t0, 2 * rm::rtd::kFunctionAttempts * 200);
    EXPECT_FALSE(b.generator().outputOn());
}

TEST(GeneratorOutput, SilentGeneratorGivesTheMessageAndNothingMoreIsSent)
{
    GeneratorBench b;
    b.generator().misbehave(GeneratorFault::Silent);
    const std::int64_t t0 = b.rig.clock.ticks();
    (void)b.control().outputPt100Temperature("50");
    EXPECT_EQ(b.heard(), Strings{"0SF?"});
    EXPECT_EQ(b.rig.messages.messages(), Strings{rm::rtd::kLinkBroken});
    EXPECT_EQ(b.rig.clock.ticks() - t0, 200);
    EXPECT_EQ(b.status(), "");
}

TEST(GeneratorOutput, AnUnpluggedGeneratorGivesTheMessageAtOnce)
{
    GeneratorBench b;
    b.rig.bus.unplug(kGeneratorPort);
    const std::int64_t t0 = b.rig.clock.ticks();
    (void)b.control().outputOhms("100");
    EXPECT_EQ(b.rig.messages.messages(), Strings{rm::rtd::kLinkBroken});
    EXPECT_EQ(b.rig.clock.ticks(), t0);
}

TEST(GeneratorOutput, ARefusedValueIsReportedAndTheOutputStaysOff)
{
    GeneratorBench b;
    b.generator().misbehave(GeneratorFault::RefuseValue);
    (void)b.control().outputOhms("138.51");
    EXPECT_EQ(b.status(), rm::rtd::kResistanceRefused);
    EXPECT_FALSE(b.generator().outputOn());
    EXPECT_FALSE(b.rig.tool().bench().rtdOhms());
    const Strings heard = b.heard();
    EXPECT_EQ(heard.back(), "0SD?");

    b.generator().misbehave(GeneratorFault::RefuseValue);
    (void)b.control().outputPt100Temperature("25");
    EXPECT_EQ(b.status(), rm::rtd::kTemperatureRefused);
}

TEST(GeneratorOutput, AValueTheGeneratorCannotHoldFailsTheReadBack)
{
    GeneratorBench b;
    (void)b.control().outputPt1000Temperature("650");  // beyond the PT1000 element's 630 degC
    EXPECT_EQ(b.status(), rm::rtd::kTemperatureRefused);
    (void)b.control().outputOhms("abc");
    EXPECT_EQ(b.status(), rm::rtd::kResistanceRefused);
    (void)b.control().outputOhms("-5");  // refused, and its read-back is no "-5"
    EXPECT_EQ(b.status(), rm::rtd::kResistanceRefused);
    EXPECT_FALSE(b.generator().outputOn());
}

TEST(GeneratorOutput, AGeneratorGoingSilentMidRoutineEndsItWithoutAHang)
{
    struct Case {
        int answered;  // commands answered before the silence
        const char* status;
        Strings messages;
    };
    const Case cases[] = {
        {2, rm::rtd::kResistanceRefused, {}},  // silent from "0SD": the read-back is empty
        {4, "", {}},                          // silent from "0SO1": the output is not confirmed
    };
    for (const Case& c : cases) {
        GeneratorBench b;
        b.generator().misbehave(GeneratorFault::Silent, c.answered);
        const std::int64_t t0 = b.rig.clock.ticks();
        (void)b.control().outputOhms("100");
        EXPECT_EQ(b.status(), c.status) << c.answered;
        EXPECT_EQ(b.rig.messages.messages(), c.messages) << c.answered;
        EXPECT_LE(b.rig.clock.ticks() - t0, 1000) << c.answered;
    }
}

TEST(GeneratorControls, TheThreeVoltEditionHasNone)
{
    rmtest::ProgramBench rig(rm::board::kThreeVoltEdition);
    rig.startUp();
    EXPECT_EQ(rig.main->rtdWindow(), nullptr);
}

}  // namespace
