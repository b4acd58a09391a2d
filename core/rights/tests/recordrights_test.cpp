// Record rights on embedded Firebird with an example record class that has an owner and a group:
// the rights of the owner, of members with each single right and of non-members; the read-rights
// condition of list queries (a user condition with OR cannot get round it); removal through the
// recycle group, back out of it, and for good; granting rights to members.
#include "testing/runningclient.h"

#include "rights/recordrights.h"

using namespace beacon;
using namespace beacon::rightstest;

namespace {

// A record with an owner and a group, as every parameter-driven record has.
class TPendenItem : public TSQLItemObject
{
public:
    QString GetTableName() const override { return QStringLiteral("rtsrec"); }
    bool HasRight(const QString& right, int user = 0) { return RecordHasRight(*this, m_rights, right, user); }
    bool Remove() override { return RemoveRecord(*this, m_rights, Hooks); }

    TRemoveHooks Hooks;

private:
    TRecordRights m_rights;
};

class TPendenList : public TSQLListObject
{
public:
    TPendenList()
    {
        SetTableName(QStringLiteral("rtsrec"));
        SetItemClass<TPendenItem>();
    }
    // The records the current user may read among those the condition selects.
    void LoadReadable(const QString& condition)
    {
        LoadSQL(AddReadRightsCondition(QStringLiteral("SELECT * FROM rtsrec WHERE ") + condition +
                                           QStringLiteral(" ORDER BY ident"),
                                       App().CurrentUserIdent()));
    }
    TPendenItem* Find(int ident) const { return static_cast<TPendenItem*>(FindById(ident)); }
};

class Rights : public RightsFixture
{
protected:
    void SetUp() override
    {
        RightsFixture::SetUp();
        // Groups 1 (recycle), 5 and 6. Users: 3 administrator, 7 and 9 owners, 8, 10, 11 members of
        // group 5 with one right each (8 read, 9 write, 10 delete, 11 create), 12 in no group.
        Exec(QStringLiteral(
            "INSERT INTO cislst (ident, cisnam, sysgrp) VALUES (59, 'Skupiny uživatelů', 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (1, 59, 1, 'Koš', 10, 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (2, 59, 5, 'Obchod', 50, 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (3, 59, 6, 'Vedení', 60, 0);\n"
            "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (1, 1, 3, 1, 1, 1, 1);\n"
            "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (2, 5, 8, 1, 0, 0, 0);\n"
            "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (3, 5, 9, 0, 1, 0, 0);\n"
            "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (4, 5, 10, 0, 0, 1, 0);\n"
            "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (5, 5, 11, 0, 0, 0, 1);\n"
            "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (6, 6, 9, 1, 1, 1, 1);\n"
            "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (7, 5, 7, 1, 0, 0, 0);\n"
            "INSERT INTO rtsrec (ident, typobj, nazev, usride, sysgrp) VALUES (1, 4, 'A', 7, 5);\n"
            "INSERT INTO rtsrec (ident, typobj, nazev, usride, sysgrp) VALUES (2, 4, 'B', 9, 6);\n"
            "INSERT INTO rtsrec (ident, typobj, nazev, usride, sysgrp) VALUES (3, 4, 'C', 7, 77);\n"));
    }

    void LogIn(int user) { global->SetCurrentUser(user, QStringLiteral("u%1").arg(user), 0); }

    std::unique_ptr<TPendenList> Readable(const QString& condition = QStringLiteral("1=1"))
    {
        auto list = NewSQLObject<TPendenList>();
        list->SetModel(&global->GetConnection());
        list->LoadReadable(condition);
        return list;
    }

    static QList<int> Idents(const TSQLListObject& list)
    {
        QList<int> idents;
        for (int i = 0; i < list.Count(); ++i)
            idents << list.GetItem(i)->Ident();
        return idents;
    }

    // Every record, whatever the rights (as the service loads them).
    std::unique_ptr<TPendenList> All()
    {
        auto list = NewSQLObject<TPendenList>();
        list->SetModel(&global->GetConnection());
        list->LoadSQL(QStringLiteral("SELECT * FROM rtsrec ORDER BY ident"));
        return list;
    }
};

TEST_F(Rights, OwnerMembersWithEachRightAndNonMembers)
{
    const QStringList rights = {Right::Read, Right::Write, Right::Delete, Right::Create};
    const struct
    {
        int record;
        int user;
        const char* allowed; // one letter per right: r w d c, "-" where not allowed
    } cases[] = {
        {1, 7, "rwdc"},  // the owner
        {3, 7, "rwdc"},  // the owner, in a group that does not exist
        {1, 8, "r---"},  // members of group 5 with one right each
        {1, 9, "-w--"},
        {1, 10, "--d-"},
        {1, 11, "---c"},
        {1, 12, "----"}, // in no group
        {2, 8, "----"},  // a member of group 5 only
        {3, 8, "----"},  // the group does not exist
    };
    auto all = All();
    for (const auto& c : cases) {
        TPendenItem* record = all->Find(c.record);
        for (int i = 0; i < 4; ++i) {
            const bool expected = c.allowed[i] != '-';
            // Asked for the user by ident, and as the logged-in user.
            LogIn(3);
            EXPECT_EQ(record->HasRight(rights[i], c.user), expected) << c.record << " " << c.user << " " << qPrintable(rights[i]);
            LogIn(c.user);
            EXPECT_EQ(record->HasRight(rights[i]), expected) << c.record << " " << c.user << " " << qPrintable(rights[i]);
        }
    }
}

TEST_F(Rights, TheOwnerOfAnEditIsTheOwnerFromBeforeIt)
{
    auto all = All();
    TPendenItem* record = all->Find(1);
    LogIn(8);
    record->BeginEdit();
    record->FieldByName(QStringLiteral("usride"))->SetAsInteger(8);
    EXPECT_FALSE(record->HasRight(Right::Write)) << "still judged by the owner before the edit";
    record->EndEdit();
    EXPECT_TRUE(record->HasRight(Right::Write));
}

TEST_F(Rights, ChecksForOtherUsersLeaveTheCurrentUsersAnswer)
{
    auto all = All();
    TPendenItem* record = all->Find(1);
    LogIn(8);
    EXPECT_FALSE(record->HasRight(Right::Write)); // 8's own row, remembered
    EXPECT_TRUE(record->HasRight(Right::Write, 9));
    EXPECT_TRUE(record->HasRight(Right::Delete, 10));
    EXPECT_FALSE(record->HasRight(Right::Write));
    EXPECT_TRUE(record->HasRight(Right::Read));
}

TEST_F(Rights, NobodyLoggedInHasNoRights)
{
    Exec(QStringLiteral("INSERT INTO rtsrec (ident, typobj, nazev, usride, sysgrp) VALUES (4, 4, 'D', 0, 5);"));
    auto all = All();
    global->SetCurrentUser(0, QString(), 0);
    for (const QString& right : {Right::Read, Right::Write, Right::Delete, Right::Create})
        EXPECT_FALSE(all->Find(4)->HasRight(right)) << qPrintable(right);
}

TEST(RightsReadCondition, TheCallersConditionIsClosedInParentheses)
{
    const QString rights7 = QStringLiteral("((usride=7) OR (sysgrp IN (SELECT sysgrp FROM grpusr WHERE usride=7 AND isread=1)))");
    EXPECT_EQ(ReadRightsCondition(7), rights7);
    const struct
    {
        const char* text;
        const char* expected; // "%R" stands for the rights condition
    } cases[] = {
        {"SELECT * FROM penden WHERE 1=1", "SELECT * FROM penden WHERE (1=1) AND %R"},
        {"SELECT * FROM penden WHERE nazev='A' OR 1=1", "SELECT * FROM penden WHERE (nazev='A' OR 1=1) AND %R"},
        {"SELECT * FROM penden", "SELECT * FROM penden WHERE %R"},
        {"SELECT * FROM penden WHERE typobj=4 ORDER BY nazev", "SELECT * FROM penden WHERE (typobj=4) AND %R ORDER BY nazev"},
        {"SELECT * FROM penden ORDER BY nazev", "SELECT * FROM penden WHERE %R ORDER BY nazev"},
        {"select * from penden where ident in (select ident from penden where sysgrp=5) order by ident",
         "select * from penden WHERE (ident in (select ident from penden where sysgrp=5)) AND %R order by ident"},
        {"SELECT * FROM penden WHERE nazev = 'x) OR (1=1 -- ; order'", "SELECT * FROM penden WHERE (nazev = 'x) OR (1=1 -- ; order') AND %R"},
        {"SELECT * FROM penden WHERE ", "SELECT * FROM penden WHERE %R"},
        // Operators that contain words of trailing clauses stay in the condition.
        {"SELECT * FROM penden WHERE nazev STARTING WITH 'A' ORDER BY nazev",
         "SELECT * FROM penden WHERE (nazev STARTING WITH 'A') AND %R ORDER BY nazev"},
        {"SELECT * FROM penden WHERE nazev CONTAINING 'for' OR nazev SIMILAR TO 'A%'",
         "SELECT * FROM penden WHERE (nazev CONTAINING 'for' OR nazev SIMILAR TO 'A%') AND %R"},
        {"SELECT * FROM penden WHERE nazev STARTING 'A' FOR UPDATE WITH LOCK",
         "SELECT * FROM penden WHERE (nazev STARTING 'A') AND %R FOR UPDATE WITH LOCK"},
        {"SELECT * FROM penden WHERE 1=1 WITH LOCK", "SELECT * FROM penden WHERE (1=1) AND %R WITH LOCK"},
        {"SELECT * FROM penden WHERE nazev = q'<x') OR (1=1 -- >'", "SELECT * FROM penden WHERE (nazev = q'<x') OR (1=1 -- >') AND %R"},
    };
    for (const auto& c : cases) {
        const QString expected = QString::fromUtf8(c.expected).replace(QStringLiteral("%R"), rights7);
        EXPECT_EQ(AddReadRightsCondition(QString::fromUtf8(c.text), 7), expected) << c.text;
    }
    // Conditions that could close the parentheses early or cut the rights off are refused.
    for (const char* text : {"SELECT * FROM penden WHERE 1=1) OR (1=1", "SELECT * FROM penden WHERE (1=1",
                             "SELECT * FROM penden WHERE 1=1 --", "SELECT * FROM penden WHERE 1=1 /* x */",
                             "SELECT * FROM penden WHERE 1=1; DELETE FROM penden", "SELECT * FROM penden WHERE nazev='x",
                             "SELECT * FROM penden WHERE 1=1 UNION SELECT * FROM penden",
                             "SELECT * FROM penden WHERE 1=1 WHERE 2=2"}) {
        EXPECT_FALSE(MessageOf([&] { AddReadRightsCondition(QString::fromUtf8(text), 7); }).isEmpty()) << text;
    }
    // The refusal reads as written, in Czech.
    EXPECT_EQ(MessageOf([] { AddReadRightsCondition(QStringLiteral("SELECT * FROM penden WHERE (1=1"), 7); }),
              QStringLiteral("Podmínku dotazu nelze použít (závorky): SELECT * FROM penden WHERE (1=1"));
}

TEST_F(Rights, AQLiteralCannotTakeAConditionOutOfTheRights)
{
    LogIn(8); // may read group 5 only
    // Read with a quote toggled at every "'", the q-literal would end early and the rest would
    // close the parentheses and comment the rights out.
    EXPECT_EQ(MessageOf([&] { Readable(QStringLiteral("1=1 OR 'a' = q'<'>') -- '")); }),
              QStringLiteral("Podmínku dotazu nelze použít (komentář): SELECT * FROM rtsrec WHERE 1=1 OR 'a' = q'<'>') -- ' "
                             "ORDER BY ident"));
    EXPECT_EQ(Idents(*Readable(QStringLiteral("nazev = q'<x') OR (1=1 -- >' OR 1=1"))), QList<int>({1}));
    EXPECT_EQ(Idents(*Readable(QStringLiteral("nazev STARTING WITH 'A' OR nazev STARTING WITH 'B'"))), QList<int>({1}));
}

TEST_F(Rights, AConditionWithOrCannotReadOtherRecords)
{
    LogIn(8); // may read group 5 only
    const QString escape = QStringLiteral("nazev='A' OR 1=1 OR nazev='B'");
    EXPECT_EQ(Idents(*Readable(escape)), QList<int>({1}));
    EXPECT_EQ(Idents(*Readable(QStringLiteral("nazev='B' OR sysgrp=6"))), QList<int>());

    // The condition simply appended, as the statement would read without the parentheses, would
    // have loaded record 2 of group 6.
    auto naive = NewSQLObject<TPendenList>();
    naive->SetModel(&global->GetConnection());
    naive->LoadSQL(QStringLiteral("SELECT * FROM rtsrec WHERE ") + escape + QStringLiteral(" AND ") + ReadRightsCondition(8) +
                   QStringLiteral(" ORDER BY ident"));
    EXPECT_EQ(Idents(*naive), QList<int>({1, 2, 3}));

    LogIn(9);
    EXPECT_EQ(Idents(*Readable(escape)), QList<int>({2})); // his own record; no read right in group 5
    LogIn(7);
    EXPECT_EQ(Idents(*Readable(escape)), QList<int>({1, 3}));
}

TEST_F(Rights, RemovalThroughTheRecycleGroupAndBack)
{
    // Without the delete right nothing happens.
    LogIn(8);
    auto list = Readable();
    int hidden = 0;
    int childrenMarked = 0;
    const auto hook = [&](TPendenItem* record) {
        record->Hooks.HideInList = [&] { ++hidden; };
        record->Hooks.MarkChildrenDeleted = [&] { ++childrenMarked; };
    };
    hook(list->Find(1));
    EXPECT_FALSE(list->Find(1)->Remove());
    EXPECT_EQ(Value(QStringLiteral("SELECT usride || ':' || sysgrp FROM rtsrec WHERE ident = 1")), QStringLiteral("7:5"));

    // The owner's removal moves the record to the recycle group and saves it at once.
    LogIn(7);
    list = Readable();
    hook(list->Find(1));
    EXPECT_TRUE(list->Find(1)->Remove());
    EXPECT_EQ(Value(QStringLiteral("SELECT usride || ':' || sysgrp FROM rtsrec WHERE ident = 1")), QStringLiteral("2:1"));
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(childrenMarked, 0);
    EXPECT_EQ(Idents(*Readable()), QList<int>({3})) << "the former owner no longer reads it";

    // The administrator (a member of the recycle group) sees it there and moves it back.
    LogIn(3);
    list = Readable();
    EXPECT_EQ(Idents(*list), QList<int>({1}));
    TPendenItem* record = list->Find(1);
    record->BeginEdit();
    record->FieldByName(QStringLiteral("usride"))->SetAsInteger(7);
    record->FieldByName(QStringLiteral("sysgrp"))->SetAsInteger(5);
    record->EndEdit();
    list->Save();
    LogIn(7);
    EXPECT_EQ(Idents(*Readable()), QList<int>({1, 3}));
    LogIn(8);
    EXPECT_EQ(Idents(*Readable()), QList<int>({1}));

    // Removed again, and then removed from the recycle group: deleted for good with its children.
    LogIn(7);
    list = Readable();
    ASSERT_TRUE(list->Find(1)->Remove());
    LogIn(3);
    list = Readable();
    hook(list->Find(1));
    EXPECT_TRUE(list->Find(1)->Remove());
    EXPECT_EQ(childrenMarked, 1);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->DeletedCount(), 1);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM rtsrec WHERE ident = 1")), QStringLiteral("1")) << "until the list is saved";
    list->Save();
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM rtsrec WHERE ident = 1")), QStringLiteral("0"));

    // A record never saved just leaves its list.
    LogIn(7);
    list = Readable();
    auto* fresh = static_cast<TPendenItem*>(list->NewItem());
    fresh->SetModel(list->Connection());
    fresh->InitNew();
    fresh->SetNew(true);
    fresh->BeginEdit();
    fresh->FieldByName(QStringLiteral("usride"))->SetAsInteger(7);
    fresh->FieldByName(QStringLiteral("sysgrp"))->SetAsInteger(5);
    fresh->EndEdit();
    EXPECT_EQ(list->Count(), 2);
    EXPECT_TRUE(fresh->Remove());
    EXPECT_EQ(list->Count(), 1);
    list->Save();
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM rtsrec")), QStringLiteral("2"));
}

TEST_F(Rights, GrantingRightsToMembers)
{
    TQDMSysgrpList& groups = GetUserGroups(*global);
    ASSERT_NE(groups.FindGroup(5), nullptr);
    EXPECT_EQ(groups.FindGroup(7), nullptr);
    groups.FindGroup(5)->Grant(12, true, false, true, false);
    groups.FindGroup(5)->Grant(8, true, true, false, false); // an existing row changes
    groups.GrantAll(13);
    for (int i = 0; i < groups.Count(); ++i)
        groups.GetGroup(i)->Save();
    EXPECT_EQ(Rows(QStringLiteral("SELECT sysgrp, usride, isread, iswrit, isdele, iscrea FROM grpusr "
                                  "WHERE usride IN (8, 12, 13) ORDER BY usride, sysgrp")),
              QStringList({QStringLiteral("5:8:1:1:0:0"), QStringLiteral("5:12:1:0:1:0"), QStringLiteral("1:13:1:1:1:1"),
                           QStringLiteral("5:13:1:1:1:1"), QStringLiteral("6:13:1:1:1:1")}));
    QFile log(global->LogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Přidáno oprávnění pro 12")));

    // A record of group 5 now answers user 12 by the new row.
    LogIn(12);
    auto all = All();
    EXPECT_TRUE(all->Find(1)->HasRight(Right::Delete));
    EXPECT_FALSE(all->Find(1)->HasRight(Right::Write));
}

} // namespace
