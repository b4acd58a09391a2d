/*
 * Drives a test through the client as a user would: an action starts from the main window's menu
 * bar, the tray menu, the tool bar, a button, an action or a closure, while an application-wide
 * event filter catches each modal window as it shows. Each caught dialog is matched in order
 * against the queue of steps filled by ExpectNamed. The matching step runs on the found form from
 * a zero-delay timer, and a second timer checks that the step closed it. A shared depth counter
 * makes AfterAction flush events and report leftover steps only when the outermost action returns.
 * Rows, Value and ReopenRecord read stored data back.
 */
#include "shell/testing/userpath.h"

#include "db/dbmodel.h"
#include "global/clientglobal.h"
#include "linker/objectlinker.h"
#include "paramrecords/paramrecord.h"
#include "shell/client/clientwindow.h"
#include "shell/tray/notifyicon.h"
#include "shell/jobs/waitwindow.h"
#include "testing/dbtestutil.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace beacon::shelltest {

namespace {

// Menu and button texts carry "&" before their mnemonic letter; removing every "&" gives the text
// a test compares with, e.g. "&Moduly" becomes "Moduly".
QString Shown(const QString& text)
{
    QString plain = text;
    return plain.remove(u'&');
}

// Names a widget in failure messages by its meta-object class name and window title.
QString Describe(const QWidget& widget)
{
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget.metaObject()->className()), widget.windowTitle());
}

// Closes a dialog as a user who cancels.
void Dismiss(QWidget& modal)
{
    // A QDialog is rejected, so its exec() returns as on Cancel; any other window is closed
    // through its close event.
    if (auto* dialog = qobject_cast<QDialog*>(&modal))
        dialog->reject();
    else
        modal.close();
}

// The form a dialog shows (its TFrmCustom), else the dialog itself.
QWidget& FormOf(QWidget& modal)
{
    // Only direct children are searched, so a form nested deeper is not found and the dialog
    // itself is named instead.
    if (auto* form = modal.findChild<TFrmCustom*>(QString(), Qt::FindDirectChildrenOnly))
        return *form;
    return modal;
}

// A click as a user's takes time: what the press sets off (a focus change and what it reports)
// runs from the event loop before the button is let go.
void ClickAsUser(QWidget* widget, QPoint at = QPoint())
{
    // The guard notices when what the press set off deleted the widget, so no release is sent to a
    // destroyed object.
    const QPointer<QWidget> alive(widget);
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    if (alive)
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// The window itself when it is of the class, else the first widget inside it that is.
QWidget* FindForm(QWidget& modal, const QString& formClass)
{
    // The registry names classes without their namespace.
    const QByteArray name = formClass.toLatin1();
    // A name that already holds a colon is taken as qualified; otherwise the class is also looked
    // for under the beacon namespace, since inherits() compares the full meta-object class name.
    const QByteArray qualified = formClass.contains(u':') ? name : "beacon::" + name;
    const auto isOne = [&](const QWidget& widget) {
        return widget.inherits(name.constData()) || widget.inherits(qualified.constData());
    };
    if (isOne(modal))
        return &modal;
    // findChildren searches recursively, so when a dialog holds several such forms the first in
    // Qt's child order wins.
    for (QWidget* child : modal.findChildren<QWidget*>()) {
        if (isOne(*child))
            return child;
    }
    return nullptr;
}

// Depth of the path's actions running (a step may start another action of the path).
int g_depth = 0;

} // namespace

// The filter sits on the application, so every widget's Show event passes through eventFilter
// while the path lives; the destructor removes it.
UserPath::UserPath(TFrmOBMain& window, std::function<std::unique_ptr<TZelDBModel>()> openObserver)
    : m_window(window), m_openObserver(std::move(openObserver))
{
    qApp->installEventFilter(this);
}

// Steps are queued in call order and consumed front first by Handle, one per modal dialog shown;
// returning the path lets calls be chained.
UserPath& UserPath::ExpectNamed(const QString& formClass, std::function<void(QWidget&)> step)
{
    m_steps.push_back({formClass, std::move(step)});
    return *this;
}

UserPath::~UserPath()
{
    qApp->removeEventFilter(this);
    // Steps still queued when the path dies were never met by a dialog, so their classes are
    // listed in one failure.
    if (!m_steps.empty()) {
        QStringList left;
        for (const Step& step : m_steps)
            left << step.formClass;
        Fail(QStringLiteral("dialogs expected that never came up: ") + left.join(QStringLiteral(", ")));
    }
}

void UserPath::Fail(const QString& message)
{
    // ADD_FAILURE records a non-fatal gtest failure, so the test goes on and the caller still
    // closes the dialog.
    ADD_FAILURE() << message.toStdString();
}

bool UserPath::eventFilter(QObject* watched, QEvent* event)
{
    // Only the Show of a top-level modal window counts; m_seen holds dialogs already queued for
    // handling, so a second Show before Handle runs does not queue it twice.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // The wait window of a running job is nobody's to answer: it goes when the job ends.
        if (widget->isWindow() && widget->isModal() && !qobject_cast<QMenu*>(widget) && !qobject_cast<TFrmWait*>(widget)
            && !m_seen.contains(QPointer<QWidget>(widget))) {
            // Recorded before the timer is posted; Handle removes it again when it runs.
            m_seen << QPointer<QWidget>(widget);
            // After the show, from the dialog's own event loop.
            QTimer::singleShot(0, this, [this, modal = QPointer<QWidget>(widget)] { Handle(modal); });
        }
    }
    // The event is never consumed: the dialog shows as usual.
    return QObject::eventFilter(watched, event);
}

void UserPath::Handle(QPointer<QWidget> modal)
{
    // The dialog leaves m_seen here whatever follows, and pointers that QPointer has turned null
    // because their dialogs were deleted are dropped with it.
    m_seen.removeAll(modal);
    m_seen.removeAll(QPointer<QWidget>());
    // A dialog already closed or deleted before the timer fired needs no answer and consumes no
    // step.
    if (!modal || !modal->isVisible())
        return;
    if (m_steps.empty()) {
        Fail(QStringLiteral("a dialog nobody expected came up: ") + Describe(FormOf(*modal)));
        Dismiss(*modal);
        return;
    }
    // The step is copied and popped before it runs, so when it opens another dialog the nested
    // Handle takes the following step.
    const Step step = m_steps.front();
    m_steps.pop_front();
    QWidget* form = FindForm(*modal, step.formClass);
    // A mismatch still consumes the step, so the next dialog is matched against the step after it.
    if (!form) {
        Fail(QStringLiteral("%1 was expected, %2 came up").arg(step.formClass, Describe(FormOf(*modal))));
        Dismiss(*modal);
        return;
    }
    step.run(*form);
    // The step answers its dialog; one it left open would keep the test waiting.
    QTimer::singleShot(0, this, [modal, expected = step.formClass] {
        // Checked one event-loop turn after the step returned, so a close the step posted has run;
        // a modal still visible then fails the test and is closed.
        if (modal && modal->isVisible()) {
            Fail(QStringLiteral("the step left %1 open").arg(expected));
            Dismiss(*modal);
        }
    });
}

void UserPath::AfterAction(const QString& what)
{
    // Calls made while another action of the path is running return at once; only the outermost
    // action flushes events and checks the queue.
    if (g_depth > 0)
        return;
    // Dialogs shown without a loop of their own and the checks posted by the steps run here.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Leftover steps are reported and dropped, so they are neither matched against dialogs of the
    // test's next action nor reported again by the destructor.
    if (!m_steps.empty()) {
        QStringList left;
        for (const Step& step : m_steps)
            left << step.formClass;
        Fail(QStringLiteral("%1 ended with dialogs still expected: %2").arg(what, left.join(QStringLiteral(", "))));
        m_steps.clear();
    }
}

void UserPath::Do(const std::function<void()>& action)
{
    // The depth is restored also when the action throws, so later actions are not counted as
    // nested.
    ++g_depth;
    try {
        action();
    } catch (...) {
        --g_depth;
        throw;
    }
    --g_depth;
    AfterAction(QStringLiteral("the action"));
}

void UserPath::Menu(const QStringList& titles)
{
    const QString path = titles.join(QStringLiteral(" > "));
    // A menu title and at least one item are needed, e.g. {"Moduly", "Organizace"}.
    if (titles.size() < 2) {
        Fail(QStringLiteral("a menu path names a menu and an item: ") + path);
        return;
    }
    QMenuBar* bar = m_window.menuBar();
    QAction* title = nullptr;
    // The loop does not stop at a match, so the last visible menu title that matches wins.
    for (QAction* action : bar->actions()) {
        if (action->menu() && action->isVisible() && Shown(action->text()) == titles.front())
            title = action;
    }
    if (!title) {
        Fail(QStringLiteral("the menu bar has no menu \"%1\" (%2)").arg(titles.front(), path));
        return;
    }
    // Clicking the title's place on the bar opens its menu as a user's click does; the menu is
    // expected open right after, without waiting.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    QMenu* menu = title->menu();
    if (!menu->isVisible()) {
        Fail(QStringLiteral("the menu \"%1\" did not open").arg(titles.front()));
        return;
    }
    // Only the titles after the menu's own are walked, e.g. {"Moduly", "Organizace"} passes
    // {"Organizace"}.
    Choose(menu, titles.mid(1), path);
}

void UserPath::Tray(const QStringList& titles)
{
    const QString path = QStringLiteral("tray > ") + titles.join(QStringLiteral(" > "));
    // Without a tray icon, without its menu, or with no titles, nothing is opened.
    TNotifyIcon* icon = GlobalNotifyIcon();
    QMenu* menu = icon ? icon->PopupMenu() : nullptr;
    if (!menu || titles.isEmpty()) {
        Fail(QStringLiteral("no tray menu to open (%1)").arg(path));
        return;
    }
    // Opened as the right button opens it: the menu fills itself before it shows.
    menu->popup(m_window.geometry().center());
    // Waits up to 5000 ms, processing events meanwhile.
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000)) {
        Fail(QStringLiteral("the tray menu did not open"));
        return;
    }
    Choose(menu, titles, path);
}

void UserPath::Choose(QMenu* menu, const QStringList& titles, const QString& path)
{
    // Each title but the last must name a submenu, which is clicked open and becomes the menu
    // searched for the next title; the last title is clicked as the item. On any failure the open
    // menu is hidden, so no popup stays up for the next action.
    for (int i = 0; i < titles.size(); ++i) {
        QAction* item = nullptr;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->isVisible() && Shown(action->text()) == titles.at(i))
                item = action;
        }
        // An empty geometry means the menu laid out no place for the item, so there is nothing to
        // click.
        if (!item || menu->actionGeometry(item).isEmpty()) {
            Fail(QStringLiteral("\"%1\" is not in the menu (%2)").arg(titles.at(i), path));
            menu->hide();
            return;
        }
        if (!item->isEnabled()) {
            Fail(QStringLiteral("\"%1\" is disabled (%2)").arg(titles.at(i), path));
            menu->hide();
            return;
        }
        const bool last = i == titles.size() - 1;
        if (!last) {
            if (!item->menu()) {
                Fail(QStringLiteral("\"%1\" is no submenu (%2)").arg(titles.at(i), path));
                menu->hide();
                return;
            }
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            // Kept so that a submenu that fails to open can be closed through the menu it hangs
            // from.
            QMenu* parent = menu;
            menu = item->menu();
            // A submenu opens from the event loop.
            if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000)) {
                Fail(QStringLiteral("the submenu \"%1\" did not open").arg(titles.at(i)));
                parent->hide();
                return;
            }
            continue;
        }
        // Raising the depth around the click makes any Click or Trigger that a step performs
        // during it skip its own end checks; the walk's AfterAction below does them once.
        ++g_depth;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        --g_depth;
    }
    // Reached only after the item was clicked; every failure above returns before it.
    AfterAction(path);
}

void UserPath::ToolButton(int objectType)
{
    // The button is found by an object name built from the type, e.g. type 70 looks for
    // "mButton70".
    auto* button = m_window.findChild<QToolButton*>(QStringLiteral("mButton%1").arg(objectType));
    if (!button || !button->isVisible()) {
        Fail(QStringLiteral("the module tool bar has no button of object type %1").arg(objectType));
        return;
    }
    Click(button);
}

void UserPath::Click(QAbstractButton* button)
{
    if (!button || !button->isVisible()) {
        Fail(QStringLiteral("the button %1 is not shown").arg(button ? button->objectName() : QStringLiteral("(none)")));
        return;
    }
    if (!button->isEnabled()) {
        Fail(QStringLiteral("the button %1 (\"%2\") is disabled").arg(button->objectName(), Shown(button->text())));
        return;
    }
    // The click lands a third of the way in and halfway down, e.g. at (20, 12) on a 60×24 button.
    ++g_depth;
    // Inside the button: a drop-down button's arrow sits at its right edge.
    ClickAsUser(button, QPoint(button->width() / 3, button->height() / 2));
    --g_depth;
    AfterAction(QStringLiteral("the button ") + Shown(button->text()));
}

void UserPath::Trigger(QAction* action)
{
    if (!action) {
        Fail(QStringLiteral("no action to trigger"));
        return;
    }
    if (!action->isEnabled()) {
        Fail(QStringLiteral("the action %1 (\"%2\") is disabled").arg(action->objectName(), Shown(action->text())));
        return;
    }
    ++g_depth;
    // trigger() emits triggered synchronously, so dialogs the action opens are handled while the
    // depth is raised.
    action->trigger();
    --g_depth;
    AfterAction(QStringLiteral("the action ") + Shown(action->text()));
}

QWidget* UserPath::ActiveChildWidget() const
{
    // Without a current subwindow, e.g. while the main window is inactive, the last one in
    // activation history, the most recently active, is used.
    QMdiSubWindow* child = m_window.MdiArea()->currentSubWindow();
    if (!child) {
        const QList<QMdiSubWindow*> children = m_window.MdiArea()->subWindowList(QMdiArea::ActivationHistoryOrder);
        child = children.isEmpty() ? nullptr : children.last();
    }
    return child ? child->widget() : nullptr;
}

int UserPath::ChildCount() const
{
    // subWindowList also lists hidden subwindows, so a child that was only hidden still counts.
    return static_cast<int>(m_window.MdiArea()->subWindowList().size());
}

void UserPath::CloseChild()
{
    QMdiSubWindow* child = m_window.MdiArea()->currentSubWindow();
    if (!child) {
        Fail(QStringLiteral("no window to close"));
        return;
    }
    ++g_depth;
    child->close();
    --g_depth;
    AfterAction(QStringLiteral("closing ") + child->windowTitle());
}

QStringList UserPath::Rows(const QString& sql) const
{
    // A path built without an opener cannot read back; this is a setup error of the test, so it
    // throws instead of recording a failure.
    if (!m_openObserver)
        throw std::logic_error("the path was made without a way to read the database");
    // A fresh observer per query reads through a connection of its own and is disconnected before
    // it is destroyed.
    std::unique_ptr<TZelDBModel> observer = m_openObserver();
    QStringList rows = dbtest::QueryRows(observer.get(), sql);
    observer->Disconnect();
    return rows;
}

QString UserPath::Value(const QString& sql) const
{
    const QStringList rows = Rows(sql);
    // Anything but exactly one row yields a marker, e.g. two rows give "<2 rows>", so a comparison
    // fails with a readable value.
    return rows.size() == 1 ? rows.front() : QStringLiteral("<%1 rows>").arg(rows.size());
}

void UserPath::ReopenRecord(int objectType, int ident)
{
    // The linker's list class for the type makes the list object that loads the record through the
    // main window's connection.
    std::unique_ptr<TSQLObject> object = Linker().GetListClass(objectType).NewObject(nullptr);
    auto* list = dynamic_cast<TSQLListObject*>(object.get());
    if (!list)
        throw std::logic_error("the list class of an object type makes no list");
    list->SetModel(&m_window.Global().GetConnection());
    // Selects the single row by its ident from the list's own table.
    list->LoadSQL(QStringLiteral("SELECT * FROM %1 WHERE ident=%2").arg(list->TableName()).arg(ident));
    // Exactly one loaded row, and it must be a parameter record.
    auto* record = list->Count() == 1 ? dynamic_cast<TQDMParametryItem*>(list->GetItem(0)) : nullptr;
    if (!record) {
        Fail(QStringLiteral("no stored record %1 of object type %2 to open again").arg(ident).arg(objectType));
        // The queued steps were meant for a window that will not open, so they are dropped rather
        // than failing later actions or the destructor.
        m_steps.clear();
        return;
    }
    ++g_depth;
    // The window the linker opens is answered by the first queued step, while the raised depth
    // keeps nested checks quiet.
    Linker().EditRecord(*record, nullptr, false);
    --g_depth;
    AfterAction(QStringLiteral("opening record %1 again").arg(ident));
}

void UserPath::PressOk(QWidget& form)
{
    // A button named bOK is preferred to an action named actOK; a disabled OK is reported, yet the
    // press is still sent, so the test sees the form's own response to it.
    if (auto* button = form.findChild<QAbstractButton*>(QStringLiteral("bOK"))) {
        if (!button->isEnabled())
            Fail(QStringLiteral("OK is disabled in ") + Describe(form));
        ClickAsUser(button);
        return;
    }
    if (auto* action = form.findChild<QAction*>(QStringLiteral("actOK"))) {
        if (!action->isEnabled())
            Fail(QStringLiteral("OK is disabled in ") + Describe(form));
        action->trigger();
        return;
    }
    Fail(QStringLiteral("no OK in ") + Describe(form));
}

void UserPath::Type(QWidget& form, const QString& edit, const QString& text)
{
    // findChild searches recursively by object name.
    auto* line = form.findChild<QLineEdit*>(edit);
    if (!line) {
        Fail(QStringLiteral("no edit %1 in %2").arg(edit, Describe(form)));
        return;
    }
    // The wait lets the event loop deliver the focus change, for up to 5000 ms.
    line->setFocus();
    if (!QTest::qWaitFor([line] { return line->hasFocus(); }, 5000)) {
        Fail(QStringLiteral("the edit %1 takes no focus").arg(edit));
        return;
    }
    // With all selected, the first key typed replaces the old text.
    line->selectAll();
    // Key by key, as typed (Czech letters too, which QTest's ASCII key names cannot give).
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void UserPath::Type(QWidget& editor, const QString& text)
{
    // Hidden, disabled or read-only editors are refused, as a user could not type into them.
    if (!editor.isVisible() || !editor.isEnabled()) {
        Fail(QStringLiteral("%1 cannot be typed into").arg(editor.objectName()));
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(&editor); line && line->isReadOnly()) {
        Fail(QStringLiteral("%1 is read-only").arg(editor.objectName()));
        return;
    }
    editor.setFocus(Qt::MouseFocusReason);
    // Ctrl+A, then Delete, clears the old text before the new keys arrive.
    QTest::keyClick(&editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_Delete);
    // Key by key with the text each key gives (QTest's own typing knows ASCII only).
    for (const char32_t point : text.toUcs4()) {
        // A newline becomes Return, so a memo gets a line break and a line edit its Return
        // handling.
        if (point == U'\n')
            QTest::keyClick(&editor, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, &editor, Qt::Key_unknown, QString::fromUcs4(&point, 1), Qt::NoModifier);
    }
    // The user goes on to the next field: the editor is left as by Tab.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    // The FocusOut is sent directly while the focus itself stays, so the editor's leave handling
    // runs at once.
    QCoreApplication::sendEvent(&editor, &leave);
}

void UserPath::Choose(QComboBox& combo, const QString& caption)
{
    // findText by default matches the whole caption exactly and case-sensitively.
    const int index = combo.findText(caption);
    if (index < 0 || !combo.isVisible() || !combo.isEnabled()) {
        QStringList offered;
        // On failure the offered captions are listed, so the message shows what could have been
        // chosen.
        for (int i = 0; i < combo.count(); ++i)
            offered << combo.itemText(i);
        Fail(QStringLiteral("%1 offers no \"%2\" (%3)").arg(combo.objectName(), caption, offered.join(QStringLiteral(", "))));
        return;
    }
    // setCurrentIndex does not emit activated, which a mouse pick does, so it is emitted by hand
    // for handlers connected to it.
    combo.setCurrentIndex(index);
    emit combo.activated(index);
}

void UserPath::PressCancel(QWidget& form)
{
    // Cancel is looked for as OK is; without bCancel or actCancel, the form's top-level window is
    // closed as by a user who cancels.
    if (auto* button = form.findChild<QAbstractButton*>(QStringLiteral("bCancel"))) {
        ClickAsUser(button);
        return;
    }
    if (auto* action = form.findChild<QAction*>(QStringLiteral("actCancel"))) {
        action->trigger();
        return;
    }
    QWidget* window = form.window();
    Dismiss(*window);
}

} // namespace beacon::shelltest
