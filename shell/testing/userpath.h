#pragma once
// The path a user takes through the client, walked in a test: a main-window action started where
// the user starts it (an item of a menu in the menu bar, a button of the module tool bar, a button
// or action of a window), the dialogs that come up on the way answered by scripted steps in the
// order they come, and afterwards the stored rows read back and the record opened anew in its
// window. Nothing is built or saved behind the windows' backs: what the test sees is what the joins
// between menu, linker, window, OK and database did.
//
//     UserPath path(window);
//     path.Expect<TFrmlParqry>(PressOk);                       // the filter dialog of the list
//     path.Menu({"Moduly", "Organizace"});                     // every step consumed, or a failure
//     auto& list = path.Child<TFrmlParams>();
//     path.Expect<TFrmieviorg>([](TFrmieviorg& d) { ...type into its controls...; PressOk(d); });
//     path.Click(list.bAdd);
//     const int ident = path.Value("SELECT MAX(ident) FROM eviorg").toInt();
//     path.Reopen<TFrmieviorg>(70, ident, [](TFrmieviorg& d) { EXPECT_EQ(...control...); });
//
// A step runs on the event loop of its dialog, so a step may press a button that opens the next
// dialog (answered by the next step) before it presses OK. A dialog nobody expected, a dialog of
// another kind than the next step names, a dialog its step left open, or steps left over when the
// action has ended each fail the test; the dialog is then closed as a user who cancels, so no test
// ever waits in one. Questions and messages of the user-interface services are not dialogs here:
// the test answers them through its ScriptedUi; nor is the wait window of a job that runs, which
// closes when the job ends.
#include "shell/forms/frmcustom.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

class QAbstractButton;
class QAction;
class QComboBox;
class QMenu;

namespace beacon {

class TFrmOBMain;
class TZelDBModel;

namespace shelltest {

class UserPath : public QObject
{
public:
    // The window whose menus and tool bar the path starts from; reading back goes through a
    // connection of the path's own to the database (nullptr: no reading back).
    UserPath(TFrmOBMain& window, std::function<std::unique_ptr<TZelDBModel>()> openObserver);
    ~UserPath() override;
    UserPath(const UserPath&) = delete;
    UserPath& operator=(const UserPath&) = delete;

    // The next modal window to come up shows a Form (the window's own widget or one inside it);
    // the step runs on it and must close it (PressOk, PressCancel or the form's own buttons).
    template <class Form>
    UserPath& Expect(std::function<void(Form&)> step)
    {
        return ExpectNamed(Form::staticMetaObject.className(),
                           [step](QWidget& form) { step(*static_cast<Form*>(&form)); });
    }
    // The same for a window known by its class name (a class the linker names for an object type).
    UserPath& ExpectNamed(const QString& formClass, std::function<void(QWidget&)> step);

    // --- where the user starts an action; each waits for the steps given before it -------------
    // The item reached through the menu bar: the menu's title, then the titles of submenus and
    // the item (shown texts without their "&"). The item must be visible and enabled in its menu.
    void Menu(const QStringList& titles);
    // The item reached through the tray icon's menu (filled as it is when the user opens it): the
    // titles of submenus and the item, as Menu takes them after the menu's title.
    void Tray(const QStringList& titles);
    // The module tool bar's button of the object type (its own action or drop-down).
    void ToolButton(int objectType);
    // A window's button, clicked by mouse; it must be visible and enabled.
    void Click(QAbstractButton* button);
    // A window's action (a grid's menu item, a short cut); it must be enabled.
    void Trigger(QAction* action);
    // Anything else the user does (a key in a grid, a double click): run, then the same checks.
    void Do(const std::function<void()>& action);

    // --- what is open ------------------------------------------------------------------------
    // The active MDI child's form, which must be a Form.
    template <class Form>
    Form& Child()
    {
        QWidget* widget = ActiveChildWidget();
        auto* form = qobject_cast<Form*>(widget);
        if (!form) {
            Fail(QStringLiteral("the active window is %1, not %2")
                     .arg(widget ? QString::fromLatin1(widget->metaObject()->className()) : QStringLiteral("none"),
                          QString::fromLatin1(Form::staticMetaObject.className())));
            throw std::logic_error("the window the test walks to is not open");
        }
        return *form;
    }
    // The number of MDI children open (hidden ones counted: a closed child must not linger).
    int ChildCount() const;
    // Closes the active MDI child as the user does (its window's close).
    void CloseChild();

    // --- reading back --------------------------------------------------------------------------
    // The rows of a query on a connection of its own, each row's values joined by "|".
    QStringList Rows(const QString& sql) const;
    // The one value of a query that returns one row of one column ("<n rows>" otherwise).
    QString Value(const QString& sql) const;
    // Opens the stored record of the type anew from the database in the window the linker gives
    // it (read-only: nothing is saved), lets the look see the window, then closes it with Storno.
    template <class Form>
    void Reopen(int objectType, int ident, std::function<void(Form&)> look)
    {
        Expect<Form>([look](Form& form) {
            look(form);
            PressCancel(form);
        });
        ReopenRecord(objectType, ident);
    }
    // The same with the steps given before: the first answers the record's window and must close
    // it (nothing is saved), the next ones the dialogs that step opens from the window.
    void ReopenRecord(int objectType, int ident);

    // --- on a dialog, inside a step ----------------------------------------------------------
    // OK and Storno as the user presses them (the form's bOK / bCancel, else its actOK / actCancel).
    static void PressOk(QWidget& form);
    static void PressCancel(QWidget& form);
    // Types the text into the form's line edit of that name as the user does: the edit takes the
    // focus, its text is selected and replaced key by key (Czech letters too). The focus stays in
    // the edit, so what the next click does (Storno over a wrong value) is seen as the user meets it.
    static void Type(QWidget& form, const QString& edit, const QString& text);
    // What the user types into an editor (a line, a memo): its text replaced by the keys of the
    // text, then the editor left as by Tab (what leaving it does, such as writing the text into the
    // record and the rules that follow, happens then).
    static void Type(QWidget& editor, const QString& text);
    // The entry of a combo with that caption picked as by mouse (a failure when there is none).
    static void Choose(QComboBox& combo, const QString& caption);

    // Steps not yet consumed (for a test's own checks).
    size_t PendingSteps() const { return m_steps.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Step
    {
        QString formClass;
        std::function<void(QWidget&)> run;
    };

    void Handle(QPointer<QWidget> modal);
    // From an open menu down the titles (submenus, then the item), clicking the item; `path` names
    // the whole way in failures.
    void Choose(QMenu* menu, const QStringList& titles, const QString& path);
    void AfterAction(const QString& what);
    QWidget* ActiveChildWidget() const;
    static void Fail(const QString& message);

    TFrmOBMain& m_window;
    std::function<std::unique_ptr<TZelDBModel>()> m_openObserver;
    std::deque<Step> m_steps;
    // Dialogs seen and not yet handled (a modal shown twice is handled once).
    QList<QPointer<QWidget>> m_seen;
};

} // namespace shelltest
} // namespace beacon
