#pragma once
// The base of every window of the client but the main window and the wait window. A form is the
// content of a window; a host shows it either as an MDI child (ShowInMdi) or as a modal dialog
// (ExecModal), so one form class serves both ways, as list windows opened for picking do.
//
// Every form keeps its placement per window in the user's settings file ("FORM-" + its name),
// has its texts translated from its file in the language folder (setting "translate": "true"
// translates, "write" writes the texts when shown), reports errors in the common non-critical
// error box, and closes with the result its own actions stored (Cancel unless one set OK). Grids
// get their columns from one column factory (CreateColumn).
#include "shell/controls/gridheaders.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QKeySequence;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace beacon {

class TSQLObject;

enum class TModalResult { Cancel, Ok };

class TFrmCustom : public QWidget
{
    Q_OBJECT
public:
    // The name is the window's component name: its settings section and its translation file.
    // The design size is the size of a window never placed before.
    TFrmCustom(const QString& name, QSize designSize, QWidget* parent = nullptr);
    ~TFrmCustom() override;

    const QString& FormName() const { return m_name; }
    TModalResult StoredResult() const { return m_result; }
    void SetStoredResult(TModalResult result) { m_result = result; }
    // Whether the window opens maximised (read from its placement; list windows always do).
    bool StartsMaximized() const { return m_maximized; }
    void SetStartsMaximized(bool maximized) { m_maximized = maximized; }
    // Whether the window is freed when it closes (TFrmCustomClose); else it is hidden and its
    // opener frees it.
    bool FreesOnClose() const { return m_freeOnClose; }

    // Remembers the list or object the window shows.
    virtual void SetObject(TSQLObject* object) { m_object = object; }
    TSQLObject* Object() const { return m_object; }
    // Runs when the window is deactivated and once more when it closes.
    virtual void Deactivated() {}
    // Adds the window's own entries to the tray icon's menu.
    virtual void AddTrayMenuItems(QMenu& menu) {}

    // The column factory: the header of the field in the list, made when there is none yet.
    virtual TTvGrdHdr* CreateColumn(TTvGrdHdrList& list, const QString& fieldName, const QString& caption, int fieldKind,
                                    int width, TCellWidthStyle widthStyle);
    // The non-critical error box owned by this window.
    void ShowError(const QString& message);
    // Runs an action of the user's and shows the AbortError it raises (a message for the user) in
    // the error box; true when the action ended without one. Any other failure passes on: it is a
    // programmer's error, no text for a user's dialog.
    bool RunShowingError(const std::function<void()>& action);

    // Asked before the window closes: false keeps it open (a window that saves on closing and
    // could not save keeps its edits). True here.
    virtual bool CanClose() { return true; }
    // Esc and the close button of a dialog: closes with Cancel (record dialogs undo the edit).
    virtual void CancelRequested() { CloseWindow(TModalResult::Cancel); }
    // Closes the host with the result stored (the window's own actions call it).
    void CloseWindow(TModalResult result);
    void CloseWindow() { CloseWindow(m_result); }
    // The window around the form (an MDI child or the dialog), or nullptr while it is not shown.
    QWidget* HostWindow() const { return m_host; }
    // The placement read by Prepare (the design size at 0, 0 for a window never placed).
    QRect PlacedGeometry() const { return m_placed; }
    bool PlacedBefore() const { return m_placedBefore; }

    // --- for the hosts -------------------------------------------------------------------------
    // Placement and translation, once, before the window is first shown.
    void Prepare();
    // Before display: the translation texts are written in "write" mode.
    virtual void FormShow();
    // The window closes: placement written, Deactivated, the stored result returned.
    virtual TModalResult FormClose();
    void AttachHost(QWidget* host);
    // The grids whose headers the window translation covers.
    virtual std::vector<TTvGrdHdrList*> TranslatedGrids() const { return {}; }

protected:
    void SetFreesOnClose(bool free) { m_freeOnClose = free; }
    // A named action of the window with its short cut (none for an empty one).
    QAction* AddFormAction(const char* objectName, const QString& text, const QKeySequence& key,
                           Qt::ShortcutContext context);

private:
    void Translate();
    void StoreTexts();

    QString m_name;
    QSize m_designSize;
    TModalResult m_result = TModalResult::Cancel;
    bool m_maximized = false;
    bool m_freeOnClose = false;
    bool m_prepared = false;
    bool m_placedBefore = false;
    TSQLObject* m_object = nullptr;
    QRect m_placed;
    QPointer<QWidget> m_host;
};

// A window that is freed when it closes.
class TFrmCustomClose : public TFrmCustom
{
    Q_OBJECT
public:
    TFrmCustomClose(const QString& name, QSize designSize, QWidget* parent = nullptr);
};

// The header a column factory makes: kinds 0, 8, 9 integer; 2, 3 date; 4 float; 6 memo; others
// string. Named "gh_" + field name; minimum width 20; width 0 takes the kind's default (0, 2, 4:
// 80; 3: 120; 8: 20; 9: 40; 6: fills the rest; others 80 and fill). Returns the existing header
// of the field unchanged when the list has one.
TTvGrdHdr* AddGridColumn(TTvGrdHdrList& list, const QString& fieldName, const QString& caption, int fieldKind,
                         int width, TCellWidthStyle widthStyle);
// The same without looking for an existing header: NewGridColumn (gridheaders.h).

// Shows the form as a child of the MDI area; the child window owns the form (a form that frees
// itself on close goes with it, another is hidden). Placement and translation happen first.
QMdiSubWindow* ShowInMdi(QMdiArea& area, TFrmCustom* form);
// Shows the form as a modal dialog over the parent and returns the result stored at closing. The
// caller keeps the form (it is handed back without parent), unless it frees itself on close.
TModalResult ExecModal(TFrmCustom& form, QWidget* parent = nullptr);

} // namespace beacon
