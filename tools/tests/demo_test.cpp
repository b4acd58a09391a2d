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
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM evipos")), QStringList{QStringLiteral("4")});
    // The staff contacts are found by their addresses, as the mail connectors look them up.
    EXPECT_EQ(dbtest::QueryRows(model.get(), QStringLiteral("SELECT COUNT(*) FROM apvkon WHERE eviorg=1 AND refeid IN "
                                                            "(SELECT refeid FROM parval WHERE syspar=171 AND valstr LIKE '%beacon-demo%')")),
              QStringList{QStringLiteral("2")});

    const coretest::ProgramRun wrong = RunDemo({QStringLiteral("--user"), QStringLiteral("x"), db.path()});
    EXPECT_EQ(wrong.exitCode, 2);
}
