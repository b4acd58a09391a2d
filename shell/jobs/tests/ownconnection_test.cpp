// Jobs off the GUI thread on a real embedded database: each opens its own connection with
// NewConnection, closes it in its own thread and hands the result to the GUI through a queued call;
// the main connection is never touched off the GUI thread.
#include "shell/jobs/jobspooler.h"
#include "shell/jobs/runandwait.h"

#include "shell/base/guithread.h"
#include "testing/eventloop.h"
#include "testing/runningclient.h"

#include <QThread>

namespace beacon {
namespace {

using OwnConnectionTest = rightstest::RightsFixture;

// The names of the example records, read on a connection of the calling thread's own.
QStringList NamesOnOwnConnection(Qt::HANDLE& closedOn)
{
    std::unique_ptr<TZelDBModel> connection = App().NewConnection();
    TZelSelector selector(connection.get());
    selector.SQL = QStringList{QStringLiteral("SELECT nazev FROM rtsrec ORDER BY ident")};
    selector.Execute();
    QStringList names;
    for (const auto& row : selector.Rows)
        names << row->FindField(QStringLiteral("nazev"))->GetText();
    connection->Disconnect();
    connection.reset();
    closedOn = QThread::currentThreadId();
    return names;
}

TEST_F(OwnConnectionTest, ARunAndWaitJobReadsOnItsOwnConnectionAndHandsTheResultToTheGui)
{
    Exec(QStringLiteral("INSERT INTO rtsrec (ident, typobj, nazev) VALUES (1, 5, 'Šrouby M8');\n"
                        "INSERT INTO rtsrec (ident, typobj, nazev) VALUES (2, 5, 'Matice');\n"));
    TZelDBModel& main = global->GetConnection(); // opened on the GUI thread, as at start-up
    QStringList shown;
    Qt::HANDLE closedOn = nullptr;
    Qt::HANDLE jobThread = nullptr;
    RunAndWait([&] {
        jobThread = QThread::currentThreadId();
        const QStringList names = NamesOnOwnConnection(closedOn);
        PostToGui([&shown, names] { shown = names; });
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Šrouby M8"), QStringLiteral("Matice")}));
    EXPECT_NE(jobThread, QThread::currentThreadId());
    EXPECT_EQ(closedOn, jobThread) << "the job closed its connection in its own thread";
    EXPECT_EQ(&global->GetConnection(), &main);
}

TEST_F(OwnConnectionTest, QueuedJobsUseConnectionsOfTheirOwnOnTheWorker)
{
    Exec(QStringLiteral("INSERT INTO rtsrec (ident, typobj, nazev) VALUES (1, 5, 'Porada');\n"));
    global->GetConnection();
    global->SetSetting(QStringLiteral("threaded"), QStringLiteral("true"));
    TSpoolThread spooler;
    QStringList results;
    std::vector<Qt::HANDLE> closedOn(3, nullptr);
    for (int i = 0; i < 3; ++i) {
        spooler.SpoolJob(
            1, std::any(i),
            [&closedOn](std::any& record) {
                const int index = std::any_cast<int>(record);
                const QStringList names = NamesOnOwnConnection(closedOn[index]);
                PostToGui([] {}); // a queued call from the worker is harmless
                if (names.size() != 1)
                    throw AbortError(QStringLiteral("unexpected rows"));
            },
            [&results](TSpooledThread* entry) {
                const int index = std::any_cast<int>(entry->Record);
                PostToGui([&results, index] { results << QString::number(index); });
            });
    }
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return results.size() == 3; }));
    EXPECT_EQ(results, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    for (Qt::HANDLE handle : closedOn) {
        EXPECT_NE(handle, nullptr);
        EXPECT_NE(handle, QThread::currentThreadId());
    }
}

} // namespace
} // namespace beacon
