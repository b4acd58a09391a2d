#pragma once
// The wizard window: one dialog that shows the current step's page in pDesktop, with
// "< Předchozí", "Další >" (which becomes "Dokončit" on the finish step and "Zavřít" after a good
// finish) and the "Opakovat průvodce" box a caller may allow. The window makes each page anew when
// its step becomes current and frees the page it replaces.
//
// Next saves the page, validates the step and moves on; Prev saves and goes back without
// validating; Finish validates, runs the wizard's FinishWizard and offers Close on success, or
// Next and Prev again on failure (the Next button then carries no action until the user goes back).
// Ctrl+Enter and Ctrl+Right press the Next button, whatever action it carries; Ctrl+Left is Prev.
//
//     TFrmWizard window;
//     window.SetRepeatAllowed(true);
//     auto wizard = NewSQLObject<TMyWizard>();
//     window.SetWizard(wizard.get());
//     ExecModal(window, parent);
//     if (WizardRepeatRequested()) ... start again
#include "shell/forms/frmitem.h"

#include <QPointer>

class QCheckBox;
class QPushButton;

namespace beacon {

class TFrameWizard;
class TKobWizardItem;
class TKobWizardList;

// Set when a wizard window closes: whether its "Opakovat průvodce" box was ticked.
bool WizardRepeatRequested();

class TFrmWizard : public TFrmItem
{
    Q_OBJECT
public:
    explicit TFrmWizard(QWidget* parent = nullptr, const QString& name = QStringLiteral("FrmWizard"));
    ~TFrmWizard() override;

    // Remembers the wizard, listens to its page changes and makes step 0 current (showing its page).
    void SetWizard(TKobWizardList* wizard);
    TKobWizardList* Wizard() const { return m_wizard; }
    TKobWizardItem* GetCurrentStep() const;
    // The page shown, or nullptr.
    TFrameWizard* CurrentPage() const { return m_page; }
    // Replaces the page shown; the previous one is freed.
    void SetPage(TFrameWizard* page);

    bool RepeatAllowed() const { return m_repeatAllowed; }
    void SetRepeatAllowed(bool allowed) { m_repeatAllowed = allowed; }
    // The action the Next button carries now (nullptr when none).
    QAction* NextButtonAction() const { return m_nextBinding; }
    // Whether a step change or the finish is running (a button pressed meanwhile does nothing).
    bool Busy() const { return m_busy; }

    virtual void PageChanged(TKobWizardItem& step);
    // Makes, loads and shows the current step's page and sets the buttons for it.
    virtual void ShowCurrentStep();

    virtual void actNextExecute();
    virtual void actPrevExecute();
    virtual void actFinishExecute();
    void actCloseExecute();

    TModalResult FormClose() override;

    QPushButton* bPrev;
    QPushButton* bNext;
    QCheckBox* eRepeat;
    QAction* actNext;
    QAction* actPrev;
    QAction* actFinish;
    QAction* actClose;

protected:
    // The finish: validate, FinishWizard, then Close or Next and Prev again. Also while busy (a
    // window that finishes by itself as a step is shown calls it).
    void Finish();
    // Binds the Next button to the action (nullptr: to none; the caption stays).
    void BindNextButton(QAction* action);
    // The current step is a finish step.
    virtual bool IsFinishStep(TKobWizardItem& step) const;

private:
    void PressNextButton();
    void Unlisten();

    TKobWizardList* m_wizard = nullptr;
    QPointer<TFrameWizard> m_page;
    bool m_busy = false; // a step change or the finish is running
    bool m_repeatAllowed = false;
    QAction* m_nextBinding = nullptr;
    QMetaObject::Connection m_nextClick;
    QMetaObject::Connection m_nextChanged;
};

} // namespace beacon
