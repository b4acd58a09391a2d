// Speed of the spreadsheet layer, side by side with its yardsticks (not a test):
//   writing 100,000 text cells with SheetWriter against libxlsxwriter called directly with the
//   same texts (already in UTF-8: the conversion from the program's own texts is our side's
//   work); the sides take turns in one process, the side going first changing, both after the
//   library was loaded, CPU time of the process beside wall time;
//   reading a 100,000-cell sheet (texts, numbers, dates) with our reader against openpyxl in its
//   read-only and its normal mode (and .xlsx also row by row without keeping the sheet, as the
//   read-only mode reads), from files the programs people use wrote: by libxlsxwriter
//   (shared strings, written here through the library itself), by LibreOffice (shared strings:
//   `soffice --headless --convert-to xlsx` of openpyxl's file into a temporary folder; skipped
//   with a message when soffice is missing) and by openpyxl (inline strings); and as .xls
//   (written by xlwt) against xlrd. Both sides read the same file and turn every cell into a
//   value (/usr/bin/python3; our side takes each cell as its kind and value, not its display text). Every read runs in a fresh process
//   of its own, the sides taking turns; each process times its own load and walk (not its
//   start-up or the loading of its modules), in CPU time of its process and in wall time.
//   Figures are medians over the turns with the lowest and highest; the ratio is that of the
//   medians, and beside it the lowest and highest ratio of one turn's two reads.
// Usage: sheets_bench [folder] [--write-only]   (default: the system's temporary folder; with
//                                                --write-only only the writers are timed)
//        sheets_bench --read FILE   reads FILE once and prints its wall and CPU time in ms, the
//                                   characters of its texts and the sum of its numbers and days (the
//                                   bench runs itself so for each read)
//        sheets_bench --read-rows FILE   the same row by row (SheetReader::readRows)
#include "sheetreader.h"
#include "sheetwriter.h"
#include "xlsxwriterapi.h"

#include "benchturns.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace bench = beacon::bench;
using namespace beacon::sheets;

namespace {

constexpr int rows = 10000;
constexpr int columns = 10;
constexpr int runs = 7;
constexpr int writeRuns = 15; // writes are quick: more turns steady the median on a busy machine

QString cellValue(int row, int column)
{
    return QStringLiteral("Hodnota %1 řádku %2").arg(column).arg(row);
}

// "CPU 1.10 (1.02-1.20), wall 1.05 (0.98-1.31)": the ratio of the medians, and that of each turn.
QByteArray ratios(const bench::Series& ours, const bench::Series& theirs)
{
    QByteArray out;
    for (const auto& [name, a, b] : {std::tuple{"CPU", &ours.cpu, &theirs.cpu}, std::tuple{"wall", &ours.wall, &theirs.wall}}) {
        std::vector<double> turns;
        for (size_t i = 0; i < std::min(a->size(), b->size()); ++i)
            turns.push_back((*a)[i] / (*b)[i]);
        const auto [low, high] = std::minmax_element(turns.begin(), turns.end());
        out += QString::asprintf("%s%s %.3f (turns %.3f-%.3f)", out.isEmpty() ? "" : ", ", name,
                                 bench::median(*a) / bench::median(*b), *low, *high)
                   .toUtf8();
    }
    return out;
}

// Runs a Python program that makes a file or times a reader of it; it prints what it measured.
QList<QByteArray> python(const QString& script, const QStringList& arguments)
{
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    py.waitForFinished(-1);
    if (py.exitStatus() != QProcess::NormalExit || py.exitCode() != 0) {
        std::fprintf(stderr, "python failed: %s\n", py.readAllStandardError().constData());
        std::exit(1);
    }
    return py.readAllStandardOutput().trimmed().split(' ');
}

// Reads the file once in this process: its wall and CPU time in ms and the characters of its
// texts. Every cell is taken as the value it holds, as the Python readers hand them out: a number
// stays a number and a date a date (the display text of sheetcell.h is the import's own work on
// top, which neither reference does).
// Row by row (`rows`), the sheet is read as SheetReader::readRows hands it over, without keeping
// it: the way openpyxl's read-only mode reads.
int readOnce(const QString& file, bool rows)
{
    qsizetype characters = 0;
    double numbers = 0;
    const auto take = [&](const Cell& cell) {
        characters += cell.text.size();
        numbers += cell.number + (cell.date.isValid() ? double(cell.date.toJulianDay()) : 0.0);
    };
    const bench::Timed time = bench::timed([&] {
        if (rows) {
            SheetReader::readRows(file, [&](const SheetRow& row, int) {
                for (const auto& [column, cell] : row.cells)
                    take(cell);
                return true;
            });
            return;
        }
        const auto reader = SheetReader::open(file);
        for (int r = 0; r < reader->rowCount(); ++r)
            for (int c = 0; c < reader->columnCount(); ++c)
                take(reader->cell(r, c));
    });
    // The sum of the numbers and days last: it keeps them read, and a look at it tells a reader
    // that lost some.
    std::printf("%f %f %lld %.0f\n", time.wall, time.cpu, static_cast<long long>(characters), numbers);
    return 0;
}

// One read by a fresh process of ours: its times and what it read.
QList<QByteArray> readInOwnProcess(const QString& file, bool rows = false)
{
    QProcess self;
    self.start(QCoreApplication::applicationFilePath(), {rows ? QStringLiteral("--read-rows") : QStringLiteral("--read"), file});
    self.waitForFinished(-1);
    if (self.exitStatus() != QProcess::NormalExit || self.exitCode() != 0) {
        std::fprintf(stderr, "reading %s failed: %s\n", qPrintable(file), self.readAllStandardError().constData());
        std::exit(1);
    }
    return self.readAllStandardOutput().trimmed().split(' ');
}

// Each entry of `sides` makes one timed read and gives its wall and CPU time and what it counted.
struct Side
{
    const char* name;
    std::function<QList<QByteArray>()> read;
    bench::Series times{};
    QByteArray counted{};
};

// The side going first changes from turn to turn, so a change of the machine's load falls on all.
void takeTurns(std::vector<Side>& sides)
{
    for (int i = 0; i < runs; ++i) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            Side& side = sides[(k + std::size_t(i)) % sides.size()];
            const QList<QByteArray> out = side.read();
            side.times.add({out.value(0).toDouble(), out.value(1).toDouble()});
            side.counted = out.value(2);
        }
    }
}

// Converts `source` with LibreOffice into .xlsx in `folder`; empty (and says why) when it cannot.
QString convertWithLibreOffice(const QString& source, const QString& folder)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        std::printf("LibreOffice (soffice) is not installed: the file written by LibreOffice is skipped "
                    "(apt-get install libreoffice-calc-nogui)\n");
        return {};
    }
    QProcess lo;
    // A profile of its own, so that no LibreOffice already running takes the job.
    lo.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + folder + QStringLiteral("/profile"),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                       QStringLiteral("--outdir"), folder, source});
    lo.waitForFinished(300000);
    const QString converted = folder + u'/' + QFileInfo(source).completeBaseName() + QStringLiteral(".xlsx");
    if (lo.exitStatus() != QProcess::NormalExit || lo.exitCode() != 0 || !QFileInfo::exists(converted)) {
        std::printf("LibreOffice could not convert %s: the file written by LibreOffice is skipped (%s)\n",
                    qPrintable(source), lo.readAllStandardError().trimmed().constData());
        return {};
    }
    std::printf("LibreOffice's file: %s converted by soffice --headless --convert-to xlsx into %s\n",
                qPrintable(QFileInfo(source).fileName()), qPrintable(converted));
    return converted;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && (std::strcmp(argv[1], "--read") == 0 || std::strcmp(argv[1], "--read-rows") == 0))
        return readOnce(QString::fromLocal8Bit(argv[2]), std::strcmp(argv[1], "--read-rows") == 0);
    QCoreApplication app(argc, argv);
    const bool writeOnly = argc > 2 && std::strcmp(argv[2], "--write-only") == 0;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const QString ours = folder + QStringLiteral("/sheets_bench_ours.xlsx");
    const QString direct = folder + QStringLiteral("/sheets_bench_direct.xlsx");
    const QString inlineFile = folder + QStringLiteral("/sheets_bench_inline.xlsx");
    const QString libxlsxwriterFile = folder + QStringLiteral("/sheets_bench_libxlsxwriter.xlsx");
    const QString readXls = folder + QStringLiteral("/sheets_bench_read.xls");

    // The same texts for both writers, made before timing.
    std::vector<QString> texts;
    std::vector<QByteArray> utf8;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            texts.push_back(cellValue(r, c));
            utf8.push_back(texts.back().toUtf8());
        }

    // libxlsxwriter itself, through the same privately loaded library (it cannot be linked into a
    // process that also holds QuaZip; see xlsxwriterapi.h).
    const XlsxWriterApi& lxw = XlsxWriterApi::get();
    bench::Series setOurs; // of our side's turns, the setting of the cells alone
    const auto writeWithSheetWriter = [&] {
        SheetWriter writer;
        setOurs.add(bench::timed([&] {
            for (int r = 0, i = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c, ++i)
                    writer.setText(c, r, texts[size_t(i)]);
        }));
        writer.saveAs(ours);
    };
    const auto writeDirectly = [&] {
        lxw_workbook* workbook = lxw.workbookNew(QFile::encodeName(direct).constData());
        lxw_worksheet* sheet = lxw.workbookAddWorksheet(workbook, nullptr);
        for (int r = 0, i = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c, ++i)
                lxw.worksheetWriteString(sheet, lxw_row_t(r), lxw_col_t(c), utf8[size_t(i)].constData(), nullptr);
        if (lxw.workbookClose(workbook) != LXW_NO_ERROR)
            std::fprintf(stderr, "libxlsxwriter failed\n");
    };
    // Taken in turns, the side going first changing, so that a busy machine slows both alike.
    bench::Series writeOurs, writeDirect;
    for (int i = 0; i < writeRuns; ++i) {
        const std::pair<std::function<void()>, bench::Series*> sides[] = {{writeWithSheetWriter, &writeOurs},
                                                                          {writeDirectly, &writeDirect}};
        for (int k = 0; k < 2; ++k) {
            const auto& [write, figures] = sides[(k + i) % 2];
            figures->add(bench::timed(write));
        }
    }
    std::printf("cells: %d (%d rows x %d columns); times in ms: median (lowest-highest)\n", rows * columns, rows,
                columns);
    std::printf("write, %d turns: SheetWriter CPU %s, wall %s; libxlsxwriter directly CPU %s, wall %s; ratio %s "
                "(goal <= 1.1)\n",
                writeRuns, qPrintable(bench::spread(writeOurs.cpu, 1)), qPrintable(bench::spread(writeOurs.wall, 1)),
                qPrintable(bench::spread(writeDirect.cpu, 1)), qPrintable(bench::spread(writeDirect.wall, 1)),
                ratios(writeOurs, writeDirect).constData());
    std::printf("  of SheetWriter's time, setting the cells (the texts into UTF-8 and kept): CPU %s, wall %s\n",
                qPrintable(bench::spread(setOurs.cpu, 1)), qPrintable(bench::spread(setOurs.wall, 1)));
    std::fflush(stdout);
    if (writeOnly) {
        QFile::remove(ours);
        QFile::remove(direct);
        return 0;
    }

    // A mixed sheet: texts, decimals and dates; made by openpyxl (inline strings), by xlwt, and by
    // libxlsxwriter (shared strings).
    const QString rowsOf = QStringLiteral(R"(
import sys, datetime
day = datetime.date(2024, 1, 1)
def rows():
    for r in range(%1):
        yield ['text %d' % r, r * 1.25, day + datetime.timedelta(days=r % 365), 'Žluťoučký kůň', r,
               'a%d' % (r % 7), r / 3, 'b', 17, day]
)").arg(rows);
    python(rowsOf + QStringLiteral(R"(
import openpyxl
wb = openpyxl.Workbook(write_only=True); ws = wb.create_sheet()
for row in rows():
    ws.append(row)
wb.save(sys.argv[1])
)"), {inlineFile});
    python(rowsOf + QStringLiteral(R"(
import xlwt
wb = xlwt.Workbook(encoding='utf-8'); ws = wb.add_sheet('List1')
date = xlwt.easyxf(num_format_str='d.m.yyyy')
for r, row in enumerate(rows()):
    for c, value in enumerate(row):
        ws.write(r, c, value, date) if isinstance(value, datetime.date) else ws.write(r, c, value)
wb.save(sys.argv[1])
)"), {readXls});
    {
        lxw_workbook* workbook = lxw.workbookNew(QFile::encodeName(libxlsxwriterFile).constData());
        lxw_worksheet* sheet = lxw.workbookAddWorksheet(workbook, nullptr);
        lxw_format* date = lxw.workbookAddFormat(workbook);
        lxw.formatSetNumFormat(date, "d.m.yyyy");
        constexpr double firstDay = 45292; // 1.1.2024 as the format counts days
        const QByteArray horse = QStringLiteral("Žluťoučký kůň").toUtf8();
        for (int r = 0; r < rows; ++r) {
            const auto row = lxw_row_t(r);
            lxw.worksheetWriteString(sheet, row, 0, QByteArray("text " + QByteArray::number(r)).constData(), nullptr);
            lxw.worksheetWriteNumber(sheet, row, 1, r * 1.25, nullptr);
            lxw.worksheetWriteNumber(sheet, row, 2, firstDay + r % 365, date);
            lxw.worksheetWriteString(sheet, row, 3, horse.constData(), nullptr);
            lxw.worksheetWriteNumber(sheet, row, 4, r, nullptr);
            lxw.worksheetWriteString(sheet, row, 5, QByteArray("a" + QByteArray::number(r % 7)).constData(), nullptr);
            lxw.worksheetWriteNumber(sheet, row, 6, r / 3.0, nullptr);
            lxw.worksheetWriteString(sheet, row, 7, "b", nullptr);
            lxw.worksheetWriteNumber(sheet, row, 8, 17, nullptr);
            lxw.worksheetWriteNumber(sheet, row, 9, firstDay, date);
        }
        if (lxw.workbookClose(workbook) != LXW_NO_ERROR) {
            std::fprintf(stderr, "libxlsxwriter failed\n");
            return 1;
        }
    }
    QTemporaryDir libreOfficeFolder(folder + QStringLiteral("/sheets_bench_libreoffice-XXXXXX"));
    const QString libreOfficeFile = convertWithLibreOffice(inlineFile, libreOfficeFolder.path());

    // A Python reader that times its own load and walk once.
    const auto pythonRead = [&](const QString& reader, const QString& file) {
        return [=] {
            return python(reader + QStringLiteral(R"(
import sys, time
t, c = time.perf_counter(), time.process_time()
n = 0
for v in values(sys.argv[1]):
    n += 1
print((time.perf_counter() - t) * 1000, (time.process_time() - c) * 1000, n)
)"), {file});
        };
    };
    const auto openpyxl = [](bool readOnly) {
        return QStringLiteral(R"(
import openpyxl
def values(path):
    wb = openpyxl.load_workbook(path, read_only=%1)
    for row in wb.worksheets[0].iter_rows(values_only=True):
        yield from row
    wb.close()
)").arg(readOnly ? QStringLiteral("True") : QStringLiteral("False"));
    };
    const QString xlrd = QStringLiteral(R"(
import xlrd
def values(path):
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    for r in range(sheet.nrows):
        yield from sheet.row_values(r)
)");

    std::printf("reads: %d turns\n", runs);
    const struct
    {
        const char* title;
        QString file;
    } workbooks[] = {{"written by libxlsxwriter (shared strings)", libxlsxwriterFile},
                     {"written by LibreOffice (shared strings)", libreOfficeFile},
                     {"written by openpyxl (inline strings)", inlineFile}};
    for (const auto& workbook : workbooks) {
        if (workbook.file.isEmpty())
            continue;
        std::vector<Side> sides{{"XlsxReader", [&] { return readInOwnProcess(workbook.file); }},
                                {"openpyxl read-only", pythonRead(openpyxl(true), workbook.file)},
                                {"openpyxl", pythonRead(openpyxl(false), workbook.file)},
                                {"XlsxReader row by row", [&] { return readInOwnProcess(workbook.file, true); }}};
        takeTurns(sides);
        std::printf("read .xlsx %s, %.2f MB:\n  XlsxReader CPU %s, wall %s (%s characters of text)\n"
                    "  openpyxl read-only CPU %s, wall %s (%s cells): ratio %s (goal <= 0.2)\n"
                    "  openpyxl CPU %s, wall %s: ratio %s\n",
                    workbook.title, QFileInfo(workbook.file).size() / 1e6, qPrintable(bench::spread(sides[0].times.cpu, 1)),
                    qPrintable(bench::spread(sides[0].times.wall, 1)), sides[0].counted.constData(),
                    qPrintable(bench::spread(sides[1].times.cpu, 1)), qPrintable(bench::spread(sides[1].times.wall, 1)),
                    sides[1].counted.constData(), ratios(sides[0].times, sides[1].times).constData(),
                    qPrintable(bench::spread(sides[2].times.cpu, 1)), qPrintable(bench::spread(sides[2].times.wall, 1)),
                    ratios(sides[0].times, sides[2].times).constData());
        std::printf("  row by row (SheetReader::readRows, which keeps no sheet, as openpyxl's read-only mode): CPU %s, "
                    "wall %s: ratio to openpyxl read-only %s\n",
                    qPrintable(bench::spread(sides[3].times.cpu, 1)), qPrintable(bench::spread(sides[3].times.wall, 1)),
                    ratios(sides[3].times, sides[1].times).constData());
        std::fflush(stdout);
    }
    std::vector<Side> xls{{"XlsReader", [&] { return readInOwnProcess(readXls); }}, {"xlrd", pythonRead(xlrd, readXls)}};
    takeTurns(xls);
    std::printf("read .xls written by xlwt, %.2f MB: XlsReader CPU %s, wall %s (%s characters of text); xlrd CPU %s, "
                "wall %s (%s cells): ratio %s\n",
                QFileInfo(readXls).size() / 1e6, qPrintable(bench::spread(xls[0].times.cpu, 1)),
                qPrintable(bench::spread(xls[0].times.wall, 1)), xls[0].counted.constData(), qPrintable(bench::spread(xls[1].times.cpu, 1)),
                qPrintable(bench::spread(xls[1].times.wall, 1)), xls[1].counted.constData(), ratios(xls[0].times, xls[1].times).constData());
    for (const QString& file : {ours, direct, inlineFile, libxlsxwriterFile, readXls})
        QFile::remove(file);
    return 0;
}
