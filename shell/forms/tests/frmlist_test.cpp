// List windows: the rows of a list in the grid, the column factory, picking a row, sorting by the
// headers and the confirmation before a delete.
#include "shell/forms/frmlist.h"

#include "records/recordbase.h"
#include "shell/testing/scriptedui.h"
#include "qstringprint.h"
#include "testing/testcontext.h"

#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace beacon {
namespace {

using coretest::TestContext;

// A list window with two sortable columns, nazev and pocet, declared in InitList.
class TFrmOrganisations : public TFrmListObject
{
public:
    TFrmOrganisations() : TFrmListObject(QStringLiteral("FrmOrganisations")) {}
    void InitList() override
    {
        // Width 0 takes the default for the field kind, as the factory test below shows; Sorted
        // lets a header click sort by the column.
        AddColumn(QStringLiteral("nazev"), QStringLiteral("Název"), zft_string, 0, wsFixed)->Sorted = true;
        AddColumn(QStringLiteral("pocet"), QStringLiteral("Zaměstnanců"), zft_integer, 0, wsFixed)->Sorted = true;
    }
};

// Builds the list in memory, with no database: each row becomes an item with a string nazev and an
// integer pocet, and the list takes ownership of it.
std::unique_ptr<TSQLListObject> Organisations(std::initializer_list<std::pair<const char*, int>> rows)
{
    auto list = std::make_unique<TSQLListObject>();
    for (const auto& [name, count] : rows) {
        auto item = std::make_unique<TSQLItemObject>();
        item->GetFields().AddField(QStringLiteral("nazev"), zft_string, QString::fromUtf8(name));
        item->GetFields().AddField(QStringLiteral("pocet"), zft_integer, QString::number(count));
        list->AdoptItem(std::move(item));
    }
    return list;
}

QString Cell(TFrmList& form, int row, int col)
{
    // Rows are counted from 1 as in the grid, while the model counts from 0, hence row - 1; col is
    // counted from 0.
    return form.GrdMain->model()->index(row - 1, col).data().toString();
}

TEST(ColumnFactory, EachFieldKindGetsItsHeaderAndWidth)
{
    struct Case
    {
        int kind;
        int width;
        const char* headerClass;
        int expectedWidth;
        TCellWidthStyle expectedStyle;
    };
    // Width 0 picks a default per kind, and strings and memos then take wsSpace whatever style is
    // passed; an explicit width keeps the style, so string with 150 gives 150 and wsFixed.
    const Case cases[] = {
        {zft_integer, 0, "int", 80, wsFixed},  {zft_boolean, 0, "int", 20, wsFixed},
        {zft_smallint, 0, "int", 40, wsFixed}, {zft_date, 0, "date", 80, wsFixed},
        {zft_datetime, 0, "date", 120, wsFixed}, {zft_float, 0, "float", 80, wsFixed},
        {zft_memo, 0, "memo", 0, wsSpace},    {zft_string, 0, "str", 80, wsSpace},
        {zft_string, 150, "str", 150, wsFixed},
    };
    for (const Case& c : cases) {
        TTvGrdHdrList list;
        TTvGrdHdr* header = AddGridColumn(list, QStringLiteral("pole"), QStringLiteral("Pole"), c.kind, c.width, wsFixed);
        // Anything that is none of the four header classes counts as "str".
        const char* cls = dynamic_cast<TTvGrdIntHdr*>(header)     ? "int"
                          : dynamic_cast<TTvGrdDateHdr*>(header)  ? "date"
                          : dynamic_cast<TTvGrdFloatHdr*>(header) ? "float"
                          : dynamic_cast<TTvGrdMemoHdr*>(header)  ? "memo"
                                                                  : "str";
        EXPECT_STREQ(cls, c.headerClass) << c.kind;
        EXPECT_EQ(header->ColumnWidth(), c.expectedWidth) << c.kind;
        EXPECT_EQ(header->WidthStyle, c.expectedStyle) << c.kind;
        EXPECT_EQ(header->Name(), QStringLiteral("gh_pole"));
        EXPECT_EQ(header->MinWidth, 20);
        // Asking again for a field that already has a column returns that header and ignores the
        // new caption, kind, width and style.
        EXPECT_EQ(AddGridColumn(list, QStringLiteral("pole"), QStringLiteral("Jiné"), zft_float, 5, wsSpace), header);
        EXPECT_EQ(header->Caption(), QStringLiteral("Pole")) << "a second call changes nothing";
    }
}

TEST(ListWindow, ShowsTheRowsOfItsListAndAnEmptyListShowsTheHeaderOnly)
{
    TFrmOrganisations form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("SEZNAM"));
    EXPECT_TRUE(form.StartsMaximized());
    EXPECT_TRUE(form.FreesOnClose());
    auto empty = Organisations({});
    form.SetList(empty.get());
    EXPECT_EQ(form.GrdMain->model()->rowCount(), 0);
    // An empty list shows no rows but still both columns from InitList.
    EXPECT_EQ(form.GrdMain->model()->columnCount(), 2);

    auto list = Organisations({{"Alfa a.s.", 12}, {"Beta s.r.o.", 3}});
    form.SetList(list.get());
    EXPECT_EQ(Cell(form, 1, 0), QStringLiteral("Alfa a.s."));
    EXPECT_EQ(Cell(form, 2, 1), QStringLiteral("3"));
    ASSERT_EQ(form.MergedMenus().size(), 1);
    EXPECT_EQ(form.MergedMenus().first()->title(), QStringLiteral("Položky"));
    EXPECT_EQ(form.MergedMenus().first()->actions().size(), 3);
}

TEST(ListWindow, ClickingTheHeadersSortsTheList)
{
    TFrmOrganisations form;
    auto list = Organisations({{"Cyril", 1}, {"Adam", 2}, {"Bedřich", 2}});
    form.SetList(list.get());
    // A click with no modifier starts a new sort on count, and Ctrl adds the name after it; a
    // second Ctrl click on name turns it to descending, so Cyril with count 1 comes first, then
    // Bedřich and Adam with count 2.
    form.GrdMain->HeaderClicked(1, Qt::NoModifier);                 // count ascending
    form.GrdMain->HeaderClicked(0, Qt::ControlModifier);            // then name ascending
    form.GrdMain->HeaderClicked(0, Qt::ControlModifier);            // name descending
    EXPECT_EQ(Cell(form, 1, 0), QStringLiteral("Cyril"));
    EXPECT_EQ(Cell(form, 2, 0), QStringLiteral("Bedřich"));
    EXPECT_EQ(Cell(form, 3, 0), QStringLiteral("Adam"));
}

TEST(ListWindow, TheColumnClickedFirstSortsFirst)
{
    TFrmOrganisations form;
    auto list = Organisations({{"Adam", 2}, {"Cyril", 1}, {"Bedřich", 2}, {"Dana", 1}});
    form.SetList(list.get());
    // Sort priority follows the order of clicks, not the order of columns.
    form.GrdMain->HeaderClicked(1, Qt::NoModifier);      // employees first, though it stands right
    form.GrdMain->HeaderClicked(0, Qt::ControlModifier); // then the name
    // Count 1 gives Cyril and Dana, count 2 gives Adam and Bedřich, each pair ordered by name.
    const QStringList byCountThenName{"Cyril", "Dana", "Adam", "Bedřich"};
    QStringList shown;
    for (int row = 1; row <= 4; ++row)
        shown << Cell(form, row, 0);
    EXPECT_EQ(shown, byCountThenName);

    // Ctrl on a column that is already sorted flips its direction but keeps it first: count 2 then
    // count 1, with names still ascending.
    form.GrdMain->HeaderClicked(1, Qt::ControlModifier); // employees descending keeps its priority
    shown.clear();
    for (int row = 1; row <= 4; ++row)
        shown << Cell(form, row, 0);
    EXPECT_EQ(shown, (QStringList{"Adam", "Bedřich", "Cyril", "Dana"}));
}

TEST(ListWindow, PickingTheFirstRowStoresSelectZero)
{
    TestContext context;
    AppContextScope scope(&context);
    context.settings["select"] = QStringLiteral("5"); // left from an earlier pick
    // Made with new because the form frees itself on close.
    auto* form = new TFrmOrganisations;
    auto list = Organisations({{"Alfa", 1}, {"Beta", 2}});
    form->SetList(list.get());
    QString selectWhileOpen;
    // This runs inside PickFromList's wait: it reads the setting while the window is open, then
    // picks grid row 1.
    QTimer::singleShot(0, form, [&] {
        selectWhileOpen = context.settings["select"];
        form->GrdMain->SetActiveRow(1);
        form->actSelect->trigger();
    });
    // Grid row 1 comes back as index 0; while the window is open the setting holds "-1" instead of
    // the earlier pick.
    EXPECT_EQ(PickFromList(*form), 0);
    EXPECT_EQ(selectWhileOpen, QStringLiteral("-1"));
    EXPECT_EQ(context.settings["select"], QStringLiteral("0"));
}

TEST(ListWindow, DeletingAsksFirstAndANoKeepsTheRow)
{
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    // The scripted UI answers No to the confirmation.
    ui->answers.push_back(UiAnswer::No);
    TFrmOrganisations form;
    auto list = Organisations({{"Alfa", 1}});
    form.SetList(list.get());
    form.GrdMain->SetActiveRow(1);
    form.actDel->trigger();
    EXPECT_EQ(ui->questions, QStringList{QStringLiteral("Opravdu chcete odstranit vybraný záznam?")});
    // With No the list still holds its only row.
    EXPECT_EQ(list->Count(), 1);
}

} // namespace
} // namespace beacon
