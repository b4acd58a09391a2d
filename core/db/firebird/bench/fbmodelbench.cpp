// Speed of the NATIVE-INTERBASE model against the client library's OO API used directly, on an
// embedded database:
//   1. SELECT of N rows x 10 columns through TZelDBModel.Select against two direct cursors:
//      - a raw typed fetch, which keeps every row's message buffer as the engine filled it (the
//        least a program can do that keeps the rows), the yardstick of the goal;
//      - a direct cursor that keeps one text per column, the texts the rest of the system reads
//        (integers in decimal, floats and scaled numbers through FloatToStr, dates through
//        DateToStr, timestamps through DateTimeToStr, text decoded from the connection
//        character set).
//      All sides keep every row until the end of the timed run and free them in it. One more pair
//      reads every value after the select as the Qt value a caller takes (numbers and dates as
//      numbers, texts as QString; the raw side from its kept message buffers, the model through
//      its rows' value readers, which read the kept rows without making field objects), so the
//      cost of reading rows counts; one more pair reads the same values through each row's field
//      objects (no goal), and one more reads every cell's text (no goal). The sides take turns in one process, the side going first
//      changing, seven rounds, wall and CPU time, the medians counting; each side's first select
//      also runs alone in a fresh process (a user's first list after start-up; the sides in turns,
//      the first changing), which also gives the peak memory of each side: the process's resident
//      peak, and how far the select raised it;
//   2. 10,000 inserts of 10 fields through TZelDBModel.Insert in one bracket (the model draws each
//      key from the generator and sets it into the key field) vs. one prepared INSERT executed
//      10,000 times in one transaction of the model's kind with GEN_ID inside it and the key read
//      back through RETURNING, the values written straight into the message buffer (texts through
//      the connection's character set, dates as the engine's numbers). Both sides insert the same
//      values, made before the timed part; the model's field lists (the caller's work, as the raw
//      side's writing of its message is) are built inside the model's clock. Nine rounds, the side
//      going first changing each round; wall and process CPU time of each side, medians with min
//      and max.
// Usage: beacon_fbmodel_bench [rows]   (default 100000). Prints the times and the ratios.
// Both timed inserts end with a commit, which the engine writes through to the disk: on a shared
// disk that fsync alone can swing by half a second. To compare the work of the two sides, put the
// database on a memory file system: BEACON_TEST_TMP=/dev/shm/<folder> beacon_fbmodel_bench
#include "benchturns.h"
#include "fbrawfetch.h"
#include "fbtestdb.h"
#include "testing/schemadatabase.h"
#include "base/formatsettings.h"
#include "db/firebird/firebirdmodel.h"
#include "db/connectiontypes.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstring>

using namespace beacon;
using namespace Firebird;

namespace {

// Opens the back-end's dataset directly, to time the Firebird part of a select on its own.
class BenchModel : public TZelNativeInterbase
{
public:
    using TZelNativeInterbase::OpenStatement;
};

const char* const kColumns = "id INTEGER NOT NULL PRIMARY KEY, c1 VARCHAR(40), c2 INTEGER, c3 DOUBLE PRECISION, "
                             "c4 TIMESTAMP, c5 VARCHAR(60), c6 INTEGER, c7 NUMERIC(15,2), c8 DATE, c9 VARCHAR(20)";

constexpr int kRounds = 5;

template <typename F>
double TimeOnce(F&& run)
{
    QElapsedTimer t;
    t.start();
    run();
    return t.nsecsElapsed() / 1e6;
}

template <typename F>
double BestOf(F&& run)
{
    double best = 1e300;
    for (int i = 0; i < kRounds; ++i)
        best = std::min(best, TimeOnce(run));
    return best;
}

// The two sides of a comparison take turns, the side going first changing from round to round,
// so a change of the machine's load during the run falls on both; wall and CPU time of each
// round (the medians count).
template <typename Direct, typename Model>
std::pair<bench::Series, bench::Series> Alternating(int rounds, Direct&& direct, Model&& model)
{
    bench::Series directTimes, modelTimes;
    for (int i = 0; i < rounds; ++i) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn + i) % 2 == 0)
                directTimes.add(bench::timed(direct));
            else
                modelTimes.add(bench::timed(model));
        }
    }
    return {directTimes, modelTimes};
}

// "CPU 123.4 ms, wall 130.2 ms": the medians of a series.
QByteArray Medians(const bench::Series& series)
{
    const bench::Timed m = series.medians();
    return QByteArray("CPU ") + QByteArray::number(m.cpu, 'f', 1) + " ms, wall " + QByteArray::number(m.wall, 'f', 1)
         + " ms";
}

// "CPU 1.21, wall 1.19": the ratios of the medians.
QByteArray Ratios(const bench::Series& model, const bench::Series& raw)
{
    const bench::Timed m = model.medians();
    const bench::Timed r = raw.medians();
    return QByteArray("CPU ") + QByteArray::number(m.cpu / r.cpu, 'f', 2) + ", wall "
         + QByteArray::number(m.wall / r.wall, 'f', 2);
}

void Fill(const fb::ConnectParams& params, int rows)
{
    fb::Attachment att = fb::Attachment::attach(params);
    fb::Transaction tr;
    tr.start(att);
    fb::Statement ins(att, tr,
                      QStringLiteral("INSERT INTO bench VALUES (:id, :c1, :c2, :c3, :c4, :c5, :c6, :c7, :c8, :c9)"));
    for (int i = 1; i <= rows; ++i) {
        ins.set(0, qint64(i));
        ins.set(1, QStringLiteral("Name %1").arg(i));
        ins.set(2, qint64(i * 7));
        ins.set(3, i * 0.25);
        ins.set(4, fb::DateTimeNum{45000.0 + i / 1000.0});
        ins.set(5, QStringLiteral("Street %1, Town").arg(i % 977));
        ins.set(6, qint64(i % 13));
        ins.set(7, i * 1.5);
        ins.set(8, fb::DateTimeNum{double(40000 + i % 3000)});
        ins.set(9, QStringLiteral("code%1").arg(i % 100));
        ins.execute(tr);
    }
    tr.commit();
}

// Ends a direct select: cursor, metadata, statement, then its transaction.
void CloseSelect(ThrowStatusWrapper& st, IResultSet* rs, IMessageMetadata* meta, IStatement* stmt, ITransaction* tra)
{
    rs->close(&st);
    meta->release();
    stmt->free(&st);
    tra->commit(&st);
    st.dispose();
}

// The text the rest of the system reads for a column of a message: integers in decimal, floats
// and scaled numbers through FloatToStr, dates through DateToStr, timestamps through
// DateTimeToStr, text decoded from the connection character set; NULL as an empty text.
QString CellText(const fbtest::MessageLayout& layout, const unsigned char* message, unsigned i, const fb::Codec& codec)
{
    const unsigned char* p = message + layout.offsets[i];
    if (layout.IsNull(message, i))
        return QString();
    switch (layout.types[i]) {
    case SQL_LONG:
    case SQL_INT64: {
        const qint64 v =
            layout.types[i] == SQL_LONG ? *reinterpret_cast<const int*>(p) : *reinterpret_cast<const qint64*>(p);
        return layout.divisors[i] == 1.0 ? QString::number(v) : FloatToStr(double(v) / layout.divisors[i]);
    }
    case SQL_DOUBLE: return FloatToStr(*reinterpret_cast<const double*>(p));
    case SQL_TIMESTAMP: {
        const auto* stamp = reinterpret_cast<const ISC_TIMESTAMP*>(p);
        return DateTimeToStr(fb::dateTimeNumFromIsc(stamp->timestamp_date, stamp->timestamp_time));
    }
    case SQL_TYPE_DATE: return DateToStr(double(*reinterpret_cast<const ISC_DATE*>(p) - fb::kMjdOfDateTimeZero));
    case SQL_VARYING: {
        const unsigned short len = *reinterpret_cast<const unsigned short*>(p);
        return codec.decode(QByteArrayView(p + 2, len));
    }
    default: return QString();
    }
}

// The direct read: every row into a vector of its column texts, the same texts the model's fields
// hold, all rows kept until the end as the model's selector keeps them.
qint64 DirectSelect(IAttachment* att, IMaster* master, const fb::Codec& codec)
{
    ThrowStatusWrapper st(master->getStatus());
    ITransaction* tra = att->startTransaction(&st, 0, nullptr);
    IStatement* stmt = att->prepare(&st, tra, 0, "SELECT * FROM bench", 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getOutputMetadata(&st);
    const fbtest::MessageLayout layout(st, meta);
    const unsigned n = layout.Count();
    std::vector<unsigned char> buffer(meta->getMessageLength(&st));
    IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
    std::vector<std::vector<QString>> rows;
    while (rs->fetchNext(&st, buffer.data()) == IStatus::RESULT_OK) {
        std::vector<QString>& row = rows.emplace_back(n);
        for (unsigned i = 0; i < n; ++i)
            row[i] = CellText(layout, buffer.data(), i, codec);
    }
    CloseSelect(st, rs, meta, stmt, tra);
    return qint64(rows.size());
}

// The raw typed fetch: every row's message buffer kept as the engine filled it, its values
// typed where they lie; nothing converted, one allocation per row. With a codec, every cell's
// text is then made from the kept buffers (what a caller that shows every cell pays); the
// count of characters is added to textLength.
qint64 RawTypedSelect(IAttachment* att, IMaster* master, const fb::Codec* codec = nullptr, qint64* textLength = nullptr)
{
    ThrowStatusWrapper st(master->getStatus());
    ITransaction* tra = att->startTransaction(&st, 0, nullptr);
    const fbtest::RawRows fetched = fbtest::FetchRaw(att, tra, "SELECT * FROM bench");
    if (codec) {
        for (const auto& row : fetched.rows)
            for (unsigned i = 0; i < fetched.layout.Count(); ++i)
                *textLength += CellText(fetched.layout, row.get(), i, *codec).size();
    }
    tra->commit(&st);
    st.dispose();
    return qint64(fetched.rows.size());
}

// The raw typed fetch followed by reading every value as the Qt value a caller takes from the
// model's field of that kind: integers, floats and dates as numbers, texts decoded into QString.
fbtest::Reading RawSelectAndReadValues(const fb::Attachment& att)
{
    ThrowStatusWrapper st(fb::master()->getStatus());
    ITransaction* tra = att.handle()->startTransaction(&st, 0, nullptr);
    fbtest::Reading reading;
    {
        const fbtest::RawRows fetched = fbtest::FetchRaw(att.handle(), tra, "SELECT * FROM bench");
        fbtest::ReadEveryValue(att.handle(), tra, fetched, att.codec(), reading);
    }
    tra->commit(&st);
    st.dispose();
    return reading;
}

// The model's select followed by reading every value of every row by its field's kind, as the
// raw side above reads them, through the rows' value readers (no field objects made).
fbtest::Reading ModelSelectAndReadValues(TZelDBModel& model)
{
    fbtest::Reading reading;
    TZelSelector s(&model);
    s.SQL << QStringLiteral("SELECT * FROM bench");
    s.Execute();
    const TZelRows& rows = s.Rows;
    double sum = 0;
    for (int r = 0; r < rows.Count(); ++r) {
        ++reading.rows;
        const int fields = rows.FieldCount(r);
        for (int f = 0; f < fields; ++f) {
            if (rows.IsEmpty(r, f))
                continue;
            ++reading.values;
            switch (rows.FieldKind(r, f)) {
            case zft_integer:
            case zft_autoinc: sum += rows.Integer(r, f); break;
            case zft_float: sum += rows.Float(r, f); break;
            case zft_date:
            case zft_datetime: sum += rows.DateTime(r, f); break;
            default: reading.characters += rows.Text(r, f).size();
            }
        }
    }
    reading.sum = sum;
    return reading;
}

// The same reading through each row's field objects (GetRow makes the row's field list).
fbtest::Reading ModelSelectAndReadFields(TZelDBModel& model)
{
    fbtest::Reading reading;
    TZelSelector s(&model);
    s.SQL << QStringLiteral("SELECT * FROM bench");
    s.Execute();
    double sum = 0;
    for (int r = 0; r < s.Rows.Count(); ++r) {
        ++reading.rows;
        for (const auto& field : *s.Rows.GetRow(r)) {
            if (field->IsEmpty())
                continue;
            ++reading.values;
            switch (field->Kind()) {
            case zft_integer:
            case zft_autoinc: sum += field->GetAsInteger(); break;
            case zft_float: sum += field->GetAsFloat(); break;
            case zft_date:
            case zft_datetime: sum += field->GetAsDateTime(); break;
            default: reading.characters += field->GetText().size();
            }
        }
    }
    reading.sum = sum;
    return reading;
}

// The resident set of this process now and at its peak, in kB (from /proc/self/status).
std::pair<long, long> ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    long now = -1;
    long peak = -1;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                now = line.mid(6).trimmed().split(' ').value(0).toLong();
            else if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return {now, peak};
}

// One side's first select in this fresh process: prints "<ms> <peak kB> <kB before>".
int FirstSelect(const QString& side, const QString& path, int rows)
{
    fb::ConnectParams params;
    params.database = path;
    qint64 fetched = 0;
    bench::Timed cost;
    long before = 0;
    if (side == QLatin1String("model")) {
        auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), path, QString(), QString());
        before = ResidentKb().first;
        cost = bench::timed([&] {
            TZelSelector s(model.get());
            s.SQL << QStringLiteral("SELECT * FROM bench");
            s.Execute();
            fetched = s.Rows.Count();
        });
    } else {
        fb::Attachment direct = fb::Attachment::attach(params);
        before = ResidentKb().first;
        cost = bench::timed([&] { fetched = RawTypedSelect(direct.handle(), fb::master()); });
    }
    if (fetched != rows) {
        std::fprintf(stderr, "%s read %lld rows, expected %d\n", qPrintable(side), fetched, rows);
        return 1;
    }
    std::printf("%.3f %ld %ld %.3f\n", cost.wall, ResidentKb().second, before, cost.cpu);
    return 0;
}

struct FirstFigures
{
    double ms = 0;
    double cpuMs = 0;
    double peakMb = 0;
    double riseMb = 0;
};

// The first select of each side in fresh processes, the sides taking turns, the side going first
// changing from run to run; medians of the runs.
std::pair<FirstFigures, FirstFigures> FirstSelects(const QString& path, int rows, int runs)
{
    std::vector<double> ms[2], cpu[2], peak[2], rise[2];
    const QString sides[2] = {QStringLiteral("raw"), QStringLiteral("model")};
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (turn + run) % 2;
            const std::vector<double> figures =
                bench::runSelf({QStringLiteral("--first-select"), sides[side], path, QString::number(rows)});
            if (figures.size() != 4)
                throw std::runtime_error("the first-select process printed no figures");
            ms[side].push_back(figures[0]);
            cpu[side].push_back(figures[3]);
            peak[side].push_back(figures[1] / 1024);
            rise[side].push_back((figures[1] - figures[2]) / 1024);
        }
    }
    FirstFigures result[2];
    for (int side = 0; side < 2; ++side)
        result[side] = {bench::median(ms[side]), bench::median(cpu[side]), bench::median(peak[side]),
                        bench::median(rise[side])};
    return {result[0], result[1]};
}

// The values of one row of the insert comparison, made before the timed part for both sides.
struct InsertRow
{
    QString c1, c5, c9;
    int c2 = 0, c6 = 0;
    double c3 = 0, c7 = 0;
    double c4 = 0, c8 = 0; // a date-time and a date as day numbers
};

std::vector<InsertRow> InsertRows(int rows, int base)
{
    std::vector<InsertRow> result(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        const int i = base + r;
        InsertRow& row = result[size_t(r)];
        row.c1 = QStringLiteral("Text %1").arg(i);
        row.c2 = i * 2;
        row.c3 = i * 0.25;
        row.c4 = 45000.5 + i % 1000;
        row.c5 = QStringLiteral("Street %1, Town").arg(i % 977);
        row.c6 = i * 6;
        row.c7 = i * 1.5;
        row.c8 = 40000 + i % 3000;
        row.c9 = QStringLiteral("code%1").arg(i % 100);
    }
    return result;
}

// The field list a caller hands the model for a row: the key to be drawn, then the nine values.
std::unique_ptr<TZelFields> InsertFields(const InsertRow& row)
{
    auto f = std::make_unique<TZelFields>();
    f->AddField(QStringLiteral("id"), zft_autoinc);
    f->AddField(QStringLiteral("c1"), zft_string, row.c1);
    f->AddField(QStringLiteral("c2"), zft_integer)->SetAsInteger(row.c2);
    f->AddField(QStringLiteral("c3"), zft_float)->SetAsFloat(row.c3);
    f->AddField(QStringLiteral("c4"), zft_datetime)->SetAsDateTime(row.c4);
    f->AddField(QStringLiteral("c5"), zft_string, row.c5);
    f->AddField(QStringLiteral("c6"), zft_integer)->SetAsInteger(row.c6);
    f->AddField(QStringLiteral("c7"), zft_float)->SetAsFloat(row.c7);
    f->AddField(QStringLiteral("c8"), zft_date)->SetAsDate(row.c8);
    f->AddField(QStringLiteral("c9"), zft_string, row.c9);
    return f;
}

// The raw side of the insert comparison, written as a careful program would: one prepared
// INSERT whose key comes from the generator inside it and comes back through RETURNING (the
// model learns every new key, so this side must too), the values written straight into the
// message buffer (texts in the connection character set, dates as the engine's numbers), in one
// transaction, committed at the end. Returns the sum of the keys it read back.
qint64 DirectInsert(IAttachment* att, IMaster* master, const fb::Codec& codec, const std::vector<InsertRow>& rows)
{
    ThrowStatusWrapper st(master->getStatus());
    // The model's bracket kind: read committed, record versions, no wait.
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                        isc_tpb_nowait};
    ITransaction* tra = att->startTransaction(&st, sizeof tpb, tpb);
    IStatement* stmt = att->prepare(&st, tra, 0,
                                    "INSERT INTO bench2 (id, c1, c2, c3, c4, c5, c6, c7, c8, c9) VALUES "
                                    "(GEN_ID(GEN_BENCH2, 1), ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
                                    3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getInputMetadata(&st);
    IMessageMetadata* outMeta = stmt->getOutputMetadata(&st);
    const unsigned n = meta->getCount(&st);
    if (n != 9)
        throw std::runtime_error("the raw insert has not nine parameters");
    unsigned offsets[9], nulls[9], lengths[9];
    for (unsigned i = 0; i < n; ++i) {
        offsets[i] = meta->getOffset(&st, i);
        nulls[i] = meta->getNullOffset(&st, i);
        lengths[i] = meta->getLength(&st, i);
    }
    const unsigned keyOffset = outMeta->getOffset(&st, 0);
    const unsigned keyNull = outMeta->getNullOffset(&st, 0);
    std::vector<unsigned char> buffer(meta->getMessageLength(&st));
    std::vector<unsigned char> out(outMeta->getMessageLength(&st));
    unsigned char* const b = buffer.data();
    for (unsigned i = 0; i < n; ++i)
        *reinterpret_cast<short*>(b + nulls[i]) = 0;
    const auto text = [&](unsigned i, const QString& value) {
        const qsizetype size = codec.encodeInto(value, reinterpret_cast<char*>(b + offsets[i] + 2), lengths[i]);
        if (size < 0)
            throw std::runtime_error("a text of the raw insert does not fit");
        *reinterpret_cast<unsigned short*>(b + offsets[i]) = static_cast<unsigned short>(size);
    };
    qint64 keys = 0;
    for (const InsertRow& row : rows) {
        text(0, row.c1);
        *reinterpret_cast<int*>(b + offsets[1]) = row.c2;
        *reinterpret_cast<double*>(b + offsets[2]) = row.c3;
        const fb::IscStamp stamp = fb::iscFromDateTimeNum(row.c4);
        reinterpret_cast<int*>(b + offsets[3])[0] = stamp.date;
        reinterpret_cast<unsigned*>(b + offsets[3])[1] = stamp.time;
        text(4, row.c5);
        *reinterpret_cast<int*>(b + offsets[5]) = row.c6;
        *reinterpret_cast<qint64*>(b + offsets[6]) = std::llround(row.c7 * 100);
        *reinterpret_cast<int*>(b + offsets[7]) = fb::iscFromDateTimeNum(row.c8).date;
        text(8, row.c9);
        stmt->execute(&st, tra, meta, b, outMeta, out.data());
        if (*reinterpret_cast<const short*>(out.data() + keyNull) == 0)
            keys += *reinterpret_cast<const int*>(out.data() + keyOffset);
    }
    meta->release();
    outMeta->release();
    stmt->free(&st);
    tra->commit(&st);
    st.dispose();
    return keys;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    fbtest::ensurePrivateEngineEnvironment();
    RegisterNativeInterbase();
    if (argc == 5 && argv[1] == std::string_view("--first-select")) {
        try {
            return FirstSelect(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "first select failed: %s\n", e.what());
            return 1;
        }
    }
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int inserts = 10000;
    try {
        fbtest::TestDatabase db{coretest::SchemaTemplate()};
        {
            auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
            model->ExecSQL({QStringLiteral("CREATE TABLE bench (%1)").arg(QLatin1String(kColumns))});
            model->ExecSQL({QStringLiteral("CREATE TABLE bench2 (%1)").arg(QLatin1String(kColumns))});
            model->ExecSQL({QStringLiteral("CREATE GENERATOR GEN_BENCH2")});
            Fill(db.params(), rows);
        }
        // The fresh processes open the database alone: this one holds no attachment meanwhile.
        const auto [rawFirst, modelFirst] = FirstSelects(db.path(), rows, 3);

        auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
        IMaster* master = fb::master();
        fb::Attachment direct = fb::Attachment::attach(db.params());

        qint64 sink = 0;
        int fetched = 0;
        constexpr int kSelectRounds = 7;
        // The select alone: the raw typed fetch (the goal's yardstick) against the model's select.
        const auto [rawSelect, modelSelect] = Alternating(
            kSelectRounds, [&] { sink += RawTypedSelect(direct.handle(), master); },
            [&] {
                TZelSelector s(model.get());
                s.SQL << QStringLiteral("SELECT * FROM bench");
                s.Execute();
                fetched = s.Rows.Count();
            });
        if (fetched != rows) {
            std::fprintf(stderr, "model read %d rows, expected %d\n", fetched, rows);
            return 1;
        }
        // A direct cursor keeping one text per column, for the record (no goal).
        const double directSelect = BestOf([&] { sink += DirectSelect(direct.handle(), master, direct.codec()); });

        // The select followed by reading every value as a caller takes it: numbers and dates as
        // numbers, texts as QString, on both sides.
        fbtest::Reading rawValues, modelValues;
        const auto [rawRead, modelRead] =
            Alternating(kSelectRounds, [&] { rawValues = RawSelectAndReadValues(direct); },
                        [&] { modelValues = ModelSelectAndReadValues(*model); });
        // The same through the rows' field objects (no goal).
        fbtest::Reading rawFieldValues, modelFieldValues;
        const auto [rawFieldRead, modelFieldRead] =
            Alternating(kSelectRounds, [&] { rawFieldValues = RawSelectAndReadValues(direct); },
                        [&] { modelFieldValues = ModelSelectAndReadFields(*model); });
        for (const auto& [rawSide, modelSide] :
             {std::pair(rawValues, modelValues), std::pair(rawFieldValues, modelFieldValues)}) {
            if (rawSide.values != modelSide.values || rawSide.characters != modelSide.characters
                || std::abs(rawSide.sum - modelSide.sum) > 1e-6 * std::abs(rawSide.sum)) {
                std::fprintf(stderr, "the model read %lld values (%lld characters, sum %f), the raw fetch %lld (%lld, %f)\n",
                             modelSide.values, modelSide.characters, modelSide.sum, rawSide.values,
                             rawSide.characters, rawSide.sum);
                return 1;
            }
        }

        // The select followed by reading every cell's text (no goal): the texts the rest of the
        // system shows, made on both sides.
        qint64 rawTexts = 0;
        qint64 modelTexts = 0;
        const auto [rawTextRead, modelTextRead] = Alternating(
            kSelectRounds,
            [&] {
                rawTexts = 0;
                sink += RawTypedSelect(direct.handle(), master, &direct.codec(), &rawTexts);
            },
            [&] {
                modelTexts = 0;
                TZelSelector s(model.get());
                s.SQL << QStringLiteral("SELECT * FROM bench");
                s.Execute();
                for (int r = 0; r < s.Rows.Count(); ++r)
                    for (const auto& field : *s.Rows.GetRow(r))
                        modelTexts += field->GetText().size();
            });
        if (rawTexts != modelTexts) {
            std::fprintf(stderr, "the model read %lld characters, the raw fetch %lld\n", modelTexts, rawTexts);
            return 1;
        }

        // The back-end's own part: the dataset read column by column as typed values, without the
        // texts and without field lists.
        BenchModel bare;
        bare.Database = db.path();
        bare.Connect();
        const double datasetSelect = BestOf([&] {
            auto ds = bare.OpenStatement(TZelStatement(QStringList{QStringLiteral("SELECT * FROM bench")}));
            for (; !ds->Eof(); ds->Next()) {
                for (int c = 0; c < ds->ColumnCount(); ++c) {
                    switch (ds->ColumnKind(c)) {
                    case zft_integer: sink += ds->AsInteger(c); break;
                    case zft_float: sink += qint64(ds->AsFloat(c)); break;
                    case zft_date:
                    case zft_datetime: sink += qint64(ds->AsDateTime(c)); break;
                    default: sink += ds->AsText(c).size();
                    }
                }
            }
        });
        bare.Disconnect();

        // The inserts: each round makes its rows' values first (the same for both sides, untimed),
        // then times the two sides, the side going first changing from round to round. The model's
        // side builds its field lists inside its clock, as the raw side writes its values into its
        // message inside its own.
        constexpr int kInsertRounds = 9;
        bench::Series insertTimes[2];
        std::vector<double> wallRatio, cpuRatio;
        int base = 0;
        qint64 directKeys = 0;
        qint64 modelKeys = 0;
        for (int round = 0; round < kInsertRounds; ++round) {
            const std::vector<InsertRow> values = InsertRows(inserts, base);
            base += inserts;
            bench::Timed side[2];
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn + round) % 2 == 0) {
                    side[0] = bench::timed([&] { directKeys += DirectInsert(direct.handle(), master, direct.codec(), values); });
                } else {
                    side[1] = bench::timed([&] {
                        model->BeginWork();
                        for (const InsertRow& row : values) {
                            const std::unique_ptr<TZelFields> list = InsertFields(row);
                            model->Insert(*list, QStringLiteral("bench2"));
                            modelKeys += list->GetField(0)->GetAsInteger(); // the key, placed first
                        }
                        model->CommitWork();
                    });
                }
            }
            for (int k = 0; k < 2; ++k)
                insertTimes[k].add(side[k]);
            wallRatio.push_back(side[1].wall / side[0].wall);
            cpuRatio.push_back(side[1].cpu / side[0].cpu);
        }
        if (directKeys <= 0 || modelKeys <= 0) {
            std::fprintf(stderr, "an insert read back no keys\n");
            return 1;
        }
        direct.detach();
        std::printf("select %d rows x 10 columns, %d rounds in turns, medians: model %s, raw typed fetch %s; ratio %s "
                    "(goal <= 1.3)\n",
                    rows, kSelectRounds, Medians(modelSelect).constData(), Medians(rawSelect).constData(),
                    Ratios(modelSelect, rawSelect).constData());
        std::printf("  a direct cursor that keeps one text per column (best of %d): %.1f ms\n", kRounds, directSelect);
        std::printf("  the select, then every value read as its Qt value (numbers, dates, QString): model %s, raw "
                    "typed fetch %s; ratio %s (goal <= 1.3)\n",
                    Medians(modelRead).constData(), Medians(rawRead).constData(), Ratios(modelRead, rawRead).constData());
        std::printf("  the same through each row's field objects (no goal): model %s, raw typed fetch %s; ratio %s\n",
                    Medians(modelFieldRead).constData(), Medians(rawFieldRead).constData(),
                    Ratios(modelFieldRead, rawFieldRead).constData());
        std::printf("  the select, then every cell's text read (no goal): model %s, raw typed fetch %s; ratio %s\n",
                    Medians(modelTextRead).constData(), Medians(rawTextRead).constData(),
                    Ratios(modelTextRead, rawTextRead).constData());
        std::printf("  first select of a fresh process (medians of 3, sides alternating): model %.1f ms wall, %.1f ms "
                    "CPU; raw typed fetch %.1f ms wall, %.1f ms CPU; ratio wall %.2f, CPU %.2f (goal <= 1.3)\n",
                    modelFirst.ms, modelFirst.cpuMs, rawFirst.ms, rawFirst.cpuMs, modelFirst.ms / rawFirst.ms,
                    modelFirst.cpuMs / rawFirst.cpuMs);
        std::printf("  peak memory of that process: model %.1f MB, raw typed fetch %.1f MB, ratio %.2f (goal <= 1.3);"
                    " the select raised it by %.1f MB and %.1f MB\n",
                    modelFirst.peakMb, rawFirst.peakMb, modelFirst.peakMb / rawFirst.peakMb, modelFirst.riseMb,
                    rawFirst.riseMb);
        std::printf("  the back-end's dataset read alone (typed values, no texts, no field lists): %.1f ms\n",
                    datasetSelect);
        std::printf("insert %d rows of 10 fields in one bracket, the model's field lists built in its clock, %d rounds, "
                    "medians (min-max):\n",
                    inserts, kInsertRounds);
        std::printf("  wall: model %s ms, raw prepared INSERT ... RETURNING %s ms, ratio %s (goal <= 1.2)\n",
                    qPrintable(bench::spread(insertTimes[1].wall, 1)), qPrintable(bench::spread(insertTimes[0].wall, 1)),
                    qPrintable(bench::spread(wallRatio, 2)));
        std::printf("  CPU:  model %s ms, raw prepared INSERT ... RETURNING %s ms, ratio %s (goal <= 1.2)\n",
                    qPrintable(bench::spread(insertTimes[1].cpu, 1)), qPrintable(bench::spread(insertTimes[0].cpu, 1)),
                    qPrintable(bench::spread(cpuRatio, 2)));
        return sink == 42 ? 2 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
}
