// The data upgrades after a log-in on real Firebird: which builds do something and in what order,
// the two calendars of build 103 (not for a calendar client; the ones the update scripts ship are
// used, not made twice), the reminder calendar of build 148 and the cash book's invoice links of
// build 141.
#include "dataupgrades.h"

#include "modules/invoices/records/cashbook.h"

#include "testing/embeddeddatabase.h"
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
    // Build 103 over definitions that name the placeholders: both calendars there once, named by
    // the definitions, each with the user's default reminder.
    void ExpectBuild103Calendars()
    {
        Exec(QStringLiteral("INSERT INTO syspar (ident, typobj, nazpar, typpar, cappar, stdusr) VALUES (901, 40, 'termin', 3, 'Termín', 10);\n"
                            "INSERT INTO syspar (ident, typobj, nazpar, typpar, cappar, stdusr) VALUES (902, 40, 'splatn', 3, 'Splatnost', 11);"));
        UpgradeData(*m_model, 7, QStringLiteral("/home/eva/beacon.ini"), 103);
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

TEST_F(DataUpgrades, ALogInRunsTheBuildsAboveTheDatabasesInOrder)
{
    m_context.lastDbBuild = 140;
    m_context.programBuild = 150;
    for (int build = m_context.lastDbBuild + 1; build <= m_context.programBuild; ++build)
        UpgradeData(*m_model, 7, QStringLiteral("beacon.ini"), build);
    EXPECT_EQ(Upgrades(), QStringList({"Upgrade data: build 141", "Upgrade data: build 148"}));
    EXPECT_EQ(Calendars(), 2) << "the shipped calendars only";
}

TEST_F(DataUpgrades, Build103MakesTheTwoCalendarsExceptForACalendarClient)
{
    const QStringList shipped = CalendarNames();
    for (const char* name : {"calendar.ini", "CALENDAR.INI", "/home/eva/.config/Calendar.Ini"})
        UpgradeData(*m_model, 7, QString::fromUtf8(name), 103);
    EXPECT_EQ(CalendarNames(), shipped);
    EXPECT_TRUE(Upgrades().isEmpty());

    // On the calendars the update scripts shipped.
    ExpectBuild103Calendars();
    EXPECT_EQ(CalendarNames(), shipped);
}

TEST_F(DataUpgrades, Build103MakesTheCalendarsADatabaseLacks)
{
    DropShippedCalendars();
    ExpectBuild103Calendars();
}

TEST_F(DataUpgrades, Build148GivesTheDefinitionTheOrdersCalendar)
{
    // A database without the shipped calendars first.
    DropShippedCalendars();
    Exec(QStringLiteral("INSERT INTO syspar (ident, typobj, nazpar, typpar, cappar, stdusr) VALUES (187, 40, 'termin', 3, 'Termín', 0);"));
    UpgradeData(*m_model, 7, QStringLiteral("beacon.ini"), 148);
    EXPECT_EQ(Committed(QStringLiteral("SELECT stdusr FROM syspar WHERE ident = 187")), QStringList{"0"});
    UpgradeData(*m_model, 7, QStringLiteral("beacon.ini"), 103);
    UpgradeData(*m_model, 7, QStringLiteral("beacon.ini"), 148);
    EXPECT_EQ(Committed(QStringLiteral("SELECT stdusr FROM syspar WHERE ident = 187")),
              Committed(QStringLiteral("SELECT p.refeid FROM parval p JOIN syspar d ON d.ident = p.syspar "
                                       "WHERE d.typobj = 1000 AND d.nazpar = 'nazkal' AND p.valstr = 'Zakázky'")));
}

TEST_F(DataUpgrades, Build141LinksTheCashBookToTheInvoicesItsNumbersName)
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

    UpgradeData(*m_model, 7, QStringLiteral("beacon.ini"), 141);
    EXPECT_EQ(Committed(QStringLiteral("SELECT valnum FROM parval WHERE reftbl = 4 AND syspar = %1 AND refeid = %2")
                            .arg(CashBook::SysparInvoice)
                            .arg(document.Ident())),
              QStringList{"31"});
    EXPECT_EQ(Committed(QStringLiteral("SELECT valstr FROM parval WHERE reftbl = 4 AND syspar = 125 AND refeid = %1").arg(document.Ident())),
              QStringList{"F2009-001"});
}

} // namespace
} // namespace beacon
