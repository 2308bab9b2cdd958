// The composed program: every command button of every window does
// something when pressed (a button without a step behind it would do
// nothing and say nothing).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "controls/controls.h"
#include "fixtures/program_bench.h"

namespace {

TEST(Composition, EveryCommandButtonHasAHandler)
{
    for (rm::Edition edition : {rm::kStandardEdition, rm::kThreeVoltEdition}) {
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

}  // namespace
