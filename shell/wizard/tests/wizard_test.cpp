// The wizard framework: steps freed from the last backwards, branching, the window's navigation
// with a step that refuses to go on, Prev without validation, the finish with its log shown at
// once, a failed finish, closing and cancelling, the list page with its child editor, and the
// page texts written for translators.
#include "shell/wizard/frmwizard.h"
#include "shell/wizard/wizard.h"
#include "shell/wizard/wizardpages.h"

#include "base/uiservices.h"
#include "qstringprint.h"
#include "shell/controls/boundcontrols.h"
#include "shell/testing/scriptedui.h"
#include "testing/recordingui.h"
#include "testing/testcontext.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace beacon {
namespace {

using coretest::TestContext;
using coretest::UiServicesScope;
using shelltest::ScriptedUi;

// A step whose name may not be empty; it counts its validations.
class TNameStep : public TKobWizardItem
{
public:
    // The step keeps the typed name in a field of its own named "nazev"; TFrameName reads it on
    // load and writes it on save.
    void Create(TSQLObject* owner) override
    {
        TKobWizardItem::Create(owner);
        SetStepName(QStringLiteral("Name"));
        GetFields().AddField(QStringLiteral("nazev"), zft_string);
        HookFields();
    }
    // Every call is counted, pass or fail, so a test can prove that Prev never validates. An empty
    // name shows one message through the scripted UI and returns false, which keeps the window on
    // this page.
    bool ValidateStep() override
    {
        ++validations;
        if (!TextOrEmpty(*this, QStringLiteral("nazev")).isEmpty())
            return true;
        Ui().ShowMessage(QStringLiteral("Vyplňte název"));
        return false;
    }
    int validations = 0;
};

class TFrameName : public TFrameWizard
{
public:
    explicit TFrameName(QWidget* parent) : TFrameWizard(parent), eName(new QLineEdit(this))
    {
        SetCaption(QStringLiteral("Zadejte název"));
        eName->setObjectName(QStringLiteral("eName"));
        Body()->addWidget(eName);
        Body()->addStretch(1);
    }
    // The base call runs first so the page is bound to the step, then the edit shows the stored
    // name. This is how going back shows what was typed before.
    void LoadPage(TKobWizardItem& step) override
    {
        TFrameWizard::LoadPage(step);
        eName->setText(TextOrEmpty(step, QStringLiteral("nazev")));
    }
    // Writes the edit's text into the step's field; the test reads "Porady" from the step after
    // Next has left the page.
    void SavePage() override { Step()->FieldByName(QStringLiteral("nazev"))->SetText(eName->text()); }
    QLineEdit* eName;
};

// A step that, when told to skip, drops what follows and goes straight to a new finish step.
class TBranchStep : public TKobWizardItem
{
public:
    void Create(TSQLObject* owner) override
    {
        TKobWizardItem::Create(owner);
        SetStepName(QStringLiteral("Branch"));
    }
    bool ValidateStep() override
    {
        ++validations;
        return true;
    }
    // Branching happens inside NextStep. With skip set, the steps after this one are freed and a
    // new finish step is appended; the base call then makes that finish step current. Example:
    // name, branch, extra, finish becomes name, branch, finish, which is 3 steps.
    TKobWizardItem* NextStep() override
    {
        if (skip) {
            DropFollowingSteps();
            GetWizard()->AddStep<TKobWizardFinish>(PageClass<TFrameFinish>());
        }
        return TKobWizardItem::NextStep();
    }
    bool skip = false;
    int validations = 0;
};

class TPlainPage : public TFrameWizard
{
public:
    explicit TPlainPage(QWidget* parent) : TFrameWizard(parent) { SetCaption(QStringLiteral("Krok")); }
};

// A step that records when it is freed.
class TCountedStep : public TKobWizardItem
{
public:
    // Appends its number to the shared list when it is destroyed, so a test can read the order in
    // which the steps were freed.
    ~TCountedStep() override
    {
        if (freed)
            *freed << number;
    }
    QList<int>* freed = nullptr;
    int number = 0;
};

class TTestWizard : public TKobWizardList
{
public:
    // Four steps: name, branch, extra, finish. The pointers kept to the first two stay valid,
    // because branching frees only the steps after the branch step.
    void Create(TSQLObject* owner) override
    {
        TKobWizardList::Create(owner);
        Log(QStringLiteral("Průvodce testem"));
        name = AddStep<TNameStep>(PageClass<TFrameName>());
        branch = AddStep<TBranchStep>(PageClass<TPlainPage>());
        AddStep<TKobWizardItem>(PageClass<TPlainPage>())->SetStepName(QStringLiteral("Extra"));
        AddStep<TKobWizardFinish>(PageClass<TFrameFinish>());
    }
    // The base call runs first, so the dashed line comes before "Vytvořeno". finished counts every
    // call, even one that reports failure through finishSucceeds.
    bool FinishWizard() override
    {
        const bool base = TKobWizardList::FinishWizard();
        ++finished;
        Log(QStringLiteral("Vytvořeno: ") + TextOrEmpty(*name, QStringLiteral("nazev")));
        return base && finishSucceeds;
    }
    TNameStep* name = nullptr;
    TBranchStep* branch = nullptr;
    bool finishSucceeds = true;
    int finished = 0;
};

// Each test gets its own temporary program folder, a test context made current for the fixture's
// lifetime, and scripted UI services that record the messages shown.
struct WizardFixture : ::testing::Test
{
    QTemporaryDir folder;
    TestContext context;
    AppContextScope scope{&context};
    UiServicesScope<ScriptedUi> ui;
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        context.programDir = folder.path() + u'/';
    }
};

// Returns a marker text instead of failing when the current page is not a finish page, so a failed
// comparison shows what happened.
QString PageLog(TFrmWizard& window)
{
    auto* finish = dynamic_cast<TFrameFinish*>(window.CurrentPage());
    return finish ? finish->eLog->toPlainText() : QStringLiteral("<no finish page>");
}

// Steps numbered 0 to 3, with step 1 current. Dropping after step 1 frees 3 and then 2, leaves two
// steps, and keeps step 1 as the current step.
TEST(WizardModel, DropFollowingStepsFreesFromTheLastBackwards)
{
    auto wizard = NewSQLObject<TKobWizardList>();
    QList<int> freed;
    for (int i = 0; i < 4; ++i) {
        auto* step = wizard->AddStep<TCountedStep>(PageClass<TPlainPage>());
        step->number = i;
        step->freed = &freed;
    }
    wizard->SetCurrentStep(wizard->GetStep(1));
    wizard->GetStep(1)->DropFollowingSteps();
    EXPECT_EQ(freed, (QList<int>{3, 2}));
    EXPECT_EQ(wizard->StepCount(), 2);
    EXPECT_EQ(wizard->CurrentStep(), wizard->GetStep(1));
    EXPECT_EQ(wizard->FindStep<TCountedStep>(), wizard->GetStep(0));
    EXPECT_EQ(wizard->FindStep<TKobWizardFinish>(), nullptr);
    EXPECT_EQ(wizard->GetStep(1)->NextStep(), nullptr) << "the last step has no next";
    EXPECT_EQ(wizard->GetStep(0)->PrevStep(), nullptr) << "the first step has no previous";
    // The list is cleared so that the count that follows covers only the two steps freed together
    // with the wizard.
    freed.clear();
    wizard.reset();
    EXPECT_EQ(freed.size(), 2);
}

// A test wizard with an empty name: the first Next must be refused, and the later Prev must not
// validate the branch step.
TEST_F(WizardFixture, NextValidatesPrevDoesNot)
{
    auto wizard = NewSQLObject<TTestWizard>();
    TFrmWizard window;
    window.SetWizard(wizard.get());
    ASSERT_EQ(window.GetCurrentStep(), wizard->name);
    EXPECT_FALSE(window.actPrev->isEnabled());
    EXPECT_FALSE(window.bPrev->isEnabled());
    EXPECT_EQ(window.bNext->text(), QStringLiteral("Další >"));

    // The empty name refuses to go on and says why; the page stays.
    window.bNext->click();
    EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Vyplňte název")});
    EXPECT_EQ(window.GetCurrentStep(), wizard->name);

    auto* page = dynamic_cast<TFrameName*>(window.CurrentPage());
    ASSERT_NE(page, nullptr);
    page->eName->setText(QStringLiteral("Porady"));
    window.bNext->click();
    EXPECT_EQ(window.GetCurrentStep(), wizard->branch);
    EXPECT_TRUE(window.actPrev->isEnabled());
    EXPECT_EQ(TextOrEmpty(*wizard->name, QStringLiteral("nazev")), QStringLiteral("Porady"));

    // Back without validating the step left; the first page shows what was typed, Prev is off again.
    window.bPrev->click();
    EXPECT_EQ(window.GetCurrentStep(), wizard->name);
    EXPECT_EQ(wizard->branch->validations, 0);
    EXPECT_FALSE(window.actPrev->isEnabled());
    page = dynamic_cast<TFrameName*>(window.CurrentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->eName->text(), QStringLiteral("Porady"));
}

// The name is preset and skip is set before the window opens. The first Next passes validation and
// reaches the branch step; the second branches straight to the new finish step.
TEST_F(WizardFixture, BranchingStepGoesStraightToTheFinishAndTheFinishLogsAtOnce)
{
    auto wizard = NewSQLObject<TTestWizard>();
    wizard->name->FieldByName(QStringLiteral("nazev"))->SetText(QStringLiteral("Porady"));
    wizard->branch->skip = true;
    TFrmWizard window;
    window.SetRepeatAllowed(true);
    window.SetWizard(wizard.get());
    window.actNext->trigger();
    window.actNext->trigger();
    ASSERT_NE(dynamic_cast<TKobWizardFinish*>(window.GetCurrentStep()), nullptr);
    EXPECT_EQ(wizard->StepCount(), 3) << "the extra step was dropped";
    EXPECT_EQ(window.bNext->text(), QStringLiteral("Dokončit"));
    EXPECT_TRUE(window.actFinish->isEnabled());
    EXPECT_FALSE(window.actNext->isEnabled());
    EXPECT_EQ(PageLog(window), QStringLiteral("Průvodce testem"));

    window.bNext->click();
    EXPECT_EQ(wizard->finished, 1);
    // Thirty dashes, the separator written by the base FinishWizard, then the subclass's summary
    // line, all shown without reloading the page.
    EXPECT_EQ(PageLog(window), QStringLiteral("Průvodce testem\n") + QString(30, u'-') +
                                   QStringLiteral("\nVytvořeno: Porady"));
    EXPECT_EQ(window.bNext->text(), QStringLiteral("Zavřít"));
    EXPECT_FALSE(window.actPrev->isEnabled());
    EXPECT_FALSE(window.eRepeat->isHidden());
    // With the box ticked, Close gives Ok, and closing the form records the repeat request.
    window.eRepeat->setChecked(true);
    window.bNext->click();
    EXPECT_EQ(window.StoredResult(), TModalResult::Ok);
    window.FormClose();
    EXPECT_TRUE(WizardRepeatRequested());
}

// A finish that returns false keeps the window on the finish page with its log. Next and Prev stay
// enabled, but the Next button is bound to no action until Prev binds it to Next again.
TEST_F(WizardFixture, FailedFinishStaysWithItsLogAndGoingBackRebindsNext)
{
    auto wizard = NewSQLObject<TTestWizard>();
    wizard->finishSucceeds = false;
    wizard->name->FieldByName(QStringLiteral("nazev"))->SetText(QStringLiteral("Porady"));
    TFrmWizard window;
    window.SetWizard(wizard.get());
    for (int i = 0; i < 3; ++i)
        window.actNext->trigger();
    ASSERT_NE(dynamic_cast<TKobWizardFinish*>(window.GetCurrentStep()), nullptr);
    window.actFinish->trigger();
    EXPECT_EQ(wizard->finished, 1);
    EXPECT_TRUE(PageLog(window).endsWith(QStringLiteral("Vytvořeno: Porady")));
    EXPECT_TRUE(window.actNext->isEnabled());
    EXPECT_TRUE(window.actPrev->isEnabled());
    EXPECT_EQ(window.NextButtonAction(), nullptr);
    EXPECT_TRUE(window.eRepeat->isHidden()) << "repeating was not allowed";
    window.bNext->click();
    EXPECT_EQ(wizard->finished, 1) << "the unbound button does nothing";

    window.actPrev->trigger();
    EXPECT_EQ(window.NextButtonAction(), window.actNext);
    EXPECT_EQ(window.bNext->text(), QStringLiteral("Další >"));
    window.FormClose();
    EXPECT_FALSE(WizardRepeatRequested());
}

// With a single step the window opens on the finish page, with Finish enabled and the Next button
// captioned for finishing.
TEST_F(WizardFixture, FinishOnlyWizardOpensOnFinish)
{
    auto wizard = NewSQLObject<TKobWizardList>();
    wizard->AddStep<TKobWizardFinish>(PageClass<TFrameFinish>());
    TFrmWizard window;
    window.SetWizard(wizard.get());
    EXPECT_TRUE(window.actFinish->isEnabled());
    EXPECT_FALSE(window.actPrev->isEnabled());
    EXPECT_FALSE(window.actNext->isEnabled());
    EXPECT_EQ(window.bNext->text(), QStringLiteral("Dokončit"));
}

TEST_F(WizardFixture, CancelClosesWithoutFinishing)
{
    auto wizard = NewSQLObject<TTestWizard>();
    TFrmWizard window;
    window.SetRepeatAllowed(true);
    window.SetWizard(wizard.get());
    // The single shot runs only once ExecModal has started its loop, so the cancel reaches a
    // window that is already shown.
    QTimer::singleShot(0, &window, [&window] { window.CancelRequested(); });
    EXPECT_EQ(ExecModal(window), TModalResult::Cancel);
    EXPECT_EQ(wizard->finished, 0);
    EXPECT_FALSE(WizardRepeatRequested());
}

// A step that, while it prepares its page (as a step waiting for a server does), gets a second
// press of Next and Finish.
class TImpatientStep : public TKobWizardItem
{
public:
    // Activate is called from SetCurrentStep while the window is still moving to this step, so
    // these presses arrive in the middle of a navigation.
    void Activate() override
    {
        if (window) {
            window->actNext->trigger();
            window->actFinish->trigger();
        }
    }
    TFrmWizard* window = nullptr;
};

// After one Next the impatient step is current. Its nested Next did not move on, and the empty log
// proves that FinishWizard never ran, because the base FinishWizard always logs its dashed line.
TEST_F(WizardFixture, ButtonsPressedWhileAStepPreparesDoNothing)
{
    auto wizard = NewSQLObject<TKobWizardList>();
    wizard->AddStep<TKobWizardItem>(PageClass<TPlainPage>());
    auto* impatient = wizard->AddStep<TImpatientStep>(PageClass<TPlainPage>());
    wizard->AddStep<TKobWizardFinish>(PageClass<TFrameFinish>());
    TFrmWizard window;
    window.SetWizard(wizard.get());
    impatient->window = &window;
    window.actNext->trigger();
    EXPECT_EQ(window.GetCurrentStep(), impatient);
    EXPECT_FALSE(window.Busy());
    EXPECT_EQ(wizard->LogLines(), QStringList()) << "no finish ran";
}

// A child row editor: a record dialog with one bound edit.
class TFrmChild : public TFrmItemButtons
{
public:
    // The bound edit is placed on pDesktop and named "eNazev".
    explicit TFrmChild(QWidget* parent) : TFrmItemButtons(QStringLiteral("FrmChild"), QSize(300, 160), parent)
    {
        edit = new TTvEdit(pDesktop);
        edit->setObjectName(QStringLiteral("eNazev"));
    }
    // The base SetItem runs first, then the edit is bound to the row's "nazev" field, so text
    // typed into it goes into the row.
    void SetItem(TSQLItemObject* item) override
    {
        TFrmItemButtons::SetItem(item);
        edit->SetField(item->FieldByName(QStringLiteral("nazev")));
    }
    TTvEdit* edit;
};

class TFrameChildren : public TFrameList
{
public:
    explicit TFrameChildren(QWidget* parent) : TFrameList(parent)
    {
        SetCaption(QStringLiteral("Účastníci"));
        AddColumn(QStringLiteral("nazev"), QStringLiteral("Název"), zft_string, 0, wsSpace);
    }
};

// Runs the action on the child editor once it is shown.
void WhenEditorShown(std::function<TFrmChild*()> editor, std::function<void(TFrmChild&)> action)
{
    // Queued on the event loop before the trigger that opens the editor. The callback re-arms
    // itself on each turn until the editor exists and its host window is visible, then runs the
    // action once.
    QTimer::singleShot(0, [editor, action] {
        TFrmChild* shown = editor();
        if (!shown || !shown->HostWindow() || !shown->HostWindow()->isVisible()) {
            WhenEditorShown(editor, action);
            return;
        }
        action(*shown);
    });
}

TEST_F(WizardFixture, ListPageAddsEditsAndRemovesRowsThroughTheEditor)
{
    auto wizard = NewSQLObject<TKobWizardList>();
    // The first list step gets no child list, so its page must keep all three actions disabled.
    auto* without = wizard->AddStep<TKobWizardItemChild>(PageClass<TFrameChildren>());
    auto* step = wizard->AddStep<TKobWizardItemChild>(PageClass<TFrameChildren>());
    wizard->AddStep<TKobWizardFinish>(PageClass<TFrameFinish>());
    auto rows = NewSQLObject<TSQLListObject>();
    TZelFields columns;
    columns.AddField(QStringLiteral("nazev"), zft_string);
    rows->SetFields(columns);
    step->SetChildList(std::move(rows));
    // QPointer clears itself when the editor is destroyed after each edit, so editor() returns
    // null until the next editor is made.
    QPointer<TFrmChild> lastEditor;
    step->ChildEditor = [&lastEditor](QWidget* parent) {
        auto editor = std::make_unique<TFrmChild>(parent);
        lastEditor = editor.get();
        return std::unique_ptr<TFrmItem>(std::move(editor));
    };
    ASSERT_EQ(without->ChildList(), nullptr);

    TFrmWizard window;
    window.SetWizard(wizard.get());
    auto* page = dynamic_cast<TFrameChildren*>(window.CurrentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->actAddItm->isEnabled());
    EXPECT_FALSE(page->actEdiItm->isEnabled());
    EXPECT_FALSE(page->actDelItm->isEnabled());

    window.actNext->trigger();
    page = dynamic_cast<TFrameChildren*>(window.CurrentPage());
    ASSERT_EQ(window.GetCurrentStep(), step);
    EXPECT_TRUE(page->actAddItm->isEnabled());
    EXPECT_FALSE(page->actEdiItm->isEnabled());
    const auto editor = [&lastEditor] { return lastEditor.data(); };

    // Cancelling the editor adds no row.
    WhenEditorShown(editor, [](TFrmChild& shown) {
        shown.edit->setText(QStringLiteral("Zrušený"));
        shown.actCancelExecute();
    });
    // The cancelled row was never appended, so actAddItmExecute frees it and the count stays 0.
    page->actAddItm->trigger();
    EXPECT_EQ(step->ChildList()->Count(), 0);
    EXPECT_FALSE(page->actEdiItm->isEnabled());

    WhenEditorShown(editor, [](TFrmChild& shown) {
        shown.edit->setText(QStringLiteral("Novák"));
        shown.actOKExecute();
    });
    page->actAddItm->trigger();
    ASSERT_EQ(step->ChildList()->Count(), 1);
    EXPECT_EQ(TextOrEmpty(*step->ChildList()->GetItem(0), QStringLiteral("nazev")), QStringLiteral("Novák"));
    // The grid's row limit follows the list's count after each refresh.
    EXPECT_EQ(page->GrdMain->RowLimit(), 1);
    EXPECT_TRUE(page->actEdiItm->isEnabled());
    EXPECT_TRUE(page->actDelItm->isEnabled());

    // Grid rows count from 1, so row 1 is the first child.
    page->GrdMain->SetActiveRow(1);
    WhenEditorShown(editor, [](TFrmChild& shown) {
        shown.edit->setText(QStringLiteral("Nováková"));
        shown.actOKExecute();
    });
    page->actEdiItm->trigger();
    EXPECT_EQ(TextOrEmpty(*step->ChildList()->GetItem(0), QStringLiteral("nazev")), QStringLiteral("Nováková"));

    // Deletes the active row 1; with the list empty again, Edit and Delete turn off.
    page->actDelItm->trigger();
    EXPECT_EQ(step->ChildList()->Count(), 0);
    EXPECT_FALSE(page->actDelItm->isEnabled());
}

// In write mode, loading the first page stores its texts in a file named "wiz_" plus the step
// name, here wiz_Name.xml, which contains the page caption.
TEST_F(WizardFixture, WriteModeStoresEachPagesTextsUnderItsStepName)
{
    context.settings[QStringLiteral("translate")] = QStringLiteral("write");
    ASSERT_TRUE(QDir().mkpath(context.GetLanguageDir()));
    auto wizard = NewSQLObject<TTestWizard>();
    TFrmWizard window;
    window.SetWizard(wizard.get());
    const QString file = context.GetLanguageDir() + QStringLiteral("wiz_Name.xml");
    ASSERT_TRUE(QFile::exists(file));
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(read.readAll()).contains(QStringLiteral("Zadejte název")));
}

} // namespace
} // namespace beacon
