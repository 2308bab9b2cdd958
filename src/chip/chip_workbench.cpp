/*
 * Joins the main window's controls to the byte image of the chip and moves data between the image
 * and the link. The constructor binds the handlers and pairs the mirrored lists; after that,
 * control enters through clicks and edits or through the public methods. Option, clamp and grid
 * edits change the image first, and the bytes are sent from there; a full read fills the image,
 * then redraws the grid and decodes the options. Activation needs a marked output target and
 * continues into that read. Button colours double as the record of which steps are done.
 */
#include "chip/chip_workbench.h"

#include <optional>
#include <stdexcept>

#include "chip/chip_checks.h"
#include "chip/memory_grid.h"
#include "chip/option_lists.h"
#include "link/chip_access.h"
#include "link/numtext.h"

namespace rm::chip {

namespace {

using rm::ui::CheckBox;
using rm::ui::ComboBox;
using rm::ui::CommandButton;
using rm::ui::kButtonFace;
using rm::ui::kGreen;

// Step buttons whose work a full read starts over: "DAC校准", "应用设置",
// "数据固化", "计算写入".
constexpr const char* kLaterSteps[] = {"Command_dac_jz", "Command_set_ok", "Command_EEPROM_WR", "Command_XUJS"};

// Shared by the download and the full read. Reading 0x80..0xDB takes 23 such blocks, the last one
// starting at 0xD8.
constexpr std::uint8_t kBlockSize = 4;

// A cell with just one of its two colours set fails both this test and noColourSet(), so the grid
// handlers leave its colours alone.
bool bothColoursSet(const rm::ui::Grid& g)
{
    return g.cellBackColor() != rm::ui::kNormalCellColor && g.cellForeColor() != rm::ui::kNormalCellColor;
}

bool noColourSet(const rm::ui::Grid& g)
{
    return g.cellBackColor() == rm::ui::kNormalCellColor && g.cellForeColor() == rm::ui::kNormalCellColor;
}

}  // namespace

// Each control is looked up once and kept as a reference, so the window and its controls must
// outlive the workbench.
ChipWorkbench::Controls::Controls(rm::ui::Window& w)
    : window(w),
      adcTimer(w.get<rm::ui::Timer>("Timer_adc")),
      ammeterTimer(w.get<rm::ui::Timer>("Timer_amp")),
      activateButton(w.get<CommandButton>("Command_WR_ACT")),
      readButton(w.get<CommandButton>("Command_OWI_READ")),
      targetFrame(w.get<rm::ui::Frame>("Frame_2")),
      progress(w.get<rm::ui::ProgressBar>("ProgressBar")),
      grid(w.get<rm::ui::Grid>("MSFlexGrid2")),
      cellEdit(w.get<rm::ui::TextBox>("Text2")),
      gridMenu(w.get<rm::ui::Menu>("Menu_caozuo")),
      temperatureLabel(w.get<rm::ui::Label>("Label_TADC"))
{
}

// The installed handlers capture this, so the workbench must stay alive as long as the controls
// can still fire. They are installed last, when the control references and option controls they
// use are ready.
ChipWorkbench::ChipWorkbench(rm::ui::Window& main, rm::ToolLink& link, MemoryImage& image,
                             const TargetMarks& marks, rm::Clock& clock, rm::StatusSink& status,
                             rm::MessageBoxes& messages)
    : link_(link),
      image_(image),
      marks_(marks),
      clock_(clock),
      status_(status),
      messages_(messages),
      c_(main),
      options_(main)
{
    installHandlers();
    installMirrors();
}

void ChipWorkbench::installHandlers()
{
    auto& w = c_.window;
    auto button = [&w](const char* name) -> CommandButton& { return w.get<CommandButton>(name); };

    button("Command_ram_xuxiang").onClick = [this] { decodeOptions(); };
    button("Command_gengxin_ram").onClick = [this] { encodeOptionsAndDownload(); };
    // A clamp change goes into the image alone; nothing is sent until a download or a byte write.
    options_.clampHigh.onChange = [this] { encodeClamp(true); };
    options_.clampLow.onChange = [this] { encodeClamp(false); };

    c_.activateButton.onClick = [this] { activate(); };
    c_.readButton.onClick = [this] { readAllClick(); };
    if (threeVolt()) {
        button("Command2").onClick = [this] { PC_COMMAND(link_, "OWISTART", kFullReadLimitMs); };
    } else {
        button("Command2").onClick = [this] { OWI_READ_ALL(); };
    }

    button("Command_eng").onClick = [this] { enterEngineering(link_); };
    button("Command_uneng").onClick = [this] { leaveEngineering(link_); };

    button("Command_ram_bg").onClick = [this] { refreshGrid(); };
    button("Command_genxin_ram").onClick = [this] { updateMemory(); };
    button("Command_ram_wr").onClick = [this] { download(); };
    button("Command_CRC").onClick = [this] { showCrc(); };
    c_.grid.onClick = [this] { gridClicked(); };
    // gridPressed() and gridClicked() paint opposite colour pairs, so the one that runs last
    // decides how the cell looks.
    c_.grid.onMouseDown = [this](const rm::ui::MouseEvent& e) { gridPressed(e); };
    c_.grid.onLeaveCell = [this] { gridLeft(); };
    c_.cellEdit.onChange = [this] { cellEdited(); };
    c_.gridMenu.item("Menu_byte_wr")->onClick = [this] { writeSelectedByte(); };
    c_.gridMenu.item("Menu_byte_rd")->onClick = [this] { readSelectedByte(); };
}

// Each side of a pair selects its index in the other. Setting the index
// that is already selected fires nothing, so a pair settles after one
// exchange. A twin that cannot take the index (not filled yet) keeps its own.
void ChipWorkbench::installMirrors()
{
    auto& w = c_.window;
    auto copyIndex = [](ComboBox& from, ComboBox& to) {
        const int i = from.listIndex();
        // Covers a twin with fewer entries or none. A negative index passes this test and is left
        // to setListIndex(), whose out_of_range is swallowed so that the twin keeps its selection.
        if (i >= to.listCount()) return;
        try {
            to.setListIndex(i);
        } catch (const std::out_of_range&) {
        }
    };
    for (const ListMirror& m : listMirrors()) {
        ComboBox& list = w.get<ComboBox>(m.list);
        ComboBox& twin = w.get<ComboBox>(m.twin);
        std::function<void()> twinEffect;
        // The side effects hang on the twin alone. A change made in the engineering list reaches
        // them when the copied index fires the twin's own handler, so they run once whichever side
        // was changed.
        if (m.twin == "Combo_sp_pga" || m.twin == "Combo_ref_set") {
            twinEffect = [this] { rm::ui::fire(onSignalRangeInputs); };
        } else if (m.twin == "Combo_EXT_TEMP_set") {
            // Index 0 gives the temperature caption; every other index, a negative one included,
            // gives the bridge voltage caption.
            twinEffect = [this, &twin] { c_.temperatureLabel.setCaption(twin.listIndex() == 0 ? "温度" : "桥压"); };
        }
        // list and twin are references to the window's controls, so capturing them by reference
        // stays valid after the loop turn ends. copyIndex and twinEffect are locals and have to be
        // captured by value.
        list.onChange = [copyIndex, &list, &twin] { copyIndex(list, twin); };
        twin.onChange = [copyIndex, &list, &twin, twinEffect] {
            copyIndex(twin, list);
            if (twinEffect) twinEffect();
        };
    }
}

// ---------------------------------------------------------------------------
// Option encoding and decoding

void ChipWorkbench::decodeOptions() { rm::chip::decodeOptions(image_, options_, marks_.clampDisplayFactor()); }

bool ChipWorkbench::encodeOptionsAndDownload()
{
    if (!encodeOptions(image_, options_)) {
        status_.setStatus(kStatusOptionsUnset);
        return false;
    }
    // The grid is redrawn before sending, so it shows the bytes that download() takes from the
    // image. The true result means that the download ran, not that the chip confirmed it.
    refreshGrid();
    download();
    return true;
}

// A clamp text that is no number or lies outside the list's range has no
// byte: the byte keeps its value.
void ChipWorkbench::encodeClamp(bool high)
{
    const auto factor = high ? marks_.clampHighFactor() : marks_.clampLowFactor();
    // Without a factor from the target marks the text cannot be scaled to a code, so the byte is
    // left as it is.
    if (!factor) return;
    const std::string& text = (high ? options_.clampHigh : options_.clampLow).text();
    const auto code = high ? clampHighCode(text, *factor) : clampLowCode(text, *factor);
    if (code) image_[high ? addr::CLAMPH : addr::CLAMPL] = *code;
}

// ---------------------------------------------------------------------------
// Memory-image grid

void ChipWorkbench::refreshGrid() { rm::chip::refreshGrid(c_.grid, image_); }

// Works in the opposite direction to refreshGrid(): the grid's contents go into the image, and
// nothing is sent to the chip.
void ChipWorkbench::updateMemory()
{
    gridToImage(c_.grid, image_);
    c_.grid.refresh();
}

// RUN_MODE 0 first; then 0xA1..0xA4, 0xA5..0xA8 and (standard edition)
// 0xA2..0xA5, each read back. The read-backs are not compared.
void ChipWorkbench::download()
{
    // The chip is stopped before its configuration bytes are replaced; each block then takes its
    // four bytes from the image as it stands.
    image_.put(link_, addr::RUN_MODE, kRunModeStopped);
    auto block = [this](std::uint8_t start) {
        image_.write(link_, start, kBlockSize);
        PC_COMMAND(link_, readCommand(start, kBlockSize), kDownloadReadBackMs);
    };
    block(addr::SYS_CONFIG1);
    block(addr::PCH_CONFIG2);
    // The first two blocks already cover 0xA1..0xA8, so the standard edition sends 0xA2..0xA5 a
    // second time.
    if (!threeVolt()) block(addr::SYS_CONFIG2);
}

void ChipWorkbench::showCrc() { messages_.message("CRC:" + hexText(image_.crc(), 4)); }

// Sends the image's byte at the selected address, which holds whatever cellEdited() last put
// there. The engineering mode has to be entered before the write and is left again after it.
void ChipWorkbench::writeSelectedByte()
{
    enterEngineering(link_);
    image_.put(link_, addr::RUN_MODE, kRunModeStopped);
    image_.write(link_, selected_);
    leaveEngineering(link_);
}

// The value is only shown: neither the image nor the grid takes it over.
void ChipWorkbench::readSelectedByte()
{
    enterEngineering(link_);
    const std::string reply = PC_COMMAND(link_, readCommand(selected_, 1), kByteReadLimitMs);
    const auto value = parseReadReply(reply, 1);
    // A failed read has no value: the reply itself ("Err", "Err_C", ...) is shown.
    messages_.message(hexText(selected_) + ":" + (value ? hexText((*value)[0]) : reply));
    // Reached after a failed read as well, so the engineering mode does not depend on the reply.
    leaveEngineering(link_);
}

void ChipWorkbench::gridClicked()
{
    auto& g = c_.grid;
    const auto address = gridAddress(g.row(), g.col());
    // A cell without an address keeps the earlier selection, so the byte commands and the edit box
    // still work on the cell clicked before.
    if (!address) return;
    // Must be set before the edit box is filled below: cellEdited() stores into image_[selected_],
    // and a change event with the old address would put this cell's text into another byte.
    selected_ = *address;
    g.setToolTip("0X" + hexText(selected_, 2));
    if (bothColoursSet(g)) {
        g.setCellForeColor(rm::ui::kWhite);
        g.setCellBackColor(rm::ui::kBlue);
    }
    c_.cellEdit.setText(g.text());
    c_.cellEdit.selectAll();
}

void ChipWorkbench::gridPressed(const rm::ui::MouseEvent& event)
{
    auto& g = c_.grid;
    // The edit box takes the focus, so that typing goes through cellEdited() instead of to the
    // grid.
    c_.cellEdit.setFocus();
    if (bothColoursSet(g)) {
        g.setCellForeColor(rm::ui::kBlue);
        g.setCellBackColor(rm::ui::kWhite);
    }
    if (event.button == rm::ui::MouseButton::Right) c_.window.popupMenu(c_.gridMenu);
}

// Gives a cell without colours both of them on leaving, which lets the press and click handlers,
// both asking bothColoursSet(), repaint it on a later visit.
void ChipWorkbench::gridLeft()
{
    auto& g = c_.grid;
    if (noColourSet(g)) {
        g.setCellForeColor(rm::ui::kBlue);
        g.setCellBackColor(rm::ui::kWhite);
    }
}

// The edit box follows every keystroke into the current cell and the byte
// at the selected address. A text worth more than 0xFF has no byte: cell
// and byte keep their values.
void ChipWorkbench::cellEdited()
{
    const std::string& text = c_.cellEdit.text();
    const auto value = cellByte(text);
    if (!value) return;
    auto& g = c_.grid;
    if (gridAddress(g.row(), g.col())) g.setText(text);
    image_[selected_] = *value;
}

// ---------------------------------------------------------------------------
// Activation and full read

void ChipWorkbench::stepThreeMarks(rm::ui::Color color)
{
    c_.activateButton.setBackColor(color);
    c_.readButton.setBackColor(color);
}

// Also runs between the tries of a block, so the button is enabled and the failure shown even if
// the next try works. The progress bar is left to the caller.
void ChipWorkbench::readFailed()
{
    status_.setStatus(kStatusReadFailed);
    stepThreeMarks(kButtonFace);
    c_.readButton.setEnabled(true);
}

void ChipWorkbench::activate()
{
    const bool v3 = threeVolt();
    // Stopped even when the target check below refuses, and not started again in this method.
    c_.adcTimer.setEnabled(false);
    if (!marks_.anyTargetMarked()) {
        messages_.message(kMessageChooseTarget);
        return;
    }
    c_.activateButton.setBackColor(kButtonFace);
    c_.activateButton.setEnabled(false);

    // Replies other than the tool error count as awake for now; CHIP_STATE settles it later. The
    // standard edition may thus wait out two limits of 1000 ms with a 100 ms pause between them,
    // the 3V edition one of 600 ms.
    if (PC_COMMAND(link_, "SEND_ACT!", v3 ? kWakeLimit3VMs : kWakeLimitMs) == kErrTool) {
        image_.put(link_, addr::CHIP_STATE, kChipRestart);
        clock_.pause(v3 ? 50 : 100);
        c_.ammeterTimer.setEnabled(true);
        // Enabled before the second try, so both early returns leave the button usable.
        c_.activateButton.setEnabled(true);
        if (v3) return;
        if (PC_COMMAND(link_, "SEND_ACT!", kWakeLimitMs) == kErrTool) return;
    }
    clock_.pause(100);

    image_.put(link_, addr::RUN_MODE, kRunModeStopped);
    image_.setField(registerField("OWI_AC_EN"), 1);  // two-wire OWI mode
    // The whole byte is sent, so the other bits of SYS_CONFIG1 go out as the image holds them.
    image_.write(link_, addr::SYS_CONFIG1);
    PC_COMMAND(link_, readCommand(addr::SYS_CONFIG1, 1), v3 ? kReadBackLimit3VMs : kReadBackLimitMs);
    if (!v3) clock_.pause(50);

    if (chipStateOk(link_, kChipStateLimitMs)) {
        c_.activateButton.setEnabled(true);
        c_.targetFrame.setEnabled(true);
        c_.ammeterTimer.setEnabled(true);
        c_.activateButton.setBackColor(kGreen);
        // Going through click() runs the handler of the read button. If that read fails, both
        // buttons lose their green again, although the wake itself worked.
        if (c_.readButton.backColor() != kGreen) c_.readButton.click();
    } else {
        c_.activateButton.setEnabled(true);
        c_.activateButton.setBackColor(kButtonFace);
        messages_.message(kMessageCannotActivate);
    }
}

void ChipWorkbench::readAllClick()
{
    if (!threeVolt()) status_.setStatus(kStatusReadingAll);
    OWI_READ_ALL();
}

bool ChipWorkbench::OWI_READ_ALL()
{
    const bool v3 = threeVolt();
    // Nothing has been disabled yet at this point, so a failed probe only has to reset the two
    // colours.
    if (linkProbeFails(link_)) {
        stepThreeMarks(kButtonFace);
        return false;
    }
    PC_COMMAND(link_, "EGR", v3 ? kEngineeringLimitMs : kFullReadLimitMs);
    c_.adcTimer.setEnabled(false);
    c_.readButton.setEnabled(false);
    status_.setStatus("");
    c_.progress.setMax(255);
    PC_COMMAND(link_, "OWISTART", kFullReadLimitMs);

    // A failure leaves the chip in engineering mode.
    if (!chipStateOk(link_, kFullReadLimitMs)) {
        readFailed();
        return false;
    }

    for (int a = addr::READ_FIRST; a <= addr::READ_LAST; a += kBlockSize) {
        const auto start = static_cast<std::uint8_t>(a);
        std::optional<std::vector<std::uint8_t>> block;
        // Each try has a 500 ms limit, so a dead block costs up to 1500 ms before the read is
        // given up.
        for (int attempt = 0; attempt < kBlockReadAttempts && !block; ++attempt) {
            // "Err" and a reply with fewer than four numbers alike.
            block = readRegisters(link_, start, kBlockSize, kFullReadLimitMs);
            if (!block) readFailed();
        }
        if (!block) {
            c_.progress.setValue(0);
            return false;
        }
        for (int k = 0; k < kBlockSize; ++k) {
            const auto at = static_cast<std::uint8_t>(a + k);
            // The standard edition keeps its own DAC trims.
            const bool trim = at >= addr::DAC_OFFSET_TRIM && at < addr::DAC_GAIN_TRIM + 2;
            // Stored block by block: if a later block fails, the image already holds the new bytes
            // before it, while the grid and options are renewed only after the last block.
            if (v3 || !trim) image_[at] = (*block)[static_cast<std::size_t>(k)];
        }
        // Shows the address itself, 128 for the first block and 216 for the last, on a scale of
        // 255.
        c_.progress.setValue(a);
    }

    status_.setStatus(kStatusReadOk);
    c_.readButton.setEnabled(true);
    refreshGrid();
    // Decoding takes its values from the image, so it has to wait until every block is stored.
    decodeOptions();
    stepThreeMarks(kGreen);
    c_.progress.setValue(0);
    // Earlier calibration, settings, burn and compute results no longer count once the chip has
    // been read anew.
    for (const char* name : kLaterSteps) c_.window.get<CommandButton>(name).setBackColor(kButtonFace);
    leaveEngineering(link_);
    return true;
}

}  // namespace rm::chip
