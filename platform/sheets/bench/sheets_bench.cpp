// Speed of the spreadsheet layer, side by side with its yardsticks (not a test):
//   writing 100,000 text cells with SheetWriter against libxlsxwriter called directly;
//   reading a 100,000-cell sheet (texts, numbers, dates) with our reader: as .xlsx with inline
//   strings (as openpyxl writes it) and with shared strings (as spreadsheet programs and libxlsxwriter write it)
//   against openpyxl in both its read-only and its normal mode, and as .xls (written by xlwt, about
//   2 MB) against xlrd. Both sides read the same file and turn every cell into a value
//   (/usr/bin/python3). Every read runs in a fresh process of its own, the sides taking turns, and
//   each process times only its own load and walk (not its start-up); the best of the turns counts.
// Usage: sheets_bench [folder]   (default: the system's temporary folder)
//        sheets_bench --read FILE   reads FILE once and prints its time in ms and the characters
//                                   of its text (the bench runs itself so for each of its reads)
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
#include <cstring>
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

// Reads the file once in this process: its time in ms and the characters of its text.
int readOnce(const QString& file)
{
    QElapsedTimer timer;
    timer.start();
    const auto reader = SheetReader::open(file);
    qsizetype characters = 0;
    for (int r = 0; r < reader->rowCount(); ++r)
        for (int c = 0; c < reader->columnCount(); ++c)
            characters += reader->text(r, c).size();
    std::printf("%f %lld\n", timer.nsecsElapsed() / 1e6, static_cast<long long>(characters));
    return 0;
}

// One read by a fresh process of ours: its time and what it read.
QList<QByteArray> readInOwnProcess(const QString& file)
{
    QProcess self;
    self.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read"), file});
    self.waitForFinished(-1);
    if (self.exitCode() != 0) {
        std::fprintf(stderr, "reading %s failed: %s\n", qPrintable(file), self.readAllStandardError().constData());
        std::exit(1);
    }
    return self.readAllStandardOutput().trimmed().split(' ');
}

// The best time of each side over the turns; each entry of `sides` makes one timed read and gives
// its time and what it counted.
struct Side
{
    const char* name;
    std::function<QList<QByteArray>()> read;
    double best = 1e300;
    QByteArray counted;
};

void takeTurns(std::vector<Side>& sides)
{
    for (int i = 0; i < runs; ++i) {
        for (Side& side : sides) {
            const QList<QByteArray> out = side.read();
            side.best = std::min(side.best, out.value(0).toDouble());
            side.counted = out.value(1);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0)
        return readOnce(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const QString ours = folder + QStringLiteral("/sheets_bench_ours.xlsx");
    const QString direct = folder + QStringLiteral("/sheets_bench_direct.xlsx");
    const QString inlineFile = folder + QStringLiteral("/sheets_bench_inline.xlsx");
    const QString sharedFile = folder + QStringLiteral("/sheets_bench_shared.xlsx");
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

    // A mixed sheet made by openpyxl (inline strings) and by xlwt: texts, decimals and dates.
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
)"), inlineFile);
    // The same workbook with its texts in a shared-strings table, each distinct text once.
    {
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"py(
import sys, zipfile, re
src, dst = sys.argv[1], sys.argv[2]
strings, index = [], {}
def shared(m):
    text = m.group(2)
    if text not in index:
        index[text] = len(strings)
        strings.append(text)
    return '<c r="%s" t="s"><v>%d</v></c>' % (m.group(1), index[text])
cell = re.compile(r'<c r="([A-Z]+[0-9]+)" t="inlineStr"><is><t(?: [^>]*)?>(.*?)</t></is></c>')
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename == 'xl/worksheets/sheet1.xml':
            data = cell.sub(shared, data.decode('utf-8')).encode('utf-8')
        elif item.filename == 'xl/_rels/workbook.xml.rels':
            data = data.replace(b'</Relationships>', b'<Relationship Id="rIdStrings" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
        elif item.filename == '[Content_Types].xml':
            data = data.replace(b'</Types>', b'<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
        zout.writestr(item, data)
    sst = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" uniqueCount="%d">' % len(strings)]
    sst += ['<si><t>%s</t></si>' % text for text in strings]
    sst.append('</sst>')
    zout.writestr('xl/sharedStrings.xml', ''.join(sst))
)py"), inlineFile, sharedFile});
        py.waitForFinished(-1);
        if (py.exitCode() != 0) {
            std::fprintf(stderr, "python failed: %s\n", py.readAllStandardError().constData());
            return 1;
        }
    }
    python(rowsOf + QStringLiteral(R"(
import xlwt
wb = xlwt.Workbook(encoding='utf-8'); ws = wb.add_sheet('List1')
date = xlwt.easyxf(num_format_str='d.m.yyyy')
for r, row in enumerate(rows()):
    for c, value in enumerate(row):
        ws.write(r, c, value, date) if isinstance(value, datetime.date) else ws.write(r, c, value)
wb.save(sys.argv[1])
)"), readXls);

    // A Python reader that times its own load and walk once.
    const auto pythonRead = [&](const QString& reader, const QString& file) {
        return [=] {
            return python(reader + QStringLiteral(R"(
import sys, time
t = time.perf_counter()
n = 0
for v in values(sys.argv[1]):
    n += 1
print((time.perf_counter() - t) * 1000, n)
)"), file);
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

    std::printf("cells: %d (%d rows x %d columns), best of %d turns\n", rows * columns, rows, columns, runs);
    std::printf("write: SheetWriter %.1f ms, libxlsxwriter directly %.1f ms, ratio %.2f (goal <= 1.2)\n",
                writeOurs, writeDirect, writeOurs / writeDirect);
    const struct
    {
        const char* title;
        QString file;
    } workbooks[] = {{"xlsx, shared strings", sharedFile}, {"xlsx, inline strings", inlineFile}};
    for (const auto& workbook : workbooks) {
        std::vector<Side> sides{{"XlsxReader", [&] { return readInOwnProcess(workbook.file); }, 1e300, {}},
                                {"openpyxl read-only", pythonRead(openpyxl(true), workbook.file), 1e300, {}},
                                {"openpyxl", pythonRead(openpyxl(false), workbook.file), 1e300, {}}};
        takeTurns(sides);
        std::printf("read %s (%.1f MB): XlsxReader %.1f ms (%s characters of text), openpyxl read-only %.1f ms "
                    "(%s cells), ratio %.3f (goal <= 0.2); openpyxl %.1f ms, ratio %.3f\n",
                    workbook.title, QFileInfo(workbook.file).size() / 1e6, sides[0].best, sides[0].counted.constData(),
                    sides[1].best, sides[1].counted.constData(), sides[0].best / sides[1].best, sides[2].best,
                    sides[0].best / sides[2].best);
    }
    std::vector<Side> xls{{"XlsReader", [&] { return readInOwnProcess(readXls); }, 1e300, {}},
                          {"xlrd", pythonRead(xlrd, readXls), 1e300, {}}};
    takeTurns(xls);
    std::printf("read xls (%.1f MB): XlsReader %.1f ms (%s characters of text), xlrd %.1f ms (%s cells), ratio %.3f\n",
                QFileInfo(readXls).size() / 1e6, xls[0].best, xls[0].counted.constData(), xls[1].best,
                xls[1].counted.constData(), xls[0].best / xls[1].best);
    for (const QString& file : {ours, direct, inlineFile, sharedFile, readXls})
        QFile::remove(file);
    return 0;
}
