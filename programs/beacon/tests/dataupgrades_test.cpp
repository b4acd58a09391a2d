// The data upgrades after a log-in on real Firebird: which builds do something and in what order,
// the two default calendars (not for a calendar client; the ones the update scripts ship are used,
// not made twice), the orders' reminder calendar and the cash book's invoice links; and the
// client's start on a database of an older build, which runs them through its log-in once, in
// order, and records the build.
#include "dataupgrades.h"

#include "global/clientglobal.h"
#include "modules/invoices/records/cashbook.h"
#include "rights/recordrights.h"
#include "rights/users.h"
#include "shell/client/logindialog.h"
#include "shell/client/startup.h"

#include "testing/embeddeddatabase.h"
#include "testing/recordingui.h"
#include "testing/scratchclient.h"
#include "testing/testcontext.h"

namespace beacon {
namespace {

class DataUpgrades : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        m_context.connection = m_model.get();
    }

    QStringList Upgrades() const { return m_context.log.filter(QStringLiteral("Upgrade data")); }
    int Calendars() const
    {
        return CountRows(QStringLiteral("SELECT COUNT(*) FROM parval p JOIN syspar d ON d.ident = p.syspar "
                                        "WHERE d.typobj = 1000 AND d.nazpar = 'nazkal'"));
    }
    // The calendars' names in ident order, each with its ident ("ident|name").
    QStringList CalendarNames() const
    {
        return Committed(QStringLiteral("SELECT p.refeid, p.valstr FROM parval p JOIN syspar d ON d.ident = p.syspar "
                                        "WHERE d.typobj = 1000 AND d.nazpar = 'nazkal' ORDER BY p.refeid"));
    }
    void DropShippedCalendars()
    {
        Exec(QStringLiteral("DELETE FROM parval WHERE reftbl = 14 AND refeid IN (SELECT ident FROM evical);\n"
                            "UPDATE syspar SET stdusr = 0;\n"
                            "DELETE FROM evical;"));
        ASSERT_EQ(Calendars(), 0);
    }
    // The default calendars over definitions that name the placeholders: both calendars there once, named by
    // the definitions, each with the user's default reminder.
    void ExpectDefaultCalendars()
    {
        Exec(QStringLiteral("INSERT INTO syspar (ident, typobj, nazpar, typpar, cappar, stdusr) VALUES (901, 40, 'termin', 3, 'Termín', 10);\n"
                            "INSERT INTO syspar (ident, typobj, nazpar, typpar, cappar, stdusr) VALUES (902, 40, 'splatn', 3, 'Splatnost', 11);"));
        UpgradeDataStep(*m_model, 7, QStringLiteral("/home/eva/beacon.ini"), TDataUpgradeStep::DefaultCalendars);
        const QStringList calendars = CalendarNames();
        ASSERT_EQ(calendars.size(), 2);
        EXPECT_TRUE(calendars[0].endsWith(QStringLiteral("|Zakázky")));
        EXPECT_TRUE(calendars[1].endsWith(QStringLiteral("|Účtárna")));
        // The definitions that named the placeholders now name the calendars.
        EXPECT_EQ(Committed(QStringLiteral("SELECT stdusr FROM syspar WHERE ident IN (901, 902) ORDER BY ident")),
                  QStringList({calendars[0].section(u'|', 0, 0), calendars[1].section(u'|', 0, 0)}));
        // Each has one default reminder, for the user.
        EXPECT_EQ(Committed(QStringLiteral("SELECT evical, usride FROM calmsg WHERE evical IN (%1, %2) ORDER BY evical")
                                .arg(calendars[0].section(u'|', 0, 0), calendars[1].section(u'|', 0, 0))),
                  QStringList({calendars[0].section(u'|', 0, 0) + QStringLiteral("|7"),
                               calendars[1].section(u'|', 0, 0) + QStringLiteral("|7")}));
    }

    coretest::TestContext m_context;
    AppContextScope m_scope{&m_context};
};

// The builds that do something, and nothing for the others.
TEST_F(DataUpgrades, OnlyTheBuildsWithAnUpgradeDoSomething)
{
    for (int build = 1; build <= kDataUpgradesBuild + 2; ++build)
        UpgradeData(*m_model, 7, QStringLiteral("beacon.ini"), build);
    EXPECT_EQ(Upgrades(), QStringList({"Upgrade data: build 5, calendars", "Upgrade data: build 5, cash book's invoice links",
                                       "Upgrade data: build 5, orders' reminder calendar"}));
    EXPECT_EQ(Calendars(), 2) << "the shipped calendars only";
}

TEST_F(DataUpgrades, TheDefaultCalendarsAreMadeExceptForACalendarClient)
{
    const QStringList shipped = CalendarNames();
    for (const char* name : {"calendar.ini", "CALENDAR.INI", "/home/eva/.config/Calendar.Ini"})
        UpgradeDataStep(*m_model, 7, QString::fromUtf8(name), TDataUpgradeStep::DefaultCalendars);
    EXPECT_EQ(CalendarNames(), shipped);
    EXPECT_TRUE(Upgrades().isEmpty());

    // On the calendars the update scripts shipped.
    ExpectDefaultCalendars();
    EXPECT_EQ(CalendarNames(), shipped);
}

TEST_F(DataUpgrades, TheDefaultCalendarsAreMadeWhereADatabaseLacksThem)
{
    DropShippedCalendars();
    ExpectDefaultCalendars();
}

TEST_F(DataUpgrades, TheDefinitionGetsTheOrdersCalendar)
{
    // A database without the shipped calendars first.
    DropShippedCalendars();
    Exec(QStringLiteral("INSERT INTO syspar (ident, typobj, nazpar, typpar, cappar, stdusr) VALUES (187, 40, 'termin', 3, 'Termín', 0);"));
    UpgradeDataStep(*m_model, 7, QStringLiteral("beacon.ini"), TDataUpgradeStep::OrdersReminderCalendar);
    EXPECT_EQ(Committed(QStringLiteral("SELECT stdusr FROM syspar WHERE ident = 187")), QStringList{"0"});
    UpgradeDataStep(*m_model, 7, QStringLiteral("beacon.ini"), TDataUpgradeStep::DefaultCalendars);
    UpgradeDataStep(*m_model, 7, QStringLiteral("beacon.ini"), TDataUpgradeStep::OrdersReminderCalendar);
    EXPECT_EQ(Committed(QStringLiteral("SELECT stdusr FROM syspar WHERE ident = 187")),
              Committed(QStringLiteral("SELECT p.refeid FROM parval p JOIN syspar d ON d.ident = p.syspar "
                                       "WHERE d.typobj = 1000 AND d.nazpar = 'nazkal' AND p.valstr = 'Zakázky'")));
}

TEST_F(DataUpgrades, TheCashBookIsLinkedToTheInvoicesItsNumbersName)
{
    Exec(QStringLiteral("INSERT INTO syspar (ident, typobj, nazpar, typpar, glopar, cappar) VALUES (9135, 50, 'cisfak', 1, 0, 'Číslo faktury');\n"
                        "INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (GEN_ID(GEN_PARVAL, 1), 5, 31, 9135, 'F2009-001');"));
    auto list = NewSQLObject<TQDMpendenList>();
    list->SetModel(m_model.get());
    TQDMpendenItem& document = list->AddDocument();
    document.BeginEdit();
    document.SetNumber(QStringLiteral("castka"), 100);
    document.SetValueText(QStringLiteral("cisfak"), QStringLiteral("F2009-001"));
    document.SetNumber(QStringLiteral("evifak"), 99); // a link the number no longer gives
    document.EndEdit();
    SaveInBracket(*m_model, document);

    UpgradeDataStep(*m_model, 7, QStringLiteral("beacon.ini"), TDataUpgradeStep::CashBookInvoiceLinks);
    EXPECT_EQ(Committed(QStringLiteral("SELECT valnum FROM parval WHERE reftbl = 4 AND syspar = %1 AND refeid = %2")
                            .arg(CashBook::SysparInvoice)
                            .arg(document.Ident())),
              QStringList{"31"});
    EXPECT_EQ(Committed(QStringLiteral("SELECT valstr FROM parval WHERE reftbl = 4 AND syspar = 125 AND refeid = %1").arg(document.Ident())),
              QStringList{"F2009-001"});
}

// The client of this build started on a database the last release made (its scripts' builds 1-4
// only, without the calendars the scripts of build 4 ship): its log-in runs the upgrades of the
// builds above the database's, each once and in order, and the database then records the
// program's build; a failed upgrade ends the start and is tried again at the next one.
class UpgradesAtTheStart : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        Exec(QStringLiteral("DELETE FROM cisver WHERE cbuild >= %1;\n"
                            "DELETE FROM parval WHERE reftbl = 14 AND refeid IN (SELECT ident FROM evical);\n"
                            "UPDATE syspar SET stdusr = 0;\n"
                            "DELETE FROM evical;")
                 .arg(kDataUpgradesBuild));
        m_client = std::make_unique<coretest::ScratchClient>(ScratchPath() + QLatin1Char('/'), m_db->path());
        TLNVGlobal& global = m_client->Global();
        // The build the program is given by its build.
        global.SetBuildNumber(BEACON_CLIENT_BUILD);
        global.SetSetting(QStringLiteral("NextUpdate"), QString::number(DayNumber(QDate(2026, 12, 20))));
        AddUserWithAllRights(GetUsers(global), GetUserGroups(global), QStringLiteral("spravce"), QStringLiteral("Správce"),
                             kPassword, 2);
        global.Lists().Clear();
        // The definition of an older database that the upgrades point at the orders' calendar.
        Exec(QStringLiteral("INSERT INTO syspar (ident, typobj, nazpar, typpar, cappar, stdusr) VALUES (187, 4, 'termin', 3, 'Termín', 0);"));
    }

    void TearDown() override { m_client.reset(); }

    // One start of the client through its log-in dialog; the builds whose upgrade was called.
    TStartupResult Start(const std::function<void(int)>& upgrade, QList<int>* called = nullptr)
    {
        TLNVGlobal& global = m_client->Global();
        TStartupOptions options;
        options.waitAttempts = 1;
        options.waitPauseMs = 0;
        options.today = QDate(2026, 12, 14);
        options.loginDialog = [&global] { return TryLogin(global, QStringLiteral("spravce"), kPassword, {}).loggedIn; };
        options.dataUpgrade = [&, upgrade](int build) {
            if (called)
                *called << build;
            upgrade(build);
        };
        TStartupReport report;
        const TStartupResult result = RunStartup(global, options, report);
        EXPECT_TRUE(report.updates.Ok) << report.updates.Errors.join(u'\n').toStdString();
        return result;
    }

    void Upgrade(int build) { UpgradeData(m_client->Global(), build); }

    QStringList Calendars() const
    {
        return Committed(QStringLiteral("SELECT p.valstr FROM parval p JOIN syspar d ON d.ident = p.syspar "
                                        "WHERE d.typobj = 1000 AND d.nazpar = 'nazkal' ORDER BY p.valstr"));
    }
    int RecordedBuild() const { return CountRows(QStringLiteral("SELECT MAX(cbuild) FROM cisver")); }

    // The calendars' default reminders for the user ("calendar|user").
    QStringList DefaultReminders() const
    {
        return Committed(QStringLiteral("SELECT p.valstr, m.usride FROM calmsg m JOIN parval p ON p.refeid = m.evical "
                                        "JOIN syspar d ON d.ident = p.syspar WHERE d.typobj = 1000 AND d.nazpar = 'nazkal' "
                                        "AND m.calitm = 0 AND m.calpol = 0 ORDER BY p.valstr"));
    }
    QString User() const { return QString::number(m_client->Global().CurrentUserIdent()); }

    static inline const QString kPassword = QStringLiteral("Modrá-Lampa-42");
    coretest::UiServicesScope<> ui;
    std::unique_ptr<coretest::ScratchClient> m_client;
};

TEST_F(UpgradesAtTheStart, TheProgramsBuildReachesTheUpgradesAndTheirBuildRunsOnceInOrder)
{
    ASSERT_GE(BEACON_CLIENT_BUILD, kDataUpgradesBuild);
    ASSERT_EQ(RecordedBuild(), kDataUpgradesBuild - 1);

    QList<int> called;
    ASSERT_EQ(Start([this](int build) { Upgrade(build); }, &called), TStartupResult::GoOn)
        << ui->messages.join(u'\n').toStdString();
    QList<int> above;
    for (int build = kDataUpgradesBuild; build <= BEACON_CLIENT_BUILD; ++build)
        above << build;
    EXPECT_EQ(called, above);
    EXPECT_EQ(Calendars(), (QStringList{QStringLiteral("Zakázky"), QStringLiteral("Účtárna")}));
    EXPECT_EQ(DefaultReminders(), (QStringList{QStringLiteral("Zakázky|") + User(), QStringLiteral("Účtárna|") + User()}));
    // The definition came after the calendars: it names the calendar the upgrade made.
    EXPECT_EQ(Committed(QStringLiteral("SELECT stdusr FROM syspar WHERE ident = 187")),
              Committed(QStringLiteral("SELECT p.refeid FROM parval p JOIN syspar d ON d.ident = p.syspar "
                                       "WHERE d.typobj = 1000 AND d.nazpar = 'nazkal' AND p.valstr = 'Zakázky'")));
    EXPECT_EQ(RecordedBuild(), BEACON_CLIENT_BUILD);
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->messages.join(u'\n').toStdString();

    // The next start has nothing to upgrade.
    called.clear();
    ASSERT_EQ(Start([this](int build) { Upgrade(build); }, &called), TStartupResult::GoOn);
    EXPECT_TRUE(called.isEmpty());
    EXPECT_EQ(Calendars().size(), 2);
    EXPECT_EQ(DefaultReminders().size(), 2);
}

// A failure before the upgrades and one after they had stored their calendars: each start that
// fails leaves the build unrecorded, the next runs it again, and the calendars and their reminders
// are there once.
TEST_F(UpgradesAtTheStart, AFailedUpgradeEndsTheStartAndRunsAgainAtTheNext)
{
    struct Case
    {
        const char* name;
        bool upgradeBeforeFailing;
    };
    for (const Case& c : {Case{"before", false}, Case{"after the calendars", true}}) {
        SCOPED_TRACE(c.name);
        ui->messages.clear();
        const auto failing = [this, &c](int build) {
            if (build == kDataUpgradesBuild) {
                if (c.upgradeBeforeFailing)
                    Upgrade(build);
                throw AbortError(QStringLiteral("Doklad nelze uložit"));
            }
            Upgrade(build);
        };
        EXPECT_EQ(Start(failing), TStartupResult::End);
        ASSERT_EQ(ui->messages.size(), 1);
        EXPECT_TRUE(ui->messages.first().startsWith(QStringLiteral("Převod dat na novou verzi programu se nezdařil:")));
        EXPECT_TRUE(ui->messages.first().contains(QStringLiteral("Doklad nelze uložit")));
        EXPECT_EQ(m_client->Global().CurrentUserIdent(), 0) << "nobody stays logged in";
        EXPECT_EQ(RecordedBuild(), kDataUpgradesBuild - 1);
    }

    QList<int> called;
    ui->messages.clear();
    ASSERT_EQ(Start([this](int build) { Upgrade(build); }, &called), TStartupResult::GoOn) << ui->messages.join(u'\n').toStdString();
    EXPECT_EQ(called.first(), kDataUpgradesBuild);
    EXPECT_EQ(Calendars(), (QStringList{QStringLiteral("Zakázky"), QStringLiteral("Účtárna")}));
    EXPECT_EQ(DefaultReminders(), (QStringList{QStringLiteral("Zakázky|") + User(), QStringLiteral("Účtárna|") + User()}));
    EXPECT_EQ(RecordedBuild(), BEACON_CLIENT_BUILD);
}

} // namespace
} // namespace beacon
