// Code lists on embedded Firebird: the merge of system and user rows (each written back to its own
// table), look-ups that find nothing, and the numbering of new values when the numbers have gaps or
// another user took the next number meanwhile.
#include "testing/runningclient.h"

#include "definitions/codelists.h"

using namespace beacon;
using namespace beacon::rightstest;

namespace {

class RightsCodeLists : public RightsFixture
{
protected:
    void SetUp() override
    {
        RightsFixture::SetUp();
        Exec(QStringLiteral(
            "INSERT INTO cislst (ident, typpro, cisnam, sysgrp) VALUES (12, 'A', 'Barvy', 4);\n"
            "INSERT INTO cislst (ident, typpro, cisnam, sysgrp) VALUES (13, 'A', 'Auta', 0);\n"
            "INSERT INTO usrlst (ident, typpro, cisnam, sysgrp) VALUES (5001, 'A', 'Moje', 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (1, 12, 1, 'červená', 10, 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (2, 12, 2, 'zelená', 20, 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (3, 12, 3, 'modrá', 30, 0);\n"
            "INSERT INTO usrval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (5001, 12, 4, 'moje žlutá', 25, 0);\n"));
    }

    std::unique_ptr<TQDMCislstList> LoadLists()
    {
        auto lists = NewSQLObject<TQDMCislstList>();
        lists->SetModel(m_model.get());
        lists->LoadSQL(QStringLiteral("SELECT * FROM cislst ORDER BY typpro, cisnam"));
        return lists;
    }

    static QStringList Captions(const TQDMCisvalList& values)
    {
        QStringList captions;
        for (int i = 0; i < values.Count(); ++i)
            captions << values.GetValue(i)->Caption() + (values.GetValue(i)->IsSystem() ? QString() : QStringLiteral(" (u)"));
        return captions;
    }
};

TEST_F(RightsCodeLists, SystemAndUserRowsMergeSortAndGoBackToTheirTables)
{
    auto lists = LoadLists();
    // Lists sorted by typpro, cisnam; the user list is marked as such.
    QStringList names;
    for (int i = 0; i < lists->Count(); ++i)
        names << lists->GetList(i)->FieldByName(QStringLiteral("cisnam"))->GetText() +
                     (lists->GetList(i)->IsSystem() ? QString() : QStringLiteral(" (u)"));
    EXPECT_EQ(names, QStringList({QStringLiteral("Auta"), QStringLiteral("Barvy"), QStringLiteral("Moje (u)")}));

    TQDMCisvalList* values = lists->GetValues(12);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(Captions(*values), QStringList({QStringLiteral("červená"), QStringLiteral("zelená"),
                                              QStringLiteral("moje žlutá (u)"), QStringLiteral("modrá")}));
    EXPECT_EQ(lists->FindValueCaption(12, 4), QStringLiteral("moje žlutá"));

    // Each edited row is written to the table it came from.
    for (int value : {2, 4}) {
        TQDMCisvalItem* item = values->FindValue(value);
        ASSERT_NE(item, nullptr);
        item->BeginEdit();
        item->FieldByName(QStringLiteral("ciscap"))->SetText(QStringLiteral("nová %1").arg(value));
        item->EndEdit();
    }
    lists->FindList(12)->Save();
    EXPECT_EQ(Rows(QStringLiteral("SELECT cisval, ciscap FROM cisval WHERE cislst = 12 ORDER BY cisval")),
              QStringList({QStringLiteral("1:červená"), QStringLiteral("2:nová 2"), QStringLiteral("3:modrá")}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT cisval, ciscap FROM usrval WHERE cislst = 12")),
              QStringList({QStringLiteral("4:nová 4")}));
}

TEST_F(RightsCodeLists, AConditionOnTheColumnNamedLikeTheTableReadsBothTables)
{
    // The column cisval of the condition stays a column in the user table's statement.
    auto values = NewSQLObject<TQDMCisvalList>();
    values->SetModel(m_model.get());
    values->LoadSQL(QStringLiteral("SELECT * FROM cisval WHERE cislst=12 AND cisval>=3 ORDER BY cisord"));
    EXPECT_EQ(Captions(*values), QStringList({QStringLiteral("moje žlutá (u)"), QStringLiteral("modrá")}));
    EXPECT_EQ(UserTableStatement(QStringLiteral("select * from CISVAL c join cisval d on c.cisval=d.cisval where cisval.cisval=1"),
                                 QStringLiteral("cisval"), QStringLiteral("usrval")),
              QStringLiteral("select * from usrval c join usrval d on c.cisval=d.cisval where cisval.cisval=1"));
}

TEST_F(RightsCodeLists, MissingListsAndValuesGiveNothing)
{
    auto lists = LoadLists();
    EXPECT_EQ(lists->FindList(99), nullptr);
    EXPECT_EQ(lists->GetValues(99), nullptr);
    EXPECT_EQ(lists->FindValue(12, 99), nullptr);
    EXPECT_EQ(lists->FindValueCaption(99, 1), QString());
    EXPECT_EQ(lists->FindValueCaption(12, 99), QString());
    QString text = QStringLiteral("x");
    lists->GetValueCaption(12, 99, text);
    EXPECT_EQ(text, QString());
    // Saving a list whose values were never opened leaves them alone.
    EXPECT_EQ(lists->FindList(13)->LoadedValues(), nullptr);
}

TEST_F(RightsCodeLists, NewValuesTakeTheHighestNumberPlusOne)
{
    struct Case
    {
        const char* name;
        QList<int> numbers; // existing values of list 13 (sort position = number × 10)
        int deleteNumber;   // a value deleted from the list before the new one is made (0: none)
        int value;
        int order;
    };
    const Case cases[] = {
        {"contiguous", {1, 2, 3}, 0, 4, 40},
        {"gap below the count", {1, 2, 4}, 0, 5, 50}, // by count it would be 4, a duplicate
        {"empty list", {}, 0, 1, 10},
        {"deleted highest not reused", {1, 2, 7}, 7, 8, 80},
    };
    int ident = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(QStringLiteral("DELETE FROM cisval WHERE cislst = 13;"));
        for (int number : c.numbers)
            Exec(QStringLiteral("INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (%1, 13, %2, 'v%2', %3, 0);")
                     .arg(++ident)
                     .arg(number)
                     .arg(number * 10));
        auto lists = LoadLists();
        TQDMCislstItem* list = lists->FindList(13);
        ASSERT_NE(list, nullptr);
        TQDMCisvalList& values = list->GetValues();
        if (c.deleteNumber)
            values.DeleteItem(values.IndexOf(values.FindValue(c.deleteNumber)));
        auto* item = static_cast<TQDMCisvalItem*>(values.NewItem());
        item->SetModel(m_model.get());
        item->InitNew();
        item->SetNew(true);
        item->BeginEdit();
        item->FieldByName(QStringLiteral("ciscap"))->SetText(QStringLiteral("nová"));
        item->EndEdit();
        EXPECT_EQ(item->Value(), c.value);
        EXPECT_EQ(item->FieldByName(QStringLiteral("cisord"))->GetAsInteger(), c.order);
        list->Save();
        // Written to cisval (a value the program makes is a system row), in list 13.
        EXPECT_EQ(Value(QStringLiteral("SELECT cisval FROM cisval WHERE cislst = 13 AND ciscap = 'nová'")),
                  QString::number(c.value));
    }
}

TEST_F(RightsCodeLists, ANumberTakenMeanwhileByAnotherUserIsNotGivenTwice)
{
    auto lists = LoadLists();
    TQDMCislstItem* list = lists->FindList(12);
    TQDMCisvalList& values = list->GetValues(); // 1, 2, 3 and the user's 4
    auto* item = static_cast<TQDMCisvalItem*>(values.NewItem());
    item->SetModel(m_model.get());
    item->InitNew();
    item->SetNew(true);
    EXPECT_EQ(item->Value(), 5);
    item->BeginEdit();
    item->FieldByName(QStringLiteral("ciscap"))->SetText(QStringLiteral("moje"));
    item->EndEdit();

    // Another client adds value 5 (and 6) to the user table in the meantime.
    auto other = Open();
    other->ExecScriptText(QStringLiteral(
        "INSERT INTO usrval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (5002, 12, 5, 'cizí', 50, 0);\n"
        "INSERT INTO usrval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (5003, 12, 6, 'cizí 2', 60, 0);\n"));

    list->Save();
    EXPECT_EQ(item->Value(), 7);
    // The list's own group is handed to its system values whose group was 0.
    EXPECT_EQ(Rows(QStringLiteral("SELECT cisval, sysgrp FROM cisval WHERE cislst = 12 ORDER BY cisval")),
              QStringList({QStringLiteral("1:4"), QStringLiteral("2:4"), QStringLiteral("3:4"), QStringLiteral("7:4")}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT cisval, sysgrp FROM usrval WHERE cislst = 12 ORDER BY cisval")),
              QStringList({QStringLiteral("4:0"), QStringLiteral("5:0"), QStringLiteral("6:0")}));
}

TEST_F(RightsCodeLists, TheGlobalObjectCachesTheLists)
{
    TQDMCislstList& lists = GetCodeLists(*global);
    EXPECT_EQ(&GetCodeLists(), &lists);
    EXPECT_EQ(lists.FindValueCaption(12, 3), QStringLiteral("modrá"));
}

} // namespace
