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
//      reads every cell's text after the select (the raw side from its kept message buffers, the
//      model through its rows' fields), so the cost of making rows a caller reads shows too. The sides take
//      turns in one process (best of 5), and each side's first select also runs alone in a fresh
//      process (a user's first list after start-up), which also gives the peak memory of each
//      side: the process's resident peak, and how far the select raised it;
//   2. 10,000 inserts through TZelDBModel.Insert in one bracket (the caller builds a field list
//      per row, the model draws each key from the generator) vs. one prepared INSERT executed
//      10,000 times in one transaction with GEN_ID inside it, values set straight into the message
//      buffer; also vs. the same with each key drawn by its own prepared SELECT GEN_ID.
// Usage: beacon_fbmodel_bench [rows]   (default 100000). Prints the times and the ratios.
// Both timed inserts end with a commit, which the engine writes through to the disk: on a shared
// disk that fsync alone can swing by half a second. To compare the work of the two sides, put the
// database on a memory file system: BEACON_TEST_TMP=/dev/shm/<folder> beacon_fbmodel_bench
#include "fbtestdb.h"
#include "testing/schemadatabase.h"
#include "base/formatsettings.h"
#include "db/firebird/firebirdmodel.h"
#include "db/connectiontypes.h"

#include <firebird/Interface.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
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

// The two sides of a comparison take turns, so a change of the machine's load during the run
// falls on both; each side's best time counts.
template <typename Direct, typename Model>
std::pair<double, double> BestOfAlternating(Direct&& direct, Model&& model)
{
    double bestDirect = 1e300;
    double bestModel = 1e300;
    for (int i = 0; i < kRounds; ++i) {
        bestDirect = std::min(bestDirect, TimeOnce(direct));
        bestModel = std::min(bestModel, TimeOnce(model));
    }
    return {bestDirect, bestModel};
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

// Where each column of a select's message lies and how its text is made.
struct MessageLayout
{
    std::vector<unsigned> offsets, nulls, types;
    std::vector<double> divisors;

    MessageLayout(ThrowStatusWrapper& st, IMessageMetadata* meta)
    {
        const unsigned n = meta->getCount(&st);
        offsets.resize(n);
        nulls.resize(n);
        types.resize(n);
        divisors.assign(n, 1.0);
        for (unsigned i = 0; i < n; ++i) {
            offsets[i] = meta->getOffset(&st, i);
            nulls[i] = meta->getNullOffset(&st, i);
            types[i] = meta->getType(&st, i) & ~1u;
            for (int s = meta->getScale(&st, i); s < 0; ++s)
                divisors[i] *= 10;
        }
    }
    unsigned Count() const { return unsigned(offsets.size()); }

    // The text the rest of the system reads for a column of a message: integers in decimal,
    // floats and scaled numbers through FloatToStr, dates through DateToStr, timestamps through
    // DateTimeToStr, text decoded from the connection character set; NULL as an empty text.
    QString Text(const unsigned char* message, unsigned i, const fb::Codec& codec) const
    {
        const unsigned char* p = message + offsets[i];
        if (*reinterpret_cast<const short*>(message + nulls[i]))
            return QString();
        switch (types[i]) {
        case SQL_LONG:
        case SQL_INT64: {
            const qint64 v = types[i] == SQL_LONG ? *reinterpret_cast<const int*>(p) : *reinterpret_cast<const qint64*>(p);
            return divisors[i] == 1.0 ? QString::number(v) : FloatToStr(double(v) / divisors[i]);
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
};

// The direct read: every row into a vector of its column texts, the same texts the model's fields
// hold, all rows kept until the end as the model's selector keeps them.
qint64 DirectSelect(IAttachment* att, IMaster* master, const fb::Codec& codec)
{
    ThrowStatusWrapper st(master->getStatus());
    ITransaction* tra = att->startTransaction(&st, 0, nullptr);
    IStatement* stmt = att->prepare(&st, tra, 0, "SELECT * FROM bench", 3, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* meta = stmt->getOutputMetadata(&st);
    const MessageLayout layout(st, meta);
    const unsigned n = layout.Count();
    std::vector<unsigned char> buffer(meta->getMessageLength(&st));
    IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
    std::vector<std::vector<QString>> rows;
    while (rs->fetchNext(&st, buffer.data()) == IStatus::RESULT_OK) {
        std::vector<QString>& row = rows.emplace_back(n);
        for (unsigned i = 0; i < n; ++i)
            row[i] = layout.Text(buffer.data(), i, codec);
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
    IStatement* stmt = att->prepare(&st, tra, 0, "SELECT * FROM bench", 3, IStatement::PREPARE_PREFETCH_METADATA);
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
    if (codec) {
        const MessageLayout layout(st, meta);
        for (const auto& row : rows)
            for (unsigned i = 0; i < layout.Count(); ++i)
                *textLength += layout.Text(row.get(), i, *codec).size();
    }
    CloseSelect(st, rs, meta, stmt, tra);
    return qint64(rows.size());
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
    double ms = 0;
    long before = 0;
    if (side == QLatin1String("model")) {
        auto model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), path, QString(), QString());
        before = ResidentKb().first;
        ms = TimeOnce([&] {
            TZelSelector s(model.get());
            s.SQL << QStringLiteral("SELECT * FROM bench");
            s.Execute();
            fetched = s.Rows.Count();
        });
    } else {
        fb::Attachment direct = fb::Attachment::attach(params);
        before = ResidentKb().first;
        ms = TimeOnce([&] { fetched = RawTypedSelect(direct.handle(), fb::master()); });
    }
    if (fetched != rows) {
        std::fprintf(stderr, "%s read %lld rows, expected %d\n", qPrintable(side), fetched, rows);
        return 1;
    }
    std::printf("%.3f %ld %ld\n", ms, ResidentKb().second, before);
    return 0;
}

struct FirstFigures
{
    double ms = 0;
    double peakMb = 0;
    double riseMb = 0;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The first select of each side in fresh processes, the sides taking turns; medians of the runs.
std::pair<FirstFigures, FirstFigures> FirstSelects(const QString& path, int rows, int runs)
{
    std::vector<double> ms[2], peak[2], rise[2];
    const QString sides[2] = {QStringLiteral("raw"), QStringLiteral("model")};
    for (int run = 0; run < runs; ++run) {
        for (int side = 0; side < 2; ++side) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--first-select"), sides[side], path, QString::number(rows)});
            if (!child.waitForFinished(-1) || child.exitCode() != 0)
                throw std::runtime_error("the first-select process failed");
            const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
            if (figures.size() != 3)
                throw std::runtime_error("the first-select process printed no figures");
            ms[side].push_back(figures[0].toDouble());
            peak[side].push_back(figures[1].toDouble() / 1024);
            rise[side].push_back((figures[1].toDouble() - figures[2].toDouble()) / 1024);
        }
    }
    FirstFigures result[2];
    for (int side = 0; side < 2; ++side)
        result[side] = {Median(ms[side]), Median(peak[side]), Median(rise[side])};
    return {result[0], result[1]};
}

// separateKey: the key is drawn by its own prepared SELECT GEN_ID before each insert, as the
// model does; otherwise GEN_ID runs inside the INSERT.
void DirectInsert(IAttachment* att, IMaster* master, int rows, int base, bool separateKey)
{
    ThrowStatusWrapper st(master->getStatus());
    ITransaction* tra = att->startTransaction(&st, 0, nullptr);
    IStatement* stmt = att->prepare(&st, tra, 0,
                                    separateKey ? "INSERT INTO bench2 (id, c1, c2, c3, c4, c5, c6, c7, c8, c9) VALUES "
                                                  "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                                : "INSERT INTO bench2 (id, c1, c2, c3, c4, c5, c6, c7, c8, c9) VALUES "
                                                  "(GEN_ID(GEN_BENCH2, 1), ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                    3, IStatement::PREPARE_PREFETCH_METADATA);
    IStatement* gen = att->prepare(&st, tra, 0, "SELECT GEN_ID(GEN_BENCH2, 1) FROM RDB$DATABASE", 3,
                                   IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* genMeta = gen->getOutputMetadata(&st);
    std::vector<unsigned char> genBuffer(genMeta->getMessageLength(&st));
    const unsigned genOffset = genMeta->getOffset(&st, 0);
    IMessageMetadata* meta = stmt->getInputMetadata(&st);
    const unsigned n = meta->getCount(&st);
    std::vector<unsigned> offsets(n), nulls(n), types(n);
    for (unsigned i = 0; i < n; ++i) {
        offsets[i] = meta->getOffset(&st, i);
        nulls[i] = meta->getNullOffset(&st, i);
        types[i] = meta->getType(&st, i) & ~1u;
    }
    std::vector<unsigned char> buffer(meta->getMessageLength(&st));
    for (int r = 0; r < rows; ++r) {
        const int i = base + r;
        qint64 key = 0;
        if (separateKey) {
            gen->execute(&st, tra, nullptr, nullptr, genMeta, genBuffer.data());
            std::memcpy(&key, genBuffer.data() + genOffset, sizeof key);
        }
        for (unsigned c = 0; c < n; ++c) {
            unsigned char* p = buffer.data() + offsets[c];
            *reinterpret_cast<short*>(buffer.data() + nulls[c]) = 0;
            switch (types[c]) {
            case SQL_LONG: *reinterpret_cast<int*>(p) = (separateKey && c == 0) ? int(key) : i * int(c + 1); break;
            case SQL_INT64: *reinterpret_cast<qint64*>(p) = qint64(i) * 150; break;
            case SQL_DOUBLE: *reinterpret_cast<double*>(p) = i * 0.25; break;
            case SQL_TIMESTAMP:
                reinterpret_cast<int*>(p)[0] = 60000 + i % 1000;
                reinterpret_cast<unsigned*>(p)[1] = 36000000;
                break;
            case SQL_TYPE_DATE: *reinterpret_cast<int*>(p) = 55000 + i % 3000; break;
            case SQL_VARYING: {
                const QByteArray text = QStringLiteral("Text %1").arg(i).toLatin1();
                *reinterpret_cast<unsigned short*>(p) = static_cast<unsigned short>(text.size());
                std::memcpy(p + 2, text.constData(), size_t(text.size()));
                break;
            }
            default: *reinterpret_cast<short*>(buffer.data() + nulls[c]) = -1;
            }
        }
        stmt->execute(&st, tra, meta, buffer.data(), nullptr, nullptr);
    }
    meta->release();
    genMeta->release();
    gen->free(&st);
    stmt->free(&st);
    tra->commit(&st);
    st.dispose();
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
        double rawSelect = 1e300;
        const auto [directSelect, modelSelect] = BestOfAlternating(
            [&] {
                rawSelect = std::min(rawSelect, TimeOnce([&] { sink += RawTypedSelect(direct.handle(), master); }));
                sink += DirectSelect(direct.handle(), master, direct.codec());
            },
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

        // The select followed by reading every cell's text, which makes every row of the model.
        qint64 rawTexts = 0;
        qint64 modelTexts = 0;
        const auto [rawRead, modelRead] = BestOfAlternating(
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

        int base = 0;
        const double directKeyInsert = BestOf([&] {
            DirectInsert(direct.handle(), master, inserts, base, true);
            base += inserts;
        });
        const auto [directInsert, modelInsert] = BestOfAlternating(
            [&] {
                DirectInsert(direct.handle(), master, inserts, base, false);
                base += inserts;
            },
            [&] {
            model->BeginWork();
            for (int r = 0; r < inserts; ++r) {
                const int i = base + r;
                TZelFields f;
                f.AddField(QStringLiteral("id"), zft_autoinc);
                f.AddField(QStringLiteral("c1"), zft_string, QStringLiteral("Text %1").arg(i));
                f.AddField(QStringLiteral("c2"), zft_integer, QString::number(i * 2));
                f.AddField(QStringLiteral("c3"), zft_float)->SetAsFloat(i * 0.25);
                f.AddField(QStringLiteral("c4"), zft_datetime)->SetAsDateTime(45000.5 + i % 1000);
                f.AddField(QStringLiteral("c5"), zft_string, QStringLiteral("Text %1").arg(i));
                f.AddField(QStringLiteral("c6"), zft_integer, QString::number(i * 6));
                f.AddField(QStringLiteral("c7"), zft_float)->SetAsFloat(i * 1.5);
                f.AddField(QStringLiteral("c8"), zft_date)->SetAsDate(40000 + i % 3000);
                f.AddField(QStringLiteral("c9"), zft_string, QStringLiteral("Text %1").arg(i % 100));
                model->Insert(f, QStringLiteral("bench2"));
            }
            model->CommitWork();
            base += inserts;
            });
        direct.detach();
        std::printf("select %d rows x 10 columns: model %.1f ms, raw typed fetch %.1f ms, ratio %.2f (goal <= 1.3)\n",
                    rows, modelSelect, rawSelect, modelSelect / rawSelect);
        std::printf("  against a direct cursor that keeps one text per column: %.1f ms, ratio %.2f\n", directSelect,
                    modelSelect / directSelect);
        std::printf("  the select, then every cell's text read: model %.1f ms, raw typed fetch %.1f ms, ratio %.2f\n",
                    modelRead, rawRead, modelRead / rawRead);
        std::printf("  first select of a fresh process (medians of 3): model %.1f ms, raw typed fetch %.1f ms, "
                    "ratio %.2f (goal <= 1.3)\n",
                    modelFirst.ms, rawFirst.ms, modelFirst.ms / rawFirst.ms);
        std::printf("  peak memory of that process: model %.1f MB, raw typed fetch %.1f MB, ratio %.2f (goal <= 1.3);"
                    " the select raised it by %.1f MB and %.1f MB\n",
                    modelFirst.peakMb, rawFirst.peakMb, modelFirst.peakMb / rawFirst.peakMb, modelFirst.riseMb,
                    rawFirst.riseMb);
        std::printf("  the back-end's dataset read alone (typed values, no texts, no field lists): %.1f ms, ratio %.2f\n",
                    datasetSelect, datasetSelect / directSelect);
        std::printf("insert %d rows in one bracket: model %.1f ms, direct prepared %.1f ms, ratio %.2f (goal <= 1.3)\n",
                    inserts, modelInsert, directInsert, modelInsert / directInsert);
        std::printf("  against direct inserts that also draw each key by its own SELECT GEN_ID: %.1f ms, ratio %.2f\n",
                    directKeyInsert, modelInsert / directKeyInsert);
        return sink == 42 ? 2 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
}
