/*
 * Checks that the toolkit-neutral controls of rm::ui and the Qt widgets behind them stay in step
 * in both directions. Most tests share a small form built by the Rendered fixture, change either
 * the control or the widget, and read the other side, with counters that reveal a doubled or
 * echoed event. Modal windows, message boxes and popup menus block their caller, so the operator's
 * action is queued with soon() before they open. Window system changes may arrive late, so
 * settle() runs the event loop until a condition holds or time runs out. Sizes in the model are in
 * twips, fifteen to a pixel.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "ui/ui.h"
#include "fixtures/qt_application.h"
#include "shell/qt/qt_ui.h"
#include "shell/qt/skin.h"
#include "shell/qt/twips.h"

namespace {

using namespace rm::ui;
using rm::shell::QtUi;

// GoogleTest takes ownership of the environment. Registering it in a static initialiser puts it in
// place before the tests run; the pointer itself is not needed afterwards.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new rmtest::QtApplication);

QApplication& app() { return rmtest::QtApplication::get(); }

// Runs `action` as soon as the event loop turns (inside a modal loop or a menu).
void soon(std::function<void()> action) { QTimer::singleShot(0, &app(), std::move(action)); }

// Member order matters: the form holds on to ui, so ui is built before it and destroyed after it,
// and the controls are added to parents that already exist.
struct Rendered : ::testing::Test {
    // Initialised ahead of ui because Qt requires a QApplication before any widget is created.
    QApplication& application = app();
    QtUi ui;
    Window form{ui, "frmTest", "电路板校准软件  V1.04", 6000, 4500};
    Frame& frame = form.add<Frame>("Frame1", "串口选择       第1步", {150, 150, 3000, 1800});
    CommandButton& connect = frame.add<CommandButton>("Command_LJ_EVM", "连接RM38", {150, 300, 1500, 450});
    ComboBox& com = frame.add<ComboBox>("Com", {150, 900, 1500, 300});
    TextBox& text = frame.add<TextBox>("Text2", "", {1800, 900, 900, 300});
    Label& label = form.add<Label>("Label7", "", {3300, 300, 2400, 300});
    Grid& grid = form.add<Grid>("MSFlexGrid2", 3, 3, Rect{3300, 750, 2400, 1200});
    ProgressBar& progress = form.add<ProgressBar>("ProgressBar", Rect{150, 3600, 5700, 255});
    StatusBar& status = form.add<StatusBar>("StatusBar1", Rect{0, 4200, 6000, 300});
    int clicks = 0;
    // Shared by the combo box and the text box, so a test that touches both has to add up their
    // events.
    int changes = 0;

    // The combo box is filled before its change handler is attached, so the counter starts at zero
    // whatever filling it raises.
    void SetUp() override
    {
        connect.onClick = [this] { ++clicks; };
        for (const char* port : {"COM1", "COM2", "COM3"}) com.addItem(port);
        com.onChange = [this] { ++changes; };
        text.onChange = [this] { ++changes; };
        grid.setTextMatrix(0, 1, "0");
        grid.setTextMatrix(1, 1, "A1");
        form.show();
    }
    template <class W>
    W* widget(const Control& c)
    {
        // The cast yields null when the control is backed by another widget class. EXPECT is used
        // because the fatal ASSERT macros need a function returning void.
        auto* w = qobject_cast<W*>(ui.widget(c));
        EXPECT_NE(w, nullptr) << c.name();
        return w;
    }
};

TEST_F(Rendered, ButtonPressedThroughQtRunsTheModelHandler)
{
    widget<QAbstractButton>(connect)->click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(Rendered, ModelChangesReachTheWidgets)
{
    auto* button = widget<QPushButton>(connect);
    // Positions are relative to the frame: 150, 300, 1500 and 450 twips divided by 15 give 10, 20,
    // 100 and 30 pixels.
    EXPECT_EQ(button->geometry(), QRect(10, 20, 100, 30));
    EXPECT_EQ(button->text(), QStringLiteral("连接RM38"));

    connect.setBackColor(kGreen);
    EXPECT_TRUE(button->styleSheet().contains("#00ff00")) << button->styleSheet().toStdString();
    // Going back to the standard button colour must remove the style sheet altogether, leaving the
    // button to the normal style.
    connect.setBackColor(kButtonFace);
    EXPECT_TRUE(button->styleSheet().isEmpty());

    // Only the frame is switched; the button inside has to follow its parent both ways.
    frame.setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    frame.setEnabled(true);
    EXPECT_TRUE(button->isEnabled());

    label.setCaption("12.000mA");
    EXPECT_EQ(widget<QLabel>(label)->text(), QStringLiteral("12.000mA"));

    com.setListIndex(1);
    EXPECT_EQ(widget<QComboBox>(com)->currentIndex(), 1);
    EXPECT_EQ(changes, 1);  // the program's change, once: no echo from the widget

    status.setStatus("已载入特征参数。");
    auto labels = widget<QStatusBar>(status)->findChildren<QLabel*>();
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front()->text(), QStringLiteral("已载入特征参数。"));

    progress.setMax(255);
    progress.setValue(51);
    // The widget has its own finer scale: 51 of 255 is one fifth, shown as 2000, which corresponds
    // to a full scale of 10000.
    EXPECT_EQ(widget<QProgressBar>(progress)->value(), 2000);

    grid.setCellBackColorAt(1, 1, kRed);
    auto* table = widget<QTableWidget>(grid);
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("A1"));
    EXPECT_EQ(table->item(1, 1)->background().color(), QColor(255, 0, 0));

    connect.move({300, 300, 1500, 450});
    EXPECT_EQ(button->x(), 20);
}

TEST_F(Rendered, OperatorInputReachesTheModelOnce)
{
    // Qt emits activated only for a choice made by the user, not for a change made by the program,
    // so emitting it stands in for the operator's pick.
    emit widget<QComboBox>(com)->activated(2);
    EXPECT_EQ(com.listIndex(), 2);
    EXPECT_EQ(changes, 1);

    auto* edit = widget<QLineEdit>(text);
    QTest::keyClicks(edit, "5A");
    EXPECT_EQ(text.text(), "5A");
    // One change came from the combo box and one from each of the two keystrokes.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(edit->text(), QStringLiteral("5A"));

    std::string seen;
    // Reading the grid's text inside the handler proves that the current cell has already moved to
    // the clicked one when onClick runs.
    grid.onClick = [&] { seen = grid.text(); };
    auto* table = widget<QTableWidget>(grid);
    // An item view receives its mouse events on the viewport, and visualItemRect() is in viewport
    // coordinates.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(1, 1)).center());
    EXPECT_EQ(seen, "A1");
    EXPECT_EQ(grid.row(), 1);
    EXPECT_EQ(grid.col(), 1);
}

TEST_F(Rendered, OperatorResizeReachesTheModel)
{
    int resizes = 0;
    form.onResize = [&] { ++resizes; };
    ui.widget(form)->resize(800, 600);
    // 800 and 600 pixels times 15. The single resize event shows that the model's update does not
    // bounce back from the widget.
    EXPECT_EQ(form.clientWidth(), 12000);
    EXPECT_EQ(form.clientHeight(), 9000);
    EXPECT_EQ(resizes, 1);
    auto* bar = widget<QStatusBar>(status);
    // QRect::bottom() is the last row inside the rectangle, so a bar ending at a height of 600
    // reports 599.
    EXPECT_EQ(bar->geometry().bottom(), 599);  // docked along the bottom
    EXPECT_EQ(bar->width(), 800);
}

TEST_F(Rendered, ScreenshotOfTheWindow)
{
    connect.setBackColor(kGreen);
    com.setListIndex(0);
    label.setCaption("12.000mA");
    status.setStatus("已载入特征参数。");
    progress.setValue(40);
    grid.setCellBackColorAt(1, 2, kYellow);
    const QString path = QStringLiteral(RM_SHOT_DIR "/shell_qt_window.png");
    // An image left by an earlier run is removed first, so the final check can only find the one
    // saved here.
    QFile::remove(path);
    ASSERT_TRUE(ui.widget(form)->grab().save(path));
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(Rendered, TabBarFollowsTheModelAndTheOperator)
{
    auto& tabs = form.add<TabControl>("SSTab1", {0, 0, 6000, 3000});
    for (const char* c : {"调试器电流/电压表校准", "变送器校准(用户操作)", "高级功能"}) tabs.addTab(c);
    std::vector<int> previous;
    tabs.onClick = [&](int p) { previous.push_back(p); };
    for (int t = 0; t < 3; ++t)
        tabs.setPage(t, tabs.add<PictureBox>("Picture" + std::to_string(t), Rect{0, 450, 6000, 2550}));
    // Puts the pages in their starting places; from then on the click handler has to call it again
    // after each change of tab.
    placePages(tabs);
    auto* bar = ui.widget(tabs)->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    // The handler is given the tab being left, not the one entered. Going from 0 to 1 and back to
    // 0 therefore records 0, then 1.
    tabs.onClick = [&](int p) {
        previous.push_back(p);
        placePages(tabs);
    };
    tabs.setSelectedTab(1);
    // Hiding a tab that is not selected must leave the selection where it is.
    tabs.setTabVisible(2, false);
    EXPECT_EQ(bar->currentIndex(), 1);
    EXPECT_FALSE(bar->isTabVisible(2));
    EXPECT_EQ(ui.widget(*tabs.page(1))->x(), 0);
    EXPECT_EQ(ui.widget(*tabs.page(0))->x(), -5000);  // off screen
    bar->setCurrentIndex(0);  // as the operator's click does
    EXPECT_EQ(tabs.selectedTab(), 0);
    EXPECT_EQ(previous, (std::vector<int>{0, 1}));
    EXPECT_EQ(ui.widget(*tabs.page(0))->x(), 0);
    EXPECT_GT(bar->y() + bar->height(), 0);
    EXPECT_EQ(ui.widget(tabs)->childAt(bar->geometry().center()), bar);  // above the pages
}

TEST_F(Rendered, ModalShowReturnsWhenTheWindowIsClosed)
{
    Window dialog(ui, "Form1_moren", "脱机设置", 4000, 3000);
    bool shownModal = false;
    // Queued before showModal(), which does not return until the window closes; its event loop
    // runs this action.
    soon([&] {
        shownModal = ui.widget(dialog)->isVisible() && ui.widget(dialog)->isModal();
        ui.widget(dialog)->close();  // the operator closes it
    });
    dialog.showModal();
    EXPECT_TRUE(shownModal);
    EXPECT_FALSE(dialog.visible());
    // Closing also unloads the model window, yet its widget can still be asked for its visibility.
    EXPECT_FALSE(dialog.loaded());
    EXPECT_FALSE(ui.widget(dialog)->isVisible());
}

TEST_F(Rendered, MessageBoxWaitsForOk)
{
    QString shown;
    soon([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The text is copied before the click, because the box closes with it and the comparison
        // comes after message() has returned.
        shown = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    ui.message("必要文件被删除，程序退出!");
    EXPECT_EQ(shown, QStringLiteral("必要文件被删除，程序退出!"));
}

TEST_F(Rendered, PopupMenuEntryRunsItsClick)
{
    auto& menu = form.add<Menu>("mnuPop", "选择操作方式");
    menu.add<MenuItem>("mnuWrite", "写此字节数据");
    auto& read = menu.add<MenuItem>("mnuRead", "读此字节数据");
    bool readClicked = false;
    read.onClick = [&] { readClicked = true; };
    soon([&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        // Index 1 is the second entry, mnuRead. Return then triggers it through the menu's own key
        // handling, which also ends the popup.
        popup->setActiveAction(popup->actions().at(1));
        QTest::keyClick(popup, Qt::Key_Return);
    });
    form.popupMenu(menu);
    EXPECT_TRUE(readClicked);
}

TEST_F(Rendered, TimersTickOnYieldButNeverInsideATick)
{
    auto& fast = form.add<Timer>("Timer_VOT", 1);
    auto& slow = form.add<Timer>("Timer_adc", 5);
    int depth = 0, deepest = 0, ticks = 0;
    // Yielding for 15 ms gives both timers the chance to fire while a tick is still running. A
    // nested tick would raise depth to 2, and deepest would keep that value.
    auto body = [&] {
        ++depth;
        ++ticks;
        deepest = std::max(deepest, depth);
        QElapsedTimer spent;
        spent.start();
        while (spent.elapsed() < 15) ui.yield();  // a long tick that lets events run
        --depth;
    };
    fast.onTick = body;
    slow.onTick = body;
    fast.setEnabled(true);
    slow.setEnabled(true);
    QElapsedTimer waited;
    waited.start();
    while (ticks < 4 && waited.elapsed() < 5000) ui.yield();
    // The handlers refer to local variables, so the timers are stopped while those still exist.
    fast.setEnabled(false);
    slow.setEnabled(false);
    EXPECT_GE(ticks, 4);
    EXPECT_EQ(deepest, 1);
}

TEST(Maximized, ShowingMaximizedReLaysTheWindowOut)
{
    app();
    QtUi ui;
    Window form(ui, "frmTest", "", 6000, 4500);  // 400 × 300 pixels
    auto& button = form.add<CommandButton>("Command1", "1", {1500, 1500, 1500, 450});
    // Records the layout that relayout() scales from, so it has to run before the window takes its
    // maximized size.
    recordDesignGeometry(form);
    form.onResize = [&] { relayout(form); };
    form.setState(WindowState::Maximized);
    form.show();
    QApplication::processEvents();
    const QSize screen = ui.widget(form)->size();
    ASSERT_GT(screen.width(), 400);
    EXPECT_EQ(form.clientWidth(), screen.width() * 15);
    // The design width is 6000 twips. On a screen 800 pixels wide the client width is 12000, so
    // the button moves from 1500 to 3000 twips, which is pixel 200.
    EXPECT_EQ(button.left(), static_cast<int>(std::lround(1500.0 * form.clientWidth() / 6000)));
    EXPECT_EQ(ui.widget(button)->x(), rm::shell::twipsToPixels(button.left()));
}

// Runs the event loop in slices of up to 20 ms until the condition holds or the limit has passed.
// The condition is evaluated once more at the end, so a change made by the last slice still
// counts.
template <class F>
bool settle(F done, int ms = 2000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(FixedBorder, MaximizedFillsTheScreenCannotBeDraggedAndFollowsAScreenChange)
{
    app();
    ASSERT_GE(QGuiApplication::screens().size(), 2) << "the test platform offers two screens";
    QtUi ui;
    Window form(ui, "frmTest", "", 6000, 4500);
    auto& button = form.add<CommandButton>("Command1", "1", {1500, 1500, 1500, 450});
    recordDesignGeometry(form);
    form.onResize = [&] { relayout(form); };
    form.setBorderStyle(BorderStyle::FixedSingle);
    form.setState(WindowState::Maximized);
    form.show();
    QWidget* w = ui.widget(form);
    QScreen* first = w->screen();
    ASSERT_TRUE(settle([&] { return w->size() == first->availableGeometry().size(); }))
        << w->width() << "x" << w->height() << " on " << first->availableGeometry().width() << "x"
        << first->availableGeometry().height();
    EXPECT_EQ(w->minimumSize(), w->maximumSize());  // no size the operator could drag to
    // Waited for separately, since the model's width need not change in the same event as the
    // widget's.
    EXPECT_TRUE(settle([&] { return form.clientWidth() == w->width() * 15; })) << form.clientWidth();

    // The window goes to the other screen: it is re-fitted and laid out again.
    QScreen* second = QGuiApplication::screens().at(QGuiApplication::screens().at(0) == first ? 1 : 0);
    w->windowHandle()->setScreen(second);
    ASSERT_TRUE(settle([&] { return w->size() == second->availableGeometry().size(); })) << w->width();
    // The size lock has to move along with the screen; limits kept from the first one would hold
    // the window at the old size.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_TRUE(settle([&] { return form.clientWidth() == second->availableGeometry().width() * 15; }))
        << form.clientWidth();
    // The position is again scaled from the design width, not from the first screen's layout, so
    // repeated changes do not accumulate rounding errors.
    EXPECT_EQ(button.left(), static_cast<int>(std::lround(1500.0 * form.clientWidth() / 6000)));
}

TEST(FixedBorder, ANormalWindowKeepsItsDesignSize)
{
    app();
    QtUi ui;
    Window form(ui, "Form1_moren", "", 6000, 4500);
    form.setBorderStyle(BorderStyle::FixedSingle);
    form.show();
    QWidget* w = ui.widget(form);
    // Equal minimum and maximum sizes prevent resizing: 6000 by 4500 twips is 400 by 300 pixels.
    EXPECT_EQ(w->minimumSize(), QSize(400, 300));
    EXPECT_EQ(w->maximumSize(), QSize(400, 300));
}

TEST(OwnedWindow, StaysAboveItsOwnerAndComesForwardWhenActivated)
{
    app();
    QtUi ui;
    Window main(ui, "frmTest", "main", 6000, 4500);
    Window dialog(ui, "Form1_moren", "dialog", 3000, 2000);
    dialog.setOwner(&main);
    main.show();
    dialog.show();
    QWidget* mainForm = ui.widget(main);
    QWidget* dialogForm = ui.widget(dialog);
    // A Qt widget with a parent is normally embedded in it. Both checks together show that the
    // dialog has an owner and is still a top-level window.
    EXPECT_TRUE(dialogForm->isWindow());
    EXPECT_EQ(dialogForm->parentWidget(), mainForm);
    ASSERT_NE(dialogForm->windowHandle(), nullptr);
    // The transient parent is what tells the window system to keep the dialog above its owner.
    EXPECT_EQ(dialogForm->windowHandle()->transientParent(), mainForm->windowHandle());

    mainForm->activateWindow();  // the operator clicks the main window
    // The dialog has to lose activation first, otherwise the check after activate() could pass
    // without the call doing anything.
    ASSERT_TRUE(settle([&] { return QApplication::activeWindow() == mainForm; }));
    dialog.activate();
    EXPECT_TRUE(settle([&] { return QApplication::activeWindow() == dialogForm; }));
}

TEST(OwnedWindow, OwnerGoingFirstLeavesTheOwnedWindowIntact)
{
    app();
    QtUi ui;
    auto main = std::make_unique<Window>(ui, "frmTest", "main", 6000, 4500);
    Window dialog(ui, "Form1_moren", "dialog", 3000, 2000);
    dialog.setOwner(main.get());
    main->show();
    dialog.show();
    // Qt deletes child widgets together with their parent, so the dialog's widget must be detached
    // before the owner's widget goes.
    main.reset();
    ASSERT_NE(ui.widget(dialog), nullptr);
    EXPECT_TRUE(ui.widget(dialog)->isWindow());
}

TEST(Skin, StyleSheetFileSkinsTheApplication)
{
    QApplication& application = app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("china.she");
    {
        // The inner scope closes the file, so its contents are flushed before the skin is loaded
        // from it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("QPushButton { color: #400000; }");
    }
    EXPECT_EQ(rm::shell::SkinH_AttachEx(file.toStdString(), ""), 0);
    EXPECT_EQ(application.styleSheet(), QStringLiteral("QPushButton { color: #400000; }"));
    // Zero means success. A missing file must return something else and leave the style sheet
    // already applied in force.
    EXPECT_NE(rm::shell::SkinH_AttachEx(dir.filePath("missing.she").toStdString(), ""), 0);
    EXPECT_EQ(application.styleSheet(), QStringLiteral("QPushButton { color: #400000; }"));
    // The style sheet belongs to the application that all tests share, so it is cleared for the
    // ones that follow.
    application.setStyleSheet(QString());
}

TEST(Twips, FifteenToThePixel)
{
    EXPECT_EQ(rm::shell::twipsToPixels(1215), 81);
    EXPECT_EQ(rm::shell::twipsToPixels(-75000), -5000);
    // Conversion rounds to the nearest pixel: 7/15 is about 0.47 and gives 0, while 8/15 is about
    // 0.53 and gives 1.
    EXPECT_EQ(rm::shell::twipsToPixels(7), 0);
    EXPECT_EQ(rm::shell::twipsToPixels(8), 1);
    EXPECT_EQ(rm::shell::pixelsToTwips(980), 14700);
}

}  // namespace
