// The memory-image grid on the RAM page: layout, refresh, editing, the
// single-byte pop-up operations, the download and the CRC.
#include <gtest/gtest.h>

#include <memory>

#include "chip/activation.h"
#include "chip/register_options.h"
#include "calibration/output_target.h"
#include "chip/memory_grid.h"
#include "fixtures/program_bench.h"

namespace {

using namespace rm::chip;
using rm::ui::Grid;
using rm::ui::MouseButton;
using rmtest::ProgramBench;
using rm::board::Target;

// Starts the whole program and keeps its grid and edit box at hand, so the tests drive the same
// event handlers as a user would.
struct GridBench {
    explicit GridBench(rm::board::Edition edition = rm::board::kStandardEdition) : rig(edition) {}
    // A failed ASSERT leaves just this helper, not the test that called it.
    void wakeChip() { ASSERT_EQ(rig.link().Comm_Send("SEND_ACT!", 1000), "OK"); }

    ProgramBench rig;
    // Members are initialised in the order they are declared, so start-up runs before the two
    // lookups below. Moving this line under them would search for controls too early.
    rm::shell::MainWindow& main = rig.startUp();
    Grid& grid = rig.get<Grid>("MSFlexGrid2");
    rm::ui::TextBox& edit = rig.box("Text2");
};

TEST(GridAddress, RowsAndColumnsCountFromOne)
{
    // The high digit of the address plus one is the row and the low digit plus one the column, so
    // 0xA1 is row 11, column 2. Address 0 is a valid result and differs from the empty one.
    EXPECT_EQ(gridAddress(1, 1), 0x00);
    EXPECT_EQ(gridAddress(16, 16), 0xFF);
    EXPECT_EQ(gridAddress(11, 2), 0xA1);
    // Row 0 and column 0 hold the headers and have no address.
    EXPECT_FALSE(gridAddress(0, 5));
    EXPECT_FALSE(gridAddress(3, 0));
    EXPECT_FALSE(gridAddress(17, 1));
    EXPECT_EQ(gridRow(0xA1), 11);
    EXPECT_EQ(gridCol(0xA1), 2);
}

TEST(MemoryGrid, PreparedWithHeadersAndZeroCells)
{
    GridBench b;
    const Grid& g = b.grid;
    EXPECT_EQ(g.rows(), 17);
    EXPECT_EQ(g.cols(), 17);
    EXPECT_EQ(g.textMatrix(0, 0), "Addr");
    EXPECT_EQ(g.textMatrix(0, 1), "0");
    EXPECT_EQ(g.textMatrix(0, 16), "F");
    EXPECT_EQ(g.textMatrix(1, 0), "0000");
    EXPECT_EQ(g.textMatrix(16, 0), "00F0");
    for (int r = 1; r <= 16; ++r)
        for (int c = 1; c <= 16; ++c) ASSERT_EQ(g.textMatrix(r, c), "00");
    // (width − 68) / 17.5 and (height − 84) / 17.5 for the 8460 × 6240 grid.
    EXPECT_EQ(g.colWidth(9), 480);
    // Both quotients are rounded, 479.54 to 480 and 351.77 to 352.
    EXPECT_EQ(g.rowHeight(9), 352);
    EXPECT_EQ(g.colAlignment(16), rm::ui::Alignment::Center);
}

TEST(MemoryGrid, RefreshShowsBytesAndMarksTheCrcArea)
{
    GridBench b;
    b.rig.button("Command_ram_bg").click();
    // A refresh writes hex without a leading zero, whereas the prepared cells read "00".
    EXPECT_EQ(b.grid.textMatrix(1, 1), "0");
    EXPECT_EQ(b.grid.textMatrix(16, 16), "0");

    b.rig.image()[0xA1] = 0x48;
    b.rig.image()[0xFF] = 0xAB;
    b.rig.image()[0x0A] = 0x05;
    b.rig.button("Command_ram_bg").click();
    EXPECT_EQ(b.grid.textMatrix(11, 2), "48");
    EXPECT_EQ(b.grid.textMatrix(16, 16), "AB");
    EXPECT_EQ(b.grid.textMatrix(1, 11), "5");

    struct Expect {
        std::uint8_t address;
        rm::ui::Color back, fore;
    };
    using rm::ui::kNormalCellColor, rm::ui::kRed, rm::ui::kYellow;
    // The addresses sit on both sides of the colour borders: 0x84 and 0x85, 0x86 and 0x87, 0xA0
    // and 0xA1, 0xD9 and 0xDA. A range that is off by one shows up here.
    const Expect kCells[] = {
        {0x80, kRed, kNormalCellColor},    {0x82, kRed, kYellow}, {0x84, kRed, kNormalCellColor},
        {0x85, kYellow, kNormalCellColor}, {0x86, kYellow, kNormalCellColor},
        {0x87, kNormalCellColor, kNormalCellColor}, {0xA0, kNormalCellColor, kNormalCellColor},
        {0xA1, kRed, kNormalCellColor},    {0xCF, kRed, kYellow}, {0xD7, kRed, kNormalCellColor},
        {0xD9, kRed, kYellow},             {0xDA, kNormalCellColor, kNormalCellColor},
    };
    for (const Expect& e : kCells) {
        EXPECT_EQ(b.grid.cellBackColorAt(gridRow(e.address), gridCol(e.address)), e.back) << std::hex << int(e.address);
        EXPECT_EQ(b.grid.cellForeColorAt(gridRow(e.address), gridCol(e.address)), e.fore) << std::hex << int(e.address);
    }
}

TEST(MemoryGrid, EditBoxWritesCellAndImageButNeverTheChip)
{
    GridBench b;
    b.grid.clickCell(11, 2);
    EXPECT_EQ(b.grid.toolTip(), "0XA1");
    EXPECT_EQ(b.edit.text(), "00");
    // The whole text is selected, so the first key typed replaces it.
    EXPECT_EQ(b.edit.selectedText(), "00");

    // Setting the text acts like typing: the change is taken over at once, with no confirming
    // step.
    b.edit.setText("5");
    EXPECT_EQ(b.rig.image()[0xA1], 5);
    EXPECT_EQ(b.grid.textMatrix(11, 2), "5");
    // More than a byte holds: rejected, cell and byte keep their values.
    b.edit.setText("1FF");
    EXPECT_EQ(b.rig.image()[0xA1], 5);
    EXPECT_EQ(b.grid.textMatrix(11, 2), "5");
    b.edit.setText("fe");
    EXPECT_EQ(b.rig.image()[0xA1], 0xFE);
    // A text without hex digits counts as 0 and overwrites the byte, unlike one that is too large,
    // which leaves it alone.
    b.edit.setText("xyz");
    EXPECT_EQ(b.rig.image()[0xA1], 0);
    EXPECT_TRUE(b.rig.newCommands().empty());
}

TEST(MemoryGrid, UpdateMemoryReadsEveryCell)
{
    GridBench b;
    // The fill value appears in no cell, so a byte that still holds 0x11 afterwards was skipped.
    // The grid is not refreshed and keeps its "00" texts.
    b.rig.image().fill(0x11);
    b.grid.setTextMatrix(1, 1, "7F");
    b.grid.setTextMatrix(1, 2, "g");
    b.grid.setTextMatrix(1, 3, "1FF");
    b.rig.button("Command_genxin_ram").click();
    EXPECT_EQ(b.rig.image()[0x00], 0x7F);
    EXPECT_EQ(b.rig.image()[0x01], 0x00);
    EXPECT_EQ(b.rig.image()[0x02], 0x11);  // no byte in that text
    // The last cell shows that the walk reaches the end of the grid.
    EXPECT_EQ(b.rig.image()[0xFF], 0x00);
}

TEST(MemoryGrid, ClickedAndVisitedCellsChangeColour)
{
    GridBench b;
    // The refresh lays down the colours that the press and the click react to.
    b.rig.button("Command_ram_bg").click();
    // 0x82 has both colours: the press turns it blue on white, the click white on blue.
    b.grid.clickCell(gridRow(0x82), gridCol(0x82));
    EXPECT_EQ(b.grid.cellBackColor(), rm::ui::kBlue);
    EXPECT_EQ(b.grid.cellForeColor(), rm::ui::kWhite);
    // The plain cell it left is marked as visited: blue on white.
    EXPECT_EQ(b.grid.cellBackColorAt(1, 1), rm::ui::kWhite);
    EXPECT_EQ(b.grid.cellForeColorAt(1, 1), rm::ui::kBlue);

    // A plain cell keeps its colour while it is the current one; the next click, on another cell,
    // marks it as visited.
    b.grid.clickCell(1, 3);
    EXPECT_EQ(b.grid.cellBackColorAt(1, 3), rm::ui::kNormalCellColor);
    // A cell with both colours stays blue after it is left.
    EXPECT_EQ(b.grid.cellBackColorAt(gridRow(0x82), gridCol(0x82)), rm::ui::kBlue);
    b.grid.clickCell(2, 1);
    EXPECT_EQ(b.grid.cellBackColorAt(1, 3), rm::ui::kWhite);
    EXPECT_EQ(b.grid.cellForeColorAt(1, 3), rm::ui::kBlue);
    // The focus moves to the edit box, so keys typed after a click on the grid go there.
    EXPECT_EQ(b.rig.form().focused(), &b.edit);
}

TEST(MemoryGrid, PopupWritesAndReadsTheSelectedByte)
{
    GridBench b;
    b.wakeChip();
    // Drops the wake-up commands from the log, so the comparisons below see just the pop-up's own.
    b.rig.newCommands();
    b.grid.clickCell(11, 2);
    // The byte changes after the click while the cell still reads "00", which shows that the value
    // sent comes from the image.
    b.rig.image()[0xA1] = 0x3C;
    // The choice is lined up first because the menu opens during the press.
    b.rig.loop.choosePopupItem("Menu_byte_wr");
    b.grid.pressCell(11, 2, MouseButton::Right);
    // Commands use decimal: 161 is 0xA1 and 60 is 0x3C. Register 0x30 is set to 0 before the byte
    // is written, and EGR and UNEGR enclose the exchange.
    EXPECT_EQ(b.rig.newCommands(),
              (std::vector<std::string>{"EGR", "OWIWA=48N=0D=0", "OWIWA=161N=0D=60", "UNEGR"}));
    EXPECT_EQ(b.rig.tool().chip().peek(0xA1), 0x3C);

    // 72 is 0x48 and differs from the image's 0x3C, so the message can have come just from the
    // chip.
    b.rig.tool().chip().poke(0xA1, 72);
    b.rig.loop.choosePopupItem("Menu_byte_rd");
    b.grid.pressCell(11, 2, MouseButton::Right);
    EXPECT_EQ(b.rig.messages.last(), "A1:48");
    EXPECT_EQ(b.rig.newCommands(), (std::vector<std::string>{"EGR", "OWIRA=161N=0", "UNEGR"}));
    EXPECT_EQ(b.rig.image()[0xA1], 0x3C);  // the value read goes nowhere

    b.rig.tool().chip().setFault(rmsim::ChipFault::AnswersErr);
    b.rig.loop.choosePopupItem("Menu_byte_rd");
    b.grid.pressCell(11, 2, MouseButton::Right);
    EXPECT_EQ(b.rig.messages.last(), "A1:Err");
}

TEST(MemoryGrid, DownloadWritesTheConfigurationBlockInOrder)
{
    for (rm::board::Edition edition : {rm::board::kStandardEdition, rm::board::kThreeVoltEdition}) {
        GridBench b(edition);
        b.wakeChip();
        b.rig.newCommands();
        // Gives the eight bytes the distinct values 17 to 24, so a swapped or shifted byte shows
        // in the commands.
        for (int a = 0xA1; a <= 0xA8; ++a) b.rig.image()[static_cast<std::uint8_t>(a)] = static_cast<std::uint8_t>(a - 0x90);
        b.rig.button("Command_ram_wr").click();
        // N is the number of bytes less one, so N=3 carries four values, D to G. Each block is
        // read back straight after it is written.
        std::vector<std::string> expected = {
            "OWIWA=48N=0D=0",
            "OWIWA=161N=3D=17E=18F=19G=20", "OWIRA=161N=3",
            "OWIWA=165N=3D=21E=22F=23G=24", "OWIRA=165N=3",
        };
        // The standard edition also sends 0xA2 to 0xA5 again, a block that overlaps the two before
        // it.
        if (!edition.threeVolt()) {
            expected.push_back("OWIWA=162N=3D=18E=19F=20G=21");
            expected.push_back("OWIRA=162N=3");
        }
        EXPECT_EQ(b.rig.newCommands(), expected) << edition.name;
        for (int a = 0xA1; a <= 0xA8; ++a) EXPECT_EQ(b.rig.tool().chip().peek(a), a - 0x90);
        EXPECT_EQ(b.rig.tool().chip().peek(0x30), 0);
    }
}

TEST(MemoryGrid, CrcOfTheImageIsShown)
{
    GridBench b;
    auto& crc = b.rig.button("Command_CRC");
    crc.click();
    // The CRC is shown with four digits, leading zeros included. It comes from the image alone, so
    // the command log stays empty.
    EXPECT_EQ(b.rig.messages.last(), "CRC:0000");
    b.rig.image()[0xA1] = 0x01;
    crc.click();
    EXPECT_EQ(b.rig.messages.last(), "CRC:CEC6");
    b.rig.image()[0xA1] = 0x00;
    b.rig.image()[0x84] = 0x01;
    crc.click();
    EXPECT_EQ(b.rig.messages.last(), "CRC:C003");
    EXPECT_TRUE(b.rig.newCommands().empty());
}

}  // namespace
