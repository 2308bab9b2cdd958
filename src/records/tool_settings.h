// Settings kept in the debugging tool itself: its meters' calibration
// constants (tool settings page of the main window, tab 0) and its offline
// calibration targets (dialog Form1_moren, "工具默认设置").
//
// Each value has a query command (its key) answered with the value as text,
// and a set command (prefix + new text) answered with the value as stored;
// every reply, failure texts included, goes into the box it belongs to.
// "A_V_SAVE!" makes the tool keep everything through power loss ("SAVE_OK").
//
//   meter frame        boxes                         buttons
//   ammeter  (A)       Text_A_ADC ADL ADH DSL DSH ADP  Command_A_cjL/cjH  (采集L/H: X_ADC into ADL/ADH)
//   voltmeter (V)      Text_V_...                      Command_X_wrL/wrH  (写入L/H: W_X_ADL=, W_X_ADH=)
//                                                      Command_X_wrDSL/wrDSH (W_X_DSL=, W_X_DSH=)
//                                                      Command_X_qd  全读, Command_X_qx  全写/保存
#pragma once

#include <string>

#include "workflow/context.h"
#include "workflow/outcome.h"

namespace rm::ui {
class CommandButton;
class TextBox;
class Window;
}  // namespace rm::ui

namespace rm::services {
class MessageBoxes;
}

namespace rm::records {

inline constexpr const char* kToolSaveCommand = "A_V_SAVE!";
inline constexpr const char* kToolSaved = "SAVE_OK";
inline constexpr const char* kOfflineSavedMessage = "数据已写入，保存成功";
inline constexpr const char* kOfflineSaveFailedMessage = "数据写入异常！";

inline constexpr int kToolValueLimitMs = 400;
inline constexpr int kAmmeterLowPointLimitMs = 300;  // "A_ADL" in the ammeter's "全读"
inline constexpr int kAfterSavePauseMs = 100;
inline constexpr int kMeterPollMs = 200;

enum class Meter { Ammeter, Voltmeter };

class ToolSettingsPage final : public workflow::ToolMeterBlocks {
public:
    // Finds the page's boxes and buttons and the output end boxes Text_bs_*
    // of the calibration page in the main window, and
    // installs the buttons' handlers, "发送指令" (the manual single command)
    // among them.
    explicit ToolSettingsPage(const workflow::Context& ctx);
    ToolSettingsPage(const ToolSettingsPage&) = delete;
    ToolSettingsPage& operator=(const ToolSettingsPage&) = delete;

    // "全读": the meter's values, then the two output end values of its kind
    // ("AJZL"/"AJZH" or "VJZL"/"VJZH"), then its meter's poll every 200 ms.
    void readAll(Meter meter);
    // "全写/保存": ADL, ADH, DSL, DSH from their boxes, then "A_V_SAVE!"
    // (reply into the status bar) and 100 ms. A box whose command cannot be
    // sent as typed (commandRefusal) stops it before anything is sent, with
    // the reason in the status bar; so does a single write.
    void writeAll(Meter meter);

    // What the tool connection reads: the ammeter block, then the voltmeter block.
    void readBothMeters() override;
    // "发送指令": the text of Text_d_send as typed; the reply into Text_d_recv.
    void sendManual();

private:
    struct Frame {
        std::string key;  // "A" or "V"
        ui::TextBox* adc;
        ui::TextBox* adl;
        ui::TextBox* adh;
        ui::TextBox* dsl;
        ui::TextBox* dsh;
        ui::TextBox* adp;
        ui::TextBox* low;   // Text_bs_ajl / Text_bs_vjl
        ui::TextBox* high;  // Text_bs_ajh / Text_bs_vjh
    };
    static Frame findFrame(ui::Window& frmTest, Meter meter);
    Frame& frame(Meter meter) { return meter == Meter::Ammeter ? ammeter_ : voltmeter_; }
    // The tool's answer to a query, into the box.
    void query(const std::string& command, ui::TextBox& box, int limitMs = kToolValueLimitMs);
    // "W_X_..=" + the box's text; the answer goes back into the box.
    void set(const std::string& prefix, ui::TextBox& box);
    void install(ui::Window& frmTest, Meter meter);

    // How the edition's page differs.
    struct Profile {
        bool ammeterLowCollects;  // the ammeter's "采集L" reads the raw count
        std::int32_t manualLimitMs;
    };
    static const Profile& profileFor(const board::Edition& edition);

    workflow::Context ctx_;
    const Profile& profile_;
    Frame ammeter_;
    Frame voltmeter_;
};

// The offline-defaults dialog: the tool's current targets "AJZL", "AJZM",
// "AJZH" in Text1_ajz(0..2) and voltage targets "VJZL", "VJZM", "VJZH" in
// Text1_vjz(0..2). Owned by the main window. Opened modeless by the calibration page's "脱机"
// (Command_tuoji, whose owner calls open()); closing it reads both meter
// blocks of the main window again, so that the calibration page shows the
// targets just written.
class OfflineDefaultsDialog {
public:
    // Installs "读取", "写入" and the dialog's unload.
    // Reports to the main window's status bar and message boxes (mainCtx).
    OfflineDefaultsDialog(ui::Window& dialog, const workflow::Context& mainCtx);
    OfflineDefaultsDialog(const OfflineDefaultsDialog&) = delete;
    OfflineDefaultsDialog& operator=(const OfflineDefaultsDialog&) = delete;

    // Opening ("脱机"): shows the dialog and reads the targets; a dialog
    // already on screen is brought to the front and activated, its boxes
    // left as they are. The dialog belongs to the main window and stays
    // above it.
    void open();
    // "读取": the six targets into their boxes.
    void read();
    // "写入": the six targets from their boxes, then "A_V_SAVE!" and the
    // message, which depends on the save reply being exactly "SAVE_OK". A box
    // whose command cannot be sent as typed stops it before anything is
    // sent; the reason is the status text and the message. Done when the
    // tool answered "SAVE_OK".
    workflow::Outcome write();

private:
    ui::Window& dialog_;
    workflow::Context ctx_;
};

}  // namespace rm::records
