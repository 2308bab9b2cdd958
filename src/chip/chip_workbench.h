// The register work of the main window: the option controls and their
// mirrors, the memory-image grid, waking the chip and reading it whole.
//
// The constructor finds its controls by name and installs the handlers of
//   - "更新选项" (Command_ram_xuxiang), "更新内存、下载数据" (Command_gengxin_ram),
//     the clamp lists Combo_CLAMPH / Combo_CLAMPL (each change encodes its
//     byte), and the mirrored list pairs (engineering list ↔ main-page twin);
//   - "激活通信" (Command_WR_ACT), "全读数据" (Command_OWI_READ), Command2,
//     and the engineering-mode buttons "ENG" / "UNENG";
//   - the RAM page: "更新表格", "更新内存", "下载数据", "CRC计算", the grid's
//     click, press and cell leave, the edit box Text2, and the pop-up menu
//     entries "写此字节数据" / "读此字节数据".
// Other subsystems call the public operations exactly as a click would.
// The option lists must have been filled (fillRegisterOptionLists and the
// other start-up fills) before the first decode.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "chip/memory_image.h"
#include "chip/register_controls.h"
#include "chip/target_marks.h"
#include "controls/ui.h"
#include "link/tool_link.h"
#include "services/clock.h"
#include "services/notify.h"

namespace rm::chip {

// Status and message texts.
inline constexpr const char* kStatusReadingAll = "读取全部数据。";
inline constexpr const char* kStatusReadOk = "读取成功！";
inline constexpr const char* kStatusReadFailed = "读取失败，不能连接变送器！";
inline constexpr const char* kStatusOptionsUnset = "寄存器选项未全部设定，未下载数据。";
inline constexpr const char* kMessageChooseTarget = "请选择校准模式";
inline constexpr const char* kMessageCannotActivate = "无法激活连接。请检查变送器接线和调试器是否正常！";

// Time limits (ms).
inline constexpr std::int32_t kWakeLimitMs = 1000;
inline constexpr std::int32_t kWakeLimit3VMs = 600;
inline constexpr std::int32_t kReadBackLimitMs = 550;
inline constexpr std::int32_t kReadBackLimit3VMs = 350;
inline constexpr std::int32_t kChipStateLimitMs = 200;
inline constexpr std::int32_t kFullReadLimitMs = 500;
inline constexpr std::int32_t kDownloadReadBackMs = 350;
inline constexpr std::int32_t kByteReadLimitMs = 500;

// A block of the full read that fails is read again, up to this many tries.
inline constexpr int kBlockReadAttempts = 3;

class ChipWorkbench {
public:
    ChipWorkbench(rm::ui::Window& main, rm::ToolLink& link, MemoryImage& image, const TargetMarks& marks,
                  rm::Clock& clock, rm::StatusSink& status, rm::MessageBoxes& messages);
    ChipWorkbench(const ChipWorkbench&) = delete;
    ChipWorkbench& operator=(const ChipWorkbench&) = delete;

    // "更新选项": memory image → register controls, clamp texts, STATUS
    // boxes, digital gain, S and OFF boxes. Sends nothing.
    void decodeOptions();
    // "更新内存、下载数据": controls → bytes 0xA1..0xA6, grid refresh, download.
    // Refused while an option list has no selection (status text, nothing
    // changed or sent); returns whether it ran.
    bool encodeOptionsAndDownload();

    // "更新表格", "更新内存", "下载数据", "CRC计算".
    void refreshGrid();
    void updateMemory();
    void download();
    void showCrc();
    // The pop-up menu entries, on the address of the cell last clicked.
    void writeSelectedByte();
    void readSelectedByte();
    std::uint8_t selectedAddress() const { return selected_; }

    // "激活通信" (Command_WR_ACT_Click).
    void activate();
    // Click of "全读数据": status text (standard edition), then the full read.
    void readAllClick();
    // The full read of 0x80..0xDB; true when every block was read.
    bool OWI_READ_ALL();

    // Run on every change of Combo_sp_pga or Combo_ref_set: the owner of
    // the signal range label rewrites it.
    std::function<void()> onSignalRangeInputs;

private:
    struct Controls {
        explicit Controls(rm::ui::Window& w);
        rm::ui::Window& window;
        rm::ui::Timer& adcTimer;
        rm::ui::Timer& ammeterTimer;
        rm::ui::CommandButton& activateButton;
        rm::ui::CommandButton& readButton;
        rm::ui::Frame& targetFrame;
        rm::ui::ProgressBar& progress;
        rm::ui::Grid& grid;
        rm::ui::TextBox& cellEdit;
        rm::ui::Menu& gridMenu;
        rm::ui::Label& temperatureLabel;
    };

    void installHandlers();
    void installMirrors();
    void encodeClamp(bool high);
    void readFailed();
    void stepThreeMarks(rm::ui::Color color);
    void gridClicked();
    void gridPressed(const rm::ui::MouseEvent& event);
    void gridLeft();
    void cellEdited();
    bool threeVolt() const { return link_.edition().threeVolt(); }

    rm::ToolLink& link_;
    MemoryImage& image_;
    const TargetMarks& marks_;
    rm::Clock& clock_;
    rm::StatusSink& status_;
    rm::MessageBoxes& messages_;
    Controls c_;
    OptionControls options_;
    std::uint8_t selected_ = 0;
};

}  // namespace rm::chip
