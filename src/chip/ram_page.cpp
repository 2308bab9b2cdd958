/*
 * Connects the memory grid, its edit box, the byte menu and the page's buttons to the memory image
 * and the chip. Clicking a data cell sets selected_, which the edit box and both menu actions then
 * use as their address. Typing changes the cell and the image only; the chip gets a byte when the
 * menu writes it or a download is started. The constructor also registers the page as the memory
 * view other steps can reach.
 */
#include "chip/ram_page.h"

#include "chip/memory_grid.h"
#include "link/chip_access.h"
#include "link/numtext.h"

namespace rm::chip {

namespace {

using rm::ui::CommandButton;

// Both colours must differ from normal. A cell with just one of them set, such as a CRC cell with
// a red background and normal text, meets neither this test nor noColourSet, so the handlers leave
// its colours alone.
bool bothColoursSet(const rm::ui::Grid& g)
{
    return g.cellBackColor() != rm::ui::kNormalCellColor && g.cellForeColor() != rm::ui::kNormalCellColor;
}

bool noColourSet(const rm::ui::Grid& g)
{
    return g.cellBackColor() == rm::ui::kNormalCellColor && g.cellForeColor() == rm::ui::kNormalCellColor;
}

}  // namespace

RamPage::RamPage(const workflow::Context& ctx)
    : ctx_(ctx),
      grid_(ctx.window.get<rm::ui::Grid>("MSFlexGrid2")),
      cellEdit_(ctx.window.get<rm::ui::TextBox>("Text2")),
      menu_(ctx.window.get<rm::ui::Menu>("Menu_caozuo"))
{
    auto& w = ctx.window;
    w.get<CommandButton>("Command_ram_bg").onClick = [this] { refreshGrid(); };
    w.get<CommandButton>("Command_genxin_ram").onClick = [this] { updateMemory(); };
    // The register work is looked up at the click, not here, so it may be registered after this
    // page is built.
    w.get<CommandButton>("Command_ram_wr").onClick = [this] { ctx_.links.registers().download(); };
    w.get<CommandButton>("Command_CRC").onClick = [this] { showCrc(); };
    grid_.onClick = [this] { gridClicked(); };
    grid_.onMouseDown = [this](const rm::ui::MouseEvent& e) { gridPressed(e); };
    grid_.onLeaveCell = [this] { gridLeft(); };
    cellEdit_.onChange = [this] { cellEdited(); };
    menu_.item("Menu_byte_wr")->onClick = [this] { writeSelectedByte(); };
    menu_.item("Menu_byte_rd")->onClick = [this] { readSelectedByte(); };
    ctx.links.provide(static_cast<workflow::MemoryView&>(*this));
}

void RamPage::refreshGrid() { rm::chip::refreshGrid(grid_, ctx_.image()); }

void RamPage::updateMemory()
{
    // The cell texts overwrite the image, so image changes not yet shown by refreshGrid() are lost
    // for cells that hold a valid byte.
    gridToImage(grid_, ctx_.image());
    grid_.refresh();
}

void RamPage::showCrc() { ctx_.messages().message("CRC:" + link::hexText(ctx_.image().crc(), 4)); }

void RamPage::writeSelectedByte()
{
    link::ToolLink& link = ctx_.link();
    link::enterEngineering(link);
    ctx_.image().put(link, workflow::addr::RUN_MODE, workflow::kRunModeStopped);
    // Sends the image's byte, not the edit box text. After an entry above 0xFF that is still the
    // last value cellEdited() accepted.
    ctx_.image().write(link, selected_);
    link::leaveEngineering(link);
}

void RamPage::readSelectedByte()
{
    link::ToolLink& link = ctx_.link();
    link::enterEngineering(link);
    const std::string reply = link::PC_COMMAND(link, link::readCommand(selected_, 1), kByteReadLimitMs);
    // An empty result marks a reply that holds no byte, which the message below tells apart from a
    // real value.
    const auto value = link::parseReadReply(reply, 1);
    // A failed read has no value: the reply itself ("Err", "Err_C", ...) is shown.
    ctx_.messages().message(link::hexText(selected_) + ":" + (value ? link::hexText((*value)[0]) : reply));
    link::leaveEngineering(link);
}

void RamPage::gridClicked()
{
    auto& g = grid_;
    const auto address = gridAddress(g.row(), g.col());
    // A click on a header cell keeps the earlier selection and the edit box as they are.
    if (!address) return;
    selected_ = *address;
    g.setToolTip("0X" + link::hexText(selected_, 2));
    if (bothColoursSet(g)) {
        g.setCellForeColor(rm::ui::kWhite);
        g.setCellBackColor(rm::ui::kBlue);
    }
    // selected_ is already set at this point, so a change event raised by this call would store
    // the text at the new address and not at the previous one.
    cellEdit_.setText(g.text());
    cellEdit_.selectAll();
}

void RamPage::gridPressed(const rm::ui::MouseEvent& event)
{
    auto& g = grid_;
    // Moves the focus to the edit box so that typing goes there, as the grid itself takes no text
    // here.
    cellEdit_.setFocus();
    if (bothColoursSet(g)) {
        g.setCellForeColor(rm::ui::kBlue);
        g.setCellBackColor(rm::ui::kWhite);
    }
    if (event.button == rm::ui::MouseButton::Right) ctx_.window.popupMenu(menu_);
}

void RamPage::gridLeft()
{
    auto& g = grid_;
    // Cells that refreshGrid coloured fail this test, so leaving them does not wipe the CRC
    // marking.
    if (noColourSet(g)) {
        g.setCellForeColor(rm::ui::kBlue);
        g.setCellBackColor(rm::ui::kWhite);
    }
}

// The edit box follows every keystroke into the current cell and the byte
// at the selected address. A text worth more than 0xFF has no byte: cell
// and byte keep their values.
void RamPage::cellEdited()
{
    const auto value = cellByte(cellEdit_.text());
    if (!value) return;
    // The check protects the header texts: with a header cell current, the typed text is not put
    // into the grid.
    if (gridAddress(grid_.row(), grid_.col())) grid_.setText(cellEdit_.text());
    ctx_.image()[selected_] = *value;
}

}  // namespace rm::chip
