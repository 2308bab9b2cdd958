// Builds the widgets of one model window and keeps them in step: a model
// change updates its widget (with the widget's signals blocked), an
// operator action on a widget calls the model, which raises the program's
// handler. The model is the only state; widgets only show it.
#pragma once

#include <QObject>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ui/window.h"

class QEventLoop;
class QLabel;
class QTableWidget;
class QWidget;

namespace rm::ui {
class Grid;
}

namespace rm::shell {

class QtUi;
class FormWidget;

class WindowView final : public QObject, public ui::WindowObserver {
public:
    WindowView(QtUi& ui, ui::Window& window);
    ~WindowView() override;

    // The window's top-level widget, built on first use.
    QWidget* form();
    QWidget* widget(const ui::Control& control);
    bool built() const { return form_ != nullptr; }

    // The modal loop to end when the window is hidden.
    void setModalLoop(QEventLoop* loop) { modalLoop_ = loop; }

    void changed(ui::Control& control, const ui::Change& change) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void create(ui::Control& control);
    QWidget* contentOf(const ui::Control* container) const;

    void syncAll(ui::Control& control);
    void sync(ui::Control& control, const ui::Change& change);
    void syncContent(ui::Control& control, const ui::Change& change);
    void syncGeometry(ui::Control& control);
    void syncFont(ui::Control& control);
    void syncColors(ui::Control& control);
    void syncWindow(const ui::Change& change);
    void syncGridShape(ui::Grid& grid, QTableWidget& table);
    void syncGridCell(ui::Grid& grid, QTableWidget& table, int row, int col);
    void dock(ui::Control& statusBar);
    void formResized();
    // A fixed-border window: its size is the program's (the design size, or
    // the whole available screen when maximized), never the operator's.
    bool fixedBorder() const { return window_.borderStyle() == ui::BorderStyle::FixedSingle; }
    void fitFixedBorder();
    void followScreen();
    bool gridMouse(ui::Grid& grid, QTableWidget& table, QEvent* event);

    QtUi& ui_;
    ui::Window& window_;
    std::unique_ptr<FormWidget> form_;
    std::unordered_map<const ui::Control*, QWidget*> widgets_;
    std::unordered_map<const QObject*, ui::Control*> controls_;
    std::unordered_map<const ui::Control*, std::vector<QLabel*>> panels_;
    QEventLoop* modalLoop_ = nullptr;
    bool syncing_ = false;
    bool shownOnce_ = false;
    bool followingScreen_ = false;
    QMetaObject::Connection screenArea_;
};

}  // namespace rm::shell
