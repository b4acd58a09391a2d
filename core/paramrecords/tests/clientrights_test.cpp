// The rights of a logged-in user of the running client on parameter-driven records beyond the
// list's read condition: a record loaded by its ident needs the read right, and the owner and the
// group of a record change only by its owner or an administrator, never through the write right.
#include "testing/runningclient.h"

#include "paramrecords/paramrecord.h"

using namespace beacon;
using namespace beacon::rightstest;

namespace {

// A parameter-driven record of the example table (object type 4, no parameters).
class TRtsrecItem : public TQDMParametryItem
{
public:
    QString GetTableName() const override { return QStringLiteral("rtsrec"); }
    void Create(TSQLObject* owner) override
    {
        TQDMParametryItem::Create(owner);
        SetTableCode(99);
        if (!owner)
            SetObjectType(4);
    }
};

class ClientRights : public RightsFixture
{
protected:
    void SetUp() override
    {
        RightsFixture::SetUp();
        // Group 5: users 8 and 3 (the administrator) read, user 13 reads and writes. Record 1 of user 7 in group 5, record 3
        // of user 7 in group 77, which nobody else may read.
        Exec(QStringLiteral(
            "INSERT INTO cislst (ident, cisnam, sysgrp) VALUES (59, 'Skupiny uživatelů', 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (1, 59, 1, 'Koš', 10, 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (2, 59, 5, 'Obchod', 50, 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp) VALUES (3, 59, 6, 'Vedení', 60, 0);\n"
            "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (2, 5, 8, 1, 0, 0, 0);\n"
            "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (3, 5, 13, 1, 1, 0, 0);\n"
            "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (4, 5, 3, 1, 0, 0, 0);\n"
            "INSERT INTO rtsrec (ident, typobj, nazev, usride, sysgrp) VALUES (1, 4, 'A', 7, 5);\n"
            "INSERT INTO rtsrec (ident, typobj, nazev, usride, sysgrp) VALUES (3, 4, 'C', 7, 77);\n"));
    }

    void LogIn(int user, const QString& name = QString())
    {
        global->SetCurrentUser(user, name.isEmpty() ? QStringLiteral("u%1").arg(user) : name, 0);
    }

    std::unique_ptr<TRtsrecItem> Record() const
    {
        auto record = NewSQLObject<TRtsrecItem>();
        record->SetModel(&global->GetConnection());
        return record;
    }
};

TEST_F(ClientRights, ARecordLoadedByItsIdentNeedsTheReadRight)
{
    LogIn(8);
    auto record = Record();
    record->LoadById(1);
    EXPECT_EQ(TextOrEmpty(*record, QStringLiteral("nazev")), QStringLiteral("A"));
    EXPECT_EQ(MessageOf([&] { record->LoadById(3); }), QStringLiteral("Nemáte oprávnění číst záznam 3 tabulky rtsrec."));
    EXPECT_EQ(record->Ident(), 0);
    EXPECT_EQ(record->FieldByName(QStringLiteral("nazev")), nullptr) << "nothing of the record stays";

    LogIn(7); // the owner
    record->LoadById(3);
    EXPECT_EQ(TextOrEmpty(*record, QStringLiteral("nazev")), QStringLiteral("C"));
}

TEST_F(ClientRights, OnlyTheOwnerOrAnAdministratorChangesOwnerAndGroup)
{
    const QString refused = QStringLiteral("Vlastníka a skupinu záznamu může změnit jen jeho vlastník nebo správce.");
    const struct
    {
        int user;
        const char* name;
        const char* column;
        const char* value;
        bool allowed;
        const char* stored; // nazev:usride:sysgrp afterwards
    } cases[] = {
        {13, "", "usride", "13", false, "A:7:5"}, // write right: he would lock the owner out
        {13, "", "sysgrp", "6", false, "A:7:5"},
        {13, "", "nazev", "B", true, "B:7:5"},    // values are what the write right changes
        {7, "", "sysgrp", "6", true, "A:7:6"},    // the owner
        {7, "", "usride", "13", true, "A:13:5"},
        {3, "administrator", "usride", "13", true, "A:13:5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.user).arg(QLatin1String(c.column)).toStdString());
        Exec(QStringLiteral("UPDATE rtsrec SET nazev='A', usride=7, sysgrp=5 WHERE ident=1;"));
        LogIn(c.user, QLatin1String(c.name));
        auto record = Record();
        record->LoadById(1);
        record->BeginEdit();
        record->FieldByName(QLatin1String(c.column))->SetText(QLatin1String(c.value));
        record->EndEdit();
        EXPECT_EQ(MessageOf([&] { record->Save(); }), c.allowed ? QString() : refused);
        EXPECT_EQ(Value(QStringLiteral("SELECT nazev, usride, sysgrp FROM rtsrec WHERE ident=1")), QLatin1String(c.stored));
    }
}

} // namespace
