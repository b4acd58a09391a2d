// Creating a Firebird login on the loopback server: the window adds the user through the services
// API and grants it what the client needs on a database with the shipped schema. The new login then
// reads and writes every table, reads every view and draws from every generator, while a login
// without the grants cannot; an existing user is reported and still granted; a name that is not an
// identifier is refused before anything reaches the server. Skipped without the loopback server.
#include "connmgrfixture.h"

#include "connmgr/firebirdlogin.h"
#include "db/connectiontypes.h"
#include "testing/dbtestutil.h"
#include "testing/schemadatabase.h"
#include "fbtestdb.h"

#include <QCoreApplication>
#include <QTabWidget>

using namespace beacon;
using namespace beacon::connmgrtest;

namespace {

class FirebirdLoginTest : public ConnMgrFixture
{
protected:
    void SetUp() override
    {
        ConnMgrFixture::SetUp();
        server = fbtest::loopbackServer();
        if (!server)
            GTEST_SKIP() << fbtest::kNoServerReason;
        m_file = server->dir + QStringLiteral("/connmgr-%1-%2.fdb").arg(QCoreApplication::applicationPid()).arg(++s_count);
        QFile::remove(m_file);
        ASSERT_TRUE(QFile::copy(coretest::SchemaTemplate(), m_file));
        QFile(m_file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                     | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
        database = server->databaseString(m_file);
        WriteConfig(QStringLiteral("firma.ini"), "[setting]\nconnection-type=NATIVE-INTERBASE\nconnection-string="
                                                     + database.toUtf8() + "\nconnection-login=" + server->user.toUtf8()
                                                     + "\nconnection-passwd=" + server->password.toUtf8() + "\n");
        administrator = TAdminCredentials{server->user, server->password};
    }

    void TearDown() override
    {
        if (server) {
            auto admin = Open(server->user, server->password);
            for (const QString& user : m_users) {
                try {
                    admin->ExecSQL({QStringLiteral("DROP USER %1").arg(user)});
                } catch (const std::exception&) {
                    // A name the test refused was never created.
                }
            }
            admin.reset();
            QFile::remove(m_file);
        }
        ConnMgrFixture::TearDown();
    }

    std::unique_ptr<TZelDBModel> Open(const QString& user, const QString& password) const
    {
        return OpenModel(QStringLiteral("NATIVE-INTERBASE"), database, user, password);
    }

    // A login name of this test run: the server outlives the test program.
    QString NewName(const char* stem)
    {
        const QString name = QStringLiteral("%1%2X%3").arg(QString::fromLatin1(stem)).arg(QCoreApplication::applicationPid()).arg(++s_count);
        m_users << name.toUpper();
        return name;
    }

    // Runs every read, write and key draw the client needs as the user; the statements refused.
    QStringList Refused(const QString& user, const QString& password)
    {
        auto admin = Open(server->user, server->password);
        // Each table with its first column.
        const QStringList tables = dbtest::QueryRows(admin.get(),
            QStringLiteral("SELECT TRIM(r.RDB$RELATION_NAME), (SELECT FIRST 1 TRIM(f.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS f "
                           "WHERE f.RDB$RELATION_NAME = r.RDB$RELATION_NAME ORDER BY f.RDB$FIELD_POSITION) "
                           "FROM RDB$RELATIONS r WHERE COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0 AND r.RDB$VIEW_BLR IS NULL ORDER BY 1"));
        const QStringList views = dbtest::QueryRows(admin.get(),
            QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                           "AND RDB$VIEW_BLR IS NOT NULL ORDER BY 1"));
        const QStringList generators = dbtest::QueryRows(admin.get(),
            QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
        admin.reset();
        EXPECT_GT(tables.size(), 20);
        EXPECT_FALSE(views.isEmpty());
        EXPECT_GT(generators.size(), 20);

        QStringList statements;
        for (const QString& row : tables) {
            const QString quoted = QuotedIdentifier(row.section(u'|', 0, 0));
            const QString column = QuotedIdentifier(row.section(u'|', 1, 1));
            statements << QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoted)
                       << QStringLiteral("INSERT INTO %1 SELECT * FROM %1 WHERE 1 = 0").arg(quoted)
                       << QStringLiteral("UPDATE %1 SET %2 = %2 WHERE 1 = 0").arg(quoted, column)
                       << QStringLiteral("DELETE FROM %1 WHERE 1 = 0").arg(quoted);
        }
        for (const QString& view : views)
            statements << QStringLiteral("SELECT COUNT(*) FROM %1").arg(QuotedIdentifier(view));
        for (const QString& generator : generators)
            statements << QStringLiteral("SELECT GEN_ID(%1, 1) FROM RDB$DATABASE").arg(QuotedIdentifier(generator));

        checked = statements.size();
        auto model = Open(user, password);
        QStringList refused;
        for (const QString& statement : statements) {
            try {
                if (statement.startsWith(QLatin1String("SELECT")))
                    dbtest::QueryRows(model.get(), statement);
                else
                    model->ExecSQL({statement});
            } catch (const std::exception&) {
                refused << statement;
            }
        }
        return refused;
    }

    std::optional<fbtest::LoopbackServer> server;
    QString database;
    qsizetype checked = 0; // the statements the last Refused ran

private:
    QString m_file;
    QStringList m_users;
    static inline int s_count = 0;
};

TEST_F(FirebirdLoginTest, TheNewLoginReadsAndWritesEveryTableAndDrawsKeys)
{
    TFrmConnMgr& w = MakeWindow();
    const QString name = NewName("ob");
    Child("efbLogin").setText(name.toLower());
    Child("efbPWD").setText(QStringLiteral("Heslo-Noveho-1"));
    w.actCreateFBUserExecute();

    EXPECT_EQ(adminQuestions, QStringList{server->serviceServer()});
    EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Vytvoření uživatele proběhlo úspěšně")});
    // The configuration now uses the new login, in the spelling the server keeps (not yet saved).
    EXPECT_EQ(Child<TTvEdit>("elogin").text(), name.toUpper());
    EXPECT_EQ(w.CurrentConfiguration()->Setting(cfgkey::Password), QStringLiteral("Heslo-Noveho-1"));
    EXPECT_EQ(Child<QTabWidget>("pcMain").currentWidget()->objectName(), QStringLiteral("tsConnect"));
    EXPECT_FALSE(ReadBytes(ConfigFolder() + QStringLiteral("firma.ini")).contains("Heslo-Noveho-1"));

    // The login works in any case of its name, and it may do everything the client does.
    EXPECT_EQ(Refused(name.toLower(), QStringLiteral("Heslo-Noveho-1")), QStringList());
    // The procedures are granted too.
    auto admin = Open(server->user, server->password);
    EXPECT_EQ(dbtest::QueryRows(admin.get(), QStringLiteral(
                  "SELECT COUNT(*) FROM RDB$PROCEDURES p WHERE COALESCE(p.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS ("
                  "SELECT 1 FROM RDB$USER_PRIVILEGES u WHERE u.RDB$RELATION_NAME = p.RDB$PROCEDURE_NAME "
                  "AND u.RDB$PRIVILEGE = 'X' AND u.RDB$USER = '%1')").arg(name.toUpper())),
              QStringList{QStringLiteral("0")});

    // The connection test with the new login, as the user would try it next.
    ui->messages.clear();
    w.actTestExecute();
    EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Připojení je v pořádku")});
}

TEST_F(FirebirdLoginTest, ALoginWithoutTheGrantsCanDoNothingOfThat)
{
    // The control: the same checks bite for a user the server knows but nobody granted anything.
    const QString name = NewName("bez").toUpper();
    AddFirebirdUser({server->serviceServer(), server->user, server->password}, name, QStringLiteral("Heslo-2"));
    const QStringList refused = Refused(name, QStringLiteral("Heslo-2"));
    EXPECT_EQ(refused.size(), checked);
    EXPECT_TRUE(refused.contains(QStringLiteral("DELETE FROM \"APPCFG\" WHERE 1 = 0")));
}

TEST_F(FirebirdLoginTest, AnExistingUserIsReportedAndStillGranted)
{
    const QString name = NewName("jiz").toUpper();
    AddFirebirdUser({server->serviceServer(), server->user, server->password}, name, QStringLiteral("Heslo-3"));
    TFrmConnMgr& w = MakeWindow();
    Child("efbLogin").setText(name);
    Child("efbPWD").setText(QStringLiteral("Heslo-3"));
    w.actCreateFBUserExecute();
    ASSERT_EQ(ui->messages.size(), 2);
    EXPECT_TRUE(ui->messages[0].endsWith(QStringLiteral("\r\nZkusíme provést GRANT TABLES"))) << ui->messages[0].toStdString();
    EXPECT_EQ(ui->messages[1], QStringLiteral("Vytvoření uživatele proběhlo úspěšně"));
    EXPECT_EQ(Refused(name, QStringLiteral("Heslo-3")), QStringList());
}

TEST_F(FirebirdLoginTest, ANameThatIsNoIdentifierReachesNeitherTheServerNorTheDatabase)
{
    TFrmConnMgr& w = MakeWindow();
    const QString stem = NewName("ob");
    Child("efbLogin").setText(stem + QStringLiteral(" user"));
    Child("efbPWD").setText(QStringLiteral("Heslo-4"));
    w.actCreateFBUserExecute();
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_TRUE(ui->messages[0].contains(QStringLiteral("nelze použít")));
    EXPECT_TRUE(adminQuestions.isEmpty());
    auto admin = Open(server->user, server->password);
    EXPECT_EQ(dbtest::QueryRows(admin.get(), QStringLiteral("SELECT COUNT(*) FROM SEC$USERS WHERE SEC$USER_NAME = '%1'")
                                                 .arg(stem.toUpper())),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(dbtest::QueryRows(admin.get(), QStringLiteral("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER "
                                                            "STARTING WITH '%1'").arg(stem.toUpper())),
              QStringList{QStringLiteral("0")});
}

} // namespace
