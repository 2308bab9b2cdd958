#include "shell/qt/qt_ui.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMenu>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <clocale>
#include <exception>
#include <vector>

#include "ui/controls.h"
#include "ui/window.h"
#include "shell/qt/skin.h"
#include "shell/qt/window_view.h"

namespace rm::shell {

QtUi::QtUi() : messageTitle_(QCoreApplication::applicationName().toStdString())
{
    // Creating the application adopted the user's locale; numbers to and
    // from the tool, the chip, the database and the text boxes always use
    // ".", so the C library's number conversions go back to the "C" locale.
    std::setlocale(LC_NUMERIC, "C");
    useCjkDefaultFont();
    // The standard buttons and dialogs speak the program's language.
    if (translator_.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator_);
    // The program ends when its main window is unloaded, not when the last
    // window happens to close (a message box before the main window shows).
    QApplication::setQuitOnLastWindowClosed(false);
}

QtUi::~QtUi()
{
    views_.clear();
    timers_.clear();
}

int QtUi::run()
{
    if (quitRequested_) return 0;
    return QApplication::exec();
}

void QtUi::quit()
{
    quitRequested_ = true;
    QCoreApplication::quit();
}

WindowView* QtUi::viewOf(const ui::Control& control)
{
    const ui::Window* window = control.window();
    if (!window) return nullptr;
    auto it = views_.find(window);
    return it == views_.end() ? nullptr : it->second.get();
}

QWidget* QtUi::widget(const ui::Control& control)
{
    WindowView* view = viewOf(control);
    return view ? view->widget(control) : nullptr;
}

void QtUi::yield() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtUi::post(std::function<void()> event)
{
    QMetaObject::invokeMethod(
        qApp, [this, event = std::move(event)] { act(event); }, Qt::QueuedConnection);
}

void QtUi::runModal(ui::Window& window)
{
    WindowView* view = viewOf(window);
    if (!view || !window.visible()) return;
    view->form();
    QEventLoop loop;
    view->setModalLoop(&loop);
    loop.exec(QEventLoop::DialogExec);
    // The view may be gone if the window itself was destroyed meanwhile.
    if (WindowView* still = viewOf(window)) still->setModalLoop(nullptr);
}

void QtUi::popup(ui::Menu& menu)
{
    QMenu qmenu;
    std::vector<std::pair<QAction*, ui::MenuItem*>> entries;
    for (ui::MenuItem* item : menu.items()) {
        if (!item->visible()) continue;
        QAction* action = qmenu.addAction(QString::fromStdString(item->caption()));
        action->setEnabled(item->enabled());
        entries.emplace_back(action, item);
    }
    QAction* chosen = qmenu.exec(QCursor::pos());
    for (auto& [action, item] : entries)
        if (action == chosen) act([item = item] { item->click(); });
}

void QtUi::timerChanged(ui::Timer& timer)
{
    auto& qtimer = timers_[&timer];
    if (!qtimer) {
        qtimer = std::make_unique<QTimer>();
        QObject::connect(qtimer.get(), &QTimer::timeout, qtimer.get(), [this, &timer] { tick(timer); });
    }
    if (timer.running())
        qtimer->start(timer.interval());
    else
        qtimer->stop();
}

void QtUi::timerGone(ui::Timer& timer) { timers_.erase(&timer); }

void QtUi::tick(ui::Timer& timer)
{
    // A tick never runs inside another one; a tick due meanwhile is dropped.
    if (inTick_) return;
    ui::TickScope scope(inTick_);
    act([&timer] { timer.tick(); });
}

void QtUi::windowCreated(ui::Window& window) { views_[&window] = std::make_unique<WindowView>(*this, window); }

void QtUi::windowGone(ui::Window& window) { views_.erase(&window); }

void QtUi::message(const std::string& text)
{
    QMessageBox box(QMessageBox::Information, QString::fromStdString(messageTitle_), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void QtUi::warning(const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(messageTitle_), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool QtUi::confirm(const std::string& text)
{
    QMessageBox box(QMessageBox::Question, QString::fromStdString(messageTitle_), QString::fromStdString(text),
                    QMessageBox::Ok | QMessageBox::Cancel, QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

void QtUi::act(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        QMessageBox::critical(QApplication::activeWindow(), QString::fromStdString(messageTitle_),
                              QStringLiteral("运行时错误：") + QString::fromStdString(e.what()));
    }
}

}  // namespace rm::shell
