// Code lists and parameter definitions on an embedded database: values numbered and saved with
// their list when "Standardní číselníky" closes, an edited value saved at once, Storno rolling an
// edit back, a failing save rolled back with the window kept open, the program's own lists kept,
// one bracket for "Aplikace", the definitions' cells and their report.
#include "adminfixture.h"

#include "definitions/paramdefinitions.h"
#include "reportdocument.h"
#include "shell/admin/codelistwindows.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/pelcombo.h"

#include <QMdiArea>
#include <QMdiSubWindow>

using namespace beacon;
using namespace beacon::admintest;

namespace {

class CodeListTest : public AdminTest
{
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        // A list of the users' own with four values, numbered 1 to 4.
        Exec(QStringLiteral("INSERT INTO cislst (ident, cisnam, typpro, sysgrp) VALUES (1500, 'Barvy obálek', 'ADM', 0);"));
        for (int i = 1; i <= 4; ++i)
            Exec(QStringLiteral("INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES "
                                "(GEN_ID(GEN_CISVAL, 1), 1500, %1, 'barva %1', %2, 0, 0);")
                     .arg(i)
                     .arg(i * 10));
        m_client.reset();
        m_client = std::make_unique<coretest::ScratchClient>(ScratchPath() + QLatin1Char('/'), m_db->path());
        LogIn(admin);
    }

    int RowOf(TFrmListObject& window, const std::function<bool(TSQLItemObject&)>& match)
    {
        for (int row = 1; row <= window.RowCount(); ++row) {
            if (match(*window.ItemOfRow(row)))
                return row;
        }
        ADD_FAILURE() << "no such row";
        return 0;
    }

    int RowOfList(TFrmListObject& window, int number)
    {
        return RowOf(window, [number](TSQLItemObject& item) { return IntegerOrZero(item, QStringLiteral("ident")) == number; });
    }
};

TEST_F(CodeListTest, ValuesAreNumberedAndSavedWithTheirListWhenTheWindowCloses)
{
    // The shared code-list collection is handed to the lists window, and the values of list 1500
    // are edited through that same collection, so the window's close also saves the values.
    TQDMCislstList& lists = GetCodeLists(Global());
    TFrmLcislst window;
    window.SetList(&lists);
    TQDMCisvalList& values = lists.FindList(1500)->GetValues();

    // Deleting value 4 and adding one: the new value is numbered after the highest ever given.
    TFrmLcisval valueWindow;
    valueWindow.SetList(&values);
    // Grid rows are 1-based, so row 4 is the fourth of the values set up. The queued Yes answers
    // the question that the delete asks.
    valueWindow.GrdMain->SetActiveRow(4);
    ui->answers.push_back(UiAnswer::Yes);
    valueWindow.actDelExecute();
    // The new value is built by hand in the same order the window's add uses: model, InitNew, new
    // flag, then BeginEdit.
    auto* value = static_cast<TQDMCisvalItem*>(values.NewItem());
    value->SetModel(values.Connection());
    value->InitNew();
    value->SetNew(true);
    value->BeginEdit();
    // Value 4 is deleted, but the new value gets 5, not 4. Its cisord keeps the set-up spacing of
    // ten per value: 5 × 10 = 50.
    EXPECT_EQ(value->Value(), 5);
    EXPECT_EQ(IntegerOrZero(*value, QStringLiteral("cisord")), 50);
    value->FieldByName(QStringLiteral("ciscap"))->SetAsString(QStringLiteral("modrá"));
    value->EndEdit();
    // Still four rows: the delete of value 4 and the insert of value 5 are only pending in memory
    // at this point.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM cisval WHERE cislst=1500")), 4);

    // Closing the window writes both in one go.
    EXPECT_TRUE(window.CanClose());
    // Committed reads through another connection, so the expected rows show that the close
    // committed its work, not only wrote it.
    EXPECT_EQ(Committed(QStringLiteral("SELECT cisval, ciscap FROM cisval WHERE cislst=1500 ORDER BY cisval")),
              (QStringList{QStringLiteral("1|barva 1"), QStringLiteral("2|barva 2"), QStringLiteral("3|barva 3"),
                           QStringLiteral("5|modrá")}));
}

TEST_F(CodeListTest, AnEditedValueIsSavedAtOnceAndStornoRollsTheEditBack)
{
    TQDMCisvalList& values = GetCodeLists(Global()).FindList(1500)->GetValues();
    // FindValue looks a value up by its number in the list (cisval), not by its position.
    TQDMCisvalItem& value = *values.FindValue(2);

    // The dialog works on an item that is already in edit; BeginEdit is what Storno later rolls
    // back to.
    value.BeginEdit();
    {
        TFrmicisval dialog;
        dialog.SetItem(&value);
        // setText alone leaves the field untouched. Commit pushes the editor's text into the item,
        // which is why the caption already reads "zelená".
        dialog.Editors.eciscap->setText(QStringLiteral("zelená"));
        dialog.Editors.eciscap->Commit();
        EXPECT_EQ(value.Caption(), QStringLiteral("zelená"));
        // The cancel happens inside the block, so this dialog is gone before the second one is
        // built on the same value.
        dialog.actCancelExecute();
    }
    // Storno restores the caption the item had at BeginEdit, and nothing reached the database.
    EXPECT_EQ(value.Caption(), QStringLiteral("barva 2"));
    EXPECT_EQ(Committed(QStringLiteral("SELECT ciscap FROM cisval WHERE cislst=1500 AND cisval=2")),
              QStringList{QStringLiteral("barva 2")});

    value.BeginEdit();
    TFrmicisval dialog;
    dialog.SetItem(&value);
    // Here the editor text is not committed by hand: OkClicked takes it from the editor and stores
    // it without any list window being closed.
    dialog.Editors.eciscap->setText(QStringLiteral("zelená"));
    dialog.OkClicked();
    EXPECT_EQ(dialog.StoredResult(), TModalResult::Ok);
    EXPECT_EQ(Committed(QStringLiteral("SELECT ciscap FROM cisval WHERE cislst=1500 AND cisval=2")),
              QStringList{QStringLiteral("zelená")});
}

TEST_F(CodeListTest, AFailingSaveIsRolledBackAndTheWindowStaysOpenWithItsEdits)
{
    TQDMCislstList& lists = GetCodeLists(Global());
    // The window is created on the heap because it is handed to the MDI area as a sub-window.
    auto* window = new TFrmLcislst();
    window->SetList(&lists);
    QMdiArea area;
    QMdiSubWindow* child = ShowInMdi(area, window);

    TQDMCisvalList& values = lists.FindList(1500)->GetValues();
    // The list writes from its last record: value 3 is written, then value 1 fails (a caption
    // longer than its column), and the rollback takes value 3 back as well.
    TQDMCisvalItem& first = *values.FindValue(3);
    first.BeginEdit();
    first.FieldByName(QStringLiteral("ciscap"))->SetAsString(QStringLiteral("červená"));
    first.EndEdit();
    TQDMCisvalItem& second = *values.FindValue(1);
    second.BeginEdit();
    // 400 characters are more than the column takes, so the database refuses this row during the
    // save.
    second.FieldByName(QStringLiteral("ciscap"))->SetAsString(QString(400, u'x'));
    second.EndEdit();

    child->close();
    // The refused save keeps the sub-window open, and exactly one error is reported.
    EXPECT_EQ(area.subWindowList().size(), 1);
    EXPECT_EQ(errors.count, 1);
    // Value 3 was written before value 1 failed, yet it is not committed: both are rolled back
    // together.
    EXPECT_EQ(Committed(QStringLiteral("SELECT ciscap FROM cisval WHERE cislst=1500 AND cisval IN (1, 3) ORDER BY cisval")),
              (QStringList{QStringLiteral("barva 1"), QStringLiteral("barva 3")}));
    EXPECT_EQ(first.Caption(), QStringLiteral("červená"));
    // The in-memory edit is kept and still marked modified, so the next close writes it again.
    EXPECT_TRUE(first.IsModified());

    // Mended, the window closes and both are stored.
    second.BeginEdit();
    second.FieldByName(QStringLiteral("ciscap"))->SetAsString(QStringLiteral("žlutá"));
    second.EndEdit();
    child->close();
    EXPECT_TRUE(area.subWindowList().isEmpty());
    // The rows are ordered by cisval, so value 1 ("žlutá") comes before value 3 ("červená").
    EXPECT_EQ(Committed(QStringLiteral("SELECT ciscap FROM cisval WHERE cislst=1500 AND cisval IN (1, 3) ORDER BY cisval")),
              (QStringList{QStringLiteral("žlutá"), QStringLiteral("červená")}));
}

TEST_F(CodeListTest, TheProgramsOwnListsAreNotDeletedOthersAfterAQuestion)
{
    TQDMCislstList& lists = GetCodeLists(Global());
    TFrmLcislst window;
    window.SetList(&lists);
    // RowOfList finds the row by the list's ident, so the test does not depend on the grid's sort
    // order.
    const int groupsRow = RowOfList(window, CodeList::UserGroups);
    window.GrdMain->SetActiveRow(groupsRow);
    window.actDelExecute();
    // For a list that the program uses, delete shows an error and stops before asking anything.
    EXPECT_TRUE(errors.last.text.startsWith(QStringLiteral("Číselník „Skupiny uživatelů“ používá program")))
        << errors.last.text.toStdString();
    EXPECT_TRUE(ui->questions.isEmpty());
    EXPECT_NE(lists.FindList(CodeList::UserGroups), nullptr);

    window.GrdMain->SetActiveRow(RowOfList(window, 1500));
    ui->answers.push_back(UiAnswer::No);
    // Answering No keeps list 1500 in the collection.
    window.actDelExecute();
    EXPECT_NE(lists.FindList(1500), nullptr);
    // The row is selected again before the second delete rather than relying on the selection the
    // first attempt left.
    window.GrdMain->SetActiveRow(RowOfList(window, 1500));
    ui->answers.push_back(UiAnswer::Yes);
    window.actDelExecute();
    EXPECT_EQ(lists.FindList(1500), nullptr);
    // After Yes the list is gone from memory, but its row stays in the database until the window
    // closes.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM cislst WHERE ident=1500")), 1);
    EXPECT_TRUE(window.CanClose());
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM cislst WHERE ident=1500")), 0);
    // Closing deletes the list together with its values.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM cisval WHERE cislst=1500")), 0);
}

TEST_F(CodeListTest, ApplicationsSaveTypesDefinitionsAndCodeListsInOneBracketAndPrintTheDefinitions)
{
    TQDMProduktList& types = GetApplications(Global());
    TFrmlprodukt window;
    window.SetList(&types);
    TQDMProduktItem& type = *types.FindType(70);
    TQDMsysparList& definitions = type.GetDefinitions();
    // The assertion stops the test if type 70 has no definitions, so the loop below cannot pass
    // with no rows checked.
    ASSERT_GT(definitions.Count(), 0);

    TFrmlsyspar definitionWindow;
    definitionWindow.SetList(&definitions);
    // A definition with a code list shows its name, one without shows nothing.
    int withList = 0;
    int withoutList = 0;
    for (int row = 1; row <= definitionWindow.RowCount(); ++row) {
        TSQLItemObject& definition = *definitionWindow.ItemOfRow(row);
        const QString cell = definitionWindow.GetCellText(QStringLiteral("glopar"), definition.FieldByName(QStringLiteral("glopar")), definition);
        const int glopar = IntegerOrZero(definition, QStringLiteral("glopar"));
        // A glopar of 0 or less, or a number with no code list behind it, must give an empty cell.
        if (glopar > 0 && GetCodeLists(Global()).FindList(glopar)) {
            EXPECT_EQ(cell, DisplayTextOrEmpty(*GetCodeLists(Global()).FindList(glopar), QStringLiteral("cisnam")));
            ++withList;
        } else {
            EXPECT_EQ(cell, QString());
            ++withoutList;
        }
    }
    // Both counts must be positive, so each branch of the check above has run at least once.
    EXPECT_GT(withList, 0);
    EXPECT_GT(withoutList, 0);

    // The report: one header and one band per definition; no code list prints an empty "glopar".
    report::ReportDocument document;
    document.loadTemplate(QStringLiteral(BEACON_REPORT_TEMPLATES_DIR), QStringLiteral("parametry.ar"));
    FillDefinitionsReport(document, DisplayTextOrEmpty(type, QStringLiteral("ciscap")), definitions, GetCodeLists(Global()));
    // One band per definition plus one header band: for example, 6 definitions give 7 bands.
    ASSERT_EQ(static_cast<int>(document.bands().size()), definitions.Count() + 1);
    EXPECT_EQ(document.variable(QStringLiteral("cisnam")), DisplayTextOrEmpty(type, QStringLiteral("ciscap")));

    // A definition and a code list changed: closing "Aplikace" stores both.
    TQDMsysparItem& definition = *definitions.GetDefinition(0);
    definition.BeginEdit();
    definition.FieldByName(QStringLiteral("cappar"))->SetAsString(QStringLiteral("Upravený popis"));
    definition.EndEdit();
    TQDMCisvalItem& value = *GetCodeLists(Global()).FindList(1500)->GetValues().FindValue(1);
    value.BeginEdit();
    value.FieldByName(QStringLiteral("ciscap"))->SetAsString(QStringLiteral("bílá"));
    value.EndEdit();
    // Closing the applications window stores the definition and the code-list value, even though
    // the value was edited only through the shared code lists.
    EXPECT_TRUE(window.CanClose());
    EXPECT_EQ(Committed(QStringLiteral("SELECT cappar FROM syspar WHERE ident=%1").arg(definition.Ident())),
              QStringList{QStringLiteral("Upravený popis")});
    EXPECT_EQ(Committed(QStringLiteral("SELECT ciscap FROM cisval WHERE cislst=1500 AND cisval=1")), QStringList{QStringLiteral("bílá")});
}

TEST_F(CodeListTest, TheDefinitionDialogOffersTheListsAndHodnotyOnTheEmptyEntryDoesNothing)
{
    TQDMsysparList& definitions = GetApplications(Global()).FindType(70)->GetDefinitions();
    TQDMsysparItem& definition = *definitions.GetDefinition(0);
    definition.BeginEdit();
    TFrmisyspar dialog;
    dialog.SetItem(&definition);
    // The field is set after SetItem, and the combo follows it to index 0, the empty entry.
    definition.FieldByName(QStringLiteral("glopar"))->SetAsInteger(0);
    EXPECT_EQ(dialog.eglopar->currentIndex(), 0);
    dialog.actValuesExecute(); // nothing opens, nothing fails
    EXPECT_EQ(dialog.estdusr->itemText(0), QStringLiteral("není"));
    // "Řešitel:" picks a user by his real name into the definition's `usrend`; the empty entry is 0.
    ASSERT_TRUE(dialog.eusrend->isEnabled());
    EXPECT_EQ(dialog.eusrend->itemText(0), QStringLiteral("neupozorňovat"));
    // The combo lists users by their real name ("realna"), so the current user's entry is found by
    // that text.
    const int admin = dialog.eusrend->findText(DisplayTextOrEmpty(*GetUsers(Global()).FindById(Global().CurrentUserIdent()),
                                                                  QStringLiteral("realna")));
    // The index must be above 0, because entry 0 is the empty "neupozorňovat".
    ASSERT_GT(admin, 0);
    dialog.eusrend->setCurrentIndex(admin);
    // QComboBox emits activated only for user choices, not for setCurrentIndex, so the signal is
    // emitted by hand for the dialog to write usrend.
    emit dialog.eusrend->activated(admin);
    EXPECT_EQ(IntegerOrZero(definition, QStringLiteral("usrend")), Global().CurrentUserIdent());
    dialog.eusrend->setCurrentIndex(0);
    emit dialog.eusrend->activated(0);
    // Choosing the empty entry writes 0 to usrend.
    EXPECT_EQ(IntegerOrZero(definition, QStringLiteral("usrend")), 0);
    EXPECT_GT(dialog.etyppar->count(), 3);
    dialog.actCancelExecute();
}

} // namespace
