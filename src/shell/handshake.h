// Port discovery and the tool handshake, on the step 1 frame of the main
// window ("串口选择       第1步"):
//
//   Com               the ports that could be opened at the last scan,
//                     "COM01".."COM015"; choosing an entry reopens the tool
//                     port there ("38400,n,8,1", binary)
//   Command_find_com  "找端口", hidden: the port scan alone
//   Command_LJ_EVM    "连接RM38": scan, then ask each listed port for "VER"
//                     and keep the first that answers "RM38V1.04"; green
//                     while connected
//
// On success the caption reads "GW-700系列电路板校准软件/RM38V1.04/已建立连接!",
// the status bar names the port, the tool's meter blocks are read (which
// starts the meter timers), and the step 2 frame (Frame_2) is enabled.
// The meter timers Timer_VOT and Timer_amp are stopped first, so that no
// meter poll runs between the scan and the handshake.
#pragma once

#include <string>

#include "workflow/context.h"

namespace rm::ui {
class ComboBox;
class CommandButton;
class Frame;
class Timer;
class Window;
}  // namespace rm::ui

namespace rm::shell {

inline constexpr const char* kConnectCaption = "GW-700系列电路板校准软件/";
inline constexpr const char* kConnectedSuffix = "/已建立连接!";
inline constexpr const char* kConnectFailed = "连接失败，请检查端口是否正确，调试器是否正常！";
inline constexpr const char* kConnectionLost = "调试器连接已断开，请检查后点击“连接RM38”。";

// "当前端口COM03与调试器连接成功！"
std::string connectedStatus(const std::string& entry);

// When the tool goes away (its port closes itself), the window stops
// claiming the connection: the meter polls stop, the caption loses its
// "/RM38V1.04/已建立连接!", "连接RM38" turns back to the button face and the
// status bar says so. One press of "连接RM38" connects again once the tool
// is back.
class ToolHandshake final : public link::LinkLossListener, public workflow::ToolConnection {
public:
    // Finds its controls in the main window by name and installs the
    // handlers of Com, Command_find_com and Command_LJ_EVM.
    explicit ToolHandshake(const workflow::Context& ctx);
    ~ToolHandshake() override;

    // "找端口": fills Com with the ports that open and opens the last one.
    void findPorts();
    // A new entry chosen in Com: the tool port moves there.
    void portChosen();
    // "连接RM38". Returns whether a tool answered.
    bool connect() override;
    // The tool port was found gone.
    void linkLost() override;
    bool lost() const override { return ctx_.link().lost(); }

private:
    void stopMeterTimers();

    workflow::Context ctx_;
    ui::Window& form_;
    ui::ComboBox& com_;
    ui::CommandButton& connect_;
    ui::Frame& targetFrame_;
};

}  // namespace rm::shell
