/*
 * Builds the updater's window and the widgets of its source page and offer page, and ties them to
 * the wizard steps. TFrameLive01 mirrors its radio buttons and file list into TKobWizardLive01
 * through LiveStep. It reports user focus on a radio button through OnSourceEntered. TFrameLive02
 * shows the offer rows of TKobWizardLive02 in a read-only grid; when there are none, it shows a
 * label with the fetch error or a no-updates text instead. TFrmWizardLive owns the TKobWizardLive
 * object and runs a one-second countdown on Next while the automatic flag is on. It delays closing
 * while busy and feeds a progress dialog from the wizard's download callback.
 */
#include "updater/wizard/livepages.h"

#include "base/utilities.h"
#include "global/clientglobal.h"
#include "updater/wizard/livewizard.h"

#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace beacon {

namespace {

QString T(const char* key, const QString& text)
{
    return Translate(QString::fromLatin1(key), text);
}

QPushButton* ActionButton(const char* name, QAction* action, QWidget* parent)
{
    // The button mirrors the action both ways: a click triggers the action, and each change of the
    // action copies its enabled state to the button. The text is copied only once, here. With
    // auto-default off, the button does not become the default button when it gets focus.
    auto* button = new QPushButton(action->text(), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    return button;
}

} // namespace

// --- TFrameLive01 --------------------------------------------------------------------------------

TFrameLive01::TFrameLive01(QWidget* parent)
    : TFrameWizard(parent)
    , rbInternet(new QRadioButton(QStringLiteral("z internetu"), this))
    , rbFile(new QRadioButton(QStringLiteral("ze souboru"), this))
    , eFiles(new QListWidget(this))
{
    SetCaption(QStringLiteral("Zvolte způsob aktualizace"));
    rbInternet->setObjectName(QStringLiteral("rbInternet"));
    rbFile->setObjectName(QStringLiteral("rbFile"));
    eFiles->setObjectName(QStringLiteral("eFiles"));
    actAddFile = new QAction(QStringLiteral("Přidat..."), this);
    actAddFile->setObjectName(QStringLiteral("actAddFile"));
    actDelFile = new QAction(QStringLiteral("Odstranit"), this);
    actDelFile->setObjectName(QStringLiteral("actDelFile"));
    addAction(actAddFile);
    addAction(actDelFile);
    eAdd = ActionButton("eAdd", actAddFile, this);
    eDel = ActionButton("eDel", actDelFile, this);
    connect(actAddFile, &QAction::triggered, this, &TFrameLive01::actAddFileExecute);
    connect(actDelFile, &QAction::triggered, this, &TFrameLive01::actDelFileExecute);
    // Both radio buttons reach ChangeType only on clicked, which setChecked does not emit, so
    // LoadPage checking a button does not write the type back to the step.
    connect(rbInternet, &QRadioButton::clicked, this, &TFrameLive01::ChangeType);
    connect(rbFile, &QRadioButton::clicked, this, &TFrameLive01::ChangeType);
    connect(eFiles, &QListWidget::itemSelectionChanged, this, &TFrameLive01::UpdateButtons);
    // The filter lets eventFilter see focus arriving at the radio buttons.
    rbInternet->installEventFilter(this);
    rbFile->installEventFilter(this);

    Body()->addWidget(rbInternet);
    Body()->addWidget(rbFile);
    auto* files = new QHBoxLayout;
    files->setContentsMargins(20, 0, 0, 0);
    files->addWidget(eFiles, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(eAdd);
    buttons->addWidget(eDel);
    buttons->addStretch(1);
    files->addLayout(buttons);
    Body()->addLayout(files, 1);
}

TKobWizardLive01* TFrameLive01::LiveStep() const
{
    return dynamic_cast<TKobWizardLive01*>(Step());
}

bool TFrameLive01::eventFilter(QObject* watched, QEvent* event)
{
    // Only focus the user causes counts: mouse, Tab, Backtab or a shortcut. Focus the program
    // gives, such as when the window activates, does not call OnSourceEntered, so showing the page
    // does not stop the countdown.
    if (event->type() == QEvent::FocusIn && OnSourceEntered) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::ShortcutFocusReason)
            OnSourceEntered();
    }
    // The event always goes on to the base class; it is never swallowed here.
    return TFrameWizard::eventFilter(watched, event);
}

void TFrameLive01::LoadPage(TKobWizardItem& step)
{
    TFrameWizard::LoadPage(step);
    TKobWizardLive01* live = LiveStep();
    if (!live)
        return;
    (live->EnterType() == 1 ? rbFile : rbInternet)->setChecked(true);
    // -1 makes no row current, so Delete stays disabled until the user selects a file.
    FillFiles(-1);
    UpdateButtons();
}

void TFrameLive01::FillFiles(int select)
{
    // The widget is rebuilt from the step's files each time; select names the row to make current
    // and is ignored when out of range.
    eFiles->clear();
    if (TKobWizardLive01* live = LiveStep())
        eFiles->addItems(live->files);
    if (select >= 0 && select < eFiles->count())
        eFiles->setCurrentRow(select);
}

void TFrameLive01::UpdateButtons()
{
    const bool files = rbFile->isChecked();
    eFiles->setEnabled(files);
    actAddFile->setEnabled(files);
    // Delete needs a selected row, and an empty list never has one.
    actDelFile->setEnabled(files && eFiles->count() > 0 && !eFiles->selectedItems().isEmpty());
}

void TFrameLive01::ChangeType()
{
    if (TKobWizardLive01* live = LiveStep())
        live->SetEnterType(rbFile->isChecked() ? 1 : 0);
    UpdateButtons();
}

void TFrameLive01::actAddFileExecute()
{
    TKobWizardLive01* live = LiveStep();
    const QString file = SelectOpenFile(QStringLiteral("*.zip"));
    // The dialog is shown even without a step, but its answer is kept only when a step exists; the
    // new file becomes the selected row.
    if (live && !file.isEmpty()) {
        live->files << file;
        FillFiles(static_cast<int>(live->files.size()) - 1);
    }
    UpdateButtons();
}

void TFrameLive01::actDelFileExecute()
{
    TKobWizardLive01* live = LiveStep();
    const int row = eFiles->currentRow();
    // Rows map one to one onto the step's files, because FillFiles adds them in the same order.
    if (live && row >= 0 && row < live->files.size()) {
        live->files.removeAt(row);
        FillFiles(-1);
    }
    UpdateButtons();
}

void TFrameLive01::SavePage()
{
    TKobWizardLive01* live = LiveStep();
    if (!live)
        return;
    // The step's list is rewritten from the widget's rows, in their order.
    live->files.clear();
    for (int i = 0; i < eFiles->count(); ++i)
        live->files << eFiles->item(i)->text();
}

// --- TFrameLive02 --------------------------------------------------------------------------------

TFrameLive02::TFrameLive02(QWidget* parent)
    : TFrameList(parent)
    , pNoupdate(new QLabel(QStringLiteral("Nejsou k dospozici žádné nové aktualizace"), this))
{
    SetCaption(QStringLiteral("Zjištění dostupných aktualizácí na internetu"));
    pNoupdate->setObjectName(QStringLiteral("pNoupdate"));
    pNoupdate->setAlignment(Qt::AlignCenter);
    pNoupdate->setFrameShape(QFrame::StyledPanel);
    pNoupdate->setWordWrap(true);
    pNoupdate->hide();
    // The label sits above the grid and takes the stretch; LoadPage shows exactly one of the two.
    Body()->insertWidget(0, pNoupdate, 1);
    // Hiding the toolbar, dropping the handlers of the add, edit and delete actions and clearing
    // double click make the offer list read-only; UpdateActions keeps those actions disabled.
    pActions->hide();
    disconnect(actAddItm, nullptr, this, nullptr);
    disconnect(actEdiItm, nullptr, this, nullptr);
    disconnect(actDelItm, nullptr, this, nullptr);
    GrdMain->OnDblClick = {};
}

void TFrameLive02::UpdateActions()
{
    actAddItm->setEnabled(false);
    actEdiItm->setEnabled(false);
    actDelItm->setEnabled(false);
}

void TFrameLive02::LoadPage(TKobWizardItem& step)
{
    TFrameWizard::LoadPage(step);
    auto* live = dynamic_cast<TKobWizardLive02*>(&step);
    // A step of another type counts as empty, and shows the label without a fetch error.
    const bool empty = !live || live->Offers().empty();
    pNoupdate->setVisible(empty);
    GrdMain->setVisible(!empty);
    if (empty && live && !live->Loaded()) {
        // Without a list nobody knows whether updates wait: the page says why there is none.
        pNoupdate->setText(live->FetchError().isEmpty() ? QStringLiteral("Seznam aktualizací nebyl načten.")
                                                        : live->FetchError());
    } else if (empty) {
        // A list that loaded but is empty turns the automatic flag on, which lets
        // TFrmWizardLive::ShowCurrentStep start a countdown again even after Stop.
        pNoupdate->setText(QStringLiteral("Nejsou k dospozici žádné nové aktualizace"));
        if (auto* wizard = dynamic_cast<TKobWizardLive*>(GetWizard()))
            wizard->automatic = true;
    }
    // Columns are added on the first load only; later loads just refresh the grid.
    if (HdrMain.Count() == 0) {
        AddColumn(QStringLiteral("update"), T("wiz_live_net_hdr_update", QStringLiteral("typ")), zft_string, 90, wsFixed);
        AddColumn(QStringLiteral("version"), T("wiz_live_net_hdr_version", QStringLiteral("verze")), zft_string, 50, wsFixed);
        AddColumn(QStringLiteral("caption"), T("wiz_live_net_hdr_caption", QStringLiteral("popis")), zft_string, 90, wsSpace);
    }
    RefreshGrid();
}

QString TFrameLive02::CellText(const QString& fieldName, const TZelField* field, TSQLItemObject& row)
{
    const QString text = TFrameList::CellText(fieldName, field, row);
    // Version text comes from a number, so a missing or non-numeric version (stored as 0) shows an
    // empty cell.
    if (fieldName == u"version" && text.trimmed().toInt() == 0)
        return {};
    return text;
}

// --- TFrmWizardLive ------------------------------------------------------------------------------

TFrmWizardLive::TFrmWizardLive(TLNVGlobal& global, const QStringList& arguments, QWidget* parent)
    : TFrmWizard(parent, QStringLiteral("FrmWizardLive"))
    , m_wizard(NewSQLObject<TKobWizardLive>())
{
    setWindowTitle(T("wiz_live_title", QStringLiteral("Tarvesco On-Line Update")));
    actStop = AddFormAction("actStop", QStringLiteral("Zastavit odpočet"), QKeySequence(), Qt::WindowShortcut);
    connect(actStop, &QAction::triggered, this, &TFrmWizardLive::actStopExecute);
    bStop = ActionButton("bStop", actStop, pButtons);
    bStop->hide();
    // Stop goes first in the button row and stays hidden until a countdown runs.
    static_cast<QHBoxLayout*>(pButtons->layout())->insertWidget(0, bStop);
    Timer.setInterval(1000);
    connect(&Timer, &QTimer::timeout, this, &TFrmWizardLive::TimerTimer);
    SetRepeatAllowed(false);

    // The wizard calls this for each progress report; DownloadProgress answers false once its
    // dialog has been cancelled.
    m_wizard->OnDownloadProgress = [this](const QString& name, qint64 received, qint64 total) {
        return DownloadProgress(name, received, total);
    };
    m_wizard->Setup(global, arguments);
    // With the install switch, Setup already ran the whole finish, so the form gets no wizard and
    // no countdown.
    if (m_wizard->install)
        return;
    SetWizard(m_wizard.get());
    // The text is set even when no countdown will run; StartCountdown does nothing unless the
    // automatic flag is on, which is not the case after -countdown.
    SetCountdown(10);
    StartCountdown();
}

TFrmWizardLive::~TFrmWizardLive()
{
    // The timer is stopped and the page and wizard detached in the body, before the m_wizard
    // member is destroyed after it.
    Timer.stop();
    SetPage(nullptr);
    SetWizard(nullptr);
}

bool TFrmWizardLive::IsFinishStep(TKobWizardItem& step) const
{
    // The third page counts as a finish step in addition to whatever the base class recognises.
    return TFrmWizard::IsFinishStep(step) || dynamic_cast<TKobWizardFinish02*>(&step) != nullptr;
}

void TFrmWizardLive::SetCountdown(int seconds)
{
    m_secondsLeft = seconds;
    // For example, 7 gives "Další > 7" with the untranslated text; a translated text must keep the
    // %d token to show the number.
    bNext->setText(T("wiz_live_countdown", QStringLiteral("Další > %d")).replace(QStringLiteral("%d"), QString::number(seconds)));
}

void TFrmWizardLive::StartCountdown()
{
    if (!m_wizard->automatic)
        return;
    Timer.start();
    bStop->show();
}

void TFrmWizardLive::StopCountdown()
{
    // With the flag off, every later page skips the countdown until an empty offer list sets the
    // flag again.
    m_wizard->automatic = false;
    bStop->hide();
    Timer.stop();
    // Next gets back its normal caption when there is a next action.
    if (NextButtonAction())
        bNext->setText(NextButtonAction()->text());
}

void TFrmWizardLive::TimerTimer()
{
    // Starting from 10, the ticks show 9 down to 0, and Next runs on the tenth tick.
    SetCountdown(m_secondsLeft - 1);
    if (m_secondsLeft <= 0) {
        Timer.stop();
        bStop->hide();
        actNextExecute();
    }
}

void TFrmWizardLive::ShowCurrentStep()
{
    TFrmWizard::ShowCurrentStep();
    TKobWizardItem* step = GetCurrentStep();
    // The callback is set each time a page is shown, so user focus on a radio button of page 1
    // stops the countdown that the constructor started.
    if (auto* first = dynamic_cast<TFrameLive01*>(CurrentPage()))
        first->OnSourceEntered = [this] { StopCountdown(); };
    // Only the offer page restarts the countdown, and only while the flag is still on.
    if (dynamic_cast<TKobWizardLive02*>(step) && m_wizard->automatic) {
        SetCountdown(10);
        StartCountdown();
    }
    if (dynamic_cast<TKobWizardFinish02*>(step) && m_wizard->automatic) {
        // In an automatic run the finish step finishes at once. The window closes only when the
        // next action has become Close; otherwise it stays open with the log.
        Finish();
        if (NextButtonAction() == actClose)
            CloseWindow(TModalResult::Ok);
    }
}

void TFrmWizardLive::actNextExecute()
{
    // The next page starts its own countdown; none may run on while this one is made.
    Timer.stop();
    TFrmWizard::actNextExecute();
    // If Esc or close arrived while Next fetched the list or ran the finish, the close it asked
    // for happens now.
    CloseIfRequested();
}

void TFrmWizardLive::actPrevExecute()
{
    TFrmWizard::actPrevExecute();
    // Going back turns the automatic flag off for the rest of the run.
    StopCountdown();
    CloseIfRequested();
}

void TFrmWizardLive::actFinishExecute()
{
    TFrmWizard::actFinishExecute();
    StopCountdown();
    CloseIfRequested();
}

void TFrmWizardLive::CancelRequested()
{
    // When nothing is busy, the base class handles cancel as usual. While busy, the close is only
    // remembered and the wizard is told to cancel, and CloseIfRequested closes once the busy Next
    // or Finish returns.
    if (!Busy()) {
        TFrmWizard::CancelRequested();
        return;
    }
    Timer.stop();
    m_closeRequested = true;
    m_wizard->RequestCancel();
}

bool TFrmWizardLive::CanClose()
{
    // Refusing the close keeps the window while a transfer runs; the cancel request makes it close
    // later.
    if (Busy()) {
        CancelRequested();
        return false;
    }
    return TFrmWizard::CanClose();
}

void TFrmWizardLive::CloseIfRequested()
{
    if (!m_closeRequested || Busy())
        return;
    // The flag is cleared before closing, so a second call does nothing; any leftover progress
    // dialog is disposed of first.
    m_closeRequested = false;
    if (m_progress) {
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    CloseWindow(TModalResult::Cancel);
}

bool TFrmWizardLive::DownloadProgress(const QString& name, qint64 received, qint64 total)
{
    // An unattended run shows no window; its log says what happened.
    if (m_wizard->install)
        return true;
    // A dialog is made on the first report and dropped when a file completes or is cancelled, so
    // the next file gets a new one.
    if (!m_progress) {
        m_progress = new QProgressDialog(this);
        m_progress->setWindowTitle(windowTitle());
        m_progress->setCancelButtonText(QStringLiteral("Zrušit"));
        // A 500 ms minimum duration keeps short downloads from flashing a window; with auto reset
        // and auto close off, only this method ends the dialog.
        m_progress->setMinimumDuration(500);
        m_progress->setAutoReset(false);
        m_progress->setAutoClose(false);
        // Cancel (or Esc in the progress window) stops the download at once, also when the server
        // sends nothing.
        connect(m_progress, &QProgressDialog::canceled, this, [this] { m_wizard->RequestCancel(); });
    }
    m_progress->setLabelText(QStringLiteral("Stahuje se %1").arg(name));
    const bool known = total > 0;
    // An unknown size (total 0 or less) sets maximum 0, which shows a busy bar. Otherwise progress
    // is in tenths of a percent: 3 MB of 8 MB gives 375.
    m_progress->setMaximum(known ? 1000 : 0);
    m_progress->setValue(known ? static_cast<int>(received * 1000 / total) : 0);
    const bool cancelled = m_progress->wasCanceled();
    // The dialog is dropped when received reaches total or on cancel; with an unknown size only a
    // cancel drops it.
    if (cancelled || (known && received >= total)) {
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    return !cancelled;
}

} // namespace beacon
