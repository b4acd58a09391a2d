// Speed of the spreadsheet layer, side by side with its yardsticks (not a test):
//   writing 100,000 text cells with SheetWriter against libxlsxwriter called directly;
//   reading a 100,000-cell .xlsx (texts, numbers, dates) with our reader against openpyxl in
//   read-only mode, and the same sheet as .xls (written by xlwt, about 2 MB) against xlrd, both
//   sides reading the same file and turning every cell into a value (/usr/bin/python3). Python's
//   start-up is not counted; the interpreter times its own load and walk.
// Usage: sheets_bench [folder]   (default: the system's temporary folder)
#include "sheetreader.h"
#include "sheetwriter.h"
#include "xlsxwriterapi.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace beacon::sheets;

namespace {

constexpr int rows = 10000;
constexpr int columns = 10;
constexpr int runs = 7;

QString cellValue(int row, int column)
{
    return QStringLiteral("Hodnota %1 řádku %2").arg(column).arg(row);
}

double best(const std::function<void()>& run, int times = runs)
{
    double fastest = 1e300;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        fastest = std::min(fastest, timer.nsecsElapsed() / 1e6);
    }
    return fastest;
}

// Runs a Python program that makes a file or times a reader of it; it prints what it measured.
QList<QByteArray> python(const QString& script, const QString& file)
{
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
    py.waitForFinished(-1);
    if (py.exitCode() != 0) {
        std::fprintf(stderr, "python failed: %s\n", py.readAllStandardError().constData());
        std::exit(1);
    }
    return py.readAllStandardOutput().trimmed().split(' ');
}

// Our reader's best time for the whole sheet as text; `characters` counts the text.
double readWithOurs(const QString& file, qsizetype& characters)
{
    return best([&] {
        const auto reader = SheetReader::open(file);
        characters = 0;
        for (int r = 0; r < reader->rowCount(); ++r)
            for (int c = 0; c < reader->columnCount(); ++c)
                characters += reader->text(r, c).size();
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const QString ours = folder + QStringLiteral("/sheets_bench_ours.xlsx");
    const QString direct = folder + QStringLiteral("/sheets_bench_direct.xlsx");
    const QString readFile = folder + QStringLiteral("/sheets_bench_read.xlsx");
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
    const auto writeWithSheetWriter = [&] {
        SheetWriter writer;
        for (int r = 0, i = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c, ++i)
                writer.setText(c, r, texts[size_t(i)]);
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
    // Taken in turns, so that a busy machine slows both alike.
    double writeOurs = 1e300, writeDirect = 1e300;
    for (int i = 0; i < runs; ++i) {
        writeOurs = std::min(writeOurs, best(writeWithSheetWriter, 1));
        writeDirect = std::min(writeDirect, best(writeDirectly, 1));
    }

    // A mixed sheet made by openpyxl and by xlwt: texts, decimals and dates.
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
)"), readFile);
    python(rowsOf + QStringLiteral(R"(
import xlwt
wb = xlwt.Workbook(encoding='utf-8'); ws = wb.add_sheet('List1')
date = xlwt.easyxf(num_format_str='d.m.yyyy')
for r, row in enumerate(rows()):
    for c, value in enumerate(row):
        ws.write(r, c, value, date) if isinstance(value, datetime.date) else ws.write(r, c, value)
wb.save(sys.argv[1])
)"), readXls);

    qsizetype characters = 0, xlsCharacters = 0;
    const double readOurs = readWithOurs(readFile, characters);
    const double readXlsOurs = readWithOurs(readXls, xlsCharacters);
    const QString timed = QStringLiteral(R"(
import sys, time
best = 1e300
for i in range(%1):
    t = time.perf_counter()
    n = 0
    for v in values(sys.argv[1]):
        n += 1
    best = min(best, (time.perf_counter() - t) * 1000)
print(best, n)
)").arg(runs);
    const QList<QByteArray> pyOut = python(QStringLiteral(R"(
import openpyxl
def values(path):
    wb = openpyxl.load_workbook(path, read_only=True)
    for row in wb.worksheets[0].iter_rows(values_only=True):
        yield from row
    wb.close()
)") + timed, readFile);
    const QList<QByteArray> xlrdOut = python(QStringLiteral(R"(
import xlrd
def values(path):
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    for r in range(sheet.nrows):
        yield from sheet.row_values(r)
)") + timed, readXls);
    const double readPython = pyOut.value(0).toDouble();
    const double readXlrd = xlrdOut.value(0).toDouble();

    std::printf("cells: %d (%d rows x %d columns), best of %d runs\n", rows * columns, rows, columns, runs);
    std::printf("write: SheetWriter %.1f ms, libxlsxwriter directly %.1f ms, ratio %.2f (goal <= 1.2)\n",
                writeOurs, writeDirect, writeOurs / writeDirect);
    std::printf("read:  XlsxReader %.1f ms (%lld characters of text), openpyxl read-only %.1f ms (%s cells), "
                "ratio %.3f (goal <= 0.2)\n",
                readOurs, static_cast<long long>(characters), readPython, pyOut.value(1).constData(),
                readOurs / readPython);
    std::printf("read:  XlsReader %.1f ms (%lld characters of text, %.1f MB file), xlrd %.1f ms (%s cells), "
                "ratio %.3f\n",
                readXlsOurs, static_cast<long long>(xlsCharacters), QFileInfo(readXls).size() / 1e6, readXlrd,
                xlrdOut.value(1).constData(), readXlsOurs / readXlrd);
    QFile::remove(ours);
    QFile::remove(direct);
    QFile::remove(readFile);
    QFile::remove(readXls);
    return 0;
}
