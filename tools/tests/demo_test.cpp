// beacon-demo on a database made from the shipped scripts: it fills it once, and a second run adds
// nothing.
#include "fbtestdb.h"
#include "testing/dbtestutil.h"
#include "testing/programrun.h"
#include "testing/schemadatabase.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"

#include <gtest/gtest.h>

using namespace beacon;

namespace {

coretest::ProgramRun RunDemo(const QStringList& arguments)
{
    return coretest::RunProgram(QStringLiteral(BEACON_DEMO), arguments, 120000);
}

} // namespace

TEST(DemoTool, FillsADatabaseOnce)
{
    RegisterNativeInterbase();
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    const coretest::ProgramRun first = RunDemo({QStringLiteral("--user"), QStringLiteral("3"), db.path()});
    ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();
    const coretest::ProgramRun second = RunDemo({db.path()});
    ASSERT_EQ(second.exitCode, 0) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains(QStringLiteral("left as they are"))) << second.output.toStdString();

    auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT valstr FROM apvorg WHERE refeid=1")),
              QStringList{QStringLiteral("Beacon Demo s.r.o.")});
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*), MIN(usride), MAX(usride) FROM eviorg")),
              QStringList{QStringLiteral("4|3|3")});
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM evikon WHERE eviorg=1")),
              QStringList{QStringLiteral("2")});
    // An installation with its diary rows of the own staff.
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM evimon m JOIN evizak z ON z.ident=m.evizak "
                                                            "WHERE z.typobj=220")),
              QStringList{QStringLiteral("3")});
    // Orders with a budget: lines and their draws under them.
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM evizak WHERE typobj=110")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM finodp d JOIN zakfin l ON l.ident=d.zakfin "
                                                            "WHERE d.evizak=l.evizak")),
              QStringList{QStringLiteral("3")});
    // The organisation structure: four departments and teams, the own staff linked as employees.
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT dettyp, COUNT(*) FROM evitre GROUP BY dettyp ORDER BY dettyp")),
              (QStringList{QStringLiteral("80|2"), QStringLiteral("200|4")}));
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM evitre t JOIN evikon k ON k.ident=t.detide "
                                                            "WHERE t.dettyp=80 AND k.eviorg=1")),
              QStringList{QStringLiteral("2")});
    // The cash book: eight documents and a transfer's two besides the invoices' payments, some from the demo organisations.
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT MIN(usride), MAX(usride) FROM penden")),
              QStringList{QStringLiteral("3|3")});
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM penden WHERE ident NOT IN "
                                                            "(SELECT refeid FROM parval WHERE reftbl=4 AND syspar=128 AND valnum>0)")),
              QStringList{QStringLiteral("10")});
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl=4 AND syspar=112 "
                                                            "AND valnum IN (SELECT refeid FROM apvorg) AND refeid NOT IN "
                                                            "(SELECT refeid FROM parval WHERE reftbl=4 AND syspar=128 AND valnum>0)")),
              QStringList{QStringLiteral("4")});
    // Issued invoices numbered by the series, received ones with their suppliers' numbers, lines
    // with their invoices, and payments linked to three of them.
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*), MIN(usride), MAX(usride) FROM evifak")),
              QStringList{QStringLiteral("6|3|3")});
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl=5 AND syspar=700 "
                                                            "AND valstr LIKE 'F%-00%'")),
              QStringList{QStringLiteral("4")});
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM fakpol f WHERE f.reftyp=50 AND "
                                                            "f.refeid IN (SELECT ident FROM evifak)")),
              QStringList{QStringLiteral("11")});
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(DISTINCT valnum) FROM parval WHERE reftbl=4 AND "
                                                            "syspar=128 AND valnum IN (SELECT ident FROM evifak)")),
              QStringList{QStringLiteral("3")});
    // Letters and e-mails in every state a row can have: none, to send, handled, new sender, failed.
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(DISTINCT valnum) FROM parval WHERE reftbl=9 AND syspar=228")),
              QStringList{QStringLiteral("5")});
    // A connector per staff member, switched off and pointing at names that never resolve.
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM conpop")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM parval p JOIN syspar s ON s.ident=p.syspar"
                                                            " WHERE s.typobj=91 AND s.nazpar='active' AND p.valnum<>0")),
              QStringList{QStringLiteral("0")});
    // The module tool bar is the one the database was made with: the demo adds no buttons of its own.
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM appcfg WHERE skupar='mButton'")),
              QStringList{QStringLiteral("10")});
    // Two calendars of the owner with a week of items, each with a reminder template, beside the
    // two the database was made with.
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT usride, COUNT(*) FROM evical GROUP BY usride ORDER BY usride")),
              (QStringList{QStringLiteral("0|2"), QStringLiteral("3|2")}));
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM calitm i JOIN calmsg m ON m.calitm=i.ident "
                                                            "WHERE m.calpol=0")),
              QStringList{QStringLiteral("11")});
    // Orders of both kinds and panels, each link joining a stored order and a stored panel; the
    // firm's orders that the main window lists work on panels too.
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT typobj, COUNT(*) FROM evizak WHERE typobj IN (3, 4) GROUP BY typobj ORDER BY typobj")),
              (QStringList{QStringLiteral("3|2"), QStringLiteral("4|3")}));
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT z.typobj, COUNT(*) FROM zakpro l JOIN evizak z ON z.ident=l.evizak "
                                                            "WHERE l.evipro IN (SELECT ident FROM evipro) GROUP BY z.typobj ORDER BY z.typobj")),
              (QStringList{QStringLiteral("3|4"), QStringLiteral("4|3")}));
    // The staff contacts are found by their addresses, as the mail connectors look them up.
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM apvkon WHERE eviorg=1 AND refeid IN "
                                                            "(SELECT refeid FROM parval WHERE syspar=171 AND valstr LIKE '%beacon-demo%')")),
              QStringList{QStringLiteral("2")});

    const coretest::ProgramRun wrong = RunDemo({QStringLiteral("--user"), QStringLiteral("x"), db.path()});
    EXPECT_EQ(wrong.exitCode, 2);
}

TEST(DemoTool, MakesTheAdministratorWithThePasswordFromStandardInput)
{
    RegisterNativeInterbase();
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    const QString demo = QStringLiteral(BEACON_DEMO);
    const coretest::ProgramRun noPassword = coretest::RunProgram(demo, {QStringLiteral("--admin"), QStringLiteral("admin"), db.path()});
    EXPECT_EQ(noPassword.exitCode, 2) << noPassword.output.toStdString();
    const coretest::ProgramRun first = coretest::RunProgram(
        demo, {QStringLiteral("--admin"), QStringLiteral("admin"), db.path()}, 120000, "Tajne-Heslo-7\n");
    ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();
    EXPECT_FALSE(first.output.contains(QStringLiteral("Tajne-Heslo-7")));
    const coretest::ProgramRun second = coretest::RunProgram(
        demo, {QStringLiteral("--admin"), QStringLiteral("admin"), db.path()}, 120000, "jine\n");
    ASSERT_EQ(second.exitCode, 0) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains(QStringLiteral("there already"))) << second.output.toStdString();

    auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
    const QStringList users = dbtest::QueryRows(model.get(), QStringLiteral("SELECT ident, pripra, usrpwd FROM usride WHERE ncknam='admin'"));
    ASSERT_EQ(users.size(), 1);
    const QString ident = users.first().section(u'|', 0, 0);
    EXPECT_EQ(users.first().section(u'|', 1, 1), QStringLiteral("2"));
    EXPECT_TRUE(users.first().section(u'|', 2).startsWith(QStringLiteral("pbkdf2-sha256$")));
    // Every right in every group, and the demo records are his.
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM cisval v WHERE v.cislst=59 AND NOT EXISTS "
                                                            "(SELECT 1 FROM grpusr g WHERE g.sysgrp=v.cisval AND g.usride=%1 "
                                                            "AND g.isread=1 AND g.iswrit=1 AND g.isdele=1 AND g.iscrea=1)").arg(ident)),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM eviorg WHERE usride<>%1").arg(ident)),
              QStringList{QStringLiteral("0")});
    model->Disconnect();
}
