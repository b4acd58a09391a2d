// Speed of a list of parameter-driven records on an embedded database: N orders with 10
// parameters each, every one with a value, loaded as a list (the list's query, then the values of
// all its records) whose every parameter is read as the user sees it, against a raw typed fetch
// of the same two selects through the client library directly, which reads every value it
// fetched.
//
// Why the comparison is fair: the raw side runs the two statements the list runs (the list's query
// with the read-rights condition the list adds to it, and the values of the list's records by
// their idents), keeps every row's message buffer as the engine filled it (the least a program can
// do that keeps the rows, as the list keeps its records) and then reads every value of every row
// where it lies: numbers and dates typed, texts decoded from the connection's character set. The
// list does more than that by design (records, parameters, texts for the user); the goal is what
// that may cost. Neither side's freeing of its rows is timed.
//
// Each size is measured twice: warm, the sides taking turns in this process five times, each
// side's best wall time and best CPU time counting; and as the first list of a fresh process,
// each side alone in a process of its own (its first-use costs: the definitions, the code lists,
// the statements' first preparation), the sides in turns three times, the medians counting. CPU
// time is the process's (the embedded engine works in the process). Counts the statements the
// list ran from the statement log. The goal: the list within 2 times the raw fetch in wall and
// in CPU time, at 1,000 records as at 10,000.
// Usage: beacon_params_bench [records ...]   (default 1000 10000). Put the database on a memory
// file system to time the work rather than the disk: BEACON_TEST_TMP=/dev/shm/<folder>.
#include "testing/parambenchdata.h"
#include "db/statementlog.h"
#include "paramrecords/paramrecord.h"

#include <firebird/Interface.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <vector>

using namespace beacon;
using namespace Firebird;
using benchdata::Millis;
using benchdata::StatementsIn;

namespace {

constexpr double kGoal = 2.0;
constexpr int kRounds = 5;
constexpr int kFreshTurns = 3;
constexpr int kOrdersTableCode = 5; // the table code of the orders' records

double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Wall and CPU time of one run.
struct Cost
{
    double wall = 0;
    double cpu = 0;
};

template <typename F>
Cost Measure(F&& run)
{
    QElapsedTimer timer;
    const double cpu = CpuMs();
    timer.start();
    run();
    return {Millis(timer), CpuMs() - cpu};
}

// What a side read: the checks that both read the same rows and values.
struct Reading
{
    qint64 rows = 0;
    qint64 values = 0;     // values that are not NULL
    qint64 characters = 0; // of the texts read
};

// ------------------------------------------------------------------------------------------------
// The raw side

// The two statements of the list, as it runs them for a list of records 1..records.
struct ListStatements
{
    QByteArray records;
    QByteArray values;
};

ListStatements StatementsOfTheList(TZelDBModel& model, int records)
{
    auto list = NewSQLObject<benchdata::TBenchList>();
    list->SetModel(&model);
    return {list->Services().AddReadRights(QStringLiteral("SELECT * FROM zakazk"), CurrentUser()).toUtf8(),
            QStringLiteral("SELECT * FROM parval WHERE reftbl=%1 AND (refeid BETWEEN 1 AND %2)")
                .arg(kOrdersTableCode)
                .arg(records)
                .toUtf8()};
}

// One select: every row's message buffer kept as the engine filled it; then every value of every
// row read where it lies, typed (numbers and dates) or decoded (texts, text blobs).
void RawSelectAndRead(IAttachment* att, ITransaction* tra, const QByteArray& sql, const fb::Codec& codec,
                      Reading& reading)
{
    ThrowStatusWrapper st(fb::master()->getStatus());
    IStatement* stmt = att->prepare(&st, tra, 0, sql.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getOutputMetadata(&st);
    const unsigned length = meta->getMessageLength(&st);
    IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
    std::vector<std::unique_ptr<unsigned char[]>> rows;
    for (;;) {
        auto row = std::make_unique_for_overwrite<unsigned char[]>(length);
        if (rs->fetchNext(&st, row.get()) != IStatus::RESULT_OK)
            break;
        rows.push_back(std::move(row));
    }
    rs->close(&st);

    const unsigned n = meta->getCount(&st);
    std::vector<unsigned> offsets(n), nulls(n), types(n);
    std::vector<double> divisors(n, 1.0);
    for (unsigned i = 0; i < n; ++i) {
        offsets[i] = meta->getOffset(&st, i);
        nulls[i] = meta->getNullOffset(&st, i);
        types[i] = meta->getType(&st, i) & ~1u;
        for (int s = meta->getScale(&st, i); s < 0; ++s)
            divisors[i] *= 10;
    }
    double sum = 0;
    for (const auto& row : rows) {
        const unsigned char* message = row.get();
        for (unsigned i = 0; i < n; ++i) {
            if (*reinterpret_cast<const short*>(message + nulls[i]))
                continue;
            const unsigned char* p = message + offsets[i];
            ++reading.values;
            switch (types[i]) {
            case SQL_SHORT: sum += *reinterpret_cast<const short*>(p) / divisors[i]; break;
            case SQL_LONG: sum += *reinterpret_cast<const int*>(p) / divisors[i]; break;
            case SQL_INT64: sum += double(*reinterpret_cast<const qint64*>(p)) / divisors[i]; break;
            case SQL_DOUBLE: sum += *reinterpret_cast<const double*>(p); break;
            case SQL_TIMESTAMP: {
                const auto* stamp = reinterpret_cast<const ISC_TIMESTAMP*>(p);
                sum += fb::dateTimeNumFromIsc(stamp->timestamp_date, stamp->timestamp_time);
                break;
            }
            case SQL_TYPE_DATE: sum += double(*reinterpret_cast<const ISC_DATE*>(p) - fb::kMjdOfDateTimeZero); break;
            case SQL_VARYING:
                reading.characters +=
                    codec.decode(QByteArrayView(p + 2, *reinterpret_cast<const unsigned short*>(p))).size();
                break;
            case SQL_BLOB: {
                IBlob* blob = att->openBlob(&st, tra, reinterpret_cast<ISC_QUAD*>(const_cast<unsigned char*>(p)), 0, nullptr);
                QByteArray bytes;
                char segment[8192];
                unsigned got = 0;
                for (;;) {
                    const int result = blob->getSegment(&st, sizeof segment, segment, &got);
                    if (result != IStatus::RESULT_OK && result != IStatus::RESULT_SEGMENT)
                        break;
                    bytes.append(segment, got);
                }
                blob->close(&st);
                reading.characters += codec.decode(bytes).size();
                break;
            }
            default: throw std::runtime_error("a column of a type the raw side does not read");
            }
        }
    }
    reading.rows += qint64(rows.size());
    if (sum == -1) // keeps the reads
        std::puts("");
    meta->release();
    stmt->free(&st);
    st.dispose();
}

// Both statements in one transaction, as the list runs them in one.
Reading RawSide(const fb::Attachment& att, const ListStatements& statements)
{
    Reading reading;
    ThrowStatusWrapper st(fb::master()->getStatus());
    ITransaction* tra = att.handle()->startTransaction(&st, 0, nullptr);
    RawSelectAndRead(att.handle(), tra, statements.records, att.codec(), reading);
    RawSelectAndRead(att.handle(), tra, statements.values, att.codec(), reading);
    tra->commit(&st);
    st.dispose();
    return reading;
}

// ------------------------------------------------------------------------------------------------
// The list

// The list loaded and every parameter of every record read as the user sees it. The list is
// handed out so that its freeing is not timed.
std::unique_ptr<benchdata::TBenchList> ListSide(TZelDBModel& model, Reading& reading)
{
    auto list = NewSQLObject<benchdata::TBenchList>();
    list->SetModel(&model);
    list->LoadSQL(QStringLiteral("SELECT * FROM zakazk"));
    list->LoadAllParams();
    reading = {};
    reading.rows = list->Count();
    for (int i = 0; i < list->Count(); ++i) {
        TQDMparamsList& p = list->GetParamItem(i)->GetParams();
        reading.rows += p.Count();
        for (int j = 0; j < p.Count(); ++j) {
            const QString text = p.GetParam(j)->GetText();
            reading.values += !text.isEmpty();
            reading.characters += text.size();
        }
    }
    return list;
}

// ------------------------------------------------------------------------------------------------
// First use in a fresh process

// A side alone in this fresh process on an existing database: prints "<wall ms> <cpu ms>".
int FreshSide(std::string_view side, const QString& path, int records)
{
    benchdata::PrepareEngine();
    coretest::TestContext context;
    context.user = 3;
    AppContextScope scope{&context};
    auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), path, QString(), QString());
    Reading reading;
    Cost cost;
    if (side == "list") {
        std::unique_ptr<benchdata::TBenchList> list;
        cost = Measure([&] { list = ListSide(*model, reading); });
    } else {
        const ListStatements statements = StatementsOfTheList(*model, records);
        fb::ConnectParams params;
        params.database = path;
        // The raw side's first use: the client library's attachment opened as it is timed.
        cost = Measure([&] {
            fb::Attachment att = fb::Attachment::attach(params);
            reading = RawSide(att, statements);
        });
    }
    std::printf("%.3f %.3f\n", cost.wall, cost.cpu);
    return 0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The first use of each side in fresh processes, in turns: medians of raw, then of the list.
std::pair<Cost, Cost> FreshSides(const QString& path, int records)
{
    std::vector<double> wall[2], cpu[2];
    const char* sides[2] = {"raw", "list"};
    for (int turn = 0; turn < kFreshTurns; ++turn) {
        for (int side = 0; side < 2; ++side) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--fresh"), QLatin1String(sides[side]), path, QString::number(records)});
            if (!child.waitForFinished(-1) || child.exitCode() != 0)
                throw std::runtime_error("the fresh process failed");
            const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
            if (figures.size() != 2)
                throw std::runtime_error("the fresh process printed no figures");
            wall[side].push_back(figures[0].toDouble());
            cpu[side].push_back(figures[1].toDouble());
        }
    }
    return {{Median(wall[0]), Median(cpu[0])}, {Median(wall[1]), Median(cpu[1])}};
}

// ------------------------------------------------------------------------------------------------

void PrintRatio(const char* what, const Cost& list, const Cost& raw)
{
    std::printf("  %-30s list %8.1f ms wall %8.1f ms CPU; raw %8.1f ms wall %8.1f ms CPU; "
                "ratio %.2f wall, %.2f CPU (goal <= %.1f)\n",
                what, list.wall, list.cpu, raw.wall, raw.cpu, list.wall / raw.wall, list.cpu / raw.cpu, kGoal);
}

// Measures one size; false when a side did not read every record and value.
bool Run(int records)
{
    benchdata::OrdersDatabase orders(records);
    std::printf("%d records with 10 parameters each\n", records);
    const QString path = orders.db.path();
    orders.model.reset(); // the fresh processes open the database alone
    const auto [rawFresh, listFresh] = FreshSides(path, records);
    orders.model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), path, QString(), QString());
    TZelDBModel* model = orders.model.get();

    const ListStatements statements = StatementsOfTheList(*model, records);
    fb::ConnectParams params;
    params.database = path;
    fb::Attachment att = fb::Attachment::attach(params);
    RawSide(att, statements); // the first use of this attachment is not the warm figure

    Cost raw{1e300, 1e300};
    Cost list{1e300, 1e300};
    Reading rawReading;
    Reading listReading;
    int statementCount = 0;
    QTemporaryDir tmp;
    for (int round = 0; round < kRounds; ++round) {
        const Cost r = Measure([&] { rawReading = RawSide(att, statements); });
        raw = {std::min(raw.wall, r.wall), std::min(raw.cpu, r.cpu)};

        TZelStatementLog log(tmp.filePath(QStringLiteral("statements%1.log").arg(round)));
        model->StatementLog = &log;
        std::unique_ptr<benchdata::TBenchList> loaded;
        const Cost l = Measure([&] { loaded = ListSide(*model, listReading); });
        model->StatementLog = nullptr;
        list = {std::min(list.wall, l.wall), std::min(list.cpu, l.cpu)};
        statementCount = StatementsIn(log.FileName());
    }
    att.detach();
    PrintRatio("warm (best of 5, in turns)", list, raw);
    PrintRatio("first of a fresh process", listFresh, rawFresh);
    std::printf("  statements run by the list: %d; values read: list %lld (those it shows), raw %lld (every"
                " column)\n",
                statementCount, listReading.values, rawReading.values);
    // Both sides read a row per record and a row per value.
    const qint64 expectedRows = qint64(records) * 11;
    if (listReading.rows != expectedRows || rawReading.rows != expectedRows) {
        std::fprintf(stderr, "rows read: list %lld, raw %lld, expected %lld\n", listReading.rows, rawReading.rows,
                     expectedRows);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        if (argc == 5 && argv[1] == std::string_view("--fresh"))
            return FreshSide(argv[2], QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
        std::vector<int> sizes;
        for (int i = 1; i < argc; ++i)
            sizes.push_back(QString::fromLocal8Bit(argv[i]).toInt());
        if (sizes.empty())
            sizes = {1000, 10000};
        for (int records : sizes) {
            if (!Run(records))
                return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
