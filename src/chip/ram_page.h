// The RAM page (tab 3): the memory-image grid MSFlexGrid2 with its edit box
// Text2 and pop-up menu, and the page's buttons.
//
//   "更新表格"  Command_ram_bg      memory image → grid
//   "更新内存"  Command_genxin_ram  grid → memory image
//   "下载数据"  Command_ram_wr      the configuration block to the chip
//   "CRC计算"   Command_CRC         message "CRC:" and the image's CRC
//   grid click / press / leave, Text2's change (the edited byte)
//   "写此字节数据" / "读此字节数据"  the byte of the cell last clicked
#pragma once

#include <cstdint>

#include "ui/ui.h"
#include "workflow/context.h"

namespace rm::ui {
class Grid;
class Menu;
class TextBox;
}  // namespace rm::ui

namespace rm::chip {

inline constexpr std::int32_t kByteReadLimitMs = 500;

class RamPage final : public workflow::MemoryView {
public:
    explicit RamPage(const workflow::Context& ctx);
    RamPage(const RamPage&) = delete;
    RamPage& operator=(const RamPage&) = delete;

    void refreshGrid() override;
    void updateMemory();
    void showCrc();
    // The pop-up menu entries, on the address of the cell last clicked.
    void writeSelectedByte();
    void readSelectedByte();

private:
    void gridClicked();
    void gridPressed(const rm::ui::MouseEvent& event);
    void gridLeft();
    void cellEdited();

    workflow::Context ctx_;
    rm::ui::Grid& grid_;
    rm::ui::TextBox& cellEdit_;
    rm::ui::Menu& menu_;
    std::uint8_t selected_ = 0;
};

}  // namespace rm::chip
