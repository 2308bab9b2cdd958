/*
 * Mirrors a model window in Qt widgets. The widget tree is made in one go from the model's current
 * state; after that changed() receives model changes and passes them to the sync functions, which
 * write them to the matching widget. In the other direction, widget signals and filtered events go
 * through ui_.act into the model. Both directions share the syncing_ flag, which keeps one from
 * setting off the other, and two maps that lead from control to widget and back. A control must be
 * entered in both maps before it is synced, and a container needs its widget before its contents
 * are created.
 */
#include "shell/qt/window_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <functional>

#include "ui/controls.h"
#include "ui/grid.h"
#include "shell/qt/qt_ui.h"
#include "shell/qt/twips.h"

namespace rm::shell {

using ui::Kind;

// The top-level widget of a window: closing it unloads the model window,
// resizing it resizes the model's client area.
class FormWidget final : public QWidget {
public:
    // Both callbacks stay empty until build() sets them, so each is tested before it is called.
    std::function<void()> onClose;
    std::function<void()> onResize;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The event is refused first, so Qt does not close the window by itself. Whether it goes
        // away is up to the model's unload, which reaches the widget as a visibility change.
        event->ignore();
        if (onClose) onClose();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (onResize) onResize();
    }
};

namespace {

// A tab control: the tab bar along the top, the page containers placed
// freely beneath it where the model puts them.
class TabHost final : public QWidget {
public:
    // The bar is a Qt child of the host, which therefore deletes it. The page containers are
    // siblings of the bar, so their stacking order matters.
    explicit TabHost(QWidget* parent) : QWidget(parent), bar(new QTabBar(this))
    {
        bar->setExpanding(false);
        setAutoFillBackground(true);
    }
    QTabBar* bar;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The bar takes the full width but only the height its style asks for. It is raised again
        // because pages are siblings that may overlap it.
        bar->setGeometry(0, 0, width(), bar->sizeHint().height());
        bar->raise();
    }
};

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Each of the four values is rounded to the nearest pixel on its own: 7 twips become 0 pixels, 8
// become 1, and 1500 become 100.
QRect pixels(const ui::Rect& r)
{
    return {twipsToPixels(r.left), twipsToPixels(r.top), twipsToPixels(r.width), twipsToPixels(r.height)};
}

// Gives the horizontal part only. Callers combine it with a vertical flag such as AlignVCenter or
// AlignTop.
Qt::Alignment horizontal(ui::Alignment a)
{
    switch (a) {
    case ui::Alignment::Right: return Qt::AlignRight;
    case ui::Alignment::Center: return Qt::AlignHCenter;
    case ui::Alignment::Left: break;
    }
    return Qt::AlignLeft;
}

// The palette matters only for system colours; an explicit colour is built from its own red, green
// and blue. A system index not listed here gets the palette's Window colour.
QColor toQColor(ui::Color c, const QPalette& palette)
{
    if (!c.isSystem()) return QColor(c.red(), c.green(), c.blue());
    switch (c.systemIndex()) {
    case 0x05: return palette.color(QPalette::Base);
    case 0x08: return palette.color(QPalette::Text);
    case 0x0F: return palette.color(QPalette::Button);
    case 0x11: return palette.color(QPalette::Disabled, QPalette::Text);
    case 0x12: return palette.color(QPalette::ButtonText);
    default: return palette.color(QPalette::Window);
    }
}

// Style-sheet rules for colours other than the defaults (system colours
// are left to the style and the skin).
QString colorRules(const ui::Control& c, bool button)
{
    // Stays empty when both colours are system colours. Setting that empty sheet on a widget also
    // removes rules from an earlier colour.
    QString rules;
    if (!c.backColor().isSystem()) {
        rules += QStringLiteral("background-color: %1;").arg(toQColor(c.backColor(), {}).name());
        // A style sheet background may not show on a push button that still has its native border,
        // so the border is given here as well.
        if (button) rules += QStringLiteral("border: 1px solid #808080; border-radius: 2px; padding: 2px;");
    }
    if (!c.foreColor().isSystem()) rules += QStringLiteral("color: %1;").arg(toQColor(c.foreColor(), {}).name());
    return rules;
}

// Widgets are updated with their signals blocked and the view marked busy,
// so no update comes back to the model as an operator action.
class Syncing {
public:
    // Remembers the earlier value so that guards can nest. syncAll sets the flag and calls
    // syncContent, which sets it again; when the inner guard ends, the flag goes back to true, not
    // false.
    explicit Syncing(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~Syncing() { flag_ = was_; }
    Syncing(const Syncing&) = delete;
    Syncing& operator=(const Syncing&) = delete;

private:
    bool& flag_;
    bool was_;
};

}  // namespace

// Only registers for changes. No widget exists until form() is called or the window becomes
// visible.
WindowView::WindowView(QtUi& ui, ui::Window& window) : ui_(ui), window_(window) { window_.addObserver(*this); }

WindowView::~WindowView()
{
    // Unregistering comes first, so no model change can reach the view while its widgets are being
    // taken down.
    window_.removeObserver(*this);
    if (modalLoop_) modalLoop_->quit();
    // Owned windows are the widgets of their own views: they outlive this one.
    if (form_) {
        for (QObject* child : form_->children()) {
            auto* owned = dynamic_cast<FormWidget*>(child);
            if (owned && owned->isWindow()) owned->setParent(nullptr);
        }
    }
    // The maps hold plain pointers to widgets that form_ is about to delete. Emptied first, they
    // make eventFilter ignore events sent during the teardown.
    widgets_.clear();
    controls_.clear();
    form_.reset();
}

QWidget* WindowView::form()
{
    if (!form_) build();
    return form_.get();
}

// Building first makes the lookup meaningful. The result is null for controls that have no widget,
// such as timers and menus.
QWidget* WindowView::widget(const ui::Control& control)
{
    if (&control == &window_) return form();
    form();
    auto it = widgets_.find(&control);
    return it == widgets_.end() ? nullptr : it->second;
}

void WindowView::build()
{
    form_ = std::make_unique<FormWidget>();
    // An owned window is a top-level child of its owner's: it stays above it.
    if (const ui::Window* owner = window_.owner()) {
        // Giving a widget a parent would normally embed it in that parent. The Window flag keeps
        // it a separate top-level window.
        if (QWidget* ownerForm = ui_.widget(*owner)) form_->setParent(ownerForm, form_->windowFlags() | Qt::Window);
    }
    form_->setObjectName(qs(window_.name()));
    // form_ is owned by a unique_ptr, so Qt must not delete it on close as well.
    form_->setAttribute(Qt::WA_DeleteOnClose, false);
    form_->onClose = [this] { ui_.act([this] { window_.unload(); }); };
    form_->onResize = [this] { formResized(); };
    controls_[form_.get()] = &window_;
    {
        // The busy mark covers the initial size, font and colours, so none of them is taken for an
        // operator's action.
        Syncing busy(syncing_);
        form_->setWindowTitle(qs(window_.caption()));
        form_->resize(twipsToPixels(window_.clientWidth()), twipsToPixels(window_.clientHeight()));
        syncFont(window_);
        syncColors(window_);
        form_->setEnabled(window_.enabled());
    }
    // Containers have to come before the controls they hold, because contentOf() falls back to the
    // form when a container has no widget yet.
    for (ui::Control* c : window_.controls()) create(*c);
}

// A null container and the window itself both mean the form.
QWidget* WindowView::contentOf(const ui::Control* container) const
{
    if (!container || container == &window_) return form_.get();
    auto it = widgets_.find(container);
    return it == widgets_.end() ? form_.get() : it->second;
}

void WindowView::create(ui::Control& c)
{
    // A second Added notice for the same control changes nothing.
    if (widgets_.count(&c)) return;
    QWidget* parent = contentOf(c.parent());
    QWidget* w = nullptr;
    switch (c.kind()) {
    // These kinds get no widget and no map entry, so sync() later drops their changes at the
    // lookup.
    case Kind::Window:
    case Kind::Timer:
    case Kind::Menu:
    case Kind::MenuItem:
        return;
    case Kind::CommandButton: {
        auto* b = new QPushButton(parent);
        // Qt emits clicked for a user's press or a call to click(), but not for setChecked, so
        // updates from the model do not come back this way.
        connect(b, &QPushButton::clicked, this, [this, &c] {
            if (!syncing_) ui_.act([&c] { static_cast<ui::CommandButton&>(c).click(); });
        });
        w = b;
        break;
    }
    case Kind::OptionButton: {
        auto* b = new QRadioButton(parent);
        b->setAutoExclusive(false);  // the model keeps the group
        connect(b, &QRadioButton::clicked, this, [this, &c] {
            if (syncing_) return;
            ui_.act([&c] { static_cast<ui::OptionButton&>(c).click(); });
            // Qt has already toggled the button by now, so the model's value is written back.
            // Clicking an option that is already on would switch it off on screen, as Qt's own
            // exclusivity is disabled; if the model's value is still 1, this line checks it again.
            syncContent(c, {ui::Aspect::Value});
        });
        w = b;
        break;
    }
    case Kind::CheckBox: {
        auto* b = new QCheckBox(parent);
        connect(b, &QCheckBox::clicked, this, [this, &c] {
            if (syncing_) return;
            ui_.act([&c] { static_cast<ui::CheckBox&>(c).click(); });
            // The handler may have left a value other than the one Qt just toggled to, so the box
            // is set from the model again.
            syncContent(c, {ui::Aspect::Value});
        });
        w = b;
        break;
    }
    case Kind::ComboBox: {
        auto* box = new QComboBox(parent);
        // Without this, pressing Enter in an editable box would add the typed text to the widget's
        // list, which must match the model's items.
        box->setInsertPolicy(QComboBox::NoInsert);
        // The activated signal comes from the operator's choice only, and also when the same entry
        // is chosen again.
        connect(box, &QComboBox::activated, this, [this, &c](int index) {
            if (!syncing_) ui_.act([&c, index] { static_cast<ui::ComboBox&>(c).setListIndex(index); });
        });
        w = box;
        break;
    }
    case Kind::TextBox: {
        auto& model = static_cast<ui::TextBox&>(c);
        // Read only here: the widget class is settled at creation, and syncContent finds out which
        // one it has by a cast.
        if (model.multiLine()) {
            auto* edit = new QPlainTextEdit(parent);
            // Unlike textEdited, textChanged also fires when the program sets the text, so this
            // connection depends on the busy flag and the signal blocker.
            connect(edit, &QPlainTextEdit::textChanged, this, [this, &model, edit] {
                if (!syncing_) ui_.act([&model, edit] { model.setText(edit->toPlainText().toStdString()); });
            });
            w = edit;
        } else {
            auto* edit = new QLineEdit(parent);
            connect(edit, &QLineEdit::textEdited, this, [this, &model, edit](const QString& text) {
                if (syncing_) return;
                // Taken before the model runs, since its handlers may change the text and move the
                // cursor.
                const int cursor = edit->cursorPosition();
                ui_.act([&model, &text] { model.setText(text.toStdString()); });
                // If a handler replaced the typed text, the cursor position belongs to text that
                // is gone, and the model's own selection is kept.
                if (edit->text() == text) model.setSelection(cursor, 0);
            });
            connect(edit, &QLineEdit::selectionChanged, this, [this, &model, edit] {
                if (syncing_) return;
                // The selection is given to the model directly, not through ui_.act, and with the
                // view marked busy so that the resulting update cannot start another round.
                Syncing busy(syncing_);
                if (edit->hasSelectedText())
                    model.setSelection(edit->selectionStart(), static_cast<int>(edit->selectedText().size()));
                else
                    model.setSelection(edit->cursorPosition(), 0);
            });
            w = edit;
        }
        break;
    }
    case Kind::Label: {
        auto* label = new QLabel(parent);
        label->setWordWrap(true);
        w = label;
        break;
    }
    case Kind::Frame:
        w = new QGroupBox(parent);
        break;
    case Kind::PictureBox: {
        auto* frame = new QFrame(parent);
        frame->setFrameShape(QFrame::NoFrame);
        w = frame;
        break;
    }
    case Kind::TabControl: {
        auto* host = new TabHost(parent);
        connect(host->bar, &QTabBar::currentChanged, this, [this, &c](int tab) {
            // Qt reports index -1 when the bar has no current tab, which is not a choice to pass
            // on.
            if (!syncing_ && tab >= 0) ui_.act([&c, tab] { static_cast<ui::TabControl&>(c).setSelectedTab(tab); });
        });
        w = host;
        break;
    }
    case Kind::StatusBar: {
        auto* bar = new QStatusBar(parent);
        bar->setSizeGripEnabled(false);
        w = bar;
        break;
    }
    case Kind::ProgressBar: {
        auto* bar = new QProgressBar(parent);
        bar->setTextVisible(false);
        // A fixed scale of 10000 steps; syncContent turns the model's value into a share of it,
        // whatever the model's maximum is.
        bar->setRange(0, 10000);
        w = bar;
        break;
    }
    case Kind::Grid: {
        auto* table = new QTableWidget(parent);
        table->horizontalHeader()->hide();
        table->verticalHeader()->hide();
        // Selection, editing and focus are all switched off in the widget, because the model keeps
        // the current cell and handles the mouse.
        table->setSelectionMode(QAbstractItemView::NoSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setFocusPolicy(Qt::NoFocus);
        // Mouse events of a table arrive at its viewport, not at the table. Both objects map to
        // the same control, and eventFilter tells them apart by comparing with widgets_.
        table->viewport()->installEventFilter(this);
        controls_[table->viewport()] = &c;
        w = table;
        break;
    }
    }
    w->setObjectName(qs(c.name()));
    w->installEventFilter(this);
    widgets_[&c] = w;
    controls_[w] = &c;
    // Needs the map entries made just above, since the sync functions look the widget up with
    // at().
    syncAll(c);
    // A tab control's bar stays above the pages placed beneath it.
    if (c.parent() && c.parent()->kind() == Kind::TabControl) static_cast<TabHost*>(parent)->bar->raise();
}

void WindowView::changed(ui::Control& control, const ui::Change& change)
{
    // Changes before the first showing can be dropped because build() reads the full state from
    // the model. After building here, the Visible change goes on to sync(), which shows the form.
    if (!form_) {
        // Nothing to draw until the window is first shown.
        if (&control == &window_ && change.aspect == ui::Aspect::Visible && window_.visible()) build();
        else return;
    }
    if (change.aspect == ui::Aspect::Added) {
        create(control);
        return;
    }
    sync(control, change);
}

void WindowView::sync(ui::Control& c, const ui::Change& change)
{
    if (&c == &window_) {
        syncWindow(change);
        return;
    }
    auto it = widgets_.find(&c);
    if (it == widgets_.end()) return;
    QWidget* w = it->second;
    Syncing busy(syncing_);
    switch (change.aspect) {
    case ui::Aspect::Geometry: syncGeometry(c); break;
    case ui::Aspect::Font: syncFont(c); break;
    case ui::Aspect::Enabled: w->setEnabled(c.enabled()); break;
    case ui::Aspect::Visible: w->setVisible(c.visible()); break;
    case ui::Aspect::ToolTip: w->setToolTip(qs(c.toolTip())); break;
    case ui::Aspect::Colors: syncColors(c); break;
    case ui::Aspect::Focus:
        // The FocusIn event this causes is ignored by eventFilter while the busy flag is set.
        if (!w->hasFocus()) w->setFocus(Qt::OtherFocusReason);
        break;
    case ui::Aspect::Refresh:
        // A table paints its cells on the viewport, so repainting the table alone would not redraw
        // them.
        if (c.kind() == Kind::Grid) static_cast<QTableWidget*>(w)->viewport()->repaint();
        w->repaint();
        break;
    default: syncContent(c, change); break;
    }
}

void WindowView::syncAll(ui::Control& c)
{
    QWidget* w = widgets_.at(&c);
    Syncing busy(syncing_);
    syncGeometry(c);
    syncFont(c);
    syncColors(c);
    w->setEnabled(c.enabled());
    w->setToolTip(qs(c.toolTip()));
    // Added makes syncContent do its fullest update: it fills a list's items, places a text box's
    // selection and lays out a whole grid.
    syncContent(c, {ui::Aspect::Added});
    // Comes last, so the control appears with its content in place. A widget added to a form
    // already on screen stays hidden until this call.
    w->setVisible(c.visible());
}

void WindowView::syncGeometry(ui::Control& c)
{
    if (c.kind() == Kind::StatusBar) {
        dock(c);
        return;
    }
    widgets_.at(&c)->setGeometry(pixels(c.geometry()));
}

void WindowView::dock(ui::Control& statusBar)
{
    // Docked along the bottom of its window, whatever its own position.
    QWidget* w = widgets_.at(&statusBar);
    QWidget* parent = w->parentWidget();
    // The bar is never lower than its style needs. With 255 twips, or 17 pixels, and a size hint
    // of 22, it is 22 high and starts at y 378 in a parent 400 high.
    const int h = std::max(twipsToPixels(statusBar.height()), w->sizeHint().height());
    w->setGeometry(0, parent->height() - h, parent->width(), h);
    w->raise();
}

void WindowView::syncFont(ui::Control& c)
{
    QWidget* w = &c == &window_ ? form_.get() : widgets_.at(&c);
    // Without a usable size the widget keeps the font it has; Qt does not accept a point size of
    // zero or less.
    if (!c.hasFont() || c.fontSize() <= 0) return;
    // Only the size comes from the model; the rest is the application's font.
    QFont font = QApplication::font();
    font.setPointSizeF(c.fontSize());
    w->setFont(font);
    // Parts the renderer adds to a control carry the font themselves, so
    // that a new skin (an application style sheet) cannot reset them.
    if (c.kind() == Kind::TabControl) static_cast<TabHost*>(w)->bar->setFont(font);
    // On creation this list is still empty, as the font is set before the content. Panels made
    // later copy the bar's font instead.
    if (c.kind() == Kind::StatusBar)
        for (QLabel* panel : panels_[&c]) panel->setFont(font);
}

void WindowView::syncColors(ui::Control& c)
{
    QWidget* w = &c == &window_ ? form_.get() : widgets_.at(&c);
    switch (c.kind()) {
    case Kind::Window:
    case Kind::Frame:
    case Kind::PictureBox:
    case Kind::TabControl:
    case Kind::StatusBar: {
        // Containers: a palette, so their colour does not spill onto what they hold.
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, toQColor(c.backColor(), QApplication::palette()));
        w->setPalette(palette);
        // A window with a system colour leaves its background to the style; the other containers
        // fill theirs in every case.
        w->setAutoFillBackground(!c.backColor().isSystem() || c.kind() != Kind::Window);
        break;
    }
    case Kind::CommandButton: w->setStyleSheet(colorRules(c, true)); break;
    case Kind::Grid: break;  // the cells carry their own colours
    default: w->setStyleSheet(colorRules(c, false)); break;
    }
}

void WindowView::syncContent(ui::Control& c, const ui::Change& change)
{
    QWidget* w = widgets_.at(&c);
    Syncing busy(syncing_);
    // Silences the widget itself only. Its child objects, such as the tab bar, still emit, so they
    // rely on the busy flag or on a blocker of their own.
    const QSignalBlocker blocker(w);
    switch (c.kind()) {
    case Kind::CommandButton: static_cast<QPushButton*>(w)->setText(qs(static_cast<ui::CommandButton&>(c).caption())); break;
    case Kind::OptionButton: {
        auto& m = static_cast<ui::OptionButton&>(c);
        auto* b = static_cast<QRadioButton*>(w);
        b->setText(qs(m.caption()));
        b->setChecked(m.value() != 0);
        break;
    }
    case Kind::CheckBox: {
        auto& m = static_cast<ui::CheckBox&>(c);
        auto* b = static_cast<QCheckBox*>(w);
        b->setText(qs(m.caption()));
        b->setChecked(m.value() != 0);
        break;
    }
    case Kind::ComboBox: {
        auto& m = static_cast<ui::ComboBox&>(c);
        auto* box = static_cast<QComboBox*>(w);
        // The list is refilled only when the items may have changed; other changes just update the
        // selection and the text.
        if (change.aspect == ui::Aspect::Items || change.aspect == ui::Aspect::Added) {
            if (box->isEditable() != m.editable()) {
                box->setEditable(m.editable());
                if (m.editable()) {
                    // Each switch to editable gives the box a new line edit, so the connection is
                    // made again at that point.
                    connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, &m](const QString& text) {
                        if (!syncing_) ui_.act([&m, &text] { m.setText(text.toStdString()); });
                    });
                }
            }
            box->clear();
            for (const std::string& item : m.items()) box->addItem(qs(item));
        }
        // Clearing the list loses the current entry, so the index is restored after the refill.
        box->setCurrentIndex(m.listIndex());
        // No entry is selected, so the model's text is shown separately: in the editor if there is
        // one, otherwise as the placeholder. The editor is written only when its text differs,
        // which keeps the cursor in place during typing.
        if (m.listIndex() < 0) {
            if (box->isEditable()) {
                if (box->lineEdit()->text() != qs(m.text())) box->lineEdit()->setText(qs(m.text()));
            } else {
                box->setPlaceholderText(qs(m.text()));
            }
        }
        break;
    }
    case Kind::TextBox: {
        auto& m = static_cast<ui::TextBox&>(c);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->setReadOnly(m.locked());
            edit->setEchoMode(m.secret() ? QLineEdit::Password : QLineEdit::Normal);
            edit->setAlignment(horizontal(m.alignment()) | Qt::AlignVCenter);
            // The operator's own typing leaves the cursor where it is.
            const bool newText = edit->text() != qs(m.text());
            if (newText) edit->setText(qs(m.text()));
            // Replacing the text moves the cursor to the end, so the model's selection is applied
            // again after it. Start 2 and length 3 select the third to fifth characters.
            if (newText || change.aspect == ui::Aspect::Selection || change.aspect == ui::Aspect::Added) {
                if (m.selLength() > 0)
                    edit->setSelection(m.selStart(), m.selLength());
                else
                    edit->setCursorPosition(m.selStart());
            }
        } else if (auto* note = qobject_cast<QPlainTextEdit*>(w)) {
            // Setting the text resets the cursor and the undo history, so it is skipped when the
            // note already holds it.
            if (note->toPlainText() != qs(m.text())) note->setPlainText(qs(m.text()));
            note->setReadOnly(m.locked());
        }
        break;
    }
    case Kind::Label: {
        auto& m = static_cast<ui::Label&>(c);
        auto* label = static_cast<QLabel*>(w);
        label->setText(qs(m.caption()));
        label->setAlignment(horizontal(m.alignment()) | Qt::AlignTop);
        break;
    }
    case Kind::Frame: static_cast<QGroupBox*>(w)->setTitle(qs(static_cast<ui::Frame&>(c).caption())); break;
    case Kind::TabControl: {
        auto& m = static_cast<ui::TabControl&>(c);
        QTabBar* bar = static_cast<TabHost*>(w)->bar;
        // Adding the first tab to an empty bar makes it current and emits currentChanged, which
        // the blocker on the host would not stop.
        const QSignalBlocker barBlocker(bar);
        while (bar->count() > m.tabCount()) bar->removeTab(bar->count() - 1);
        while (bar->count() < m.tabCount()) bar->addTab(QString());
        for (int t = 0; t < m.tabCount(); ++t) {
            bar->setTabText(t, qs(m.tabCaption(t)));
            bar->setTabVisible(t, m.tabVisible(t));
        }
        if (m.tabCount() > 0) bar->setCurrentIndex(m.selectedTab());
        bar->setGeometry(0, 0, w->width(), bar->sizeHint().height());
        break;
    }
    case Kind::StatusBar: {
        auto& m = static_cast<ui::StatusBar&>(c);
        auto* bar = static_cast<QStatusBar*>(w);
        auto& labels = panels_[&c];
        while (static_cast<int>(labels.size()) < m.panelCount()) {
            auto* label = new QLabel(bar);
            label->setFont(bar->font());
            bar->addWidget(label, 1);
            labels.push_back(label);
        }
        // Panels are numbered from 1 in the model, while the labels are stored from 0.
        for (int p = 1; p <= m.panelCount(); ++p) {
            QLabel* label = labels[static_cast<std::size_t>(p - 1)];
            label->setText(qs(m.panelText(p)));
            label->repaint();
        }
        bar->repaint();  // seen at once, even inside a long handler
        break;
    }
    case Kind::ProgressBar: {
        auto& m = static_cast<ui::ProgressBar&>(c);
        auto* bar = static_cast<QProgressBar*>(w);
        // A maximum of zero or less shows an empty bar, and values outside the range are held at
        // its ends. A value of 25 with maximum 200 gives 0.125, so the bar is set to 1250.
        const double share = m.max() > 0 ? std::clamp(m.value() / m.max(), 0.0, 1.0) : 0.0;
        bar->setValue(static_cast<int>(std::lround(share * 10000)));
        bar->repaint();  // seen at once, even inside a long handler
        break;
    }
    case Kind::Grid: {
        auto& m = static_cast<ui::Grid&>(c);
        auto* table = static_cast<QTableWidget*>(w);
        // A single cell or the current cell is updated alone. Any other change lays out the whole
        // grid again.
        if (change.aspect == ui::Aspect::Cell)
            syncGridCell(m, *table, change.row, change.col);
        else if (change.aspect == ui::Aspect::CurrentCell)
            table->setCurrentCell(m.row(), m.col(), QItemSelectionModel::NoUpdate);
        else
            syncGridShape(m, *table);
        break;
    }
    case Kind::Window:
    case Kind::PictureBox:
    case Kind::Timer:
    case Kind::Menu:
    case Kind::MenuItem:
        break;
    }
}

void WindowView::syncGridShape(ui::Grid& grid, QTableWidget& table)
{
    // The counts come first, because widths, heights and cells can only be set for rows and
    // columns that exist.
    table.setRowCount(grid.rows());
    table.setColumnCount(grid.cols());
    for (int c = 0; c < grid.cols(); ++c) table.setColumnWidth(c, twipsToPixels(grid.colWidth(c)));
    for (int r = 0; r < grid.rows(); ++r) table.setRowHeight(r, twipsToPixels(grid.rowHeight(r)));
    for (int r = 0; r < grid.rows(); ++r)
        for (int c = 0; c < grid.cols(); ++c) syncGridCell(grid, table, r, c);
    // An empty grid has no current cell. NoUpdate moves the current cell without selecting
    // anything.
    if (grid.rows() > 0 && grid.cols() > 0) table.setCurrentCell(grid.row(), grid.col(), QItemSelectionModel::NoUpdate);
}

void WindowView::syncGridCell(ui::Grid& grid, QTableWidget& table, int row, int col)
{
    QTableWidgetItem* item = table.item(row, col);
    // Cells are created when first needed and belong to the table after setItem. Enabled is their
    // only flag, so they cannot be selected or edited.
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled);
        table.setItem(row, col, item);
    }
    item->setText(qs(grid.textMatrix(row, col)));
    item->setTextAlignment(horizontal(grid.colAlignment(col)) | Qt::AlignVCenter);
    // One fixed row and no fixed columns make every cell of row 0 fixed and no others.
    const bool fixed = row < grid.fixedRows() || col < grid.fixedCols();
    const ui::Color back = grid.cellBackColorAt(row, col);
    const ui::Color fore = grid.cellForeColorAt(row, col);
    // A cell's own colour wins even in a fixed row or column. An empty brush leaves the cell to
    // the table's normal look.
    if (back != ui::kNormalCellColor)
        item->setBackground(toQColor(back, table.palette()));
    else
        item->setBackground(fixed ? table.palette().button() : QBrush());
    item->setForeground(fore != ui::kNormalCellColor ? QBrush(toQColor(fore, table.palette())) : QBrush());
}

void WindowView::syncWindow(const ui::Change& change)
{
    Syncing busy(syncing_);
    switch (change.aspect) {
    case ui::Aspect::Caption: form_->setWindowTitle(qs(window_.caption())); break;
    case ui::Aspect::ClientSize: {
        const QSize size(twipsToPixels(window_.clientWidth()), twipsToPixels(window_.clientHeight()));
        // An equal size is left alone, and so is a maximized window, whose size comes from the
        // screen.
        if (form_->size() != size && !form_->isMaximized()) form_->resize(size);
        break;
    }
    case ui::Aspect::Font: syncFont(window_); break;
    case ui::Aspect::Colors: syncColors(window_); break;
    case ui::Aspect::Enabled: form_->setEnabled(window_.enabled()); break;
    case ui::Aspect::Refresh: form_->repaint(); break;
    case ui::Aspect::Focus:
        if (window_.visible()) {
            // Clears only the minimized bit, so a window that was maximized before comes back
            // maximized.
            if (form_->isMinimized()) form_->setWindowState(form_->windowState() & ~Qt::WindowMinimized);
            form_->raise();
            form_->activateWindow();
        }
        break;
    case ui::Aspect::WindowState:
    case ui::Aspect::Visible:
        if (window_.visible()) {
            // Qt applies a new modality only when the window is next shown, so it is set before
            // the show call.
            form_->setWindowModality(window_.modal() ? Qt::ApplicationModal : Qt::NonModal);
            // Changing a window flag hides the window in Qt, so one of the show calls below has to
            // follow.
            form_->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, fixedBorder());
            if (window_.state() == ui::WindowState::Maximized) {
                if (fixedBorder()) fitFixedBorder();
                form_->showMaximized();
                // Must come after showing, because the native window handle may not exist earlier.
                if (fixedBorder()) followScreen();
            } else {
                if (fixedBorder()) fitFixedBorder();
                // Only the first showing is centred; later ones keep the position. A form of 400
                // by 300 on a free area of 1920 by 1040 at the origin is moved to 760, 370.
                if (!shownOnce_) {
                    // Opens centred on the screen.
                    if (QScreen* screen = QGuiApplication::primaryScreen()) {
                        QRect frame(QPoint(), form_->size());
                        frame.moveCenter(screen->availableGeometry().center());
                        form_->move(frame.topLeft());
                    }
                }
                form_->showNormal();
            }
            shownOnce_ = true;
        } else {
            form_->hide();
            form_->setWindowModality(Qt::NonModal);
            // Ends the wait of whoever runs the modal loop, so the code after it can go on.
            if (modalLoop_) modalLoop_->quit();
        }
        break;
    default: break;
    }
}

void WindowView::fitFixedBorder()
{
    if (!form_) return;
    if (window_.state() != ui::WindowState::Maximized) {
        // The design size is used here, not the current client size, which still holds the
        // screen's size after the window was maximized.
        form_->setFixedSize(twipsToPixels(window_.designClientWidth()), twipsToPixels(window_.designClientHeight()));
        return;
    }
    // Maximized: the client area is the screen's available area less the
    // window's frame, and stays so until the screen changes.
    QScreen* screen = form_->screen() ? form_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = form_->frameGeometry();
    const QRect client = form_->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    // With a free area of 1920 by 1040 and a frame of 8 left, right and below and 31 above, the
    // client area is 1904 by 1001. The next line keeps it at least one pixel each way.
    const QSize size = area.marginsRemoved(margins).size();
    form_->setFixedSize(size.expandedTo(QSize(1, 1)));
    form_->move(area.topLeft());
    // The model learns the new size once the change that caused it is over.
    QMetaObject::invokeMethod(this, [this] { formResized(); }, Qt::QueuedConnection);
}

void WindowView::followScreen()
{
    QWindow* handle = form_ ? form_->windowHandle() : nullptr;
    // The connections are made once per view; without a native handle nothing is marked, so a
    // later call can try again.
    if (followingScreen_ || !handle) return;
    followingScreen_ = true;
    auto watch = [this](QScreen* screen) {
        // Drops the connection to the previous screen, so only the screen the window is on can
        // trigger a new fit.
        disconnect(screenArea_);
        if (screen) screenArea_ = connect(screen, &QScreen::availableGeometryChanged, this, [this] { fitFixedBorder(); });
    };
    watch(handle->screen());
    connect(handle, &QWindow::screenChanged, this, [this, watch](QScreen* screen) {
        watch(screen);
        if (window_.visible() && window_.state() == ui::WindowState::Maximized) fitFixedBorder();
    });
}

void WindowView::formResized()
{
    // Status bars stay docked; the model learns the operator's new size.
    for (auto& [control, w] : widgets_)
        if (control->kind() == Kind::StatusBar && w->parentWidget() == form_.get())
            dock(*const_cast<ui::Control*>(control));
    // Checked only after docking, because a status bar has to follow resizes made by the program
    // too.
    if (syncing_) return;
    const QSize size = form_->size();
    // Compared in pixels because the conversion loses precision: 1000 twips show as 67 pixels,
    // which convert back to 1005. A comparison in twips would change the model's size without any
    // action by the operator.
    if (size.width() == twipsToPixels(window_.clientWidth()) && size.height() == twipsToPixels(window_.clientHeight()))
        return;
    ui_.act([this, size] { window_.setClientSize(pixelsToTwips(size.width()), pixelsToTwips(size.height())); });
}

bool WindowView::eventFilter(QObject* watched, QEvent* event)
{
    auto it = controls_.find(watched);
    if (it == controls_.end() || syncing_) return false;
    ui::Control& control = *it->second;
    // Being a grid's object but not its table widget, the watched object must be the viewport, so
    // this is a mouse matter.
    if (control.kind() == Kind::Grid && watched != widgets_[&control])
        return gridMouse(static_cast<ui::Grid&>(control), *static_cast<QTableWidget*>(widgets_[&control]), event);
    // The comparison with the focused control avoids telling the model what it already knows. The
    // event is still passed on, so the widget takes the focus as usual.
    if (event->type() == QEvent::FocusIn && &control != &window_ && window_.focused() != &control)
        ui_.act([&control] { control.setFocus(); });
    return false;
}

bool WindowView::gridMouse(ui::Grid& grid, QTableWidget& table, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Every button other than the right and middle ones counts as the left.
    ui::MouseButton button = ui::MouseButton::Left;
    if (mouse->button() == Qt::RightButton) button = ui::MouseButton::Right;
    else if (mouse->button() == Qt::MiddleButton) button = ui::MouseButton::Middle;
    // A release is reported wherever it happens, even outside the cells, so it can follow a press
    // that was dragged away.
    if (type == QEvent::MouseButtonRelease) {
        ui_.act([&grid, button] { grid.releaseMouse(button); });
        return true;
    }
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = table.indexAt(at);
    // A press beside the cells is swallowed without reaching the model.
    if (!index.isValid()) return true;
    // Mouse positions are relative to the viewport, but the model gets them relative to the whole
    // table, in twips: 40 and 20 pixels become 600 and 300.
    const QPoint inGrid = table.viewport()->mapTo(&table, at);
    ui_.act([&grid, &index, button, inGrid] {
        grid.pressCell(index.row(), index.column(), button, pixelsToTwips(inGrid.x()), pixelsToTwips(inGrid.y()));
    });
    // The table never handles the press itself; its current cell moves only when the model reports
    // a change.
    return true;
}

}  // namespace rm::shell
