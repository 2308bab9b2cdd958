// The tool settings boxes and the offline-defaults dialog, on their real
// window tables and a simulated tool: what the operator types goes to the
// tool only when it can be framed as typed; the dialog is opened once and
// brought forward after that.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/control_array.h"
#include "ui/controls.h"
#include "fixtures/program_bench.h"
#include "link/chip_access.h"
#include "records/tool_settings.h"

namespace {

using namespace rm::ui;

struct ToolBoxes : ::testing::Test {
    rmtest::ProgramBench bench;
    rm::shell::MainWindow& main = bench.startUp();
    rmsim::ToolSim& tool = bench.tool();
    Window* frmTest = &main.form();
    Window* dialog = &main.offlineDefaults();

    void SetUp() override { tool.clearLog(); }
    std::string statusText() { return bench.status(); }
    const std::vector<std::string>& shown() const { return bench.messages.messages(); }
    void openOffline() { bench.button("Command_tuoji").click(); }
    TextBox& box(const std::string& name) { return frmTest->get<TextBox>(name); }
    TextBox& target(const char* kind, int i) { return dialog->array<TextBox>(std::string("Text1_") + kind)[i]; }
    void click(Window& w, const std::string& name) { w.get<CommandButton>(name).click(); }
};

TEST_F(ToolBoxes, ASingleWriteSendsOnlyWhatCanBeFramed)
{
    box("Text_A_ADL").setText("12.5");
    click(*frmTest, "Command_A_wrL");
    EXPECT_EQ(tool.commandLog(), (std::vector<std::string>{"W_A_ADL=12.5"}));

    for (const auto& [typed, reason] : std::vector<std::pair<std::string, const char*>>{
             {"12\x01", rm::link::kStatusUnsendableCommand},
             {"1\r\n", rm::link::kStatusUnsendableCommand},
             {"１２", rm::link::kStatusUnsendableCommand},  // full-width digits
             {std::string(200, '9'), rm::link::kStatusCommandTooLong}}) {
        tool.clearLog();
        box("Text_V_DSH").setText(typed);
        click(*frmTest, "Command_V_wrDSH");
        EXPECT_TRUE(tool.commandLog().empty()) << typed;
        EXPECT_EQ(statusText(), reason);
        EXPECT_EQ(box("Text_V_DSH").text(), typed);  // left as typed, to be corrected
    }
}

TEST_F(ToolBoxes, WriteAllSendsNothingWhenOneBoxCannotBeFramed)
{
    for (const char* name : {"Text_A_ADL", "Text_A_ADH", "Text_A_DSL", "Text_A_DSH"}) box(name).setText("1");
    box("Text_A_DSL").setText("4\t");
    click(*frmTest, "Command_A_qx");
    EXPECT_TRUE(tool.commandLog().empty());
    EXPECT_EQ(statusText(), rm::link::kStatusUnsendableCommand);
}

TEST_F(ToolBoxes, TheDialogWritesNothingWhenOneBoxCannotBeFramed)
{
    openOffline();
    tool.clearLog();
    target("vjz", 2).setText("5\x1b");
    click(*dialog, "Command_wr");
    EXPECT_TRUE(tool.commandLog().empty());
    EXPECT_EQ(statusText(), rm::link::kStatusUnsendableCommand);
    EXPECT_EQ(shown(), (std::vector<std::string>{rm::link::kStatusUnsendableCommand}));

    target("vjz", 2).setText("5");
    click(*dialog, "Command_wr");
    EXPECT_EQ(tool.commandLog().size(), 7u);
    EXPECT_EQ(shown().back(), rm::records::kOfflineSavedMessage);
}

TEST_F(ToolBoxes, TheDialogIsOpenedOnceThenBroughtForward)
{
    struct Watch final : WindowObserver {
        int activations = 0;
        Window* window = nullptr;
        void changed(Control& c, const Change& change) override
        {
            if (&c == window && change.aspect == Aspect::Focus) ++activations;
        }
    } watch;
    watch.window = dialog;
    dialog->addObserver(watch);

    EXPECT_EQ(dialog->owner(), frmTest);  // stays above the main window
    openOffline();
    EXPECT_TRUE(dialog->visible());
    EXPECT_EQ(watch.activations, 0);
    target("ajz", 0).setText("typed");
    tool.clearLog();

    openOffline();  // "脱机" again while it is open
    EXPECT_EQ(watch.activations, 1);
    EXPECT_TRUE(tool.commandLog().empty());
    EXPECT_EQ(target("ajz", 0).text(), "typed");
    dialog->removeObserver(watch);
}

}  // namespace
