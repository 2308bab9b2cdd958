// The Qt Widgets face of the control model: the event loop of the real
// program (QTimer drives the timers, yielding processes pending Qt events),
// the renderer that shows each model window as widgets and keeps them in
// step, and modal message boxes with one OK button.
//
//   int main(int argc, char** argv)
//   {
//       QApplication app(argc, argv);
//       rm::shell::QtUi ui;                 // CJK default font, no quit on last window
//       FrmTest frm(ui, ui, ...);             // a rm::ui::Window; loop and message boxes
//       frm.load();                           // start-up: fills the controls
//       frm.show();                           // widgets are built on first show
//       return ui.run();                      // until something calls ui.quit()
//   }
//
// The QtUi must outlive every window that uses it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QTranslator>

#include "ui/event_loop.h"
#include "services/notify.h"

class QTimer;
class QWidget;

namespace rm::ui {
class Control;
class Window;
}  // namespace rm::ui

namespace rm::shell {

class WindowView;

class QtUi final : public ui::EventLoop, public rm::services::MessageBoxes {
public:
    // A QApplication must exist. Restores the "C" numeric locale that the
    // application's creation replaced with the user's.
    QtUi();
    ~QtUi() override;
    QtUi(const QtUi&) = delete;
    QtUi& operator=(const QtUi&) = delete;

    // Runs the application's event loop until quit() (returns at once if
    // quit() was called before).
    int run();

    // The widget showing a control (the top-level widget for a window),
    // building the window's widgets if needed; null for a timer or a menu.
    QWidget* widget(const ui::Control& control);

    // Title of the message boxes (the program's name).
    void setMessageTitle(std::string title) { messageTitle_ = std::move(title); }

    // ui::EventLoop
    void yield() override;
    void post(std::function<void()> event) override;
    void runModal(ui::Window& window) override;
    void popup(ui::Menu& menu) override;
    void quit() override;
    void timerChanged(ui::Timer& timer) override;
    void timerGone(ui::Timer& timer) override;
    void windowCreated(ui::Window& window) override;
    void windowGone(ui::Window& window) override;

    // rm::services::MessageBoxes: a modal box with one OK button.
    void message(const std::string& text) override;
    void warning(const std::string& text) override;
    bool confirm(const std::string& text) override;

    // Runs an operator action from a widget; a failure that escapes the
    // program's handler is shown instead of crossing the Qt event loop.
    void act(const std::function<void()>& action);

private:
    QTranslator translator_;
    void tick(ui::Timer& timer);
    WindowView* viewOf(const ui::Control& control);

    std::map<const ui::Window*, std::unique_ptr<WindowView>> views_;
    std::map<ui::Timer*, std::unique_ptr<QTimer>> timers_;
    bool inTick_ = false;
    bool quitRequested_ = false;
    std::string messageTitle_;
};

}  // namespace rm::shell
