// The RTD window's life on the program as composed: closing it discards
// what was typed or computed in it, its generator port and its room
// temperature poll, so that the next opening from a target button starts
// from the design; hiding it keeps everything.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "ui/control_array.h"
#include "ui/controls.h"
#include "fixtures/program_bench.h"

namespace {

using rm::ui::CheckBox;
using rm::ui::Label;
using rm::ui::OptionButton;
using rm::ui::TextBox;
using rm::ui::Window;
using Texts = std::map<std::string, std::string>;

struct RtdWindowBench {
    RtdWindowBench()
    {
        rig.startUp();
        rig.attachGenerator();
    }
    Window& rtd() { return *rig.main->rtdWindow(); }
    TextBox& box(const char* name) { return rtd().get<TextBox>(name); }
    TextBox& box(const char* array, int i) { return rtd().array<TextBox>(array)[i]; }
    Label& label(const char* name) { return rtd().get<Label>(name); }
    rm::ui::Timer& roomTimer() { return rtd().get<rm::ui::Timer>("Timer_shiwen"); }
    std::string status(int panel) { return rtd().get<rm::ui::StatusBar>("StatusBar1").panelText(panel); }

    // Opens the window from a target button; `script` is the operator's part
    // while it is open and must close or hide it.
    void open(const char* target, const std::function<void(Window&)>& script)
    {
        rig.loop.whenModal(script);
        rig.button(target).click();
    }

    // The operator's work in the window: the generator found, current output
    // chosen, the range and the generator's values typed, a collected word,
    // verification unticked.
    void work()
    {
        rtd().get<rm::ui::CommandButton>("Command_xh_search").click();
        rtd().get<OptionButton>("Option_MA").click();
        box("Text1", 0).setText("-20");
        box("Text2", 1).setText("16");
        box("textadc", 0).setText("1000005");
        box("Text_OHM").setText("138.51");
        box("Text_wd").setText("60");
        rtd().get<CheckBox>("Check_yz").click();
    }

    // What the window shows of the values the operator or the program change.
    Texts shown()
    {
        Texts t;
        for (const char* array : {"Text1", "Text2", "Textsd", "textadc"})
            for (int i = 0; i < 2; ++i)
                t[std::string(array) + "(" + std::to_string(i) + ")"] = box(array, i).text();
        for (const char* name : {"Text_OHM", "Text_wd", "Text1_shiwen"}) t[name] = box(name).text();
        for (const char* name : {"Label11", "Label8", "Label9", "Label_ok"}) t[name] = label(name).caption();
        for (int i = 0; i < 2; ++i) t["Label4(" + std::to_string(i) + ")"] = rtd().array<Label>("Label4")[i].caption();
        t["Check_yz"] = std::to_string(rtd().get<CheckBox>("Check_yz").value());
        t["Option_MA"] = std::to_string(rtd().get<OptionButton>("Option_MA").value());
        t["status"] = status(1) + "|" + status(2);
        return t;
    }

    rmtest::ProgramBench rig;
};

const Texts kDesigned{
    {"Text1(0)", "0"},      {"Text1(1)", "100"},     {"Text2(0)", "4"},        {"Text2(1)", "20"},
    {"Textsd(0)", ""},      {"Textsd(1)", ""},       {"textadc(0)", ""},       {"textadc(1)", ""},
    {"Text_OHM", "100.00"}, {"Text_wd", "100.00"},   {"Text1_shiwen", ""},     {"Label11", "Ω"},
    {"Label8", ""},         {"Label9", ""},          {"Label_ok", ""},         {"Label4(0)", "mA"},
    {"Label4(1)", "Ω"},     {"Check_yz", "1"},       {"Option_MA", "0"},       {"status", "|"},
};

TEST(RtdWindowLife, ClosingDiscardsWhatWasDoneAndTheNextOpeningShowsTheDesign)
{
    RtdWindowBench b;
    Texts worked;
    bool portOpenWhileWorking = false;
    bool pollWhileWorking = false;
    std::string mainSpanLow;
    std::size_t messagesBeforeClosing = 0;
    b.open("Command_PT1000", [&](Window& w) {
        b.work();
        portOpenWhileWorking = b.rig.generatorPort.isOpen();
        pollWhileWorking = b.roomTimer().running();
        worked = b.shown();
        mainSpanLow = b.rig.box("Text_bs_ajl").text();
        messagesBeforeClosing = b.rig.messages.messages().size();
        w.unload();
    });

    // The work did change the window (PT1000 units, typed values).
    ASSERT_TRUE(portOpenWhileWorking);
    ASSERT_TRUE(pollWhileWorking);
    EXPECT_EQ(worked["Label11"], "KΩ");
    EXPECT_EQ(worked["Text1(0)"], "-20");
    EXPECT_EQ(worked["Check_yz"], "0");

    // Closed: the generator's port and the room temperature poll are gone,
    // the design is back, and putting it back ran none of the window's
    // handlers (no range message, nothing copied into the main window).
    EXPECT_FALSE(b.rig.generatorPort.isOpen());
    EXPECT_FALSE(b.roomTimer().running());
    EXPECT_FALSE(b.roomTimer().enabled());
    EXPECT_EQ(b.roomTimer().interval(), 500);
    EXPECT_EQ(b.rig.messages.messages().size(), messagesBeforeClosing);
    EXPECT_EQ(b.rig.box("Text_bs_ajl").text(), mainSpanLow);

    Texts reopened;
    bool portOpenOnReopening = true;
    bool pollOnReopening = true;
    b.open("Command_PT100", [&](Window& w) {
        reopened = b.shown();
        portOpenOnReopening = b.rig.generatorPort.isOpen();
        pollOnReopening = b.roomTimer().running();
        w.unload();
    });
    EXPECT_EQ(reopened, kDesigned);
    EXPECT_FALSE(portOpenOnReopening);
    EXPECT_FALSE(pollOnReopening);
}

TEST(RtdWindowLife, HidingKeepsEverythingForTheNextOpening)
{
    RtdWindowBench b;
    Texts worked;
    b.open("Command_PT100", [&](Window& w) {
        b.work();
        worked = b.shown();
        w.hide();
    });
    // Hidden (as an electrical target selection does) but still loaded.
    EXPECT_TRUE(b.rig.generatorPort.isOpen());
    EXPECT_TRUE(b.roomTimer().running());
    b.rig.loop.advance(1000);

    Texts reshown;
    bool portOpen = false;
    b.open("Command_PT100", [&](Window& w) {
        reshown = b.shown();
        portOpen = b.rig.generatorPort.isOpen();
        w.hide();
    });
    EXPECT_NE(worked, kDesigned);
    // The room temperature poll went on while hidden: only its reading moved.
    reshown.erase("Text1_shiwen");
    worked.erase("Text1_shiwen");
    EXPECT_EQ(reshown, worked);
    EXPECT_TRUE(portOpen);
    EXPECT_TRUE(b.roomTimer().running());
}

}  // namespace
