// Users and the login on embedded Firebird: right and wrong passwords, login names in any case, a
// clear-text row replaced by a salted hash at its first good login, two users one after the other
// (the rights mask never carries over), the data upgrades of the missing builds, and the checks of
// user records.
#include "testing/runningclient.h"

#include "rights/users.h"
#include "rights/passwords.h"

using namespace beacon;
using namespace beacon::rightstest;

namespace {

class RightsLogin : public RightsFixture
{
protected:
    void SetUp() override
    {
        RightsFixture::SetUp();
        // Rights levels: 1 nothing, 2 prices and administration (24), 3 prices (8).
        Exec(QStringLiteral(
            "INSERT INTO cislst (ident, cisnam, sysgrp) VALUES (32, 'Přístupová oprávnění', 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (1, 32, 1, 'bez', 10, 0, 0);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (2, 32, 2, 'úplné', 20, 0, 24);\n"
            "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) VALUES (3, 32, 3, 'ceny', 30, 0, 8);\n"));
        AddUser(3, "jan", HashPassword(QStringLiteral("Jarní-slunce 1")), 2, "jan@firma.cz");
        AddUser(4, "petr", QStringLiteral("tajné"), 3, "petr@firma.cz"); // a row from before hashing
        AddUser(5, "eva", QString(), 1, "eva@firma.cz");                // no password
        AddUser(6, "host", QStringLiteral("host"), 9, "");               // a level code list 32 lacks
    }

    void AddUser(int ident, const char* login, const QString& password, int level, const char* mail)
    {
        TZelFields row;
        row.AddField(QStringLiteral("ident"), zft_integer)->SetAsInteger(ident);
        row.AddField(QStringLiteral("ncknam"), zft_string)->SetText(QLatin1String(login));
        row.AddField(QStringLiteral("realna"), zft_string)->SetText(QString::fromLatin1(login).toUpper());
        row.AddField(QStringLiteral("usrpwd"), zft_string)->SetText(password);
        row.AddField(QStringLiteral("secema"), zft_string)->SetText(QLatin1String(mail));
        row.AddField(QStringLiteral("sysusr"), zft_integer)->SetAsInteger(0);
        row.AddField(QStringLiteral("pripra"), zft_integer)->SetAsInteger(level);
        m_model->Insert(row, QStringLiteral("usride"));
    }

    QString StoredPassword(int ident) const
    {
        return Value(QStringLiteral("SELECT COALESCE(usrpwd, '') FROM usride WHERE ident = %1").arg(ident));
    }
};

TEST_F(RightsLogin, RightAndWrongPasswords)
{
    const struct
    {
        const char* login;
        const char* password;
        int user; // 0: refused
        std::uint32_t mask;
    } cases[] = {
        {"jan", "Jarní-slunce 1", 3, 24},
        {"JAN", "Jarní-slunce 1", 3, 24},   // the name in any case
        {"jan", "jarní-slunce 1", 0, 0},    // the password exactly
        {"jan", "Jarní-slunce 1 ", 0, 0},
        {"jan", "", 0, 0},
        {"eva", "", 5, 0},                  // no password set: only the empty one
        {"eva", "x", 0, 0},
        {"nikdo", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login + std::string(" / ") + c.password);
        global->SetCurrentUser(0, QString(), 0);
        global->SetSetting(QStringLiteral("email"), QString());
        const bool ok = CheckLogin(*global, QString::fromUtf8(c.login), QString::fromUtf8(c.password));
        EXPECT_EQ(ok, c.user != 0);
        EXPECT_EQ(global->CurrentUserIdent(), c.user);
        EXPECT_EQ(global->RightsMask(), c.mask);
        // The mail address is taken over only by a good login.
        EXPECT_EQ(global->GetSetting(QStringLiteral("email")).isEmpty(), c.user == 0);
    }
    // The stored hash was good: it stays as it was, and no empty row got one.
    EXPECT_TRUE(IsPasswordHash(StoredPassword(3)));
    EXPECT_EQ(StoredPassword(5), QString());
}

TEST_F(RightsLogin, AClearTextRowBecomesASaltedHashAtItsFirstGoodLogin)
{
    EXPECT_FALSE(CheckLogin(*global, QStringLiteral("petr"), QStringLiteral("TAJNÉ")));
    EXPECT_EQ(StoredPassword(4), QStringLiteral("tajné")) << "a wrong password changes nothing";

    ASSERT_TRUE(CheckLogin(*global, QStringLiteral("Petr"), QStringLiteral("tajné")));
    EXPECT_EQ(global->CurrentUserIdent(), 4);
    EXPECT_EQ(global->RightsMask(), 8u);
    const QString stored = StoredPassword(4);
    EXPECT_FALSE(stored.contains(QStringLiteral("tajné")));
    const QStringList parts = stored.split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 4) << qPrintable(stored);
    EXPECT_EQ(parts[0], QStringLiteral("pbkdf2-sha256"));
    EXPECT_GE(parts[1].toInt(), 600000);
    EXPECT_EQ(QByteArray::fromBase64(parts[2].toLatin1()).size(), 16);
    EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()).size(), 32);
    EXPECT_TRUE(VerifyPassword(QStringLiteral("tajné"), stored));
    EXPECT_FALSE(VerifyPassword(QStringLiteral("tajne"), stored));
    // Salted: the same password hashes differently each time.
    EXPECT_NE(HashPassword(QStringLiteral("tajné"), 1000).section(u'$', 3), HashPassword(QStringLiteral("tajné"), 1000).section(u'$', 3));

    // The next login works with the hash and leaves it alone; the log never saw the password.
    global->SetCurrentUser(0, QString(), 0);
    ASSERT_TRUE(CheckLogin(*global, QStringLiteral("petr"), QStringLiteral("tajné")));
    EXPECT_EQ(StoredPassword(4), stored);
    QFile log(global->LogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("tajné")));
}

TEST_F(RightsLogin, TheLoginReadsTheUserAsAnotherConnectionLeftHim)
{
    GetUsers(*global); // the run's cached list holds the rows as they were
    Exec(QStringLiteral("UPDATE usride SET usrpwd = 'nové' WHERE ident = 4;\n"
                        "DELETE FROM usride WHERE ident = 3;\n"));
    EXPECT_FALSE(CheckLogin(*global, QStringLiteral("petr"), QStringLiteral("tajné")));
    EXPECT_FALSE(CheckLogin(*global, QStringLiteral("jan"), QStringLiteral("Jarní-slunce 1"))) << "deleted elsewhere";
    ASSERT_TRUE(CheckLogin(*global, QStringLiteral("PETR"), QStringLiteral("nové")));
    // The rehash stored the new password's hash, and only the password.
    EXPECT_TRUE(VerifyPassword(QStringLiteral("nové"), StoredPassword(4)));
    EXPECT_EQ(Value(QStringLiteral("SELECT ncknam || '/' || pripra FROM usride WHERE ident = 4")), QStringLiteral("petr/3"));
}

TEST_F(RightsLogin, TwoUsersOneAfterTheOther)
{
    ASSERT_TRUE(CheckLogin(*global, QStringLiteral("jan"), QStringLiteral("Jarní-slunce 1")));
    EXPECT_TRUE(global->HasRight(4));
    EXPECT_EQ(GetCurrentUser(*global)->LoginName(), QStringLiteral("jan"));

    // A failed login of another user leaves the logged-in one as he was.
    EXPECT_FALSE(CheckLogin(*global, QStringLiteral("petr"), QStringLiteral("x")));
    EXPECT_EQ(global->CurrentUserIdent(), 3);
    EXPECT_EQ(global->RightsMask(), 24u);
    EXPECT_EQ(global->GetSetting(QStringLiteral("email")), QStringLiteral("jan@firma.cz"));

    // A user whose level code list 32 does not have gets no rights, not the previous user's.
    ASSERT_TRUE(CheckLogin(*global, QStringLiteral("host"), QStringLiteral("host")));
    EXPECT_EQ(global->CurrentUserIdent(), 6);
    EXPECT_EQ(global->RightsMask(), 0u);
    EXPECT_FALSE(global->HasRight(4));
    EXPECT_EQ(GetCurrentUser(*global)->Ident(), 6);
}

TEST_F(RightsLogin, AGoodLoginRunsTheUpgradesOfTheMissingBuilds)
{
    global->StoreDbBuild(150, global->GetConnection());
    global->LoadLastDbBuild();
    const struct
    {
        int programBuild;
        const char* password;
        QList<int> builds;
    } cases[] = {{152, "Jarní-slunce 1", {151, 152}}, {150, "Jarní-slunce 1", {}}, {152, "zle", {}}};
    for (const auto& c : cases) {
        global->SetBuildNumber(c.programBuild);
        QList<int> ran;
        CheckLogin(*global, QStringLiteral("jan"), QString::fromUtf8(c.password), [&](int build) { ran << build; });
        EXPECT_EQ(ran, c.builds) << c.programBuild << " " << c.password;
    }
}

TEST_F(RightsLogin, LoginNamesAreUniqueInAnyCase)
{
    TQDMusrideList& users = GetUsers(*global);
    TQDMusrideItem* user = static_cast<TQDMusrideItem*>(users.NewItem());
    user->SetModel(users.Connection());
    user->InitNew();
    user->SetNew(true);
    EXPECT_EQ(user->FieldByName(QStringLiteral("paynaz"))->GetText(), QStringLiteral("Hodinová sazba"));
    EXPECT_EQ(user->FieldByName(QStringLiteral("paycen"))->GetAsFloat(), 300.0);
    EXPECT_EQ(user->RightsLevel(), 3) << "a new user's level carries no administration right";
    user->BeginEdit();
    user->FieldByName(QStringLiteral("ncknam"))->SetText(QStringLiteral("Jan"));
    user->EndEdit();
    EXPECT_EQ(user->RealName(), QStringLiteral("Jan")) << "the login name fills an empty real name";
    EXPECT_EQ(MessageOf([&] { user->Validate(); }), QStringLiteral("Uživatel se stejným přihlašovacím jménem již existuje."));
    // Names and the address go into the settings file, which holds one value per line.
    for (const char* column : {"ncknam", "realna", "secema"}) {
        const QString before = user->FieldByName(QLatin1String(column))->GetText();
        user->FieldByName(QLatin1String(column))->SetAsString(QStringLiteral("a\r\nb"));
        EXPECT_EQ(MessageOf([&] { user->Validate(); }),
                  QStringLiteral("Jména a adresa uživatele nesmí obsahovat zalomení řádku.")) << column;
        user->FieldByName(QLatin1String(column))->SetAsString(before);
    }
    user->FieldByName(QStringLiteral("ncknam"))->SetText(QStringLiteral("jana"));
    EXPECT_EQ(MessageOf([&] { user->Validate(); }), QString());
    user->SetPassword(QStringLiteral("heslo jany"));
    users.Save();
    EXPECT_TRUE(IsPasswordHash(StoredPassword(user->Ident())));
    EXPECT_EQ(users.CountUsers(), 5);
    EXPECT_EQ(users.RealNameOf(user->Ident()), QStringLiteral("Jan"));
    EXPECT_EQ(users.RealNameOf(99), QStringLiteral("neznámý"));

    // Rows written before names were kept unique (the upgrade then makes no unique index): a name
    // two users share logs nobody in.
    Exec(QStringLiteral("DROP INDEX usride_login;"));
    Exec(QStringLiteral("INSERT INTO usride (ident, ncknam, realna, usrpwd, pripra) VALUES (20, 'EVA', 'Eva 2', '', 1);"));
    global->SetCachedList(QStringLiteral("usride"), nullptr);
    EXPECT_FALSE(CheckLogin(*global, QStringLiteral("eva"), QString()));
    EXPECT_EQ(global->CurrentUserIdent(), 0);
}

TEST_F(RightsLogin, DeletingAUserRemovesHisGroupRows)
{
    Exec(QStringLiteral(
        "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (1, 5, 4, 1, 1, 1, 1);\n"
        "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (2, 6, 4, 1, 0, 0, 0);\n"
        "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (3, 5, 3, 1, 0, 0, 0);\n"));
    TQDMusrideList& users = GetUsers(*global);
    users.DeleteItem(users.IndexOf(users.FindUser(4)));
    users.Save();
    EXPECT_EQ(Rows(QStringLiteral("SELECT ident FROM usride ORDER BY ident")),
              QStringList({QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("6")}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT usride FROM grpusr")), QStringList({QStringLiteral("3")}));
}

TEST(RightsPasswords, StoredFormsThatDoNotReadMatchNothing)
{
    const QString good = HashPassword(QStringLiteral("a"), 1000);
    const QStringList parts = good.split(u'$');
    const struct
    {
        QString stored;
        bool matches;
        bool rehash;
    } cases[] = {
        {good, true, true},                                 // weaker than the product's count
        {QStringLiteral("a"), true, true},                  // clear text
        {QString(), false, false},                          // "no password"
        {parts[0] + "$0$" + parts[2] + "$" + parts[3], false, false},
        {parts[0] + "$1000$" + parts[2] + "$" + parts[3].left(10), false, false},
        {parts[0] + "$1000$!!$" + parts[3], false, false},
        {parts[0] + "$1000$" + parts[2], false, false},
        {parts[0] + "$20000000$" + parts[2] + "$" + parts[3], false, false}, // would take half a minute
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VerifyPassword(QStringLiteral("a"), c.stored), c.matches) << qPrintable(c.stored);
        EXPECT_EQ(PasswordNeedsRehash(c.stored), c.rehash) << qPrintable(c.stored);
    }
    EXPECT_FALSE(PasswordNeedsRehash(HashPassword(QStringLiteral("a"))));
    EXPECT_THROW(HashPassword(QStringLiteral("a"), 10000001), AbortError);
}

} // namespace
