/*
 * Keeps a wizard's steps in its record list and moves between them. AddStep creates each step with
 * the wizard as owner and adopts it. SetCurrentStep activates a step and reports it to the
 * listener. A step's NextStep or PrevStep finds its neighbour by index and makes it current
 * through the wizard. DropFollowingSteps frees later steps, first clearing the current pointer if
 * it points at one of them, and the log forwards each new line to its listener.
 */
#include "shell/wizard/wizard.h"

#include <stdexcept>

namespace beacon {

// --- TKobWizardList ------------------------------------------------------------------------------

void TKobWizardList::Create(TSQLObject* owner)
{
    TSQLListObject::Create(owner);
    m_log.clear();
}

TKobWizardItem* TKobWizardList::AddStep(std::unique_ptr<TKobWizardItem> step, TFrameWizardClass pageClass)
{
    // Missing parts are rejected with std::logic_error before anything is created or adopted.
    if (!step || !pageClass)
        throw std::logic_error("a wizard step needs a step and a page class");
    // Create runs with the wizard as owner before adoption; the returned pointer is the adopted
    // step.
    step->Create(this);
    step->SetPageFrameClass(std::move(pageClass));
    return static_cast<TKobWizardItem*>(AdoptItem(std::move(step)));
}

TKobWizardItem* TKobWizardList::GetStep(int index) const
{
    return static_cast<TKobWizardItem*>(GetItem(index));
}

void TKobWizardList::SetCurrentStep(TKobWizardItem* step)
{
    if (!step)
        return;
    m_current = step;
    // Activate runs before OnPageChanged, so a step can prepare its data before the window shows
    // its page.
    step->Activate();
    if (OnPageChanged)
        OnPageChanged(*step);
}

void TKobWizardList::Log(const QString& line)
{
    m_log << line;
    if (OnLogLine)
        OnLogLine(line);
}

bool TKobWizardList::FinishWizard()
{
    Log(QString(30, u'-'));
    return true;
}

// Called before each free, so m_current never points at a freed step; any other current step is
// kept.
void TKobWizardList::Forget(TKobWizardItem* step)
{
    if (m_current == step)
        m_current = nullptr;
}

// --- TKobWizardItem ------------------------------------------------------------------------------

void TKobWizardItem::Create(TSQLObject* owner)
{
    TSQLItemObject::Create(owner);
    SetUseListTemplate(false);
}

TKobWizardList* TKobWizardItem::GetWizard() const
{
    return dynamic_cast<TKobWizardList*>(OwnerList());
}

TKobWizardItem* TKobWizardItem::Neighbour(int offset) const
{
    const TKobWizardList* wizard = GetWizard();
    if (!wizard)
        return nullptr;
    // The index is the step's own index plus the offset; for example, the first step with offset
    // -1 gives -1, and the result is nullptr.
    const int index = wizard->IndexOf(this) + offset;
    return index >= 0 && index < wizard->Count() ? wizard->GetStep(index) : nullptr;
}

void TKobWizardItem::DropFollowingSteps()
{
    TKobWizardList* wizard = GetWizard();
    if (!wizard)
        return;
    const int own = wizard->IndexOf(this);
    // Walks from the last index down to the one just after this step; for example, with 4 steps
    // and this at 1, it frees 3 and then 2.
    for (int i = wizard->Count() - 1; i > own; --i) {
        auto* step = wizard->GetStep(i);
        wizard->Forget(step);
        wizard->FreeItem(step);
    }
}

TKobWizardItem* TKobWizardItem::NextStep()
{
    TKobWizardItem* next = Neighbour(1);
    if (next)
        GetWizard()->SetCurrentStep(next);
    return next;
}

TKobWizardItem* TKobWizardItem::PrevStep()
{
    TKobWizardItem* previous = Neighbour(-1);
    if (previous)
        GetWizard()->SetCurrentStep(previous);
    return previous;
}

// --- TKobWizardFinish ----------------------------------------------------------------------------

TKobWizardItem* TKobWizardFinish::NextStep()
{
    // The base call still runs, but a caller always gets nullptr from a finish step.
    TKobWizardItem::NextStep();
    return nullptr;
}

} // namespace beacon
