// Start-up of the main window: the order of its steps and its failure paths.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/backup_database.h"
#include "records/sqlcipher/sqlcipher_record_store.h"
#include "records/store/database_settings.h"
#include "shell/skins.h"
#include "fixtures/program_bench.h"

namespace {

using namespace rm::ui;
using rmtest::ProgramBench;

// Looks for the whole command anywhere in the log, so it tells that the command was sent but not
// when or how often.
bool sent(rmsim::ToolSim& tool, const std::string& command)
{
    const auto& log = tool.commandLog();
    return std::find(log.begin(), log.end(), command) != log.end();
}

TEST(StartUp, RunsItsStepsInOrderAndEndsWithTheLoadedText)
{
    ProgramBench rig;
    rmsim::ToolSim& tool = rig.bus.attachTool(3);
    // The stored skin choice must be in the folder before load(), which applies it as its first
    // journalled step.
    rig.writeFile("pifu.csv", "\"vista.she\"\r\n");
    // These three values take different ways through start-up: the type reaches the output target
    // step, the low current is replaced by the tool's value, and the pressure value stays as
    // stored.
    rig.stored.setInteger(rm::records::field("输出类型"), 3);
    rig.stored.setText(rm::records::field("电流输出低"), "3.5");
    rig.stored.setText(rm::records::indexedField("压力标准值", 0), "0.25");
    rig.build();
    // The output target is pressed after the tool connection.
    rig.main->startupSteps().pressStoredOutputTarget = [&](int code) {
        rig.journal.push_back("output target " + std::to_string(code) + (sent(tool, "VER") ? " after VER" : ""));
    };

    // The replaced step above does not call the composed one, so no output target is really
    // pressed here. It only notes its code and whether the tool had already received VER.
    ASSERT_TRUE(rig.main->load());

    // The whole journal is compared, so an extra, missing or moved step fails the test.
    EXPECT_EQ(rig.journal, (std::vector<std::string>{"skin vista.she", "register lists", "clamp lists",
                                                     "main page lists", "grid MSFlexGrid2", "database",
                                                     "output target 3 after VER"}));
    EXPECT_EQ(rig.status(), "已载入特征参数。");
    auto& skins = rig.get<ComboBox>("ComboBox_pifu");
    EXPECT_EQ(skins.items(), (std::vector<std::string>{"china.she", "vista.she", "qq2009.she", "0020.she"}));
    // The list has a fixed order in which vista.she is second, so the selection shows that the
    // stored name was found in it.
    EXPECT_EQ(skins.listIndex(), 1);
    // The record was loaded before the tool replaced the end values it keeps.
    EXPECT_EQ(rig.form().array<TextBox>("Text_ds")[0].text(), "0.25");
    // The stored 3.5 is gone and the tool's 4.000 stands in its place. Had the record been loaded
    // after the connection, 3.5 would have overwritten it.
    EXPECT_EQ(rig.box("Text_bs_ajl").text(), "4.000");
    EXPECT_EQ(rig.button("Command_LJ_EVM").backColor(), kGreen);
    EXPECT_TRUE(rig.get<Frame>("Frame_2").enabled());
    // Every control keeps its design geometry in its tag; a timer has none.
    EXPECT_EQ(rig.button("Command_LJ_EVM").tag(), "1480 300 1300 360 9");
    EXPECT_EQ(rig.get<ProgressBar>("ProgressBar").tag(), "0 8265 14700 240 ");
    EXPECT_EQ(rig.get<Timer>("Timer_adc").tag(), "");
    auto& tabs = rig.get<TabControl>("SSTab1");
    EXPECT_EQ(tabs.selectedTab(), 1);
    EXPECT_EQ(tabs.tabsPerRow(), 2);
}

TEST(StartUp, TheThreeVoltEditionTurnsOnGlassAfterTheSkinStepWithOrWithoutAChoice)
{
    for (const bool withChoice : {true, false}) {
        ProgramBench rig(rm::board::kThreeVoltEdition);
        if (withChoice) rig.writeFile("pifu.csv", "\"0020.she\"\r\n");
        rig.build();
        ASSERT_TRUE(rig.main->load());
        const std::vector<std::string> expected =
            withChoice ? std::vector<std::string>{"skin 0020.she", "aero 1", "register lists"}
                       : std::vector<std::string>{"aero 1", "register lists"};
        ASSERT_GE(rig.journal.size(), expected.size());
        // Only the beginning of the journal is compared, because the steps after the register
        // lists do not matter here. The size check above keeps the range inside the journal.
        EXPECT_EQ(std::vector<std::string>(rig.journal.begin(), rig.journal.begin() + std::ssize(expected)), expected);
        EXPECT_EQ(rig.form().caption(), "GW-700系列电路板校准软件/");
    }
}

TEST(StartUp, WithoutASkinChoiceNoSkinIsAppliedAndTheFileAppearsWithTheFirstChoice)
{
    ProgramBench rig;
    rig.build();
    ASSERT_TRUE(rig.main->load());
    // A match at position 0 means that the entry begins with "skin", whatever file name follows.
    EXPECT_EQ(std::count_if(rig.journal.begin(), rig.journal.end(), [](auto& j) { return j.rfind("skin", 0) == 0; }), 0);
    EXPECT_TRUE(rig.messages.messages().empty());
    EXPECT_EQ(rig.readFile("pifu.csv"), "");

    // Selecting an entry does two things: it applies the skin and writes the name, quoted and
    // ended with CR LF, into the choice file.
    rig.get<ComboBox>("ComboBox_pifu").setListIndex(2);
    EXPECT_EQ(rig.journal.back(), "skin qq2009.she");
    EXPECT_EQ(rig.readFile("pifu.csv"), "\"qq2009.she\"\r\n");

    // The engineering page's skin button applies its typed name and keeps nothing.
    rig.button("Command1").click();
    EXPECT_EQ(rig.journal.back(), "skin 0001.she");
    EXPECT_EQ(rig.readFile("pifu.csv"), "\"qq2009.she\"\r\n");
}

TEST(SkinChoiceFile, FirstValueOfAFreeFormatLine)
{
    // A quoted value ends at its closing quote, so "a, b.she" keeps its comma. An unquoted one
    // ends at the comma or line end and loses the spaces around it. Whatever follows the first
    // value is ignored.
    const std::pair<const char*, const char*> cases[] = {
        {"\"vista.she\"\r\n", "vista.she"},  {"  \"china.she\" , 7\n", "china.she"},
        {"0020.she,\"x\"", "0020.she"},        {" qq2009.she \r\n", "qq2009.she"},
        {"\"a, b.she\"", "a, b.she"},          {"\"\"", ""},
    };
    for (const auto& [line, value] : cases) EXPECT_EQ(rm::shell::firstFreeFormatValue(line), value) << line;
    // The writer always quotes the name here, which is the form the reader takes back unchanged.
    EXPECT_EQ(rm::shell::freeFormatLine("vista.she"), "\"vista.she\"\r\n");
}

TEST(StartUp, WithoutAReadableDatabaseTheProgramEndsBeforeAnyToolCommand)
{
    // The message keeps its first line and names the cause on a second one.
    const struct {
        const char* database;  // "" none, "made" a real one, else the file's content
        const char* key;       // db.key's content, or null for none
        const char* cause;
    } cases[] = {
        {"", nullptr, "找不到数据库文件GW700.dll。"},
        {"not a database", nullptr, "GW700.dll不是本程序的数据库文件。"},
        {"made", "another password\r\n", "数据库密码不对（或文件已损坏），打不开GW700.dll。"},
        {"made", " \r\n", "密码文件db.key是空的。"},
    };
    // The cases follow the order in which opening can fail: no file, a file of another kind, a
    // wrong key, and a key file holding nothing but white space, which counts as empty.
    for (const auto& c : cases) {
        ProgramBench rig;
        rmsim::ToolSim& tool = rig.bus.attachTool(3);
        const std::string dir = rig.folder.str();
        // The text is compared through std::string because == on two char pointers would compare
        // addresses.
        if (std::string(c.database) == "made") {
            ASSERT_TRUE(rmtest::createBackupDatabase(dir));
        } else if (*c.database) {
            rig.writeFile("GW700.dll", c.database);
        }
        if (c.key) rig.writeFile("db.key", c.key);
        // This uses the program's own opener on the folder prepared above. The in-memory store
        // could not produce these causes.
        rig.buildWithDatabaseFile();

        EXPECT_FALSE(rig.main->load());

        // Exactly one message is expected, so a failed start must not raise a second one on its
        // way out.
        EXPECT_EQ(rig.messages.messages(), (std::vector<std::string>{std::string("必要文件被删除，程序退出!\n") + c.cause}));
        // The text of the key file must not appear in the message, although the key is what made
        // opening fail.
        EXPECT_EQ(rig.messages.messages().front().find("another password"), std::string::npos);
        EXPECT_FALSE(rig.form().loaded());
        // load() returns false and also asks the loop to quit, so the program ends even though the
        // main window was never loaded.
        EXPECT_TRUE(rig.loop.quitRequested());
        EXPECT_TRUE(tool.commandLog().empty());
        EXPECT_TRUE(rig.port.written().empty());
        EXPECT_EQ(std::find(rig.journal.begin(), rig.journal.end(), "output target 1"), rig.journal.end());
    }
}

TEST(StartUp, OpensTheDatabaseFileOfTheProgramFolderAndLoadsRecordOne)
{
    ProgramBench rig;
    // The record starts from the complete initial set, and two fields are changed so that their
    // values can be told from the defaults.
    rm::records::Record record = rm::records::initialCalibrationRecord();
    record.setInteger(rm::records::field("输出类型"), 2);
    record.setText(rm::records::field("电压输出高"), "4.5");
    const std::string dir = rig.folder.str();
    ASSERT_TRUE(rmtest::createBackupDatabase(dir, record));
    rig.buildWithDatabaseFile();

    ASSERT_TRUE(rig.main->load());

    ASSERT_NE(rig.main->records(), nullptr);
    EXPECT_TRUE(rig.main->records()->isOpen());
    EXPECT_EQ(rig.box("Text_bs_vjh").text(), "4.5");  // no tool: the record's value stays
    // Type 2 has passed from the file through the record to the output target step, which is the
    // last to be journalled.
    EXPECT_EQ(rig.journal.back(), "output target 2");
    EXPECT_TRUE(rig.messages.messages().empty());
}

TEST(StartUp, WithoutAToolStartUpCompletesAndTheTargetFrameStaysDisabled)
{
    ProgramBench rig;
    rig.stored.setInteger(rm::records::field("输出类型"), 1);
    rig.build();

    ASSERT_TRUE(rig.main->load());

    // The connect step's own text tells why every step will refuse.
    EXPECT_EQ(rig.status(), "连接失败，请检查端口是否正确，调试器是否正常！");
    EXPECT_FALSE(rig.get<Frame>("Frame_2").enabled());
    EXPECT_EQ(rig.button("Command_LJ_EVM").backColor(), kButtonFace);
    // Nothing is attached to the bus, so the scan finds no port and there is no tool to wait for.
    EXPECT_EQ(rig.get<ComboBox>("Com").listCount(), 0);
    EXPECT_FALSE(rig.get<Timer>("Timer_VOT").running());
    EXPECT_FALSE(rig.get<Timer>("Timer_amp").running());
    EXPECT_EQ(rig.journal.back(), "output target 1");  // later steps still run
}

TEST(StartUp, ClosingTheMainWindowEndsTheProgram)
{
    ProgramBench rig;
    rig.bus.attachTool(3);
    rig.build();
    ASSERT_TRUE(rig.main->load());
    // The dialog is opened so that closing the main window has a second window to take down with
    // it.
    rig.main->offlineDefaults().show();
    rmsim::ToolSim& tool = *rig.bus.tool(3);
    // Taken after start-up and after the dialog was opened, so what these sent is not counted as
    // part of closing.
    const std::size_t sentBefore = tool.commandLog().size();

    rig.form().unload();

    EXPECT_TRUE(rig.loop.quitRequested());
    // The port has to be given up and the polls stopped when the window closes, or a late tick
    // could still talk to the tool.
    EXPECT_FALSE(rig.port.isOpen());
    EXPECT_FALSE(rig.main->offlineDefaults().visible());
    EXPECT_FALSE(rig.main->rtdWindow()->visible());
    EXPECT_FALSE(rig.get<Timer>("Timer_VOT").running());
    EXPECT_EQ(tool.commandLog().size(), sentBefore);  // no dialog handler ran on the way out
}

}  // namespace

namespace {

// No step is replaced in this test, so the real lists are filled and the stored target is really
// pressed.
TEST(StartUp, TheComposedProgramFillsItsListsAndPressesTheStoredTarget)
{
    ProgramBench rig;
    rmsim::ToolSim& tool = rig.bus.attachTool(3);
    rig.stored.setInteger(rm::records::field("输出类型"), 1);  // "电流"
    rig.build();
    ASSERT_TRUE(rig.main->load());

    EXPECT_EQ(rig.button("Command_dianliu").backColor(), kGreen);
    // The green button alone would show only that the window changed. This command shows that the
    // tool was switched to the current output as well.
    EXPECT_TRUE(sent(tool, "AVS_MA0"));
    EXPECT_EQ(rig.get<ComboBox>("Combo_GAIN_P").listCount(), 16);
    EXPECT_EQ(rig.get<ComboBox>("Combo_sp_pga").listCount(), 16);
    auto& high = rig.get<ComboBox>("Combo_CLAMPH");
    auto& low = rig.get<ComboBox>("Combo_CLAMPL");
    ASSERT_EQ(high.listCount(), 256);
    // Pressing the target rebuilt the clamp lists for 24 mA, leaving no entry selected.
    EXPECT_EQ(high.items()[1], "23.953");
    // An index of -1 means that nothing is selected. Rebuilding a list does not carry the earlier
    // choice over, so the operator has to choose again.
    EXPECT_EQ(high.listIndex(), -1);
    EXPECT_EQ(low.listIndex(), -1);
    EXPECT_EQ(rig.get<Grid>("MSFlexGrid2").textMatrix(0, 0), "Addr");
    EXPECT_EQ(rig.status(), "已载入特征参数。");
}

TEST(StartUp, AStoredRtdTargetOpensTheRtdWindowOverTheShownMainWindowBeforeTheLoadedText)
{
    ProgramBench rig;
    rig.bus.attachTool(3);
    rig.stored.setInteger(rm::records::field("输出类型"), 4);  // "PT100"
    rig.build();
    std::string statusWhileOpen;
    bool mainShown = false;
    bool modal = false;
    // The RTD window is modal and keeps load() from returning until it closes, so its state can be
    // seen only from this callback. The callback must be set before load(), and it stores what it
    // sees for the checks afterwards.
    rig.loop.whenModal([&](Window& w) {
        statusWhileOpen = rig.status();
        mainShown = rig.form().visible();
        // Both conditions are needed: the window must be the RTD window itself, and it must have
        // been opened modally.
        modal = &w == rig.main->rtdWindow() && w.modal();
        w.unload();  // the operator closes the RTD window
    });

    ASSERT_TRUE(rig.main->load());

    EXPECT_TRUE(modal);
    EXPECT_TRUE(mainShown);
    // The loaded text may appear only after the RTD window has closed. Together with the next line
    // this fixes the order of the two.
    EXPECT_NE(statusWhileOpen, "已载入特征参数。");
    EXPECT_EQ(rig.status(), "已载入特征参数。");
    EXPECT_EQ(rig.button("Command_PT100").backColor(), kGreen);
}

// The same stored number means different targets: 4 is PT100 in the standard edition and
// three-volt absolute here. A record moved between the editions would therefore press another
// button.
TEST(StartUp, TheThreeVoltEditionsStoredTypeFourIsThreeVoltAbsolute)
{
    ProgramBench rig(rm::board::kThreeVoltEdition);
    rmsim::ToolSim& tool = rig.bus.attachTool(3);
    rig.stored.setInteger(rm::records::field("输出类型"), 4);
    rig.build();

    ASSERT_TRUE(rig.main->load());

    EXPECT_EQ(rig.button("Command_juedui_v3").backColor(), kGreen);
    // The press must also reach the tool with the command for this target.
    EXPECT_TRUE(sent(tool, "AVS_VO2"));
    EXPECT_EQ(rig.status(), "已载入特征参数。");
}

TEST(ManualCommand, SendsTheTextAsTypedAndShowsTheReply)
{
    ProgramBench rig;
    rmsim::ToolSim& tool = rig.bus.attachTool(3);
    rig.build();
    ASSERT_TRUE(rig.main->load());
    // The text goes out as it stands in the box, so its hyphens must arrive at the tool too.
    rig.box("Text_d_send").setText("OWIR-00-00");
    rig.button("Command_d_send").click();
    EXPECT_EQ(tool.commandLog().back(), "OWIR-00-00");  // no field-form conversion
    // The simulated tool answers this text with "Err", and the reply is shown as received and not
    // turned into a message.
    EXPECT_EQ(rig.box("Text_d_recv").text(), "Err");
}

}  // namespace
