// The scenes of the wizard framework: the window on a page of plain controls, on a list page with
// rows, and on the finish page after a good finish (Close offered, the repeat box shown).
#include "shell/scenes/scenes.h"

#include "shell/wizard/frmwizard.h"
#include "shell/wizard/wizard.h"
#include "shell/wizard/wizardpages.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace beacon {

namespace {

// A page with fixed texts and a pre-ticked box; it has no LoadPage or SavePage of its own, so its
// controls are tied to no field of the step.
class TFrameSceneName : public TFrameWizard
{
public:
    explicit TFrameSceneName(QWidget* parent) : TFrameWizard(parent)
    {
        SetCaption(QStringLiteral("Zadejte název nového kalendáře a zvolte jeho barvu."));
        auto* label = new QLabel(QStringLiteral("Název:"), this);
        auto* edit = new QLineEdit(QStringLiteral("Porady oddělení"), this);
        auto* check = new QCheckBox(QStringLiteral("Zkopírovat členy skupiny"), this);
        check->setChecked(true);
        Body()->addWidget(label);
        Body()->addWidget(edit);
        Body()->addWidget(check);
        Body()->addStretch(1);
    }
};

// The column field names must match the fields the rows get in TSceneWizard::Create, because the
// list page looks each cell up by its header's field name.
class TFrameSceneList : public TFrameList
{
public:
    explicit TFrameSceneList(QWidget* parent) : TFrameList(parent)
    {
        SetCaption(QStringLiteral("Upravte seznam účastníků."));
        AddColumn(QStringLiteral("nazev"), QStringLiteral("Účastník"), 1, 0, wsSpace);
        AddColumn(QStringLiteral("role"), QStringLiteral("Role"), 1, 120, wsFixed);
    }
};

class TSceneWizard : public TKobWizardList
{
public:
    // Three steps in page order: the name page, the list page with three sample rows, and the
    // finish page. The title line is logged first, so the finish page opens showing it.
    void Create(TSQLObject* owner) override
    {
        TKobWizardList::Create(owner);
        Log(QStringLiteral("Průvodce novým kalendářem"));
        AddStep<TKobWizardItem>(PageClass<TFrameSceneName>())->SetStepName(QStringLiteral("SceneName"));
        auto* list = AddStep<TKobWizardItemChild>(PageClass<TFrameSceneList>());
        list->SetStepName(QStringLiteral("SceneList"));
        // The fields are set before any row is made, because each row's values are written by
        // field name right after InitNew.
        auto rows = NewSQLObject<TSQLListObject>();
        TZelFields columns;
        columns.AddField(QStringLiteral("nazev"), zft_string);
        columns.AddField(QStringLiteral("role"), zft_string);
        rows->SetFields(columns);
        for (const auto& [name, role] : {std::pair{"Jana Nováková", "vedoucí"}, std::pair{"Petr Černý", "člen"},
                                         std::pair{"Šárka Dvořáková", "člen"}}) {
            TSQLItemObject* row = rows->NewItem();
            row->InitNew();
            row->FieldByName(QStringLiteral("nazev"))->SetText(QString::fromUtf8(name));
            row->FieldByName(QStringLiteral("role"))->SetText(QString::fromUtf8(role));
            rows->AddItem(row);
        }
        // The step takes ownership of the list; rows is empty after the move.
        list->SetChildList(std::move(rows));
        AddStep<TKobWizardFinish>(PageClass<TFrameFinish>());
    }
    // The base call runs first, so its dashed separator comes before the summary line; its result
    // is passed on unchanged.
    bool FinishWizard() override
    {
        const bool done = TKobWizardList::FinishWizard();
        Log(QStringLiteral("Vytvořen kalendář \"Porady oddělení\" se 3 členy."));
        return done;
    }
};

// A wizard window that owns its wizard (freed after the window's page).
class TWizardScene : public TFrmWizard
{
public:
    // steps is the number of Next presses from the first page: 0 stays on the name page, 1 reaches
    // the list page, and 2 reaches the finish page, where finish then presses Finish.
    explicit TWizardScene(int steps, bool finish) : m_wizard(NewSQLObject<TSceneWizard>())
    {
        // Repeating is allowed, so the repeat box is shown once the finish has succeeded.
        SetRepeatAllowed(true);
        SetWizard(m_wizard.get());
        for (int i = 0; i < steps; ++i)
            actNext->trigger();
        if (finish)
            actFinish->trigger();
        resize(539, 397);
    }
    // Page and wizard are detached here while m_wizard still holds the steps; members are
    // destroyed only after this body has run.
    ~TWizardScene() override
    {
        SetPage(nullptr);
        SetWizard(nullptr);
    }

private:
    std::unique_ptr<TSceneWizard> m_wizard;
};

} // namespace

// Each factory builds a new window with a new wizard, so no scene shares state with another.
void RegisterWizardScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("wizard-page"), [] { return std::make_unique<TWizardScene>(0, false); });
    registry.Add(QStringLiteral("wizard-list-page"), [] { return std::make_unique<TWizardScene>(1, false); });
    registry.Add(QStringLiteral("wizard-finish-page"), [] { return std::make_unique<TWizardScene>(2, true); });
}

} // namespace beacon
