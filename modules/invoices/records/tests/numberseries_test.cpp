// Numbering series on real Firebird: the schema the shipped scripts make, numbers drawn inside and
// outside brackets, a number another connection holds, and two clients on the loopback server
// drawing from one series at once. Document-number formats as a table.
#include "modules/invoices/records/numberseries.h"

#include "db/connectiontypes.h"
#include "db/updatescripts.h"
#include "db/firebird/firebirdmodel.h"
#include "fbtestdb.h"
#include "testing/dbtestutil.h"
#include "qstringprint.h"
#include "testing/schemadatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <future>
#include <latch>
#include <mutex>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace beacon;
using namespace std::chrono_literals;

namespace {

std::unique_ptr<TZelDBModel> Connect(const QString& database, const QString& user = QString(),
                                     const QString& password = QString())
{
    RegisterNativeInterbase();
    return OpenModel(QStringLiteral("NATIVE-INTERBASE"), database, user, password);
}

int Draw(TZelDBModel& connection, int evirok, int secpor, int typobj)
{
    auto series = NewSQLObject<TQDMcisporItem>();
    series->SetModel(&connection);
    return series->NextNumber(evirok, secpor, typobj);
}

class NumberSeries : public ::testing::Test
{
protected:
    NumberSeries() : m_db(coretest::SchemaTemplate()), m_model(Connect(m_db.path())) {}

    // What another connection sees committed: "typobj/secpor/evirok:poradi" by key.
    QStringList Committed() const
    {
        auto observer = Connect(m_db.path());
        return dbtest::QueryRows(observer.get(),
                                 QStringLiteral("SELECT typobj, secpor, evirok, poradi FROM cispor ORDER BY ident"));
    }

    fbtest::TestDatabase m_db;
    std::unique_ptr<TZelDBModel> m_model;
};

} // namespace

TEST_F(NumberSeries, EachSeriesStartsAtOneAndCountsOnByItself)
{
    struct Step
    {
        int evirok, secpor, typobj;
        int number;
    };
    const Step steps[] = {
        {2009, 0, 50, 1}, {2009, 0, 50, 2}, {2010, 0, 50, 1}, // a new year starts again
        {2009, 0, 40, 1},                                     // another object type
        {2009, 2, 50, 1},                                     // another sub-series
        {2009, 0, 50, 3}, {2010, 0, 50, 2}, {1, 2, 240, 1},
    };
    for (const Step& s : steps)
        EXPECT_EQ(Draw(*m_model, s.evirok, s.secpor, s.typobj), s.number) << s.evirok << "/" << s.secpor << "/" << s.typobj;
    // Drawn outside a bracket, every number is committed at once.
    EXPECT_EQ(Committed(), QStringList({"50|0|2009|1", "50|0|2009|2", "50|0|2010|1", "40|0|2009|1", "50|2|2009|1",
                                        "50|0|2009|3", "50|0|2010|2", "240|2|1|1"}));
}

TEST_F(NumberSeries, ARolledBackDocumentGivesItsNumberBack)
{
    m_model->BeginWork();
    EXPECT_EQ(Draw(*m_model, 2024, 0, 50), 1);
    EXPECT_EQ(Draw(*m_model, 2024, 0, 50), 2) << "the bracket sees its own numbers";
    EXPECT_TRUE(Committed().isEmpty()) << "nothing is visible before the commit";
    m_model->RollbackWork();
    EXPECT_EQ(Draw(*m_model, 2024, 0, 50), 1);
    EXPECT_EQ(Committed(), QStringList{"50|0|2024|1"});
}

TEST_F(NumberSeries, NumbersLeftByAnOlderClientCountAndNoneIsTakenTwice)
{
    // Rows written without the program (an older client, an import) are part of the series.
    m_model->ExecScriptText(QStringLiteral("INSERT INTO cispor VALUES (100, 50, 0, 2009, 998);"));
    EXPECT_EQ(Draw(*m_model, 2009, 0, 50), 999);
    EXPECT_EQ(Draw(*m_model, 2009, 0, 50), 1000);
    // The index refuses a second row of a number, whoever writes it.
    EXPECT_THROW(m_model->ExecScriptText(QStringLiteral("INSERT INTO cispor VALUES (101, 50, 0, 2009, 999);")),
                 AbortError);
}

TEST_F(NumberSeries, ANumberHeldByAnotherClientIsWaitedForThenSkipped)
{
    auto holder = Connect(m_db.path());
    holder->BeginWork();
    ASSERT_EQ(Draw(*holder, 2024, 0, 50), 1);
    // The other client's row is not committed, so this one's first try takes 1 as well, is
    // refused, and waits until the holder's transaction ends.
    auto drawn = std::async(std::launch::async, [&] { return Draw(*m_model, 2024, 0, 50); });
    EXPECT_EQ(drawn.wait_for(300ms), std::future_status::timeout) << "the number was handed out twice";
    holder->CommitWork();
    EXPECT_EQ(drawn.get(), 2);
    EXPECT_EQ(Committed(), QStringList({"50|0|2024|1", "50|0|2024|2"}));
}

TEST_F(NumberSeries, ANumberReleasedByARollbackIsTakenWithoutAGap)
{
    auto holder = Connect(m_db.path());
    holder->BeginWork();
    ASSERT_EQ(Draw(*holder, 2024, 0, 50), 1);
    auto drawn = std::async(std::launch::async, [&] { return Draw(*m_model, 2024, 0, 50); });
    EXPECT_EQ(drawn.wait_for(300ms), std::future_status::timeout);
    holder->RollbackWork();
    EXPECT_EQ(drawn.get(), 1);
    EXPECT_EQ(Committed(), QStringList{"50|0|2024|1"});
}

TEST_F(NumberSeries, ASeriesHeldTooLongIsReportedNotDuplicated)
{
    auto holder = Connect(m_db.path());
    holder->BeginWork();
    ASSERT_EQ(Draw(*holder, 2024, 0, 50), 1);
    auto series = NewSQLObject<TQDMcisporItem>();
    series->SetModel(m_model.get());
    series->HeldLimit = 200ms;
    try {
        series->NextNumber(2024, 0, 50);
        FAIL() << "a number another client holds was handed out";
    } catch (const AbortError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Číslo dokladu se nepodařilo přidělit"))) << e.message().toStdString();
    }
    holder->CommitWork();
    EXPECT_EQ(Committed(), QStringList{"50|0|2024|1"});
}

TEST_F(NumberSeries, TheSchemaScriptRunsAgainHarmlesslyAndClearsRepeatedNumbers)
{
    // A database whose series already repeat numbers (drawn before the index existed): the
    // script run again keeps the first row of each number, makes the index and changes nothing
    // else.
    m_model->ExecScriptText(QStringLiteral(
        "DROP INDEX cispor_series_number;\n"
        "INSERT INTO cispor VALUES (101, 50, 0, 2009, 1);\n"
        "INSERT INTO cispor VALUES (102, 50, 0, 2009, 2);\n"
        "INSERT INTO cispor VALUES (103, 50, 0, 2009, 2);\n"
        "INSERT INTO cispor VALUES (104, 40, 0, 2009, 2);\n"
        "INSERT INTO cispor VALUES (105, 50, 0, 2009, 2);\n"));
    for (int run = 0; run < 2; ++run) {
        const dbtest::ScriptRun again = dbtest::RunScriptAgain(*m_model, QStringLiteral(BEACON_NUMBERSERIES_SCRIPT),
                                                               fbtest::scratchPath(QStringLiteral("numberseries-script")));
        EXPECT_EQ(again.result, TKobUpdateResult::Applied) << again.log.join(u'\n').toStdString();
    }
    EXPECT_EQ(dbtest::QueryRows(m_model.get(), QStringLiteral("SELECT ident FROM cispor ORDER BY ident")),
              QStringList({"101", "102", "104"}));
    EXPECT_EQ(Draw(*m_model, 2009, 0, 50), 3);
    EXPECT_THROW(m_model->ExecScriptText(QStringLiteral("INSERT INTO cispor VALUES (9, 40, 0, 2009, 2);")), AbortError);
}

TEST(NumberSeriesFailures, OtherFailuresAreRaisedAtOnce)
{
    // A database without the series table: the failure comes straight back, without retrying.
    fbtest::TestDatabase empty;
    auto model = Connect(empty.path());
    auto series = NewSQLObject<TQDMcisporItem>();
    series->SetModel(model.get());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(series->NextNumber(2024, 0, 50), AbortError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    auto detached = NewSQLObject<TQDMcisporItem>();
    EXPECT_THROW(detached->NextNumber(2024, 0, 50), std::logic_error);
}

TEST(NumberSeriesServer, TwoClientsDrawingAtOnceGetDistinctNumbersWithoutGaps)
{
    const auto server = fbtest::loopbackServer();
    if (!server)
        GTEST_SKIP() << fbtest::kNoServerReason;
    // The server opens its own copy of the schema template.
    const QString file =
        server->dir + QStringLiteral("/numberseries-%1.fdb").arg(QCoreApplication::applicationPid());
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(coretest::SchemaTemplate(), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    fb::ConnectParams params;
    params.database = server->databaseString(file);
    params.user = server->user;
    params.password = server->password;
    {
        // A flush at every commit would make this test wait on the disk, not on the numbering.
        fb::ConnectParams unflushed = params;
        unflushed.forcedWrites = false;
        fb::Attachment::attach(unflushed).detach();
    }
    const QString& database = params.database;

    constexpr int kEach = 1000;
    // Each client its own connection in its own thread, made and closed there; half the numbers
    // drawn in a bracket of their own (as a document's save draws them), half outside any.
    std::latch connected(2); // both draw from the start, neither while the other connects
    const auto client = [&](std::vector<int>& numbers) {
        std::unique_ptr<TZelDBModel> connection;
        try {
            connection = Connect(database, server->user, server->password);
        } catch (...) {
            connected.count_down(); // a client that cannot connect must not hold the other
            throw;
        }
        connected.arrive_and_wait();
        for (int i = 0; i < kEach; ++i) {
            if (i % 2) {
                connection->BeginWork();
                numbers.push_back(Draw(*connection, 2024, 0, 50));
                connection->CommitWork();
            } else {
                numbers.push_back(Draw(*connection, 2024, 0, 50));
            }
        }
    };
    std::vector<int> first, second;
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto guarded = [&](std::vector<int>& numbers) {
        try {
            client(numbers);
        } catch (...) {
            const std::lock_guard lock(failureLock);
            failure = std::current_exception();
        }
    };
    std::thread a(guarded, std::ref(first));
    std::thread b(guarded, std::ref(second));
    a.join();
    b.join();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const AbortError& e) {
            FAIL() << e.message().toStdString();
        }
    }
    ASSERT_EQ(first.size(), size_t(kEach));
    ASSERT_EQ(second.size(), size_t(kEach));
    // Each client's numbers rise, and together they are exactly 1 to 2000: none twice, none left out.
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
    EXPECT_TRUE(std::is_sorted(second.begin(), second.end()));
    std::set<int> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    EXPECT_EQ(all.size(), size_t(2 * kEach));
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), 2 * kEach);

    {
        auto observer = Connect(database, server->user, server->password);
        EXPECT_EQ(dbtest::QueryRows(observer.get(),
                                    QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT poradi), MAX(poradi) FROM cispor")),
                  QStringList{QStringLiteral("2000|2000|2000")});
        // Every refused row used up a key: more keys than rows show that the clients collided,
        // so the retry was what kept the numbers apart.
        const QStringList keys = dbtest::QueryRows(observer.get(), QStringLiteral("SELECT GEN_ID(GEN_CISPOR, 0) FROM RDB$DATABASE"));
        ASSERT_EQ(keys.size(), 1);
        EXPECT_GT(keys.front().toInt(), 2 * kEach) << "the two clients never collided";
    }
    fb::Attachment::attach(params).dropDatabase();
}

TEST(DocumentNumbers, KeepEveryDigit)
{
    struct Case
    {
        const char* prefix;
        int year;
        qint64 number;
        const char* text;
    };
    const Case cases[] = {
        {"F", 2009, 1, "F2009-001"},      {"F", 2009, 7, "F2009-007"},       {"F", 2009, 42, "F2009-042"},
        {"F", 2009, 999, "F2009-999"},    {"F", 2009, 1000, "F2009-1000"},   {"F", 2009, 1005, "F2009-1005"},
        {"D", 2024, 12345, "D2024-12345"}, {"Z", 2009, 1, "Z2009-001"},       {"DHIM-", 2009, 12, "DHIM-2009-012"},
        {"", 2024, 0, "2024-000"},         {"F", 2009, 2147483647, "F2009-2147483647"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDocumentNumber(QString::fromUtf8(c.prefix), c.year, c.number), QString::fromUtf8(c.text));

    EXPECT_EQ(ZeroPaddedNumber(42, 5), QStringLiteral("00042"));
    EXPECT_EQ(ZeroPaddedNumber(123456, 5), QStringLiteral("123456"));
    EXPECT_EQ(ZeroPaddedNumber(7, 0), QStringLiteral("7"));
    EXPECT_THROW(ZeroPaddedNumber(-1, 3), std::invalid_argument);
}
