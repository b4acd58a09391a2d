// Background fetch: rows arrive one by one on the thread that ran the select, OnDone once after
// the last; the model refuses other statements meanwhile.
#include "db/backgroundfetch.h"

#include "testing/eventloop.h"
#include "db/tests/memorymodel.h"
#include "qstringprint.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

using namespace beacon;
using namespace beacon::test;

namespace {

// Builds a result of count rows, ident 1 to count and nazev "row N"; with count 0 the result has
// its two columns but no rows.
std::unique_ptr<MemoryDataSet> Numbers(int count)
{
    std::vector<std::vector<QVariant>> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({i, QStringLiteral("row %1").arg(i)});
    return std::make_unique<MemoryDataSet>(
        std::vector<MemoryColumn>{{QStringLiteral("ident"), zft_integer}, {QStringLiteral("nazev"), zft_string}},
        std::move(rows));
}

// Counts the OnDone calls and records the thread of each OnRow call and of the OnDone call, so the
// test can check where the callbacks ran.
struct Observed
{
    int done = 0;
    std::vector<QThread*> rowThreads;
    QThread* doneThread = nullptr;
};

// Both callbacks capture observed by reference, so it must outlive every callback the selector can
// still make.
void Observe(TZelSelector& selector, Observed& observed)
{
    selector.OnRow = [&observed](TZelFields&, bool&) { observed.rowThreads.push_back(QThread::currentThread()); };
    selector.OnDone = [&observed](TZelSelector&) {
        ++observed.done;
        observed.doneThread = QThread::currentThread();
    };
}

TEST(BackgroundFetch, DeliversEveryRowOnTheOwningThreadThenOnDoneOnce)
{
    // 0, 1 and 7 cover an empty result, a single row and several rows, each with a fresh model and
    // selector.
    for (int count : {0, 1, 7}) {
        SCOPED_TRACE(count);
        MemoryModel model;
        model.nextResult = Numbers(count);
        TZelSelector selector(&model);
        selector.SQL << QStringLiteral("select ident, nazev from kontakt");
        selector.Background = true;
        Observed observed;
        Observe(selector, observed);

        selector.Execute();
        // Nothing is read before the owning thread's event loop runs.
        EXPECT_EQ(selector.Rows.Count(), 0);
        // TotalCount and RecordCount already equal count while Rows is still empty, so the counts
        // are set before any row is delivered.
        EXPECT_EQ(selector.TotalCount, count);
        EXPECT_EQ(selector.RecordCount, count);
        EXPECT_TRUE(model.Fetching());
        EXPECT_NE(model.FetchDataSet(), nullptr);
        TZelFields row;
        row.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("x"));
        // While the fetch is running, Insert and ExecScriptText on the same model both fail with
        // AbortError.
        EXPECT_THROW(model.Insert(row, QStringLiteral("kontakt")), AbortError) << "the fetch owns the model";
        EXPECT_THROW(model.ExecScriptText(QStringLiteral("delete from kontakt")), AbortError);

        // ProcessEventsUntil runs this thread's event loop; the rows are delivered from it, which
        // is why every recorded thread must equal the test's own thread.
        ASSERT_TRUE(ProcessEventsUntil([&] { return observed.done > 0; }));
        EXPECT_EQ(selector.Rows.Count(), count);
        EXPECT_EQ(selector.FetchedCount, count);
        EXPECT_EQ(observed.rowThreads.size(), static_cast<std::size_t>(count));
        for (QThread* thread : observed.rowThreads)
            EXPECT_EQ(thread, QThread::currentThread());
        EXPECT_EQ(observed.doneThread, QThread::currentThread());
        if (count > 0) {
            EXPECT_EQ(selector.Rows.GetRow(count - 1)->FindField(QStringLiteral("nazev"))->GetText(),
                      QStringLiteral("row %1").arg(count));
        }
        // After the last row Background is back to false, no FetchError is set, FetchDataSet is
        // released and Fetching is false.
        EXPECT_FALSE(selector.Background);
        EXPECT_TRUE(selector.FetchError.isEmpty());
        EXPECT_EQ(model.FetchDataSet(), nullptr);
        EXPECT_FALSE(model.Fetching());

        // OnDone is not called again, and the model takes statements again.
        QThread::msleep(20);
        // A queued second OnDone would run during this wait and processEvents call, and done would
        // then read 2.
        QCoreApplication::processEvents();
        EXPECT_EQ(observed.done, 1);
        EXPECT_NO_THROW(model.Insert(row, QStringLiteral("kontakt")));
    }
}

TEST(BackgroundFetch, OnRowStillDecidesWhichRowsAreKept)
{
    MemoryModel model;
    model.nextResult = Numbers(6);
    TZelSelector selector(&model);
    selector.SQL << QStringLiteral("select ident, nazev from kontakt");
    selector.Background = true;
    int done = 0;
    selector.OnDone = [&](TZelSelector&) { ++done; };
    // Only even idents are accepted: of 1 to 6 the rows 2, 4 and 6 are kept, so FetchedCount
    // counts all 6 rows read while Rows holds 3, the first with ident 2.
    selector.OnRow = [](TZelFields& row, bool& accept) {
        accept = row.FindField(QStringLiteral("ident"))->GetAsInteger() % 2 == 0;
    };
    selector.Execute();
    ASSERT_TRUE(ProcessEventsUntil([&] { return done > 0; }));
    EXPECT_EQ(selector.FetchedCount, 6);
    ASSERT_EQ(selector.Rows.Count(), 3);
    EXPECT_EQ(selector.Rows.GetRow(0)->FindField(QStringLiteral("ident"))->GetText(), QStringLiteral("2"));
}

TEST(BackgroundFetch, AReadFailureEndsTheFetchAndIsReported)
{
    MemoryModel model;
    auto rows = Numbers(5);
    // The read fails at row index 2, so two rows arrive before the failure and Rows ends with 2.
    rows->failAtRow = 2;
    model.nextResult = std::move(rows);
    TZelSelector selector(&model);
    selector.SQL << QStringLiteral("select ident, nazev from kontakt");
    selector.Background = true;
    int done = 0;
    QString errorAtDone;
    // OnDone still runs once after a read failure, and FetchError is read inside it to show the
    // message is set before the callback.
    selector.OnDone = [&](TZelSelector& s) {
        ++done;
        errorAtDone = s.FetchError;
    };
    selector.Execute();
    ASSERT_TRUE(ProcessEventsUntil([&] { return done > 0; }));
    EXPECT_EQ(errorAtDone, QStringLiteral("connection lost"));
    EXPECT_EQ(selector.Rows.Count(), 2);
    EXPECT_FALSE(model.Fetching());
}

TEST(BackgroundFetch, DestroyingTheSelectorStopsTheFetch)
{
    MemoryModel model;
    // 100000 rows keep the fetch running long enough for the selector to be destroyed halfway
    // through it.
    model.nextResult = Numbers(100000);
    int done = 0;
    int rows = 0;
    {
        TZelSelector selector(&model);
        selector.SQL << QStringLiteral("select ident, nazev from kontakt");
        selector.Background = true;
        selector.OnDone = [&](TZelSelector&) { ++done; };
        selector.OnRow = [&](TZelFields&, bool&) { ++rows; };
        selector.Execute();
        ASSERT_TRUE(ProcessEventsUntil([&] { return rows >= 3; }));
    }
    const int rowsAtEnd = rows;
    QThread::msleep(20);
    QCoreApplication::processEvents();
    // No row arrives after the selector is gone and OnDone never runs; the model drops its current
    // selector, ends the fetch and accepts a Delete again.
    EXPECT_EQ(rows, rowsAtEnd);
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(model.Fetching());
    EXPECT_EQ(model.CurrentSelector(), nullptr);
    EXPECT_NO_THROW(model.Delete(nullptr, QStringLiteral("kontakt")));
}

TEST(BackgroundFetch, DestroyingTheModelStopsTheFetch)
{
    auto model = std::make_unique<MemoryModel>();
    model->nextResult = Numbers(100000);
    TZelSelector selector(model.get());
    selector.SQL << QStringLiteral("select ident, nazev from kontakt");
    selector.Background = true;
    int rows = 0;
    selector.OnRow = [&](TZelFields&, bool&) { ++rows; };
    selector.Execute();
    ASSERT_TRUE(ProcessEventsUntil([&] { return rows >= 3; }));
    // Destroying the model in the middle of the fetch: the selector, which outlives it, receives
    // no further rows and reports Fetching false.
    model.reset();
    const int rowsAtEnd = rows;
    QThread::msleep(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(rows, rowsAtEnd);
    EXPECT_FALSE(selector.Fetching());
}

} // namespace
