// The filter dialog and the value dialogs on a real database: hostile values typed into the value
// editor end up as values, OK at once lists every record the user may read, a saved query made
// in the dialog is read back the same, "Uložit jako" saves a copy and leaves the original as
// stored, value type 2 edits with a combo of the definition's values, "Query" stores its text as
// a value, and the mass setting asks its parameter and value in the value dialog and changes
// nothing when one record may not be written.
#include "shell/forms/filterdialogs.h"

#include "db/statementlog.h"
#include "definitions/savedqueries.h"
#include "records/listcache.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/eventgrid.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/filterdefinitions.h"
#include "shell/forms/frmlparams.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/modaldialogs.h"
#include "shell/testing/scriptedui.h"
#include "testing/paramsfixture.h"
#include "qstringprint.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

namespace beacon {
namespace {

// Orders 1-3 are in group 40 (user 7 writes them), 4 in group 41 (user 7 only reads it), 5 in
// group 42 (user 7 may not read it). Filter definitions of orders: 1 the text "popis", 2 the
// number "cislo", 3 the state "stav" with its values offered (value type 2).
const char* kRows =
    "INSERT INTO grpusr VALUES (4, 41, 7, 1, 0, 0, 0);\n"
    "INSERT INTO zakazk VALUES (1, 40, 7, 40, 0, 'jedna');\n"
    "INSERT INTO zakazk VALUES (2, 40, 7, 40, 0, 'dvě');\n"
    "INSERT INTO zakazk VALUES (3, 40, 7, 40, 0, 'tři');\n"
    "INSERT INTO zakazk VALUES (4, 40, 8, 41, 0, 'čtyři');\n"
    "INSERT INTO zakazk VALUES (5, 40, 8, 42, 0, 'cizí');\n"
    "INSERT INTO parval VALUES (1, 5, 1, 402, 'O''Neil', NULL, NULL, NULL);\n"
    "INSERT INTO parval VALUES (2, 5, 1, 401, NULL, 12, NULL, NULL);\n"
    "INSERT INTO parval VALUES (3, 5, 2, 402, 'x'') OR 1=1 --', NULL, NULL, NULL);\n"
    "INSERT INTO parval VALUES (4, 5, 2, 401, NULL, 3, NULL, NULL);\n"
    "INSERT INTO parval VALUES (5, 5, 3, 402, 'Novák', NULL, NULL, NULL);\n"
    "INSERT INTO parval VALUES (6, 5, 3, 401, NULL, 20, NULL, NULL);\n"
    "INSERT INTO parval VALUES (7, 5, 4, 402, 'O''Neil', NULL, NULL, NULL);\n"
    "INSERT INTO parval VALUES (8, 5, 5, 402, 'O''Neil', NULL, NULL, NULL);\n"
    "INSERT INTO parval VALUES (9, 5, 3, 404, NULL, 2, NULL, NULL);\n"
    "INSERT INTO cislst (ident, typpro, cisnam, sysgrp) VALUES (28, 'SYS', 'Operátory podmínek', 0);\n"
    "INSERT INTO cislst (ident, typpro, cisnam, sysgrp) VALUES (29, 'SYS', 'Spojky podmínek', 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (101, 28, 1, '=', 10, 0, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (102, 28, 2, '<>', 20, 0, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (103, 28, 4, '>', 40, 0, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (104, 28, 7, 'LIKE', 70, 0, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (105, 28, 8, 'IS', 80, 0, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (106, 29, 1, 'AND', 10, 0, 0);\n"
    "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (107, 29, 2, 'OR', 20, 0, 0);\n"
    // The filters a new database brings are not the ones these tests define.
    "DELETE FROM parfil;\n"
    "INSERT INTO parfil (ident, syspar, typobj, valtyp, nazpar, insele) VALUES (1, 402, 40, 1, 'Popis', "
    "' [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=402 AND valstr [znamen] ''[hodnot]'') [aftzav]');\n"
    "INSERT INTO parfil (ident, syspar, typobj, valtyp, nazpar, insele) VALUES (2, 401, 40, 1, 'Číslo', "
    "' [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=401 AND valnum [znamen] [hodnot]) [aftzav]');\n"
    "INSERT INTO parfil (ident, syspar, typobj, valtyp, nazpar, insele, valsel) VALUES (3, 404, 40, 2, 'Stav', "
    "' [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=404 AND valnum [znamen] [hodnot]) [aftzav]', "
    "'SELECT cisval, ciscap FROM cisval WHERE cislst=50 ORDER BY cisord');\n"
    "SET GENERATOR GEN_PARFIL TO 100;\n";

using shelltest::WhenModal;

// setCurrentIndex alone does not emit activated in Qt, so the signal is emitted by hand for the
// dialogs that react to the user's choice. The ASSERT ends the helper at once when the caption is
// not offered.
void Pick(TPelComboBox& combo, const QString& caption)
{
    const int index = combo.findText(caption);
    ASSERT_GE(index, 0) << caption.toStdString() << " is not offered";
    combo.setCurrentIndex(index);
    emit combo.activated(index);
}

// The combo's captions in their order.
QStringList Items(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

// Each test starts from the ParamsFixture database with kRows added.
struct FilterDialogTest : paramtest::ParamsFixture
{
    // ui answers input prompts from `inputs` and records the prompts and messages shown.
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    // Counts the error windows and keeps the last one's text.
    shelltest::ErrorWindowsScope errors;
    std::unique_ptr<TListCache> cache;

    void SetUp() override
    {
        ParamsFixture::SetUp();
        // "0" means that no saved query is chosen.
        m_context.settings[QStringLiteral("grpqry")] = QStringLiteral("0");
        m_context.settings[QStringLiteral("select")] = QString();
        Exec(QString::fromUtf8(kRows));
        // The cache is made after the rows are inserted, so it reads the saved queries as they
        // stand now.
        NewRun();
    }
    // A new run of the program: the saved queries are read again.
    void NewRun()
    {
        // A new cache forgets the queries read before; the lambda reaches the model of the current
        // test.
        cache = std::make_unique<TListCache>([this]() -> TZelDBModel& { return *m_model; });
    }
    TQDMgrpqryList& Queries() { return GetSavedQueries(*cache, 40); }

    // The dialog as a list window opens it, not shown.
    std::unique_ptr<TFrmlParqry> Dialog()
    {
        // Reset on every dialog, so a dialog opens with no query chosen even after a save has
        // chosen one.
        m_context.settings[QStringLiteral("grpqry")] = QStringLiteral("0");
        auto dialog = std::make_unique<TFrmlParqry>();
        // Order matters: the choices are loaded before the queries, then a new query of type 40
        // and its first condition go into the editors row.
        dialog->LoadChoices(*m_model);
        dialog->SetQueries(&Queries());
        dialog->SetItem(Queries().NewQuery(40));
        dialog->SetCondition(dialog->NewCondition());
        return dialog;
    }
    // One condition typed into the editors row.
    static void Edit(TFrmlParqry& dialog, const QString& filter, const QString& sign, const QString& value,
                     const QString& connective = QStringLiteral("AND"))
    {
        // The filter is picked first, because picking it switches the value editor, as the value
        // type 2 test shows.
        Pick(*dialog.esyspar, filter);
        Pick(*dialog.eznamen, sign);
        Pick(*dialog.eoperat, connective);
        // The value is only typed; the dialog reads it when it acts.
        dialog.ehodnot2->setText(value);
    }
    // The names of the orders the user reads that the clause gives.
    QStringList Names(const QString& where, const TZelFields& params)
    {
        // Loading leaves out order 5, in group 42, which user 7 may not read: even the clause
        // (1=1) gives only four orders.
        auto list = NewSQLObject<paramtest::TZakazkList>();
        list->SetModel(m_model.get());
        // Copies each bound parameter by name and kind into the list, so that placeholders such as
        // :qp1 in the clause get their values.
        for (const auto& param : params)
            list->GetParamFields().AddField(param->Name(), param->Kind())->SetText(param->GetText());
        list->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE ") + where + QStringLiteral(" ORDER BY ident"));
        QStringList names;
        for (int i = 0; i < list->Count(); ++i)
            names << list->GetItem(i)->FieldByName(QStringLiteral("nazev"))->GetText();
        return names;
    }
    QStringList Names(TFrmlParqry& dialog)
    {
        QString where;
        TZelFields params;
        // GetWhere fills both the clause text and its bound parameters.
        dialog.Query()->GetWhere(where, params);
        return Names(where, params);
    }
};

// Each case gets a fresh dialog and one Popis condition. The expected names show the typed text
// compared as a plain value.
TEST_F(FilterDialogTest, HostileValuesTypedIntoTheValueEditorFindOnlyTheLiteral)
{
    // "O'Neil" finds orders 1 and 4 (5 is unreadable). "x') OR 1=1 --" finds only order 2, whose
    // stored text it is. "Nov%" with = finds nothing, because % is not a wildcard for =.
    const struct
    {
        const char* sign;
        const char* value;
        QStringList names;
    } cases[] = {
        {"=", "O'Neil", {QStringLiteral("jedna"), QStringLiteral("čtyři")}},
        {"=", "x') OR 1=1 --", {QStringLiteral("dvě")}},
        {"=", "'; DELETE FROM zakazk; --", {}},
        {"=", "' UNION SELECT ident FROM zakazk --", {}},
        {"=", "Nov%", {}},
        {"LIKE", "1=1 --", {QStringLiteral("dvě")}},
        {"<>", "') OR ('a'='a", {QStringLiteral("jedna"), QStringLiteral("dvě"), QStringLiteral("tři"), QStringLiteral("čtyři")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::unique_ptr<TFrmlParqry> dialog = Dialog();
        Edit(*dialog, QStringLiteral("Popis"), QString::fromUtf8(c.sign), QString::fromUtf8(c.value));
        // Called directly, without showing the dialog; StoredResult then reports the result.
        dialog->actOKExecute();
        EXPECT_EQ(dialog->StoredResult(), TModalResult::Ok);
        EXPECT_EQ(Names(*dialog), c.names);
    }
    // All five orders are still there after the DELETE text.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM zakazk")), 5);
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

TEST_F(FilterDialogTest, OkAtOnceListsEveryRecordTheUserReadsAndTheRunnerGivesTheClause)
{
    // WhenModal runs the handler once the dialog opens modally inside RunFilterDialog.
    WhenModal<TFrmlParqry>([](TFrmlParqry& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Filtr"));
        EXPECT_EQ(dialog.esyspar->currentText(), QStringLiteral("Popis")) << "the type's first filter definition";
        dialog.actOK->trigger();
    });
    const std::optional<TFilterClause> clause = RunFilterDialog(Queries(), 40);
    ASSERT_TRUE(clause);
    // With no condition typed, the clause is (1=1).
    EXPECT_EQ(clause->where, QStringLiteral("(1=1)"));
    EXPECT_EQ(Names(clause->where, *clause->params),
              (QStringList{QStringLiteral("jedna"), QStringLiteral("dvě"), QStringLiteral("tři"), QStringLiteral("čtyři")}));

    // A typed condition and OK: the runner's clause binds the value; an OR inside stays inside.
    WhenModal<TFrmlParqry>([](TFrmlParqry& dialog) {
        // Button1Click adds the current condition to the grid and starts the next one. The result
        // is Novák OR O'Neil: order 3, and orders 1 and 4.
        Edit(dialog, QStringLiteral("Popis"), QStringLiteral("="), QStringLiteral("Novák"), QStringLiteral("OR"));
        dialog.Button1Click();
        Edit(dialog, QStringLiteral("Popis"), QStringLiteral("="), QStringLiteral("O'Neil"));
        dialog.actOK->trigger();
    });
    const std::optional<TFilterClause> typed = RunFilterDialog(Queries(), 40);
    ASSERT_TRUE(typed);
    // The value is bound as a parameter rather than written into the clause text.
    EXPECT_FALSE(typed->where.contains(QStringLiteral("Neil")));
    EXPECT_EQ(Names(typed->where, *typed->params),
              (QStringList{QStringLiteral("jedna"), QStringLiteral("tři"), QStringLiteral("čtyři")}));

    // Cancel gives nothing and leaves no unnamed query behind.
    WhenModal<TFrmlParqry>([](TFrmlParqry& dialog) { dialog.actCancel->trigger(); });
    EXPECT_FALSE(RunFilterDialog(Queries(), 40));
    // Cancel leaves neither a query in the list nor a grpqry row.
    EXPECT_EQ(Queries().Count(), 0);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM grpqry")), 0);
}

TEST_F(FilterDialogTest, ASavedQueryIsReadBackTheSameAndUlozitJakoSavesACopy)
{
    QString builtWhere;
    {
        std::unique_ptr<TFrmlParqry> dialog = Dialog();
        Edit(*dialog, QStringLiteral("Popis"), QStringLiteral("="), QStringLiteral("O'Neil"), QStringLiteral("OR"));
        dialog->Button1Click();
        Edit(*dialog, QStringLiteral("Číslo"), QStringLiteral(">"), QStringLiteral("10"));
        // Answers the name prompt that the save of an unnamed query asks.
        ui->inputs.push_back(QStringLiteral("Moje"));
        dialog->actSaveFiltrExecute();
        EXPECT_EQ(ui->inputPrompts, QStringList{QStringLiteral("Zadejte název filtru|Název:|")});
        // Kept so the next run can be compared with this text.
        builtWhere = dialog->WhereText();
        EXPECT_EQ(dialog->egrpqry->currentText(), QStringLiteral("Moje"));
    }
    // Committed reads what the database holds; rows come back with their columns joined by '|'.
    const QString moje = Committed(QStringLiteral("SELECT ident FROM grpqry WHERE nazqry='Moje'")).value(0);
    ASSERT_FALSE(moje.isEmpty());
    EXPECT_EQ(m_context.settings[QStringLiteral("grpqry")], moje);
    // Each row is parfil, znamen, hodnot and operat. Given the operator and connective values in
    // kRows, "1|1|O'Neil|2" is Popis = O'Neil OR, and "2|4|10|1" is Číslo > 10 AND.
    EXPECT_EQ(Committed(QStringLiteral("SELECT parfil, znamen, hodnot, operat FROM parqry WHERE grpqry=%1 ORDER BY ident").arg(moje)),
              (QStringList{QStringLiteral("1|1|O'Neil|2"), QStringLiteral("2|4|10|1")}));

    // The next run chooses it: the conditions in the grid, the first in the editors row.
    NewRun();
    // Dialog() resets the chosen query to "0"; picking Moje below chooses it again.
    std::unique_ptr<TFrmlParqry> dialog = Dialog();
    EXPECT_EQ(Items(*dialog->egrpqry), QStringList{QStringLiteral("Moje")});
    Pick(*dialog->egrpqry, QStringLiteral("Moje"));
    EXPECT_EQ(m_context.settings[QStringLiteral("grpqry")], moje);
    ASSERT_EQ(dialog->GrdParqry->RowLimit(), 2);
    // CellText takes the column and then the row. Grid rows count from 1, so row 1 is the first
    // condition: connective, filter, sign and value.
    EXPECT_EQ((QStringList{dialog->CellText(0, 1), dialog->CellText(1, 1), dialog->CellText(2, 1), dialog->CellText(3, 1)}),
              (QStringList{QStringLiteral("OR"), QStringLiteral("Popis"), QStringLiteral("="), QStringLiteral("O'Neil")}));
    EXPECT_EQ(dialog->CellText(1, 2), QStringLiteral("Číslo"));
    EXPECT_EQ(dialog->ehodnot2->text(), QStringLiteral("O'Neil"));
    EXPECT_EQ(dialog->WhereText(), builtWhere);
    // O'Neil OR cislo > 10 gives order 1 (both match), order 3 (20) and order 4 (O'Neil). Order 2,
    // with 3, is left out.
    EXPECT_EQ(Names(*dialog), (QStringList{QStringLiteral("jedna"), QStringLiteral("tři"), QStringLiteral("čtyři")}));

    // "Uložit jako": the copy takes the change, the original stays as stored.
    dialog->ehodnot2->setText(QStringLiteral("Novák"));
    // The second prompt names the copy.
    ui->inputs.push_back(QStringLiteral("Kopie"));
    dialog->actSaveAsExecute();
    const QString kopie = Committed(QStringLiteral("SELECT ident FROM grpqry WHERE nazqry='Kopie'")).value(0);
    ASSERT_FALSE(kopie.isEmpty());
    // The copy is a new grpqry row; the original keeps its stored values.
    EXPECT_EQ(Committed(QStringLiteral("SELECT nazqry FROM grpqry ORDER BY ident")),
              (QStringList{QStringLiteral("Moje"), QStringLiteral("Kopie")}));
    EXPECT_EQ(Committed(QStringLiteral("SELECT hodnot FROM parqry WHERE grpqry=%1 ORDER BY ident").arg(moje)),
              (QStringList{QStringLiteral("O'Neil"), QStringLiteral("10")}));
    EXPECT_EQ(Committed(QStringLiteral("SELECT hodnot FROM parqry WHERE grpqry=%1 ORDER BY ident").arg(kopie)),
              (QStringList{QStringLiteral("Novák"), QStringLiteral("10")}));
    EXPECT_EQ(m_context.settings[QStringLiteral("grpqry")], kopie);
    EXPECT_EQ(dialog->egrpqry->currentText(), QStringLiteral("Kopie"));
    EXPECT_EQ(Items(*dialog->egrpqry), (QStringList{QStringLiteral("Moje"), QStringLiteral("Kopie")}));
    // Novák OR cislo > 10 gives order 1 (12) and order 3 (Novák and 20).
    EXPECT_EQ(Names(*dialog), (QStringList{QStringLiteral("jedna"), QStringLiteral("tři")}));

    // "Uložit" on a chosen query saves without asking.
    Pick(*dialog->eznamen, QStringLiteral("<>"));
    // The query is already chosen, so no name is asked: the prompt count stays 2 below.
    dialog->actSaveFiltrExecute();
    EXPECT_EQ(ui->inputPrompts.size(), 2);
    // Only the first condition's sign changes, from 1 to 2 (<>); the second stays 4.
    EXPECT_EQ(Committed(QStringLiteral("SELECT znamen FROM parqry WHERE grpqry=%1 ORDER BY ident").arg(kopie)),
              (QStringList{QStringLiteral("2"), QStringLiteral("4")}));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM grpqry")), 2);
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

TEST_F(FilterDialogTest, ValueTypeTwoEditsWithTheDefinitionsValuesAndDeleteRemovesARow)
{
    std::unique_ptr<TFrmlParqry> dialog = Dialog();
    // The first definition, Popis, is a text and edits in the line editor ehodnot2.
    EXPECT_TRUE(dialog->ehodnot1->isHidden());
    EXPECT_FALSE(dialog->ehodnot2->isHidden());
    Pick(*dialog->esyspar, QStringLiteral("Stav"));
    EXPECT_FALSE(dialog->ehodnot1->isHidden());
    EXPECT_TRUE(dialog->ehodnot2->isHidden());
    // The offered captions come from the definition's valsel query on code list 50.
    EXPECT_EQ(Items(*dialog->ehodnot1), (QStringList{QStringLiteral("nová"), QStringLiteral("hotová"), QStringLiteral("zrušená")}));
    Pick(*dialog->ehodnot1, QStringLiteral("hotová"));
    // The condition stores the value behind the caption, not the caption. Order 3 holds 2 for
    // parameter 404, so the clause below finds only it.
    EXPECT_EQ(dialog->Condition()->FieldByName(QStringLiteral("hodnot"))->GetText(), QStringLiteral("2"));
    dialog->Button1Click();
    EXPECT_EQ(Names(*dialog), QStringList{QStringLiteral("tři")});
    EXPECT_TRUE(dialog->ehodnot1->isHidden()) << "the new condition's first definition is a text";

    // AND cislo > 100 matches no order, so nothing is listed.
    Edit(*dialog, QStringLiteral("Číslo"), QStringLiteral(">"), QStringLiteral("100"));
    dialog->Button1Click();
    ASSERT_EQ(dialog->GrdParqry->RowLimit(), 2);
    EXPECT_EQ(Names(*dialog), QStringList{});
    // The grid takes focus first, as a user clicking the row gives it; then row 2, the number
    // condition, is made active.
    dialog->GrdParqry->setFocus();
    dialog->GrdParqry->SetActiveRow(2);
    dialog->actDelete->trigger();
    EXPECT_EQ(dialog->GrdParqry->RowLimit(), 1);
    EXPECT_EQ(dialog->CellText(1, 1), QStringLiteral("Stav"));
    // With the number condition gone, the state condition alone finds order 3 again.
    EXPECT_EQ(Names(*dialog), QStringList{QStringLiteral("tři")});
    // Refreshing keeps the one remaining row.
    dialog->actRefresh->trigger();
    EXPECT_EQ(dialog->GrdParqry->RowLimit(), 1);
}

TEST_F(FilterDialogTest, QueryStoresTheTypedTextAsAValueAndWhereShowsTheBoundValues)
{
    std::unique_ptr<TFrmlParqry> dialog = Dialog();
    ui->inputs.push_back(QStringLiteral("1=1) OR (1=1"));
    // The answer to "SQL řetězec" becomes the condition's value, and typqry turns to 2.
    dialog->actQueryExecute();
    EXPECT_EQ(ui->inputPrompts, QStringList{QStringLiteral("SQL řetězec|SQL|")});
    EXPECT_EQ(dialog->Condition()->FieldByName(QStringLiteral("typqry"))->GetText(), QStringLiteral("2"));
    EXPECT_EQ(dialog->ehodnot2->text(), QStringLiteral("1=1) OR (1=1"));
    dialog->actWhereExecute();
    ASSERT_EQ(ui->messages.size(), 1);
    // The clause compares valstr with the placeholder :qp1. The message ends by listing the text
    // bound to it.
    EXPECT_TRUE(ui->messages[0].contains(QStringLiteral("valstr = :qp1"))) << ui->messages[0].toStdString();
    EXPECT_TRUE(ui->messages[0].endsWith(QStringLiteral(":qp1 = '1=1) OR (1=1'"))) << ui->messages[0].toStdString();
    // No order's popis equals that text, so the typed SQL finds nothing.
    EXPECT_EQ(Names(*dialog), QStringList{});
}

struct MassSettingTest : FilterDialogTest
{
    std::unique_ptr<paramtest::TZakazkList> list;
    TFrmlParams form;

    void SetUp() override
    {
        FilterDialogTest::SetUp();
        // Four orders: order 5 is not readable and does not load.
        list = LoadedOrders();
        ASSERT_EQ(list->Count(), 4);
        form.resize(600, 300);
        // The list window over the orders whose actParval the tests trigger.
        form.SetObject(list.get());
    }
    // "Hromadné nastavení hodnot" choosing the parameter and value in the dialog.
    void SetValue(const QString& parameter, const std::function<void(TFrmiSetParval&)>& value)
    {
        // The handler picks the parameter, lets `value` fill the value editor and confirms.
        // Expectations inside it are checked while the dialog is modal.
        WhenModal<TFrmiSetParval>([parameter, value](TFrmiSetParval& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Hromadné nastavení hodnoty"));
            Pick(*dialog.esyspar, parameter);
            value(dialog);
            dialog.actOK->trigger();
        });
        form.actParval->trigger();
    }
};

TEST_F(MassSettingTest, TheDialogsValueIsSetOnEveryMarkedRecordOnlyWhenAllMayBeWritten)
{
    // Order 1 (group 40) may be written; order 4 (group 41) is only read.
    list->GetParamItem(0)->SetSelected(true);
    list->GetParamItem(3)->SetSelected(true); // only read
    SetValue(QStringLiteral("Popis"), [](TFrmiSetParval& dialog) {
        EXPECT_TRUE(dialog.ehodnot1->isHidden());
        dialog.ehodnot2->setText(QStringLiteral("Hromadně"));
    });
    // One error window for the unwritable record, and no record gets the text.
    EXPECT_EQ(errors.count, 1);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval WHERE valstr='Hromadně'")), 0);

    list->GetParamItem(3)->SetSelected(false);
    list->GetParamItem(2)->SetSelected(true);
    // Now orders 1 and 3, both writable.
    SetValue(QStringLiteral("Stav"), [](TFrmiSetParval& dialog) {
        EXPECT_TRUE(dialog.ehodnot2->isHidden());
        EXPECT_EQ(Items(*dialog.ehodnot1), (QStringList{QStringLiteral("nová"), QStringLiteral("hotová"), QStringLiteral("zrušená")}));
        Pick(*dialog.ehodnot1, QStringLiteral("zrušená"));
    });
    EXPECT_EQ(errors.count, 1);
    // The zrušená caption is stored as value 5. Order 3 already had a 404 row, so it is updated
    // and order 1 gets a new one: two rows in all.
    EXPECT_EQ(Committed(QStringLiteral("SELECT refeid FROM parval WHERE syspar=404 AND valnum=5 ORDER BY refeid")),
              (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval WHERE syspar=404")), 2);
}

TEST_F(MassSettingTest, AValueTheParameterDoesNotReadIsRefusedBeforeAnythingIsWrittenAndChangesNothing)
{
    list->GetParamItem(0)->SetSelected(true);
    list->GetParamItem(2)->SetSelected(true);
    // The cislo texts of orders 1 and 3 as the list shows them.
    const auto numbers = [this] {
        return QStringList{list->GetParamItem(0)->ParamByName(QStringLiteral("cislo"))->GetText(),
                           list->GetParamItem(2)->ParamByName(QStringLiteral("cislo"))->GetText()};
    };
    const QStringList before = numbers();
    const QStringList stored = Committed(QStringLiteral("SELECT valnum FROM parval WHERE syspar=401 ORDER BY ident"));
    QTemporaryDir tmp;
    // Three texts that are not numbers. Each goes straight through SetParamValue, with its own
    // statement log.
    for (const QString& text : {QStringLiteral("abc"), QStringLiteral("12,5 kg"), QStringLiteral("1.2.3")}) {
        SCOPED_TRACE(text.toStdString());
        const QString logFile = tmp.filePath(text + QStringLiteral(".log"));
        {
            // The log is detached and closed at the end of the block, before its file is read.
            TZelStatementLog log(logFile);
            m_model->StatementLog = &log;
            // SetParamValue reports the refusal by returning false.
            EXPECT_FALSE(form.SetParamValue(401, text));
            m_model->StatementLog = nullptr;
        }
        // Reading (the records' rights) is allowed; nothing is written, and the text never leaves.
        QFile sent(logFile);
        const QString statements = sent.open(QIODevice::ReadOnly) ? QString::fromUtf8(sent.readAll()) : QString();
        // Neither a write statement nor the refused text itself appears in what was sent to the
        // database.
        for (const QString& word : {QStringLiteral("UPDATE"), QStringLiteral("INSERT"), QStringLiteral("DELETE"), text})
            EXPECT_FALSE(statements.contains(word, Qt::CaseInsensitive)) << statements.toStdString();
        EXPECT_TRUE(errors.last.text.startsWith(QStringLiteral("Nesprávný formát zápisu položky!"))) << errors.last.text.toStdString();
        // The records keep their earlier texts and are not marked as modified.
        EXPECT_EQ(numbers(), before) << "the list does not show the refused text";
        EXPECT_FALSE(list->GetParamItem(0)->IsModified());
    }
    // Through the dialog, as the user does it.
    const int shown = errors.count;
    // The dialog path shows one more error window and leaves the stored numbers as they were.
    SetValue(QStringLiteral("Číslo"), [](TFrmiSetParval& dialog) { dialog.ehodnot2->setText(QStringLiteral("abc")); });
    EXPECT_EQ(errors.count, shown + 1);
    EXPECT_TRUE(errors.last.text.startsWith(QStringLiteral("Nesprávný formát zápisu položky!"))) << errors.last.text.toStdString();
    EXPECT_EQ(Committed(QStringLiteral("SELECT valnum FROM parval WHERE syspar=401 ORDER BY ident")), stored);

    // A Czech number is taken.
    SetValue(QStringLiteral("Číslo"), [](TFrmiSetParval& dialog) { dialog.ehodnot2->setText(QStringLiteral("7,5")); });
    EXPECT_EQ(errors.count, shown + 1) << errors.last.text.toStdString();
    // A decimal comma is accepted: the list shows 7,5 and the database holds 7.5 for both orders.
    EXPECT_EQ(numbers(), (QStringList{QStringLiteral("7,5"), QStringLiteral("7,5")}));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval WHERE syspar=401 AND valnum=7.5")), 2);
}

TEST_F(FilterDialogTest, AClauseThatBreaksTheRulesIsRefusedBeforeTheDialogClosesAndWhatWasTypedStays)
{
    WhenModal<TFrmlParqry>([this](TFrmlParqry& dialog) {
        Edit(dialog, QStringLiteral("Popis"), QStringLiteral("="), QStringLiteral("Novák"));
        // Commit makes the bracket editor's text take effect before OK; two opening brackets with
        // no closing one break the pairing rule.
        dialog.ebefzav->setText(QStringLiteral("(("));
        dialog.ebefzav->Commit();
        dialog.actOK->trigger();
        // The error's text speaks of brackets in pairs ("párové").
        EXPECT_EQ(errors.count, 1);
        EXPECT_TRUE(errors.last.text.contains(QStringLiteral("párové"))) << errors.last.text.toStdString();
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
        EXPECT_EQ(dialog.ehodnot2->text(), QStringLiteral("Novák"));
        EXPECT_EQ(dialog.esyspar->currentText(), QStringLiteral("Popis"));
        // One opening and one closing bracket pair up, so this OK closes the dialog.
        dialog.ebefzav->setText(QStringLiteral("("));
        dialog.ebefzav->Commit();
        dialog.eaftzav->setText(QStringLiteral(")"));
        dialog.eaftzav->Commit();
        dialog.actOK->trigger();
    });
    const std::optional<TFilterClause> clause = RunFilterDialog(Queries(), 40);
    ASSERT_TRUE(clause);
    // The bracketed Novák condition finds order 3, and no further error was shown.
    EXPECT_EQ(Names(clause->where, *clause->params), QStringList{QStringLiteral("tři")});
    EXPECT_EQ(errors.count, 1);
}

TEST_F(FilterDialogTest, TheSearchDialogShowsTheParameterAndAsksForSignAndValue)
{
    auto row = NewSQLObject<TQDMsetqryItem>();
    row->SetModel(m_model.get());
    // The row is told its object type and parameter name before InitNew.
    row->SetObjectType(40);
    row->SetParameterName(QStringLiteral("Popis"));
    row->InitNew();
    row->BeginEdit();
    row->FieldByName(QStringLiteral("syspar"))->SetAsInteger(402);
    row->FieldByName(QStringLiteral("znamen"))->SetAsInteger(1);
    row->FieldByName(QStringLiteral("hodnot"))->SetAsString(QStringLiteral("O'Neil"));
    // The search dialog gets only the choices and the row, with no saved queries.
    TFrmiFindParval dialog;
    dialog.LoadChoices(*m_model);
    dialog.SetItem(row.get());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Hledání"));
    EXPECT_EQ(dialog.lNazpar->text(), QStringLiteral("Popis"));
    // The parameter is fixed: its caption shows in lNazpar and its combo is hidden and disabled.
    EXPECT_TRUE(dialog.esyspar->isHidden());
    EXPECT_FALSE(dialog.esyspar->isEnabled());
    // znamen 1 shows as "=".
    EXPECT_EQ(dialog.eznamen->currentText(), QStringLiteral("="));
    EXPECT_EQ(dialog.ehodnot2->text(), QStringLiteral("O'Neil"));
    Pick(*dialog.eznamen, QStringLiteral("LIKE"));
    dialog.ehodnot2->setText(QStringLiteral("Nov"));
    dialog.actOKExecute();
    EXPECT_EQ(dialog.StoredResult(), TModalResult::Ok);
    // OK writes the sign's value back into the row: LIKE is 7 in the operator list.
    EXPECT_EQ(row->FieldByName(QStringLiteral("znamen"))->GetText(), QStringLiteral("7"));
    EXPECT_EQ(row->FieldByName(QStringLiteral("hodnot"))->GetText(), QStringLiteral("Nov"));
}

TEST_F(FilterDialogTest, AFilterDefinitionIsMadeFromAParameterAndItsSqlSavedOnlyByAnAdministrator)
{
    auto definitions = NewSQLObject<TQDMparfilList>();
    definitions->SetModel(m_model.get());
    // The three definitions of orders from kRows.
    definitions->LoadSQL(QStringLiteral("SELECT * FROM parfil WHERE typobj=40 ORDER BY ident"));
    TFrmLParfil form;
    form.resize(500, 300);
    form.SetList(definitions.get());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Definice filtrů"));
    ASSERT_EQ(form.GrdMain->RowLimit(), 3);
    // Column 0 shows the object type's caption and column 1 the definition's name.
    EXPECT_EQ(form.GrdMain->model()->index(0, 0).data().toString(), QStringLiteral("Zakázka"));
    EXPECT_EQ(form.GrdMain->model()->index(2, 1).data().toString(), QStringLiteral("Stav"));

    // Picks the type, the Termíny application and the Konec parameter. Picking the parameter fills
    // the name and a template with its syspar and a quoted date value.
    const auto define = [] {
        WhenModal<TFrmiParfil>([](TFrmiParfil& dialog) {
            Pick(*dialog.etypobj, QStringLiteral("Zakázka"));
            Pick(*dialog.eAplikace, QStringLiteral("Termíny"));
            EXPECT_EQ(Items(*dialog.esyspar), (QStringList{QStringLiteral("Termín"), QStringLiteral("Konec"), QStringLiteral("Poznámka")}));
            Pick(*dialog.esyspar, QStringLiteral("Konec"));
            EXPECT_EQ(dialog.enazpar->text(), QStringLiteral("Konec"));
            EXPECT_TRUE(dialog.eInsele->toPlainText().contains(QStringLiteral("syspar=422 AND valdat [znamen] '[hodnot]'")))
                << dialog.eInsele->toPlainText().toStdString();
            dialog.actOK->trigger();
        });
    };
    // A user who is no administrator: the template is refused and nothing is stored.
    define();
    // The add action runs the dialog and stores what it gives.
    form.actAdd->trigger();
    EXPECT_EQ(errors.count, 1);
    EXPECT_TRUE(errors.last.text.contains(QStringLiteral("správce"))) << errors.last.text.toStdString();
    // The non-administrator's definition is refused ("správce"), and neither the table nor the
    // list grows.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parfil WHERE syspar=422")), 0);
    EXPECT_EQ(definitions->Count(), 3);

    m_context.administrator = true;
    define();
    // The same definition, now made by an administrator.
    form.actAdd->trigger();
    EXPECT_EQ(errors.count, 1) << errors.last.text.toStdString();
    // Saved with type 40 and the name Konec, and shown as a fourth grid row; the error count has
    // not moved.
    EXPECT_EQ(Committed(QStringLiteral("SELECT typobj, nazpar FROM parfil WHERE syspar=422")), QStringList{QStringLiteral("40|Konec")});
    EXPECT_EQ(form.GrdMain->RowLimit(), 4);
}

} // namespace
} // namespace beacon
