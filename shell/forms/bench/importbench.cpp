// Speed and memory of the spreadsheet import of a parameter list on an embedded database in this
// process: a workbook of N rows with the ten parameters of the benchmark orders (four texts, three
// numbers, two dates and a code-list caption) checked ("Importovat") and saved ("Uložit") as the
// import window's steps run them, against plain inserts of the same rows (the record, its ten
// values and their history) with prepared statements in one transaction. While the window
// works, a timer of the event loop notes the longest gap between two of its turns; the process's
// peak memory is read from the kernel afterwards.
// Goals: saving within 3x the plain inserts, peak memory under 300 MB, the event loop's turns at
// most 100 ms apart.
// Usage: QT_QPA_PLATFORM=offscreen beacon_import_bench [rows]   (default 100000).
#include "base/errors.h"
#include "shell/forms/frmlimport.h"
#include "shell/forms/paramimport.h"
#include "shell/jobs/waitwindow.h"
#include "testing/parambenchdata.h"

#include "sheetwriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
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

// The same rows written by plain prepared inserts in one transaction: the record, its ten values
// and their ten history rows, the values already converted.
double PlainInsertsMs(TZelDBModel& model, int rows, int firstIdent)
{
    QElapsedTimer clock;
    clock.start();
    model.BeginWork();
    int value = firstIdent * 10;
    for (int r = 1; r <= rows; ++r) {
        const int ident = firstIdent + r;
        TZelFields record;
        record.AddField(QStringLiteral("ident"), zft_integer)->SetAsInteger(ident);
        record.AddField(QStringLiteral("typobj"), zft_integer)->SetAsInteger(940);
        record.AddField(QStringLiteral("usride"), zft_integer)->SetAsInteger(3);
        record.AddField(QStringLiteral("sysgrp"), zft_integer)->SetAsInteger(940);
        record.AddField(QStringLiteral("sysclr"), zft_integer)->SetAsInteger(0);
        for (auto& field : record)
            field->SetModified(true);
        model.Insert(record, QStringLiteral("zakazk"));
        const QStringList texts = RowTexts(r);
        for (int p = 0; p < 10; ++p) {
            ++value;
            TZelFields parval;
            parval.AddField(QStringLiteral("ident"), zft_integer)->SetAsInteger(value);
            parval.AddField(QStringLiteral("reftbl"), zft_integer)->SetAsInteger(5);
            parval.AddField(QStringLiteral("refeid"), zft_integer)->SetAsInteger(ident);
            parval.AddField(QStringLiteral("syspar"), zft_integer)->SetAsInteger(9400 + p);
            if (p < 4)
                parval.AddField(QStringLiteral("valstr"), zft_string)->SetText(texts[p]);
            else if (p < 7 || p == 9)
                parval.AddField(QStringLiteral("valnum"), zft_float)->SetAsFloat(p == 9 ? 1 + r % 3 : r + p + 0.25);
            else
                parval.AddField(QStringLiteral("valdat"), zft_datetime)->SetText(texts[p]);
            for (auto& field : parval)
                field->SetModified(true);
            model.Insert(parval, QStringLiteral("parval"));
            TZelFields parlog;
            parlog.AddField(QStringLiteral("ident"), zft_integer)->SetAsInteger(value);
            parlog.AddField(QStringLiteral("parval"), zft_integer)->SetAsInteger(value);
            parlog.AddField(QStringLiteral("syspar"), zft_integer)->SetAsInteger(9400 + p);
            parlog.AddField(QStringLiteral("newval"), zft_string)->SetText(texts[p].left(128));
            parlog.AddField(QStringLiteral("datadd"), zft_datetime)->SetText(QStringLiteral("14.12.2026 10:00:00"));
            parlog.AddField(QStringLiteral("usride"), zft_integer)->SetAsInteger(3);
            for (auto& field : parlog)
                field->SetModified(true);
            model.Insert(parlog, QStringLiteral("parlog"));
        }
    }
    model.CommitWork();
    return Millis(clock);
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

    // The event loop's turns: a timer that notes the longest gap between two of its ticks.
    QElapsedTimer sinceTick;
    double longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.isValid())
            longestGap = std::max(longestGap, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });

    auto list = NewSQLObject<benchdata::TBenchList>();
    list->SetModel(&model);
    list->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE 1=1"));
    TKOBImportItem import(*list);
    import.FieldByName(QStringLiteral("srcfil"))->SetText(workbook);
    import.ReadSourceColumns();
    // The import window on the screen, repainted while it works.
    TFrmLImport window;
    window.SetImport(&import);
    window.show();
    QApplication::processEvents();

    // Each step as the window runs it (its RunStep): the wait window held with "Přerušit", its
    // progress a few times a second, the events processed after each row when 40 ms have passed;
    // here a failure is printed instead of shown in a box nobody closes.
    // Where a step holds the event loop up longest: before its first row (the reader's start,
    // the shared texts, the first statements prepared) and after its last (the commit).
    QElapsedTimer stepClock;
    QElapsedTimer lastRow;
    double firstRowMs = 0;
    double afterLastRowMs = 0;
    const auto step = [&](const QString& caption, const std::function<int(const ImportProgress&)>& work) {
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
        try {
            stepClock.start();
            const int count = work(progress);
            afterLastRowMs = Millis(lastRow);
            return count;
        } catch (const AbortError& e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(e.message()));
            return -1;
        }
    };
    ticker.start(5);
    QElapsedTimer clock;
    clock.start();
    const int checked = step(QStringLiteral("Načítám řádky"), [&](const ImportProgress& p) { return import.Import(p); });
    const double checkMs = Millis(clock);
    const double checkGap = longestGap;
    longestGap = 0;
    sinceTick.invalidate();
    clock.restart();
    const int saved = step(QStringLiteral("Ukládám záznamy"), [&](const ImportProgress& p) { return import.SaveImported(p); });
    const double saveMs = Millis(clock);
    ticker.stop();
    const double saveGap = longestGap;
    const double peak = PeakMegabytes();
    std::printf("rows checked %d, saved %d\n", checked, saved);

    TZelSelector count(&model);
    count.SQL << QStringLiteral("SELECT COUNT(*) FROM zakazk");
    count.Execute();
    const int stored = count.Rows.GetRow(0)->GetField(0)->GetAsInteger();
    if (stored != rows) {
        std::fprintf(stderr, "%d records stored instead of %d\n", stored, rows);
        return 1;
    }

    const double plainMs = PlainInsertsMs(model, rows, 10'000'000);
    std::printf("%-48s %10.1f ms\n", "plain prepared inserts of the same rows", plainMs);
    std::printf("%-48s %10.1f ms\n", "\"Importovat\" (read and check every row)", checkMs);
    std::printf("%-48s %10.1f ms\n", "\"Uložit\" (read again and save every row)", saveMs);
    std::printf("longest gap between the event loop's turns: %.1f ms checking, %.1f ms saving (goal <= 100)\n",
                checkGap, saveGap);
    std::printf("  saving: %.1f ms to the first row saved, %.1f ms after the last (the commit)\n", firstRowMs,
                afterLastRowMs);
    std::printf("peak memory of the process: %.0f MB (goal < 300)\n", peak);
    std::printf("save / plain inserts: %.2f (goal <= 3)\n", saveMs / plainMs);
    return 0;
}
