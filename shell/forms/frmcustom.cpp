/*
 * Hosts a TFrmCustom either in a modal QDialog or in an MDI sub-window, and reads and writes its
 * placement and texts. Prepare runs once before the first show: it reads the stored placement and
 * translates the texts. Each host then calls into the form in a fixed order. FormShow runs on the
 * first show, Deactivated runs when the window loses activation, and CanClose followed by
 * FormClose runs on the first close. FormClose writes the placement back and returns the result
 * stored by CloseWindow. CloseWindow reaches the host through TFormHost. ExecModal gives the form
 * back without a parent once the dialog ends.
 */
#include "shell/forms/frmcustom.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "inifile.h"
#include "shell/errors/errorwindow.h"
#include "shell/forms/formplacement.h"
#include "shell/forms/formtranslation.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QVBoxLayout>

namespace beacon {

namespace {

// What a form asks of the window around it.
class TFormHost
{
public:
    virtual ~TFormHost() = default;
    // Closes the window; the form's close runs once.
    virtual void CloseForm() = 0;
};

// The modal host lays the form out with no margins, so the dialog takes the form's size, and it
// registers itself as the form's host.
class TFormDialog : public QDialog, public TFormHost
{
public:
    TFormDialog(TFrmCustom& form, QWidget* parent) : QDialog(parent), m_form(form)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&form);
        setWindowTitle(form.windowTitle());
        form.AttachHost(this);
    }

    TModalResult Result() const { return m_result; }

    void CloseForm() override
    {
        // Marks a close the form asked for, so that a reject arriving during this close goes
        // straight to QDialog instead of back to CancelRequested.
        m_closing = true;
        done(QDialog::Rejected);
    }
    void done(int code) override
    {
        // CanClose and FormClose run only for the first close. A refused close clears m_closing,
        // so a later Esc asks the form again. The form's result decides the outcome: Ok gives
        // Accepted even for done(Rejected).
        if (!m_closed) {
            if (!m_form.CanClose()) {
                m_closing = false;
                return;
            }
            m_closed = true;
            m_result = m_form.FormClose();
        }
        QDialog::done(m_result == TModalResult::Ok ? QDialog::Accepted : code);
    }
    // Esc and the close button: the form's Cancel.
    void reject() override
    {
        // Esc runs reject, then CancelRequested, CloseWindow(Cancel), CloseForm and
        // done(Rejected). Once a close is under way, the plain QDialog reject runs instead of
        // going back into the form.
        if (m_closing || m_closed)
            QDialog::reject();
        else
            m_form.CancelRequested();
    }

protected:
    bool event(QEvent* event) override
    {
        // After the close, FormClose has already called Deactivated, so later deactivations are
        // not passed on.
        if (event->type() == QEvent::WindowDeactivate && !m_closed)
            m_form.Deactivated();
        return QDialog::event(event);
    }
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        // The flag makes FormShow run on the first show only, not each time the window is shown
        // again.
        if (!m_shown) {
            m_shown = true;
            m_form.FormShow();
        }
    }

private:
    TFrmCustom& m_form;
    TModalResult m_result = TModalResult::Cancel;
    bool m_closing = false;
    bool m_closed = false;
    bool m_shown = false;
};

class TFormSubWindow : public QMdiSubWindow, public TFormHost
{
public:
    explicit TFormSubWindow(TFrmCustom& form) : m_form(form)
    {
        // setWidget makes the sub-window the form's parent, so with WA_DeleteOnClose the form is
        // destroyed together with the window.
        setWidget(&form);
        setWindowTitle(form.windowTitle());
        if (form.FreesOnClose())
            setAttribute(Qt::WA_DeleteOnClose);
        form.AttachHost(this);
        connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates was, Qt::WindowStates is) {
            // Deactivation is the active flag going from set to cleared. After the close it is
            // ignored, because FormClose has already called Deactivated.
            if ((was & Qt::WindowActive) && !(is & Qt::WindowActive) && !m_closed)
                m_form.Deactivated();
        });
    }

    void CloseForm() override { close(); }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMdiSubWindow::showEvent(event);
        if (!m_shown) {
            m_shown = true;
            m_form.FormShow();
        }
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (!m_closed) {
            // A refused CanClose ignores the event and the child stays open. This host does not
            // use the result returned by FormClose.
            if (!m_form.CanClose()) {
                event->ignore();
                return;
            }
            m_closed = true;
            m_form.FormClose();
        }
        QMdiSubWindow::closeEvent(event);
    }

private:
    TFrmCustom& m_form;
    bool m_shown = false;
    bool m_closed = false;
};

// The area a window of the host may take: its MDI area, else the screen's available area.
QRect AreaOf(const QWidget* host)
{
    // A child inside an MDI area gets the viewport's rect, starting at 0, 0. A dialog gets its
    // screen's available geometry, or the primary screen's. With no screen at all it gets an empty
    // rect.
    if (const auto* child = qobject_cast<const QMdiSubWindow*>(host); child && child->mdiArea())
        return child->mdiArea()->viewport()->rect();
    const QScreen* screen = host && host->screen() ? host->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

// --- TFrmCustom ----------------------------------------------------------------------------------

TFrmCustom::TFrmCustom(const QString& name, QSize designSize, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_designSize(designSize)
{
    setObjectName(name);
}

TFrmCustom::~TFrmCustom() = default;

void TFrmCustom::AttachHost(QWidget* host)
{
    m_host = host;
}

void TFrmCustom::Prepare()
{
    if (m_prepared)
        return;
    m_prepared = true;
    // The design size at 0, 0 is set before the context check, so without a context the window
    // keeps its design placement and its design texts.
    m_placed = QRect(QPoint(0, 0), m_designSize);
    AppContext* context = CurrentAppContext();
    if (!context)
        return;
    // A settings file or a translation file that cannot be read leaves the window with its design
    // placement and texts.
    try {
        const IniFile ini(context->GetIniFileName());
        const TFormPlacement placement = ReadFormPlacement(ini, m_name, m_placed);
        m_placed = placement.geometry;
        m_placedBefore = placement.stored;
        // The design placement is the default for a form never stored. m_maximized is ORed, so a
        // form already set to start maximised stays that way.
        m_maximized = m_maximized || placement.maximized;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Placement of %1 not read: %2").arg(m_name, QString::fromUtf8(e.what())));
    }
    try {
        Translate();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Texts of %1 not translated: %2").arg(m_name, QString::fromUtf8(e.what())));
    }
}

void TFrmCustom::Translate()
{
    // This is dereferenced without a check because only Prepare calls it, and Prepare has already
    // made sure a context exists.
    AppContext& context = *CurrentAppContext();
    if (!TranslatesWindows(TranslateModeFromSetting(context.GetSetting(QStringLiteral("translate")))))
        return;
    const std::vector<TTvGrdHdrList*> grids = TranslatedGrids();
    TFormTexts texts = CollectFormTexts(*this, m_name, grids);
    // The file path is the language folder and the "translate_lng" setting joined by plain
    // concatenation.
    TranslateForm(context.GetLanguageDir() + context.GetSetting(QStringLiteral("translate_lng")), texts);
    ApplyFormTexts(*this, texts, grids);
    // This applies only when a host is already attached. Otherwise the host copies the translated
    // title when it is built.
    if (m_host)
        m_host->setWindowTitle(windowTitle());
}

void TFrmCustom::StoreTexts()
{
    AppContext* context = CurrentAppContext();
    if (!context || !StoresTexts(TranslateModeFromSetting(context->GetSetting(QStringLiteral("translate")))))
        return;
    try {
        StoreFormTexts(context->GetLanguageDir(), CollectFormTexts(*this, m_name, TranslatedGrids()));
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Texts of %1 not written: %2").arg(m_name, QString::fromUtf8(e.what())));
    }
}

void TFrmCustom::FormShow()
{
    if (m_host) {
        // The title is copied again so that a title changed after the host was built still reaches
        // the window.
        m_host->setWindowTitle(windowTitle());
        if (m_maximized)
            m_host->showMaximized();
    }
    StoreTexts();
}

TModalResult TFrmCustom::FormClose()
{
    AppContext* context = CurrentAppContext();
    if (context && m_host) {
        TFormPlacement placement;
        placement.maximized = m_host->isMaximized();
        // For a maximised window the placement read by Prepare is stored instead of the current
        // geometry. The current geometry is the maximised one, not the one to restore.
        placement.geometry = placement.maximized ? m_placed : m_host->geometry();
        try {
            IniFile ini(context->GetIniFileName());
            WriteFormPlacement(ini, m_name, placement);
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Placement of %1 not written: %2").arg(m_name, QString::fromUtf8(e.what())));
        }
    }
    // Deactivated runs once more here, as the last thing before the result is returned.
    Deactivated();
    return m_result;
}

QAction* TFrmCustom::AddFormAction(const char* objectName, const QString& text, const QKeySequence& key,
                                   Qt::ShortcutContext context)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(objectName));
    // An empty key sequence leaves the action without a shortcut, and the context is not applied.
    if (!key.isEmpty()) {
        action->setShortcut(key);
        action->setShortcutContext(context);
    }
    addAction(action);
    return action;
}

void TFrmCustom::CloseWindow(TModalResult result)
{
    m_result = result;
    // A form that is not shown only stores the result. The cast succeeds only for a host that
    // implements TFormHost.
    if (auto* host = dynamic_cast<TFormHost*>(m_host.data()))
        host->CloseForm();
}

TTvGrdHdr* TFrmCustom::CreateColumn(TTvGrdHdrList& list, const QString& fieldName, const QString& caption,
                                    int fieldKind, int width, TCellWidthStyle widthStyle)
{
    // The method is virtual, so a window can change how its columns are made.
    return AddGridColumn(list, fieldName, caption, fieldKind, width, widthStyle);
}

void TFrmCustom::ShowError(const QString& message)
{
    ShowNonCriticalError(this, message);
}

bool TFrmCustom::RunShowingError(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const AbortError& e) {
        ShowError(e.message());
        return false;
    }
}

TFrmCustomClose::TFrmCustomClose(const QString& name, QSize designSize, QWidget* parent)
    : TFrmCustom(name, designSize, parent)
{
    SetFreesOnClose(true);
}

// --- the column factory --------------------------------------------------------------------------

TTvGrdHdr* AddGridColumn(TTvGrdHdrList& list, const QString& fieldName, const QString& caption, int fieldKind,
                         int width, TCellWidthStyle widthStyle)
{
    // Returning the existing header means a list filled again (for example by a dialog bound to
    // another record) does not get a second column for the same field.
    if (TTvGrdHdr* existing = list.Find(fieldName))
        return existing;
    return NewGridColumn(list, fieldName, caption, fieldKind, width, widthStyle);
}

// --- hosts ---------------------------------------------------------------------------------------

QMdiSubWindow* ShowInMdi(QMdiArea& area, TFrmCustom* form)
{
    form->Prepare();
    auto* child = new TFormSubWindow(*form);
    // The child is added to the area before it is placed, so AreaOf finds its MDI area. A stored
    // geometry is then clamped into the viewport.
    area.addSubWindow(child);
    if (form->PlacedBefore())
        child->setGeometry(ClampToArea(form->PlacedGeometry(), AreaOf(child)));
    else
        child->resize(form->PlacedGeometry().size());
    if (form->StartsMaximized())
        child->showMaximized();
    else
        child->show();
    return child;
}

TModalResult ExecModal(TFrmCustom& form, QWidget* parent)
{
    form.Prepare();
    // The form may be destroyed while the dialog runs. Afterwards the QPointer is null and the
    // form is left alone.
    const QPointer<TFrmCustom> alive(&form);
    TFormDialog dialog(form, parent);
    // A window never placed before opens with its design size where the desktop puts it.
    if (form.PlacedBefore())
        dialog.setGeometry(ClampToArea(form.PlacedGeometry(), AreaOf(&dialog)));
    else
        dialog.resize(form.PlacedGeometry().size());
    dialog.exec();
    const TModalResult result = dialog.Result();
    if (alive) {
        form.AttachHost(nullptr);
        // The parent is cleared before the dialog on the stack is destroyed at return. Otherwise
        // the dialog would delete its child form along with itself.
        form.setParent(nullptr);
        if (form.FreesOnClose())
            form.deleteLater();
    }
    return result;
}

} // namespace beacon
