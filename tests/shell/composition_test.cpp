// The composed program, complete by construction: every link between steps
// has its one provider, every start-up step is set, every control a record
// field names exists, and every command button of every window does
// something when pressed (a button without a step behind it would do
// nothing and say nothing).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/controls.h"
#include "fixtures/program_bench.h"
#include "records/record_controls.h"
#include "records/sign_in.h"

namespace {

TEST(Composition, EveryLinkHasItsProviderAndEveryStartUpStepIsSet)
{
    for (rm::board::Edition edition : {rm::board::kStandardEdition, rm::board::kThreeVoltEdition}) {
        rmtest::ProgramBench bench(edition);
        bench.build();
        // The 3V edition has no RTD window, so no signal generator.
        const std::vector<std::string_view> expected = edition.threeVolt()
                                                           ? std::vector<std::string_view>{"signal generator", "RTD resistances"}
                                                           : std::vector<std::string_view>{};
        EXPECT_EQ(bench.links().unprovided(), expected) << edition;
        const rm::shell::StartupSteps& steps = bench.main->startupSteps();
        EXPECT_TRUE(steps.fillRegisterOptionLists && steps.fillClampAndOwiLists && steps.fillMainPageLists &&
                    steps.prepareGrid && steps.pressStoredOutputTarget)
            << edition;
        EXPECT_NO_THROW(rm::records::requireRecordControls(bench.form())) << edition;
    }
}

TEST(Composition, AStepProvidedTwiceAndALinkNobodyProvidesAreFaults)
{
    rm::workflow::StepLinks links;
    EXPECT_THROW(links.generator(), std::logic_error);
    struct Dac final : rm::workflow::DacCalibrationRun {
        rm::workflow::Outcome calibrateDac() override { return rm::workflow::Outcome::done(); }
    } one, two;
    links.provide(one);
    EXPECT_THROW(links.provide(two), std::logic_error);
}

TEST(Composition, EveryCommandButtonHasAHandler)
{
    for (rm::board::Edition edition : {rm::board::kStandardEdition, rm::board::kThreeVoltEdition}) {
        rmtest::ProgramBench bench(edition);
        bench.startUp();
        // The 3V edition's ammeter "采集L" has no action of its own.
        const std::set<std::string> withoutAction =
            edition.threeVolt() ? std::set<std::string>{"Command_A_cjL"} : std::set<std::string>{};
        std::vector<rm::ui::Window*> windows{&bench.form(), &bench.main->offlineDefaults()};
        if (bench.main->rtdWindow()) windows.push_back(bench.main->rtdWindow());
        for (rm::ui::Window* window : windows) {
            for (rm::ui::Control* control : window->controls()) {
                auto* button = dynamic_cast<rm::ui::CommandButton*>(control);
                if (!button || withoutAction.count(button->name())) continue;
                EXPECT_TRUE(button->onClick) << edition.name << " " << window->name() << " " << button->name() << " "
                                             << button->caption();
            }
        }
    }
}

// A program built without password hashes (the Windows build has no
// libsodium): the sign-in buttons say so, and nobody is signed in.
TEST(Composition, WithoutPasswordHashesTheSignInSaysSoAndNamesNobody)
{
    rmtest::ProgramBench bench(rm::board::kStandardEdition);
    bench.passwords.reset();
    bench.startUp();
    bench.box("Text_hist_operator").setText("王工");
    bench.box("Text_hist_password").setText("admin-pass-1");
    bench.button("Command_hist_login").click();
    EXPECT_EQ(bench.status(), rm::records::kStatusNoSignIn);
    EXPECT_EQ(bench.box("Text_hist_password").text(), "");
    EXPECT_EQ(bench.main->state().operatorName, "");
    EXPECT_EQ(bench.get<rm::ui::Label>("Label_hist_who").caption(), "未登录");
}

}  // namespace
