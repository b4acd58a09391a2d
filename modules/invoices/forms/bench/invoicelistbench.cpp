// Speed of the list window "Fakturace" on an embedded database: N invoices with their values
// (number, kind, customer, dates, symbols, totals) for 50 customers, opened as the client opens
// them (the list query, the bulk load of the values, the window with its columns and the
// customers' names of the rows on screen, its first picture) under the client's global object
// (the code lists, definitions and the user's groups read on first use and shared by every
// window), then scrolled to the last row, against a raw typed fetch of what the window shows
// through the client library directly, which reads every value it fetched.
//
// Why the comparison is fair: the raw side runs the statements by which the window reads what it
// shows (the list's query with the read-rights condition the list adds to it, the values of the
// list's records by their idents, and the customers' names as the window reads them), keeps every
// row's message buffer as the engine filled it and then reads every value of every row where it
// lies: numbers and dates typed, texts decoded from the connection's character set. The window
// does more than that by design (records, parameters, the grid and its first picture); the goal
// is what that may cost. Both sides have their connection open before their timed part (the
// client's is open before any window), and neither side's freeing is timed.
//
// Measured twice: warm, the sides taking turns in this process five times, the side going first
// changing each round, each side's best wall time and best CPU time counting; and as the first
// window of a fresh process, each side alone in a process of its own (the window pays its first
// use: the code lists, the definitions, the statements' first preparation, its classes' first
// use), the sides in turns three times, the side going first changing, the medians counting. A
// process of the window shows a plain widget with a text before its timed part, as the client's
// main window is shown before any list window (the fonts are not the list's). CPU time is the
// process's (the embedded engine works in the process); on a loaded machine the wall time also
// holds the waits for a core. Counts the statements the window ran to open and to scroll. Goal:
// the window opened within 2 times the raw fetch, in wall and in CPU time, warm and first of a
// process; the first of a process also within 1.8 times in CPU time.
// Usage: QT_QPA_PLATFORM=offscreen modules_invoicelist_bench [invoices] [--statements]
// (default 10000; --statements lists the statements the window ran to open). Put the database on
// a memory file system to time the work rather than the disk: BEACON_TEST_TMP=/dev/shm/<folder>.
#include "modules/invoices/forms/invoiceforms.h"
#include "modules/invoices/records/invoices.h"

#include "benchturns.h"
#include "fbrawfetch.h"
#include "testing/parambenchdata.h"
#include "testing/scratchclient.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string_view>

using namespace beacon;
using benchdata::StatementsIn;

namespace {

constexpr int kCustomers = 50;
constexpr int kUser = 7;
constexpr int kInvoiceTableCode = 5;
constexpr double kGoal = 2.0;
// The first window of a process, in CPU time.
constexpr double kFirstGoal = 1.8;
constexpr int kRounds = 5;
constexpr int kFreshTurns = 3;

// A script statement ends at a line that ends with ";": each block runs as one line.
void ExecBlock(TZelDBModel& model, const QString& block)
{
    model.ExecScriptText(QString(block).replace(u'\n', u' '));
}

// Every invoice gets a number of its own: the number register refuses a number twice.
void Fill(TZelDBModel& model, int invoices)
{
    ExecBlock(model, QStringLiteral(
        "EXECUTE BLOCK AS DECLARE i INTEGER = 1; DECLARE v INTEGER = 1000000; BEGIN\n"
        "WHILE (i <= %1) DO BEGIN\n"
        "  INSERT INTO eviorg (ident, typobj, usride, sysgrp, sysclr) VALUES (:i + 1, 70, 7, 70, 0);\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (:v, 7, :i + 1, 150, 'Odběratel č. ' || :i || ' s.r.o.');\n"
        "  v = v + 1; i = i + 1; END\n"
        "END\n").arg(kCustomers));
    ExecBlock(model, QStringLiteral(
        "EXECUTE BLOCK AS DECLARE i INTEGER = 1; DECLARE v INTEGER = 2000000; BEGIN\n"
        "WHILE (i <= %1) DO BEGIN\n"
        "  INSERT INTO evifak (ident, typobj, usride, sysgrp, sysclr) VALUES (:i, 50, 7, 50, 0);\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (:v, 5, :i, 700, 'F2024-' || LPAD(:i, 5, '0'));\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valnum) VALUES (:v + 1, 5, :i, 701, 2);\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valnum) VALUES (:v + 2, 5, :i, 702, MOD(:i, %2) + 2);\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valdat) VALUES (:v + 3, 5, :i, 703, DATEADD(MOD(:i, 365) DAY TO DATE '2024-01-01'));\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valdat) VALUES (:v + 4, 5, :i, 704, DATEADD(MOD(:i, 365) DAY TO DATE '2024-01-01'));\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valdat) VALUES (:v + 5, 5, :i, 705, DATEADD(MOD(:i, 365) + 14 DAY TO DATE '2024-01-01'));\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (:v + 6, 5, :i, 708, '0308');\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (:v + 7, 5, :i, 709, '2024' || LPAD(:i, 5, '0'));\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valnum) VALUES (:v + 8, 5, :i, 710, 1);\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valnum) VALUES (:v + 9, 5, :i, 712, 1000 + :i);\n"
        "  INSERT INTO parval (ident, reftbl, refeid, syspar, valnum) VALUES (:v + 10, 5, :i, 713, (1000 + :i) * 1.21);\n"
        "  v = v + 11; i = i + 1; END\n"
        "END\n").arg(invoices).arg(kCustomers));
}

// The statements by which the window reads what it shows, for a list of invoices 1..invoices.
std::vector<QByteArray> StatementsOfTheWindow(TZelDBModel& model, int invoices)
{
    auto list = NewSQLObject<TQDMevifakList>();
    list->SetModel(&model);
    std::vector<QByteArray> statements =
        benchdata::ListStatements(*list, QStringLiteral("SELECT * FROM evifak WHERE 1=1"), kInvoiceTableCode, invoices);
    statements.push_back(QByteArrayLiteral("SELECT refeid, valstr FROM apvorg"));
    return statements;
}

// The window open on its list, shown with its first picture.
struct OpenWindow
{
    std::unique_ptr<TQDMevifakList> list;
    std::unique_ptr<TFrmlevifak> form;
};

OpenWindow Open(TZelDBModel& model)
{
    OpenWindow open{NewSQLObject<TQDMevifakList>(), std::make_unique<TFrmlevifak>()};
    open.list->SetModel(&model);
    open.list->LoadSQL(QStringLiteral("SELECT * FROM evifak WHERE 1=1"));
    open.form->resize(1000, 700);
    open.form->SetObject(open.list.get());
    open.form->show();
    QApplication::processEvents();
    open.form->GrdMain->viewport()->repaint();
    return open;
}

// What the client shows before any list window: a window with a text, drawn once.
void ShowStartWindow()
{
    QLabel start(QStringLiteral("Fakturace – odběratelé, částky a data"));
    start.resize(400, 100);
    start.show();
    QApplication::processEvents();
    start.repaint();
}

void PrintRatio(const char* what, const bench::Timed& window, const bench::Timed& raw, double goal)
{
    std::printf("  %-30s window %8.1f ms wall %8.1f ms CPU; raw %8.1f ms wall %8.1f ms CPU; "
                "ratio %.2f wall, %.2f CPU (goal <= %.1f)\n",
                what, window.wall, window.cpu, raw.wall, raw.cpu, window.wall / raw.wall, window.cpu / raw.cpu, goal);
}

// The client's global object on the database, the bench's user logged in: the code lists, the
// definitions and the user's groups are read once and shared by every window, as in the client.
struct Client
{
    explicit Client(const QString& database) : scratch(), client(scratch.path() + QLatin1Char('/'), database)
    {
        client.Global().SetCurrentUser(kUser, QStringLiteral("fakturant"), 0);
    }
    TZelDBModel& Connection() { return client.Global().GetConnection(); }

    QTemporaryDir scratch;
    coretest::ScratchClient client;
};

// A side alone in this fresh process on an existing database: prints "<wall ms> <cpu ms>".
int FreshSide(std::string_view side, const QString& path, int invoices)
{
    benchdata::PrepareEngine();
    Client client(path);
    TZelDBModel& model = client.Connection();
    bench::Timed cost;
    if (side == "window") {
        ShowStartWindow();
        OpenWindow open;
        cost = bench::timed([&] { open = Open(model); });
        if (open.form->GrdMain->model()->rowCount() != invoices)
            return 1;
    } else {
        const std::vector<QByteArray> statements = StatementsOfTheWindow(model, invoices);
        fb::ConnectParams params;
        params.database = path;
        const fb::Attachment att = fb::Attachment::attach(params);
        fbtest::RawFetch fetched;
        cost = bench::timed([&] { fetched = fbtest::FetchAndReadAll(att, statements); });
    }
    std::printf("%.3f %.3f\n", cost.wall, cost.cpu);
    return 0;
}

int Run(int invoices, bool listStatements)
{
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    int organisations = 0; // the customers and the organisations a new database has (its own firm)
    {
        std::unique_ptr<TZelDBModel> filling = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
        Fill(*filling, invoices);
        TZelSelector names(filling.get());
        names.SQL << QStringLiteral("SELECT COUNT(*) FROM apvorg");
        names.Execute();
        organisations = names.Rows.Integer(0, 0);
    } // the fresh processes open the database alone
    std::printf("%d invoices with 11 values each, %d customers\n", invoices, kCustomers);
    const QString count = QString::number(invoices);
    const std::vector<bench::Series> fresh = bench::freshTurns(
        {{QStringLiteral("--fresh"), QStringLiteral("raw"), db.path(), count},
         {QStringLiteral("--fresh"), QStringLiteral("window"), db.path(), count}},
        kFreshTurns);

    Client client(db.path());
    TZelDBModel* model = &client.Connection();
    const std::vector<QByteArray> statements = StatementsOfTheWindow(*model, invoices);
    fb::ConnectParams params;
    params.database = db.path();
    const fb::Attachment att = fb::Attachment::attach(params);
    fbtest::FetchAndReadAll(att, statements); // the first use of this attachment is not the warm figure
    ShowStartWindow();

    bench::Series raw, window, scroll;
    fbtest::Reading rawReading;
    int openStatements = 0;
    int scrollStatements = 0;
    QTemporaryDir tmp;
    for (int round = 0; round < kRounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn + round) % 2 == 0) {
                fbtest::RawFetch fetched;
                raw.add(bench::timed([&] { fetched = fbtest::FetchAndReadAll(att, statements); }));
                rawReading = fetched.reading;
                continue;
            }
            OpenWindow open;
            const QString openLog = tmp.filePath(QStringLiteral("open%1.log").arg(round));
            const benchdata::LoggedWork opened =
                benchdata::TimedAndLogged(*model, openLog, [&] { open = Open(*model); });
            window.add(opened.cost);
            openStatements = opened.statements;
            const benchdata::LoggedWork scrolled =
                benchdata::TimedAndLogged(*model, tmp.filePath(QStringLiteral("scroll%1.log").arg(round)), [&] {
                    open.form->GrdMain->scrollToBottom();
                    open.form->GrdMain->viewport()->repaint();
                });
            scroll.add(scrolled.cost);
            scrollStatements = scrolled.statements;
            if (open.form->GrdMain->model()->rowCount() != invoices) {
                std::fprintf(stderr, "the window shows %d rows instead of %d\n",
                             open.form->GrdMain->model()->rowCount(), invoices);
                return 1;
            }
            if (listStatements && round == 0) {
                QFile log(openLog);
                if (log.open(QIODevice::ReadOnly))
                    std::printf("%s", log.readAll().constData());
            }
        }
    }
    PrintRatio("warm (best of 5, in turns)", window.best(), raw.best(), kGoal);
    PrintRatio("first of a fresh process", fresh[1].medians(), fresh[0].medians(), kFirstGoal);
    std::printf("  scrolled to the last row: %.1f ms wall, %.1f ms CPU (best of 5)\n", scroll.best().wall,
                scroll.best().cpu);
    std::printf("  statements run by the window: %d to open, %d to scroll; values read by the raw side: %lld\n",
                openStatements, scrollStatements, rawReading.values);
    // The raw side reads a row per invoice, per value and per organisation's name.
    const qint64 expectedRows = qint64(invoices) * 12 + organisations;
    if (rawReading.rows != expectedRows) {
        std::fprintf(stderr, "the raw side read %lld rows, expected %lld\n", rawReading.rows, expectedRows);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    try {
        if (argc == 5 && argv[1] == std::string_view("--fresh"))
            return FreshSide(argv[2], QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
        benchdata::PrepareEngine();
        int invoices = 10000;
        bool listStatements = false;
        for (int i = 1; i < argc; ++i) {
            if (argv[i] == std::string_view("--statements"))
                listStatements = true;
            else
                invoices = std::atoi(argv[i]);
        }
        return Run(invoices, listStatements);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
}
