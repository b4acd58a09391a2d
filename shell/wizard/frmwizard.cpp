/*
 * Drives a wizard through its steps in one window: SetWizard hooks the wizard's OnPageChanged, and
 * each change calls ShowCurrentStep, which makes a fresh page for the current step, frees the
 * previous one and rebinds the Next button. The Next, Prev and Finish actions first save the page;
 * Next and Finish validate the step before moving on or running FinishWizard. While a step change
 * or the finish runs, m_busy is set through TBusy, and a repeated press then returns at once. The
 * Next button and its shortcuts always trigger whichever action BindNextButton last gave it.
 */
#include "shell/wizard/frmwizard.h"

#include "shell/wizard/wizard.h"
#include "shell/wizard/wizardpages.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace beacon {

namespace {

// A single flag shared by every wizard window; FormClose rewrites it on each close, so it holds
// the answer of the window that closed last.
bool g_repeatRequested = false;

// Marks the window busy while a step change or the finish runs: steps that fetch or download
// wait in an event loop, and a second press of a button then must not start another change.
class TBusy
{
public:
    // The destructor restores the earlier value rather than clearing it, so a Finish run inside a
    // busy step change leaves m_busy true until the outer change ends.
    explicit TBusy(bool& flag) : m_flag(flag), m_before(flag) { m_flag = true; }
    ~TBusy() { m_flag = m_before; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    bool& m_flag;
    bool m_before;
};

} // namespace

bool WizardRepeatRequested()
{
    return g_repeatRequested;
}

TFrmWizard::TFrmWizard(QWidget* parent, const QString& name)
    : TFrmItem(name, QSize(539, 397), parent)
{
    setWindowTitle(QStringLiteral("Průvodce"));
    const auto action = [this](const char* objectName, const QString& text) {
        return AddFormAction(objectName, text, QKeySequence(), Qt::WindowShortcut);
    };
    actNext = action("actNext", QStringLiteral("Další >"));
    actPrev = action("actPrev", QStringLiteral("< Předchozí"));
    actFinish = action("actFinish", QStringLiteral("Dokončit"));
    actClose = action("actClose", QStringLiteral("Zavřít"));
    connect(actNext, &QAction::triggered, this, [this] { actNextExecute(); });
    connect(actPrev, &QAction::triggered, this, [this] { actPrevExecute(); });
    connect(actFinish, &QAction::triggered, this, [this] { actFinishExecute(); });
    connect(actClose, &QAction::triggered, this, [this] { actCloseExecute(); });
    // Next and Finish share their short cuts; they press the Next button, which carries one of them.
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter),
                                    QKeySequence(Qt::CTRL | Qt::Key_Right)}) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &TFrmWizard::PressNextButton);
    }
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Left), this);
    connect(previous, &QShortcut::activated, this, [this] {
        if (actPrev->isEnabled())
            actPrev->trigger();
    });

    bPrev = new QPushButton(actPrev->text(), pButtons);
    bPrev->setObjectName(QStringLiteral("bPrev"));
    bPrev->setAutoDefault(false);
    connect(bPrev, &QPushButton::clicked, actPrev, &QAction::trigger);
    connect(actPrev, &QAction::changed, bPrev, [this] { bPrev->setEnabled(actPrev->isEnabled()); });
    bNext = new QPushButton(actNext->text(), pButtons);
    bNext->setObjectName(QStringLiteral("bNext"));
    bNext->setAutoDefault(false);
    eRepeat = new QCheckBox(QStringLiteral("Opakovat průvodce"), pButtons);
    eRepeat->setObjectName(QStringLiteral("eRepeat"));
    eRepeat->hide();
    auto* row = new QHBoxLayout(pButtons);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(eRepeat);
    row->addStretch(1);
    row->addWidget(bPrev);
    row->addWidget(bNext);
    // The margin-less layout of pDesktop receives each page that ShowCurrentStep adds.
    auto* desktop = new QVBoxLayout(pDesktop);
    desktop->setContentsMargins(0, 0, 0, 0);
    BindNextButton(actNext);
}

TFrmWizard::~TFrmWizard()
{
    // The window stops listening before it frees its page, so a wizard that outlives the window no
    // longer calls PageChanged on a destroyed object.
    Unlisten();
    delete m_page.data();
}

void TFrmWizard::Unlisten()
{
    if (m_wizard)
        m_wizard->OnPageChanged = {};
}

void TFrmWizard::SetWizard(TKobWizardList* wizard)
{
    Unlisten();
    m_wizard = wizard;
    if (!wizard)
        return;
    wizard->OnPageChanged = [this](TKobWizardItem& step) { PageChanged(step); };
    // An empty wizard leaves the window without a page and without a current step, so Next and
    // Prev return at once.
    if (wizard->StepCount() > 0)
        wizard->SetCurrentStep(wizard->GetStep(0));
}

TKobWizardItem* TFrmWizard::GetCurrentStep() const
{
    return m_wizard ? m_wizard->CurrentStep() : nullptr;
}

void TFrmWizard::SetPage(TFrameWizard* page)
{
    // Setting the page that is already shown must not delete it.
    if (m_page == page)
        return;
    // The QPointer is null when the page was already destroyed elsewhere, and deleting nullptr
    // does nothing.
    delete m_page.data();
    m_page = page;
}

void TFrmWizard::PageChanged(TKobWizardItem&)
{
    ShowCurrentStep();
}

bool TFrmWizard::IsFinishStep(TKobWizardItem& step) const
{
    return dynamic_cast<TKobWizardFinish*>(&step) != nullptr;
}

void TFrmWizard::ShowCurrentStep()
{
    TKobWizardItem* step = GetCurrentStep();
    if (!step)
        return;
    // A new page is made on every step change, and SetPage frees the old one, so pDesktop's layout
    // holds only one page.
    TFrameWizard* page = step->PageFrameClass()(pDesktop);
    SetPage(page);
    pDesktop->layout()->addWidget(page);
    page->show();
    page->LoadPage(*step);
    // Prev is enabled on every step but the first, whose index is 0.
    actPrev->setEnabled(m_wizard->IndexOf(step) > 0);
    actFinish->setEnabled(false);
    // On a finish step, the Next button shows "Dokončit" and runs actFinish, while actNext stays
    // disabled.
    if (IsFinishStep(*step)) {
        actFinish->setEnabled(true);
        actNext->setEnabled(false);
        BindNextButton(actFinish);
    } else {
        actNext->setEnabled(true);
        BindNextButton(actNext);
    }
}

void TFrmWizard::BindNextButton(QAction* action)
{
    // Without these disconnects, one click would trigger both the old and the new action.
    disconnect(m_nextClick);
    disconnect(m_nextChanged);
    m_nextBinding = action;
    // With no action, the button keeps its last caption and enabled state but triggers nothing.
    if (!action)
        return;
    bNext->setText(action->text());
    bNext->setEnabled(action->isEnabled());
    m_nextClick = connect(bNext, &QPushButton::clicked, action, &QAction::trigger);
    m_nextChanged = connect(action, &QAction::changed, bNext, [this, action] { bNext->setEnabled(action->isEnabled()); });
}

void TFrmWizard::PressNextButton()
{
    if (m_nextBinding && m_nextBinding->isEnabled())
        m_nextBinding->trigger();
}

void TFrmWizard::actNextExecute()
{
    TKobWizardItem* step = GetCurrentStep();
    // A press that arrives while an earlier step change still waits in an event loop is ignored.
    if (!step || !m_page || m_busy)
        return;
    const TBusy busy(m_busy);
    // Edits hand their pending text to their fields when they lose the focus.
    bNext->setFocus(Qt::OtherFocusReason);
    m_page->SavePage();
    // The page switch comes through OnPageChanged, which calls ShowCurrentStep, and it only
    // happens after validation succeeds.
    if (step->ValidateStep())
        step->NextStep();
}

void TFrmWizard::actPrevExecute()
{
    TKobWizardItem* step = GetCurrentStep();
    if (!step || !m_page || m_busy)
        return;
    const TBusy busy(m_busy);
    m_page->SavePage();
    step->PrevStep();
}

void TFrmWizard::actFinishExecute()
{
    if (!m_busy)
        Finish();
}

void TFrmWizard::Finish()
{
    TKobWizardItem* step = GetCurrentStep();
    // Finish checks no busy flag, so it can run from inside a step change, and validation runs
    // before the window is marked busy.
    if (!step || !m_wizard || !step->ValidateStep())
        return;
    const TBusy busy(m_busy);
    actNext->setEnabled(false);
    actPrev->setEnabled(false);
    actFinish->setEnabled(false);
    // All three actions stay disabled while FinishWizard runs, so no press can start a second
    // change.
    if (m_wizard->FinishWizard()) {
        if (m_repeatAllowed)
            eRepeat->show();
        actClose->setEnabled(true);
        BindNextButton(actClose);
    } else {
        // After a failure, the Next button is bound to nothing: actFinish enabled it just before
        // the unbinding, but a click or Ctrl+Enter now triggers no action.
        actNext->setEnabled(true);
        actPrev->setEnabled(true);
        actFinish->setEnabled(true);
        BindNextButton(nullptr);
    }
}

void TFrmWizard::actCloseExecute()
{
    // Closing through CloseWindow leads to FormClose, which records the repeat box.
    CloseWindow(TModalResult::Ok);
}

TModalResult TFrmWizard::FormClose()
{
    // The box is shown only after a good finish with repeat allowed, so a tick on a box that never
    // appeared does not count.
    g_repeatRequested = !eRepeat->isHidden() && eRepeat->isChecked();
    return TFrmItem::FormClose();
}

} // namespace beacon
