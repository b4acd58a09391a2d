// The parameter record dialog on a real database: a control per parameter kind made from the
// definitions, editing and OK then saving writes the values and their history, the rights decide
// OK, Nahoru/Dolů and who may change owner and group, and files are added to the record.
#include "shell/forms/frmiparams.h"

#include "shell/controls/dropdownbuttons.h"

#include "shell/forms/frmicodevalue.h"
#include "shell/testing/modaldialogs.h"

#include "shell/controls/paramcontrols.h"
#include "shell/controls/pelcombo.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/scriptedui.h"
#include "testing/paramsfixture.h"
#include "testfiles.h"
#include "qstringprint.h"

#include <QApplication>
#include <QMenu>
#include <QKeyEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace beacon {
namespace {

// Adds to the parameter database fixture a scripted UI, which answers file dialogs and input
// prompts and records messages and opened paths, and captured error windows. It also holds the
// orders loaded after seeding.
struct RecordFormTest : paramtest::ParamsFixture
{
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    shelltest::ErrorWindowsScope errors;
    std::unique_ptr<paramtest::TZakazkList> list;

    void SetUp() override
    {
        ParamsFixture::SetUp();
        // "filedir" is cleared, so the file tests can see that it was set to the folder of the
        // chosen file.
        m_context.settings[QStringLiteral("filedir")] = QString();
        // Order 1 belongs to user 7 ("jan"). Order 2 belongs to user 8 and group 41, and the
        // grpusr row lets user 7 read group 41 but not write it. The expectations below show the
        // tests run as user 7. Only users 7 and 8 remain, which gives the security grid its two
        // rows.
        Exec(QStringLiteral("INSERT INTO zakazk VALUES (1, 40, 7, 40, 0, 'vlastní');\n"
                            "INSERT INTO zakazk VALUES (2, 40, 8, 41, 0, 'cizí');\n"
                            "INSERT INTO grpusr VALUES (4, 41, 7, 1, 0, 0, 0);\n"
                            "DELETE FROM usride;\n"
                            "INSERT INTO usride (ident, ncknam, realna, sysusr) VALUES (7, 'jan', 'Jan Novák', 0);\n"
                            "INSERT INTO usride (ident, ncknam, realna, sysusr) VALUES (8, 'eva', 'Eva Malá', 0);\n"));
        // Exactly the two seeded orders must load; tests address them by index 0 and 1.
        list = LoadedOrders();
        ASSERT_EQ(list->Count(), 2);
    }
    // Returns a record still owned by the list, already in edit mode, so the form can change it
    // and Storno can undo the changes.
    TQDMParametryItem& Record(int index)
    {
        TQDMParametryItem& record = *list->GetParamItem(index);
        record.BeginEdit();
        return record;
    }
};

TEST_F(RecordFormTest, TheMainPageHasAControlPerParameterAndSavingWritesValuesAndHistory)
{
    TFrmiparamsSheets form;
    TQDMParametryItem& record = Record(0);
    form.SetItem(&record);
    // The title starts with the record's id in brackets. The button reads "Uložit" for a stored
    // record and "Přidat" for a new one (see the second test).
    EXPECT_EQ(form.windowTitle().left(4), QStringLiteral("[1] "));
    EXPECT_EQ(form.bOK->text(), QStringLiteral("Uložit"));
    EXPECT_TRUE(form.bOK->isEnabled());
    auto* number = form.tsMain->findChild<TQDMEdit*>(QStringLiteral("ecislo"));
    auto* text = form.tsMain->findChild<TQDMEdit*>(QStringLiteral("epopis"));
    auto* state = form.tsMain->findChild<TQDMComboBox*>(QStringLiteral("estav"));
    ASSERT_TRUE(number && text && state);
    EXPECT_EQ(text->text(), QStringLiteral("nic")) << "the definition's default";

    // The number is typed with a decimal comma and is stored with it, as the parval check below
    // shows.
    number->setText(QStringLiteral("1234,5"));
    text->setText(QStringLiteral("Oprava"));
    const int done = state->findText(QStringLiteral("hotová"));
    state->setCurrentIndex(done);
    // setCurrentIndex does not emit activated, so the signal is sent by hand. This is what makes
    // the control write the picked state into the parameter.
    emit state->activated(done); // the user's pick
    form.actOKExecute();
    EXPECT_EQ(errors.count, 0) << qPrintable(errors.last.text);
    EXPECT_EQ(ui->messages, QStringList{});
    EXPECT_EQ(form.StoredResult(), TModalResult::Ok);
    // OK stores the values into the record. The database rows only exist after the record is
    // saved.
    SaveInBracket(*m_model, record);
    // Parameter 401 keeps the number in valnum, 402 keeps the text in valstr, and 404 keeps the
    // picked state as its code 2. The three written values give three history rows.
    EXPECT_EQ(Committed(QStringLiteral("SELECT syspar, valstr, valnum FROM parval WHERE refeid=1 ORDER BY syspar")),
              (QStringList{"401||1234,5", "402|Oprava|", "404||2"}));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parlog")), 3);
}

TEST_F(RecordFormTest, WithoutTheWriteRightOkIsDisabledAndDownCancelsWithAMessage)
{
    TFrmiparamsSheets form;
    // Order 2 belongs to user 8, and user 7 may only read its group. OK, its action and the
    // parameter controls are disabled, and the status bar says why.
    TQDMParametryItem& record = Record(1);
    form.SetItem(&record);
    EXPECT_FALSE(form.bOK->isEnabled());
    EXPECT_FALSE(form.actOK->isEnabled());
    EXPECT_EQ(form.Status->currentMessage(), QStringLiteral("Nemáte oprávnění měnit záznam viz. zabezpečení"));
    auto* number = form.tsMain->findChild<TQDMEdit*>(QStringLiteral("ecislo"));
    ASSERT_TRUE(number);
    EXPECT_FALSE(number->isEnabled()) << "the controls follow the rights too";
    // StoreItem is called directly, past the disabled button. It still refuses with an error and
    // writes no parval row.
    form.StoreItem(record);
    EXPECT_EQ(errors.count, 1);
    EXPECT_TRUE(errors.last.text.startsWith(QStringLiteral("Nedojde k uložení dat jelikož nemáte oprávnění k úpravám!")))
        << qPrintable(errors.last.text);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval")), 0);

    // A new record of the user: "Přidat", enabled.
    auto fresh = NewOrder(QStringLiteral("nová"));
    fresh->BeginEdit();
    TFrmiparamsSheets second;
    second.SetItem(fresh.get());
    EXPECT_EQ(second.bOK->text(), QStringLiteral("Přidat"));
    EXPECT_TRUE(second.bOK->isEnabled());
}

TEST_F(RecordFormTest, OnlyTheOwnerChangesOwnerAndGroupAndTheOverviewMarksRights)
{
    TFrmiparamsSheets form;
    form.SetItem(&Record(0));
    // On the security page the owner and group combos are enabled only for the record's owner,
    // user 7 here.
    form.PC->setCurrentWidget(form.tsSecurity);
    EXPECT_TRUE(form.eUsride->isEnabled());
    EXPECT_TRUE(form.esysgrp->isEnabled());
    EXPECT_EQ(form.eUsride->currentText(), QStringLiteral("Jan Novák"));
    ASSERT_EQ(form.GrdSec->model()->rowCount(), 2);
    const auto cell = [&form](int row, int col) { return form.GrdSec->model()->index(row, col).data().toString(); };
    EXPECT_EQ(cell(0, 0), QStringLiteral("Jan Novák (7)"));
    // Row 0 is user 7, the owner, who has a star in all four right columns. Row 1 is user 8, who
    // has none on this record.
    EXPECT_EQ((QStringList{cell(0, 1), cell(0, 2), cell(0, 3), cell(0, 4)}), (QStringList{"*", "*", "*", "*"}));
    EXPECT_EQ((QStringList{cell(1, 1), cell(1, 2), cell(1, 3), cell(1, 4)}), (QStringList{"", "", "", ""}));

    TFrmiparamsSheets other;
    other.SetItem(&Record(1));
    other.PC->setCurrentWidget(other.tsSecurity);
    EXPECT_FALSE(other.eUsride->isEnabled());
    EXPECT_FALSE(other.esysgrp->isEnabled());
    // On order 2, user 7 gets only the first right, through its membership row in group 41.
    EXPECT_EQ(other.GrdSec->model()->index(0, 1).data().toString(), QStringLiteral("*")) << "user 7 reads group 41";
    EXPECT_EQ(other.GrdSec->model()->index(0, 2).data().toString(), QString());
}

TEST_F(RecordFormTest, AnAddedFileIsARowOfTypeOneSavedWithTheRecord)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("nabídka.txt"));
    testfiles::WriteBytes(path, QByteArrayLiteral("obsah souboru"));
    // The scripted UI returns this path from the open dialog, as if the user had picked it.
    ui->fileToOpen = path;
    TFrmiparamsSheets form;
    TQDMParametryItem& record = Record(0);
    form.SetItem(&record);
    form.PC->setCurrentWidget(form.tsFiles);
    form.actAddStoragExecute();
    EXPECT_EQ(errors.count, 0) << qPrintable(errors.last.text);
    ASSERT_EQ(form.GrdStorag->model()->rowCount(), 1);
    EXPECT_EQ(form.GrdStorag->model()->index(0, 0).data().toString(), QStringLiteral("nabídka.txt"));
    // After adding, "filedir" remembers the chosen file's folder, so the next file dialog starts
    // there.
    EXPECT_EQ(m_context.settings[QStringLiteral("filedir")], folder.path());
    form.actOKExecute();
    SaveInBracket(*m_model, record);
    // The added file is saved with the record as a storag row of type 1 under its own name.
    EXPECT_EQ(Committed(QStringLiteral("SELECT typfil, filena FROM storag WHERE refeid=1")),
              QStringList{"1|nabídka.txt"});
}

TEST_F(RecordFormTest, SeveralFilesAreAddedInOneDialogAFileIsReplacedFromDiskAndADoubleClickOpensIt)
{
    QTemporaryDir folder;
    QStringList paths;
    for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("ç.txt")}) {
        paths << folder.filePath(name);
        testfiles::WriteBytes(paths.back(), ("obsah " + name).toUtf8());
    }
    // A multi-selection: one Add dialog gives all three rows, including a name with a non-ASCII
    // letter.
    ui->filesToOpen = paths;
    TFrmiparamsSheets form;
    TQDMParametryItem& record = Record(0);
    form.SetItem(&record);
    form.PC->setCurrentWidget(form.tsFiles);
    form.actAddStoragExecute();
    EXPECT_EQ(errors.count, 0) << qPrintable(errors.last.text);
    ASSERT_EQ(form.GrdStorag->model()->rowCount(), 3);
    EXPECT_EQ(m_context.settings[QStringLiteral("filedir")], folder.path());

    // "Aktualizovat ze souboru..." on the second row.
    QTemporaryDir other;
    const QString newer = other.filePath(QStringLiteral("b-nová.txt"));
    testfiles::WriteBytes(newer, "nový obsah");
    ui->fileToOpen = newer;
    // Active rows count from 1: row 2 is model row 1, which holds b.txt and is replaced below.
    form.GrdStorag->SetActiveRow(2);
    auto* file = form.findChild<TDDButton*>(QStringLiteral("bFile"));
    ASSERT_TRUE(file && file->DropDownMenu());
    QStringList entries;
    for (QAction* action : file->DropDownMenu()->actions())
        entries << action->text();
    // The empty entries are the menu's separators.
    EXPECT_EQ(entries, (QStringList{"Přidat...", "Podrobnosti...", "Otevřít", "", "Uložit na disk...",
                                    "Aktualizovat ze souboru...", "", "Odstranit"}));
    file->DropDownMenu()->findChild<QAction*>(QStringLiteral("actAktStorag"))->trigger();
    // The replace dialog starts in the remembered "filedir" (the first folder), not in the folder
    // of the new file.
    EXPECT_EQ(ui->fileDialogs.back().second.folder, folder.path()) << "the dialog starts in filedir";
    EXPECT_EQ(form.GrdStorag->model()->index(1, 0).data().toString(), QStringLiteral("b-nová.txt"));

    // A double click opens the file (a local copy, by the desktop), not its dialog.
    form.GrdStorag->OnDblClick(2);
    ASSERT_EQ(ui->paths.size(), 1);
    EXPECT_EQ(testfiles::ReadBytes(ui->paths[0]), QByteArray("nový obsah"));

    form.actOKExecute();
    SaveInBracket(*m_model, record);
    // The replaced row carries the new name. The names are sorted so the check does not depend on
    // insertion order.
    EXPECT_EQ(Committed(QStringLiteral("SELECT typfil || '|' || filena FROM storag WHERE refeid=1 ORDER BY filena")),
              (QStringList{"1|a.txt", "1|b-nová.txt", "1|ç.txt"}));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM stodat")), 3) << "the replaced contents were never stored";
}

TEST_F(RecordFormTest, InsertInACodeListControlAddsAUserValueThroughTheValueDialog)
{
    TFrmiparamsSheets form;
    TQDMParametryItem& record = Record(0);
    form.SetItem(&record);
    auto* state = form.tsMain->findChild<TQDMComboBox*>(QStringLiteral("estav"));
    ASSERT_TRUE(state);
    // The Insert key on the code-list combo opens the value dialog. The dialog is answered by the
    // WhenModal handler registered just before it.
    const auto insert = [state] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
        QApplication::sendEvent(state, &key);
    };

    // Storno: nothing is written, the list and the value stay.
    shelltest::WhenModal<TFrmiCodeValue>([](TFrmiCodeValue& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Hodnota"));
        EXPECT_EQ(dialog.Editors.ecisval->text(), QStringLiteral("6")) << "numbered after the highest value";
        dialog.Editors.eciscap->setText(QStringLiteral("zahozená"));
        dialog.actCancel->trigger();
    });
    insert();
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM usrval")), 0);
    // A cancelled dialog leaves the combo with its three entries and writes no usrval row.
    EXPECT_EQ(state->count(), 3);

    // OK: a user value of the parameter's code list, written at once; the parameter takes it.
    shelltest::WhenModal<TFrmiCodeValue>([](TFrmiCodeValue& dialog) {
        dialog.Editors.eciscap->setText(QStringLiteral("pozastavená"));
        dialog.Editors.evalint->setText(QStringLiteral("12"));
        dialog.actOK->trigger();
    });
    insert();
    EXPECT_EQ(errors.count, 0) << qPrintable(errors.last.text);
    EXPECT_EQ(ui->messages, QStringList{});
    // The user value is committed at once, before the record's OK. It gets code 6 in code list 50,
    // with the typed caption and number.
    EXPECT_EQ(Committed(QStringLiteral("SELECT cislst, cisval, ciscap, cisord, valint FROM usrval")),
              QStringList{"50|6|pozastavená|60|12"});
    EXPECT_EQ(state->currentText(), QStringLiteral("pozastavená"));
    EXPECT_EQ(record.GetParams().ParamByName(QStringLiteral("stav"))->GetText(), QStringLiteral("pozastavená"));
    form.actOKExecute();
    SaveInBracket(*m_model, record);
    // After the record is saved, the state parameter holds the new value's code 6.
    EXPECT_EQ(Committed(QStringLiteral("SELECT valnum FROM parval WHERE refeid=1 AND syspar=404")), QStringList{"6"});

    // A record the user may not write: refused before any dialog, nothing written.
    TFrmiparamsSheets other;
    other.SetItem(&Record(1));
    auto* otherState = other.tsMain->findChild<TQDMComboBox*>(QStringLiteral("estav"));
    ASSERT_TRUE(otherState);
    otherState->setEnabled(true); // as if the control had been enabled by mistake
    // The refusal comes from the rights, not from the control being enabled. It is reported as a
    // message and adds no second usrval row.
    EXPECT_FALSE(otherState->AddValueInDialog());
    EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Nemáte dostatečná oprávnění pro zápis údajů")});
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM usrval")), 1);
}

TEST_F(RecordFormTest, ANewUserGroupIsWrittenAtOnceAndBecomesTheRecordsGroupOnlyForItsOwner)
{
    TFrmiparamsSheets form;
    TQDMParametryItem& record = Record(0);
    form.SetItem(&record);
    form.PC->setCurrentWidget(form.tsSecurity);
    EXPECT_TRUE(form.bNewGroup->isEnabled());

    // Storno and an empty name do nothing.
    ui->inputs.push_back(std::nullopt);
    ui->inputs.push_back(QStringLiteral("   "));
    form.actNewGroupExecute();
    form.actNewGroupExecute();
    // The prompt is recorded as title, label and default text joined by '|'. The default is empty
    // here.
    EXPECT_EQ(ui->inputPrompts.value(0), QStringLiteral("Nová skupina|Zadejte název skupiny|"));
    // Code list 59 still has its three seeded groups.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM cisval WHERE cislst=59")), 3);

    ui->inputs.push_back(QStringLiteral(" Montáž "));
    form.actNewGroupExecute();
    EXPECT_EQ(errors.count, 0) << qPrintable(errors.last.text);
    // The new group is committed immediately as number 301 in list 59. It becomes the record's
    // sysgrp and the combo's choice.
    EXPECT_EQ(Committed(QStringLiteral("SELECT cisval, ciscap FROM cisval WHERE cislst=59 AND cisval>300")),
              QStringList{"301|Montáž"});
    EXPECT_EQ(IntegerOrZero(record, QStringLiteral("sysgrp")), 301);
    EXPECT_EQ(form.esysgrp->currentText(), QStringLiteral("Montáž"));
    // Row 1 is user 8, who has no membership in the new group and so no rights through it.
    EXPECT_EQ(form.GrdSec->model()->index(1, 1).data().toString(), QString()) << "the new group has no members";

    // The group's rights in the window the client installs, over the dialog.
    EXPECT_TRUE(form.bEditGroup->isHidden()) << "no window installed";
    std::vector<int> shownGroups;
    // The group-rights window is a process-wide hook. The button appears only after the security
    // page is built again with the hook installed, and the hook is removed again so later tests do
    // not see it.
    SetGroupRightsWindow([&form, &shownGroups](int group, QWidget* parent) {
        EXPECT_EQ(parent, &form);
        shownGroups.push_back(group);
    });
    form.ShowSecurity();
    EXPECT_FALSE(form.bEditGroup->isHidden());
    form.actEditgrpusrExecute();
    SetGroupRightsWindow({});
    EXPECT_EQ(shownGroups, std::vector<int>{301});

    // Somebody else's record: refused inside the action, nothing asked or written.
    TFrmiparamsSheets other;
    other.SetItem(&Record(1));
    other.PC->setCurrentWidget(other.tsSecurity);
    EXPECT_FALSE(other.bNewGroup->isEnabled());
    other.actNewGroupExecute();
    EXPECT_EQ(errors.count, 1);
    // No prompt is shown for the foreign record. The three prompts are the ones above.
    EXPECT_EQ(ui->inputPrompts.size(), 3);
    // Four groups are left: the three seeded ones plus "Montáž".
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM cisval WHERE cislst=59")), 4);
}

// The tasks page over the tasks the program installed (here rows 101 and 102 of the orders' table
// stand for the record's tasks): shown only when installed, adding and opening only with the event window
// installed, removing only from a dialog that may save the record.
TEST_F(RecordFormTest, TheTasksPageListsTheInstalledTasksAndRemovesThemOnlyWithTheRight)
{
    Exec(QStringLiteral("INSERT INTO zakazk VALUES (101, 40, 7, 40, 0, 'zavolat');\n"
                        "INSERT INTO zakazk VALUES (102, 40, 7, 40, 0, 'poslat nabídku');\n"));
    {
        TFrmiparamsSheets form;
        form.SetItem(&Record(0));
        EXPECT_FALSE(form.PC->isTabVisible(form.PC->indexOf(form.tsUkoly))) << "nothing installed";
    }
    int loads = 0;
    // Installs the tasks page as a loader and a cell-text function. The loader reads the task
    // rows, hands the list to the record, and returns the record's copy. Each cell shows
    // "column:name", so the checks can tell the columns apart.
    SetRecordTasksPage({[this, &loads](TQDMParametryItem& record) -> TSQLListObject& {
                            ++loads;
                            auto tasks = NewSQLObject<TSQLListObject>(&record);
                            tasks->SetTableName(QStringLiteral("zakazk"));
                            tasks->SetModel(m_model.get());
                            tasks->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE ident>100 ORDER BY ident"));
                            record.SetTaskList(std::move(tasks));
                            return *record.TaskList();
                        },
                        [](TSQLItemObject& task, const QString& column) {
                            return column + u':' + TextOrEmpty(task, QStringLiteral("nazev"));
                        }});
    // The guard uninstalls both hooks however the test ends, including an early return from a
    // failed ASSERT.
    const auto uninstall = qScopeGuard([] {
        SetRecordTasksPage({});
        SetRecordTaskWindows({});
    });
    const auto cell = [](TFrmiparamsSheets& form, int row, int col) {
        return form.GrdUkoly->model()->index(row, col).data().toString();
    };

    TFrmiparamsSheets form;
    TQDMParametryItem& record = Record(0);
    form.SetItem(&record);
    EXPECT_TRUE(form.PC->isTabVisible(form.PC->indexOf(form.tsUkoly)));
    EXPECT_EQ(form.PC->indexOf(form.tsSecurity), form.PC->count() - 1) << "the security page stays last";
    // Building the dialog does not load the tasks; the first switch to their page does.
    EXPECT_EQ(loads, 0) << "the tasks are read when their page is shown";
    form.PC->setCurrentWidget(form.tsUkoly);
    ASSERT_EQ(form.GrdUkoly->model()->rowCount(), 2);
    EXPECT_EQ((QStringList{cell(form, 0, 0), cell(form, 0, 1), cell(form, 1, 2)}),
              (QStringList{"platod:zavolat", "evical:zavolat", "descpt:poslat nabídku"}));
    EXPECT_TRUE(form.bTskAdd->isHidden()) << "no event window installed";
    EXPECT_TRUE(form.bTskEdi->isHidden());
    // Removing needs no event window. Adding and opening stay hidden until one is installed.
    EXPECT_FALSE(form.bTskDel->isHidden());

    // Removed from the record's tasks; the rows go when the record is saved.
    form.GrdUkoly->SetActiveRow(1);
    form.actTskDelExecute();
    EXPECT_EQ(errors.count, 0) << qPrintable(errors.last.text);
    ASSERT_EQ(form.GrdUkoly->model()->rowCount(), 1);
    EXPECT_EQ(cell(form, 0, 2), QStringLiteral("descpt:poslat nabídku"));
    // The removed task is kept as a pending delete in the record's list until the record is saved.
    // The page is still loaded only once.
    EXPECT_EQ(record.TaskList()->DeletedCount(), 1);
    EXPECT_EQ(loads, 1);

    // Somebody else's record that the user may not write: refused inside the action.
    TFrmiparamsSheets other;
    TQDMParametryItem& foreign = Record(1);
    other.SetItem(&foreign);
    other.PC->setCurrentWidget(other.tsUkoly);
    // On order 2, which user 7 may not write, the delete is refused with an error and both tasks
    // remain.
    other.GrdUkoly->SetActiveRow(1);
    other.actTskDelExecute();
    EXPECT_EQ(errors.count, 1);
    EXPECT_EQ(foreign.TaskList()->Count(), 2);

    // With the event window installed: adding and opening (also a double click) go through it,
    // over the dialog.
    std::vector<QString> calls;
    SetRecordTaskWindows({[&](TQDMParametryItem& of, const QString& caption, QWidget* parent) {
                              EXPECT_EQ(&of, &record);
                              EXPECT_EQ(caption, form.windowTitle());
                              EXPECT_EQ(parent, &form);
                              calls.push_back(QStringLiteral("add"));
                          },
                          [&](TQDMParametryItem& of, TSQLItemObject& task, QWidget* parent) {
                              EXPECT_EQ(&of, &record);
                              EXPECT_EQ(parent, &form);
                              calls.push_back(QStringLiteral("open ") + TextOrEmpty(task, QStringLiteral("nazev")));
                          }});
    // SetItem is called again so the page picks up the newly installed event window and shows its
    // buttons.
    form.SetItem(&record);
    EXPECT_FALSE(form.bTskAdd->isHidden());
    EXPECT_FALSE(form.bTskEdi->isHidden());
    form.bTskAdd->click();
    // Only "poslat nabídku" is left, so row 1 is now that task.
    form.GrdUkoly->SetActiveRow(1);
    form.bTskEdi->click();
    // The form must be shown and laid out before visualRect and the mouse double click work on the
    // grid.
    form.show();
    QApplication::processEvents();
    const QRect first = form.GrdUkoly->visualRect(form.GrdUkoly->model()->index(0, 0));
    QTest::mouseDClick(form.GrdUkoly->viewport(), Qt::LeftButton, {}, first.center());
    // The add, the open button and the double click each reach the installed window once. No new
    // error is added.
    EXPECT_EQ(calls, (std::vector<QString>{"add", "open poslat nabídku", "open poslat nabídku"}));
    EXPECT_EQ(errors.count, 1);
}

} // namespace
} // namespace beacon
