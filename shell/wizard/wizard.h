#pragma once
// The model of a wizard: an ordered list of steps, one page per step, shown one at a time by the
// wizard window (frmwizard.h). A wizard is a record list whose items are its steps; each step is a
// record holding the values its page edits and names the page class that shows it. Steps may
// branch: a step drops or adds the steps after it before the wizard moves on. The last step is a
// finish step whose page shows the wizard's log; the wizard's own FinishWizard does the work.
//
// The wizard owns its steps (added with AddStep, freed by DropFollowingSteps or with the wizard).
// The caller owns the wizard and keeps it alive until the window showing it has closed.
//
//     class TMyWizard : public TKobWizardList {
//     public:
//         void Create(TSQLObject* owner) override {
//             TKobWizardList::Create(owner);
//             AddStep<TNameStep>(PageClass<TFrameName>());
//             AddStep<TKobWizardFinish>(PageClass<TFrameFinish>());
//         }
//         bool FinishWizard() override { ... Log("Vytvořeno ..."); return true; }
//     };
#include "records/recordbase.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace beacon {

class TFrameWizard;
class TFrmItem;
class TKobWizardItem;

// A page class: makes the page that shows a step, with the given parent.
using TFrameWizardClass = std::function<TFrameWizard*(QWidget* parent)>;
template <class Frame>
TFrameWizardClass PageClass()
{
    return [](QWidget* parent) -> TFrameWizard* { return new Frame(parent); };
}

class TKobWizardList : public TSQLListObject
{
public:
    using PageChangedEvent = std::function<void(TKobWizardItem& step)>;
    using LogLineEvent = std::function<void(const QString& line)>;

    // Also: an empty log.
    void Create(TSQLObject* owner) override;

    // Makes a step of the class with the wizard as its owner, gives it its page class and appends
    // it. Subclasses call it once per page, in page order.
    template <class Step>
    Step* AddStep(TFrameWizardClass pageClass)
    {
        auto step = std::make_unique<Step>();
        Step* made = step.get();
        AddStep(std::move(step), std::move(pageClass));
        return made;
    }
    TKobWizardItem* AddStep(std::unique_ptr<TKobWizardItem> step, TFrameWizardClass pageClass);
    // The step at the index (std::out_of_range outside).
    TKobWizardItem* GetStep(int index) const;
    int StepCount() const { return Count(); }
    // The first step of the class (or derived from it), or nullptr.
    template <class Step>
    Step* FindStep() const
    {
        for (int i = 0; i < Count(); ++i)
            if (auto* step = dynamic_cast<Step*>(GetItem(i)))
                return step;
        return nullptr;
    }

    TKobWizardItem* CurrentStep() const { return m_current; }
    // Nothing for no step; otherwise it becomes the current step, its Activate runs, then
    // OnPageChanged is called with it.
    void SetCurrentStep(TKobWizardItem* step);
    PageChangedEvent OnPageChanged;

    // Appends a line to the log; while the finish page is shown it appears there at once.
    void Log(const QString& line);
    const QStringList& LogLines() const { return m_log; }
    void SetLogLines(const QStringList& lines) { m_log = lines; }
    // The finish page listens to new log lines while it is shown.
    LogLineEvent OnLogLine;

    // The record the wizard works on (set by the caller or the subclass).
    virtual TSQLObject* GetMainObject() const { return m_mainObject; }
    void SetMainObject(TSQLObject* object) { m_mainObject = object; }
    // Here: a line of 30 "-" in the log and true. Subclasses create or change the records, log
    // what they did and return false to keep the wizard open.
    virtual bool FinishWizard();

private:
    friend class TKobWizardItem;
    // The step is about to be freed.
    void Forget(TKobWizardItem* step);

    TKobWizardItem* m_current = nullptr;
    QStringList m_log;
    TSQLObject* m_mainObject = nullptr;
};

class TKobWizardItem : public TSQLItemObject
{
public:
    // Steps keep their values in fields of their own; they never use a list template.
    void Create(TSQLObject* owner) override;

    TKobWizardList* GetWizard() const;
    const TFrameWizardClass& PageFrameClass() const { return m_pageClass; }
    void SetPageFrameClass(TFrameWizardClass pageClass) { m_pageClass = std::move(pageClass); }
    // Names the page's translation file ("wiz_" + step name).
    const QString& StepName() const { return m_stepName; }
    void SetStepName(const QString& name) { m_stepName = name; }
    // The record the step edits (nothing unless set).
    virtual TSQLObject* GetResultObject() const { return m_resultObject; }
    void SetResultObject(TSQLObject* object) { m_resultObject = object; }

    // Frees the steps after this one, from the last backwards.
    void DropFollowingSteps();

    // Runs when the step becomes current; empty here (steps that prepare their page data override it).
    virtual void Activate() {}
    // Whether the wizard may go on from this step; true here. Overrides show their message and
    // return false to stay on the page.
    virtual bool ValidateStep() { return true; }
    // The step after this one made current (nothing at the last, and then no change). Branching
    // steps drop or add the following steps, then call this.
    virtual TKobWizardItem* NextStep();
    // The step before this one made current (nothing at the first).
    virtual TKobWizardItem* PrevStep();

protected:
    // The step at the offset from this one, or nullptr.
    TKobWizardItem* Neighbour(int offset) const;

private:
    TFrameWizardClass m_pageClass;
    QString m_stepName;
    TSQLObject* m_resultObject = nullptr;
};

// A step whose page edits a list of child rows (TFrameList): the rows' class, the dialog that
// edits one row and the list the step owns.
class TKobWizardItemChild : public TKobWizardItem
{
public:
    using ChildEditorClass = std::function<std::unique_ptr<TFrmItem>(QWidget* parent)>;

    ChildEditorClass ChildEditor;
    TSQLListObject* ChildList() const { return m_childList.get(); }
    void SetChildList(std::unique_ptr<TSQLListObject> list) { m_childList = std::move(list); }

private:
    std::unique_ptr<TSQLListObject> m_childList;
};

// The last step: its page shows the log, and there is no step after it.
class TKobWizardFinish : public TKobWizardItem
{
public:
    TKobWizardFinish() { SetStepName(QStringLiteral("AddFinish")); }
    // Nothing comes after the finish step.
    TKobWizardItem* NextStep() override;
};

} // namespace beacon
