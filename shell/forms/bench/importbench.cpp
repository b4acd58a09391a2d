// Speed and memory of the spreadsheet import of a parameter list on an embedded database in this
// process: a workbook of N rows with the ten parameters of the benchmark orders (four texts, three
// numbers, two dates and a code-list caption) checked ("Importovat") and saved ("Uložit") as the
// import window's steps run them, against raw prepared inserts of the client library of the same
// rows (the record, its ten values and their history, each value written straight into its
// statement's message) in one transaction. The two take turns, the side going first changing
// from round to round; wall and CPU time of the process, the medians counting. While the window
// works, a timer of the event loop notes the longest gap between two of its turns (from the step's
// start, the turn that started it), in wall time and in the CPU time of the thread, which a loaded
// machine does not stretch; the process's peak memory is read from the kernel afterwards.
// Goals: saving within 3x the raw inserts, peak memory under 300 MB, the event loop's turns at
// most 100 ms apart.
// Usage: QT_QPA_PLATFORM=offscreen beacon_import_bench [rows] [rounds]   (default 100000, 2).
#include "base/errors.h"
#include "shell/forms/frmlimport.h"
#include "shell/forms/paramimport.h"
#include "shell/jobs/waitwindow.h"
#include "testing/parambenchdata.h"

#include "fbclient.h"

#include "sheetwriter.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

using namespace beacon;
using benchdata::Millis;

namespace {

// The peak resident memory of the process so far, in megabytes.
double PeakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return -1;
}

// The texts of row r (from 1) as a user's workbook holds them.
QStringList RowTexts(int r)
{
    static const char* states[] = {"nová", "rozpracovaná", "hotová"};
    QStringList texts;
    for (int p = 0; p < 4; ++p)
        texts << QStringLiteral("text %1/%2 Žluťoučký kůň").arg(r).arg(p);
    for (int p = 4; p < 7; ++p)
        texts << QStringLiteral("%1,25").arg(r + p);
    texts << QStringLiteral("%1.%2.2024").arg(1 + r % 28).arg(1 + r % 12);
    texts << QStringLiteral("%1.%2.2025").arg(1 + r % 28).arg(1 + r % 12);
    texts << QString::fromUtf8(states[r % 3]);
    return texts;
}

// The same rows written by raw prepared inserts of the client library in one transaction: the
// record, its ten values and their ten history rows, each value written straight into its
// statement's message. The texts are made and the dates converted before the clock; the wall and
// CPU time of the inserts and the commit.
bench::Timed RawInserts(fb::Attachment& att, int rows, int firstIdent)
{
    std::vector<QStringList> texts;
    std::vector<std::array<double, 2>> dates;
    texts.reserve(size_t(rows));
    dates.reserve(size_t(rows));
    const QDate dayZero(1899, 12, 30);
    for (int r = 1; r <= rows; ++r) {
        texts.push_back(RowTexts(r));
        dates.push_back({double(dayZero.daysTo(QDate::fromString(texts.back()[7], QStringLiteral("d.M.yyyy")))),
                         double(dayZero.daysTo(QDate::fromString(texts.back()[8], QStringLiteral("d.M.yyyy"))))});
    }
    const fb::DateTimeNum logged{double(dayZero.daysTo(QDate(2026, 12, 14))) + 10.0 / 24};
    return bench::timed([&] {
        fb::Transaction tr;
        tr.start(att);
        fb::Statement record(att, tr,
                             QStringLiteral("INSERT INTO zakazk (ident, typobj, usride, sysgrp, sysclr) "
                                            "VALUES (:ident, :typobj, :usride, :sysgrp, :sysclr)"));
        const QString valueInsert = QStringLiteral(
            "INSERT INTO parval (ident, reftbl, refeid, syspar, %1) VALUES (:ident, :reftbl, :refeid, :syspar, :value)");
        fb::Statement text(att, tr, valueInsert.arg(QStringLiteral("valstr")));
        fb::Statement number(att, tr, valueInsert.arg(QStringLiteral("valnum")));
        fb::Statement date(att, tr, valueInsert.arg(QStringLiteral("valdat")));
        fb::Statement history(att, tr,
                              QStringLiteral("INSERT INTO parlog (ident, parval, syspar, newval, datadd, usride) "
                                             "VALUES (:ident, :parval, :syspar, :newval, :datadd, :usride)"));
        qint64 value = qint64(firstIdent) * 10;
        for (int r = 1; r <= rows; ++r) {
            const qint64 ident = firstIdent + r;
            record.setInt64(0, ident);
            record.setInt64(1, 940);
            record.setInt64(2, 3);
            record.setInt64(3, 940);
            record.setInt64(4, 0);
            record.execute(tr);
            const QStringList& row = texts[size_t(r - 1)];
            for (int p = 0; p < 10; ++p) {
                ++value;
                fb::Statement& insert = p < 4 ? text : p < 7 || p == 9 ? number : date;
                insert.setInt64(0, value);
                insert.setInt64(1, 5);
                insert.setInt64(2, ident);
                insert.setInt64(3, 9400 + p);
                if (p < 4)
                    insert.setText(4, row[p]);
                else if (p < 7 || p == 9)
                    insert.setDouble(4, p == 9 ? 1 + r % 3 : r + p + 0.25);
                else
                    insert.setDateTime(4, fb::DateTimeNum{dates[size_t(r - 1)][size_t(p - 7)]});
                insert.execute(tr);
                history.setInt64(0, value);
                history.setInt64(1, value);
                history.setInt64(2, 9400 + p);
                history.setText(3, QStringView(row[p]).left(128));
                history.setDateTime(4, logged);
                history.setInt64(5, 3);
                history.execute(tr);
            }
        }
        tr.commit();
    });
}

} // namespace

// Writes the workbook (in a process of its own, so that the writer's memory does not count).
int WriteWorkbook(const QString& path, int rows)
{
    sheets::SheetWriter writer;
    for (int p = 0; p < 10; ++p)
        writer.setText(p, 0, QStringLiteral("par%1").arg(p));
    for (int r = 1; r <= rows; ++r) {
        const QStringList texts = RowTexts(r);
        for (int p = 0; p < 10; ++p)
            writer.setText(p, r, texts[p]);
    }
    writer.saveAs(path);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--write")
        return WriteWorkbook(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt());
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 2;
    benchdata::OrdersDatabase orders(0);
    TZelDBModel& model = *orders.model;
    // The importing user may create orders: a member of their group (a value of code list 59).
    model.ExecScriptText(QStringLiteral(
        "CREATE GENERATOR GEN_ZAKAZK;\n"
        "INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord) VALUES (95010, 59, 940, 'Zakázky', 940);\n"
        "INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (94000, 940, 3, 1, 1, 1, 1);\n"));
    QTemporaryDir tmp;

    const QString workbook = tmp.filePath(QStringLiteral("zakazky.xlsx"));
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--write"), workbook, QString::number(rows)})
        != 0) {
        std::fprintf(stderr, "the workbook was not written\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("%d rows x 10 columns, workbook of %.1f MB; peak memory before the import %.0f MB\n", rows,
                QFile(workbook).size() / 1e6, PeakMegabytes());

    // The event loop's turns: a timer that notes the longest gap between two of its ticks, in wall
    // time and in the thread's CPU time.
    QElapsedTimer sinceTick;
    double cpuAtTick = 0;
    double longestGap = 0;
    double longestCpuGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double cpu = bench::threadCpuMs();
        longestGap = std::max(longestGap, double(sinceTick.nsecsElapsed()) / 1e6);
        longestCpuGap = std::max(longestCpuGap, cpu - cpuAtTick);
        sinceTick.restart();
        cpuAtTick = cpu;
    });

    // The rounds: the raw inserts and the import in turns, the side going first changing; each
    // import into a list of its own (its records get new idents), the raw rows under idents far
    // above them.
    fb::ConnectParams params;
    params.database = orders.db.path();
    fb::Attachment att = fb::Attachment::attach(params);
    bench::Series raw, check, save;
    double checkGap = 0;
    double saveGap = 0;
    double checkCpuGap = 0;
    double saveCpuGap = 0;
    double lastGap = 0;
    double firstRowMs = 0;
    double afterLastRowMs = 0;
    int checked = 0;
    int saved = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto rawSide = [&] { raw.add(RawInserts(att, rows, 10'000'000 * (round + 1))); };
        if (round % 2 == 0)
            rawSide();
        auto list = NewSQLObject<benchdata::TBenchList>();
        list->SetModel(&model);
        list->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE 1=0"));
        TKOBImportItem import(*list);
        import.FieldByName(QStringLiteral("srcfil"))->SetText(workbook);
        import.ReadSourceColumns();
        // The import window on the screen, repainted while it works.
        TFrmLImport window;
        window.SetImport(&import);
        window.show();
        QApplication::processEvents();

        // Each step as the window runs it (its RunStep): the wait window held with "Přerušit", its
        // progress a few times a second, the events processed after each row when 40 ms have
        // passed; here a failure is printed instead of shown in a box nobody closes. Where a step
        // holds the event loop up longest: before its first row (the reader's start, the shared
        // texts, the first statements prepared) and after its last (the commit).
        QElapsedTimer stepClock;
        QElapsedTimer lastRow;
        const auto step = [&](const QString& caption, const std::function<int(const ImportProgress&)>& work,
                              bench::Series& times, int& count) {
            WaitWindowHold hold;
            WaitCancelOffer offer;
            QElapsedTimer shown;
            shown.start();
            const ImportProgress progress = [&](int read, int permille) {
                if (read == 1)
                    firstRowMs = Millis(stepClock);
                lastRow.restart();
                if (shown.elapsed() >= 40) {
                    WaitProgress(permille, 1000, QStringLiteral("%1 (řádků: %2)").arg(caption).arg(read));
                    shown.restart();
                }
                KeepAnswering();
                return !offer.Cancelled();
            };
            // The gap counts from here: the turn that started the step.
            longestGap = longestCpuGap = 0;
            ticker.start(5);
            sinceTick.start();
            cpuAtTick = bench::threadCpuMs();
            WaitProgress(0, 1000, caption);
            times.add(bench::timed([&] {
                try {
                    stepClock.start();
                    count = work(progress);
                    afterLastRowMs = Millis(lastRow);
                } catch (const AbortError& e) {
                    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(e.message()));
                    count = -1;
                }
            }));
            ticker.stop();
            // Up to the step's end, which hands the loop back.
            lastGap = double(sinceTick.nsecsElapsed()) / 1e6;
            longestGap = std::max(longestGap, lastGap);
            longestCpuGap = std::max(longestCpuGap, bench::threadCpuMs() - cpuAtTick);
        };
        step(QStringLiteral("Načítám řádky"), [&](const ImportProgress& p) { return import.Import(p); }, check, checked);
        checkGap = std::max(checkGap, longestGap);
        checkCpuGap = std::max(checkCpuGap, longestCpuGap);
        step(QStringLiteral("Ukládám záznamy"), [&](const ImportProgress& p) { return import.SaveImported(p); }, save,
             saved);
        saveGap = std::max(saveGap, longestGap);
        saveCpuGap = std::max(saveCpuGap, longestCpuGap);
        if (round % 2 == 1)
            rawSide();

        TZelSelector count(&model);
        count.SQL << QStringLiteral("SELECT COUNT(*) FROM zakazk WHERE ident < 10000000");
        count.Execute();
        const int stored = count.Rows.GetRow(0)->GetField(0)->GetAsInteger();
        if (stored != rows * (round + 1) || checked != rows || saved != rows) {
            std::fprintf(stderr, "round %d: %d rows checked, %d saved, %d records stored instead of %d\n", round,
                         checked, saved, stored, rows * (round + 1));
            return 1;
        }
    }
    att.detach();
    const double peak = PeakMegabytes();

    std::printf("medians of %d rounds, the raw inserts and the import in turns:\n", rounds);
    bench::printMedians("raw prepared inserts of the same rows", raw, 48);
    bench::printMedians("\"Importovat\" (read and check every row)", check, 48);
    bench::printMedians("\"Uložit\" (read again and save every row)", save, 48);
    std::printf("longest gap between the event loop's turns: %.1f ms checking, %.1f ms saving (goal <= 100)\n",
                checkGap, saveGap);
    std::printf("  the longest in the thread's CPU time: %.1f ms checking, %.1f ms saving\n", checkCpuGap, saveCpuGap);
    std::printf("  saving (last round): %.1f ms to the first row saved, %.1f ms after the last (the commit); the last "
                "gap, up to the end: %.1f ms\n",
                firstRowMs, afterLastRowMs, lastGap);
    std::printf("peak memory of the process: %.0f MB (goal < 300)\n", peak);
    std::printf("save / raw inserts: wall %.2f, CPU %.2f (goal <= 3)\n", save.medians().wall / raw.medians().wall,
                save.medians().cpu / raw.medians().cpu);
    return 0;
}
