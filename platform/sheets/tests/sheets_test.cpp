// The spreadsheet layer against independent programs: workbooks we write are read back by
// openpyxl; .xls files made by xlwt and .xlsx files made by openpyxl are read by our readers.
#include "sheetreader.h"
#include "sheetwriter.h"
#include "xlsxreader.h"
#include "xmlscanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

#include "qstringprint.h"
#include "testfiles.h"

#include <cmath>
#include <fcntl.h>
#include <unistd.h>
#include <ostream>

using namespace beacon::sheets;

namespace {

// Chooses the root under which every SheetsFiles test makes its own scratch folder: the folder
// named by BEACON_TEST_TMP when that is set, otherwise the system's temporary folder. The choice
// matters to the kill test at the end, which runs only where this root's file system can make
// files without a name.
QString scratchRoot()
{
    const QString root = qEnvironmentVariable("BEACON_TEST_TMP", QDir::tempPath());
    // The result is not checked here. When the folder cannot be made, the QTemporaryDir below is
    // invalid, and SetUp stops the test before its body runs.
    QDir().mkpath(root);
    return root;
}

// Python programs run under the system's interpreter, which has openpyxl and xlwt.
using beacon::testfiles::RunPython;

// Each test of this fixture works in a fresh folder of its own, which goes away with the fixture.
// The tests that list the folder's files, hidden ones included, therefore see only what the test
// itself left behind.
class SheetsFiles : public ::testing::Test
{
protected:
    // An ASSERT in SetUp ends the test before its body runs, so no test writes beside a folder
    // that does not exist.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Only joins the name to the scratch folder; nothing is created until a writer or script makes
    // the file.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // QTemporaryDir replaces the six X with random characters and creates the folder when it is
    // constructed, so runs that share one root never share files.
    QTemporaryDir m_dir{scratchRoot() + QStringLiteral("/sheets-XXXXXX")};
};

// Every cell of a reader as "A1" -> text, for comparing whole sheets.
QMap<QString, QString> allTexts(const SheetReader& reader)
{
    // Visits only the places inside rowCount × columnCount and keeps each cell that is not empty.
    // An empty text, such as the formula result xlwt stores, is still kept with "". A formula
    // without a result is left out, as the .xlsx fixture test notes. QMap keys compare as strings,
    // so "A10" sorts before "A2"; this is harmless, because whole maps are compared.
    QMap<QString, QString> out;
    // The readers and cellName take the row first and the column second, while
    // SheetWriter::setText takes the column first.
    for (int row = 0; row < reader.rowCount(); ++row)
        for (int column = 0; column < reader.columnCount(); ++column)
            if (!reader.cell(row, column).isEmpty())
                out.insert(cellName(row, column), reader.text(row, column));
    return out;
}

// ---------------------------------------------------------------------------------------------
// The cell-to-text rule.

TEST(SheetsCellText, NumbersInCzechDisplayForm)
{
    // Numbers read as text with a decimal comma, rounded to 15 significant digits. The exponent
    // form is used from 1E15 up and below 0,0001. For example, 0.1 + 0.2 is held as
    // 0.30000000000000004, whose first 15 digits round to 0,3. The value 1234567890123456 has 16
    // digits, so it becomes 1,23456789012346E15. A value of 0,0001 stays as written, while 0,00001
    // becomes 1E-5.
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        {1234.5, "1234,5"},
        {42, "42"},
        {-2.5, "-2,5"},
        {0.1, "0,1"},
        {0.1 + 0.2, "0,3"}, // 15 significant digits hide the binary noise
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {100, "100"},
        {-0.0, "0"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1,23456789012346E15"},
        {1e15, "1E15"},
        {0.0001, "0,0001"},
        {-0.00012, "-0,00012"},
        {0.00001, "1E-5"},
        {-0.000015, "-1,5E-5"},
        {1.5e-7, "1,5E-7"},
        {9.9999999999999999e2, "1000"},
        // Values whose shortest exact text is longer than 15 digits are rounded, the others kept.
        {999999999999999.9, "1E15"},
        {0.1 + 0.7, "0,8"},
        {123456.78901234567, "123456,789012346"},
        {0.12345678901234, "0,12345678901234"},
        {5e-324, "4,94065645841247E-324"},
        {1.7976931348623157e308, "1,79769313486232E308"},
        {-7.0e22, "-7E22"},
        {45292.0, "45292"},
    };
    // A failing case also prints the value. Two cases show the order of steps. The value -0.0
    // loses its sign. For 999999999999999.9, rounding to 15 digits comes first and gives
    // 1000000000000000, which is then written as 1E15.
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.value), QString::fromUtf8(c.text)) << c.value;
}

// Every kind of Cell turned into its display text by cellText. Dates have no leading zeros and
// drop the time only at exactly midnight, so one second past midnight gives "31.12.2024 0:00:01".
// Durations count whole hours past a day: 36 × 3600 + 15 × 60 seconds give 36:15:00, and 100 days
// and 61 seconds give 2400:01:01. Truth values read as 1 and 0, and an error cell as its code.
TEST(SheetsCellText, EveryKindOfCell)
{
    // Shared by the two date cases: one at midnight, which shows the date alone, and one in the
    // afternoon, which shows the time as well.
    const QDate march5(2024, 3, 5);
    const struct
    {
        // The cell and the exact text cellText must give for it.
        Cell cell;
        const char* text;
    } cases[] = {
        {Cell(), ""},
        {Cell::ofText(QStringLiteral(" Žluťoučký kůň ")), " Žluťoučký kůň "},
        {Cell::ofNumber(1234.5), "1234,5"},
        {Cell::ofDateTime(march5, QTime(0, 0)), "5.3.2024"},
        {Cell::ofDateTime(march5, QTime(14, 7, 9)), "5.3.2024 14:07:09"},
        {Cell::ofDateTime(QDate(2024, 12, 31), QTime(0, 0, 1)), "31.12.2024 0:00:01"},
        {Cell::ofTime(QTime(8, 30)), "8:30:00"},
        {Cell::ofDuration(36 * 3600 + 15 * 60), "36:15:00"},
        {Cell::ofDuration(0), "0:00:00"},
        {Cell::ofDuration(100 * 86400 + 61), "2400:01:01"},
        {Cell::ofBoolean(true), "1"},
        {Cell::ofBoolean(false), "0"},
        {Cell::ofError(QStringLiteral("#DIV/0!")), "#DIV/0!"},
        {Cell{Cell::Kind::NoResult, {}, 0, {}, {}}, ""},
    };
    // A failing case is named by its expected text. The last case is built field by field as a
    // formula without a result; like Cell(), it must read as an empty text.
    for (const auto& c : cases)
        EXPECT_EQ(cellText(c.cell), QString::fromUtf8(c.text)) << c.text;
}

// Names take the row first, so cellName(6, 1) is column B of row 7. Columns are counted in letters
// with no zero digit: 25 is Z and 26 starts again at AA. The last name is the sheet's last cell,
// row 1048575 and column 16383, one less than SheetWriter's MaxRows and MaxColumns.
TEST(SheetsCellText, CellNames)
{
    EXPECT_EQ(cellName(0, 0), u"A1");
    EXPECT_EQ(cellName(6, 1), u"B7");
    EXPECT_EQ(cellName(0, 25), u"Z1");
    EXPECT_EQ(cellName(0, 26), u"AA1");
    EXPECT_EQ(cellName(1048575, 16383), u"XFD1048576");
}

// ---------------------------------------------------------------------------------------------
// Writing.

const char* const readWithOpenpyxl = R"py(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
out = {'sheets': len(wb.worksheets), 'name': ws.title, 'title': wb.properties.title, 'cells': {}}
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            out['cells'][c.coordinate] = [c.data_type, c.value]
print(json.dumps(out))
)py";

// Writes texts that a spreadsheet program might turn into something else: a formula, a number, or
// a number that loses its leading zeros. openpyxl must see each one as a string cell holding the
// unchanged text, and our reader must give the same. C3 is set twice. saveAs replays the stored
// cells in the order they were set, so the second text reaches the library last and is the one
// kept.
TEST_F(SheetsFiles, WrittenWorkbookReadsBackInOpenpyxlAndOurReader)
{
    // Column before row, the order setText takes them in; the coordinate is what openpyxl calls
    // the same cell.
    const struct
    {
        int column, row;
        const char* text;
        const char* coordinate;
    } cells[] = {
        {0, 0, "nazfir", "A1"},
        {1, 0, "adresa", "B1"},
        {0, 1, "Žluťoučký kůň úpěl ďábelské ódy", "A2"},
        {1, 1, "=1+1", "B2"},      // stays text, never a formula
        {2, 1, "0012", "C2"},      // stays text, keeps its zeros
        {3, 1, "1234,5", "D2"},
        {4, 1, "  mezery  ", "E2"},
        {5, 1, "řádek 1\nřádek 2", "F2"},
        {29, 99, "daleko", "AD100"}, // a gap of empty rows and columns before it
    };
    SheetWriter writer;
    // The table holds UTF-8 literals with Czech letters, so each is turned into a QString first.
    for (const auto& c : cells)
        writer.setText(c.column, c.row, QString::fromUtf8(c.text));
    writer.setText(2, 2, QStringLiteral("přepsáno dříve"));
    writer.setText(2, 2, QStringLiteral("přepsáno")); // the later text wins
    const QString file = path(QStringLiteral("export.xlsx"));
    writer.saveAs(file);

    // The script prints one JSON object: the number of sheets, the first sheet's name and the
    // workbook's title, and each non-empty cell's type and value.
    const QJsonObject read = QJsonDocument::fromJson(RunPython(readWithOpenpyxl, {file})).object();
    EXPECT_EQ(read[u"sheets"].toInt(), 1);
    const QJsonObject got = read[u"cells"].toObject();
    // The table's nine cells plus C3, which was set twice but is still one cell.
    EXPECT_EQ(got.size(), std::size(cells) + 1);
    for (const auto& c : cells) {
        const QJsonArray value = got[QString::fromUtf8(c.coordinate)].toArray();
        // "s" is the type openpyxl gives a string cell, so the formula-like "=1+1" and the
        // number-like "0012" must both come back as strings.
        EXPECT_EQ(value.at(0).toString(), u"s") << c.coordinate;
        EXPECT_EQ(value.at(1).toString(), QString::fromUtf8(c.text)) << c.coordinate;
    }
    EXPECT_EQ(got[u"C3"].toArray().at(1).toString(), u"přepsáno");

    // open chooses the reader by the file's content, not by its name.
    const auto reader = SheetReader::open(file);
    // AD100 is row 99 and column 29, the farthest cell set. The sheet therefore spans 100 rows and
    // 30 columns, though most of them are empty.
    EXPECT_EQ(reader->rowCount(), 100);
    EXPECT_EQ(reader->columnCount(), 30);
    for (const auto& c : cells) {
        EXPECT_EQ(reader->cell(c.row, c.column).kind, Cell::Kind::Text) << c.coordinate;
        EXPECT_EQ(reader->text(c.row, c.column), QString::fromUtf8(c.text)) << c.coordinate;
    }
    EXPECT_EQ(reader->text(2, 2), u"přepsáno");
    // The count catches any extra cell, for example one that the empty rows and columns before
    // AD100 might have produced.
    EXPECT_EQ(allTexts(*reader).size(), qsizetype(std::size(cells) + 1));
}

// With no cell set, saveAs still adds its one sheet and then walks no blocks. The file is thus a
// workbook with one empty sheet, which both readers open.
TEST_F(SheetsFiles, EmptyWorkbookIsStillAWorkbook)
{
    const QString file = path(QStringLiteral("empty.xlsx"));
    SheetWriter().saveAs(file);
    const QJsonObject read = QJsonDocument::fromJson(RunPython(readWithOpenpyxl, {file})).object();
    EXPECT_EQ(read[u"sheets"].toInt(), 1);
    EXPECT_TRUE(read[u"cells"].toObject().isEmpty());
    const auto reader = SheetReader::open(file);
    EXPECT_EQ(reader->rowCount(), 0);
    EXPECT_EQ(reader->columnCount(), 0);
}

// Two failures that happen after the output file was opened: a cell the library refuses, and a
// target folder that does not exist. Neither may touch the earlier file of the same name, nor
// leave a temporary file beside it.
TEST_F(SheetsFiles, FailedSaveNamesTheProblemAndLeavesNoFile)
{
    // An earlier export under the same name must survive a failed one.
    const QString existing = path(QStringLiteral("existing.xlsx"));
    // The earlier export, which the refused save of the same name must leave intact.
    SheetWriter first;
    first.setText(0, 0, QStringLiteral("původní"));
    first.saveAs(existing);

    SheetWriter tooLong;
    // setText accepts this text, because it checks only for negative places. The library refuses
    // it while saving, and saveAs names the cell by cellName(row 4, column 1), which is B5.
    tooLong.setText(1, 4, QString(40000, u'x')); // beyond the 32767 characters a cell can hold
    const struct
    {
        const SheetWriter* writer;
        QString target;
        const char* inMessage;
    } cases[] = {
        {&tooLong, existing, "B5"},
        {&first, path(QStringLiteral("no/such/folder/x.xlsx")), "nelze uložit"},
    };
    // Each message must hold the target's path, which fail() in saveAs puts into every message.
    // The missing folder fails already when the output file is opened. That error is not one of
    // those that lead to a named temporary file, so the system's error text follows "nelze
    // uložit".
    for (const auto& c : cases) {
        try {
            c.writer->saveAs(c.target);
            ADD_FAILURE() << "saved " << c.target.toStdString();
        } catch (const SheetError& e) {
            EXPECT_TRUE(e.message().contains(c.target)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.inMessage))) << e.message().toStdString();
        }
    }
    // The refused save never reached commit, so existing.xlsx still holds the first workbook.
    EXPECT_EQ(SheetReader::open(existing)->text(0, 0), u"původní");
    // Hidden files are listed too, since a named temporary file starts with a dot. For this target
    // it would be ".existing.xlsx.", then twelve characters of a UUID, then ".tmp".
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("existing.xlsx")});
    // A negative column is refused at once, before anything is stored, and leaves the writer's
    // blocks as they were.
    EXPECT_THROW(tooLong.setText(-1, 0, QStringLiteral("x")), SheetError);
}

// Names and titles round-trip through openpyxl, and a refused name fails the save before any cell
// is written. The third name has exactly 31 characters, though more bytes in UTF-8, and is kept;
// one character more is refused. The first title holds a colon and brackets, which a sheet name
// may not hold; the title is not checked at all.
TEST_F(SheetsFiles, SheetNameAndTitleAreStoredAndBadNamesRefused)
{
    const struct
    {
        const char* name;
        const char* title;
        const char* storedName; // nullptr: the save is refused
    } cases[] = {
        {"Přehled 2024", "Peněžní deník: [březen]", "Přehled 2024"},
        {"", "", "Sheet1"}, // nothing set: the library's default, no title
        {"Peněžní deník s velmi dlouhým n", "", "Peněžní deník s velmi dlouhým n"}, // 31: the limit
        {"Peněžní deník s velmi dlouhým ná", "", nullptr},                          // 32
        {"a/b", "", nullptr},
        {"[1]", "", nullptr},
        {"'citace", "", nullptr},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const QString file = path(QStringLiteral("list.xlsx"));
        // All cases share one file name. Removing the previous case's file keeps the emptiness
        // check after a refused save meaningful.
        QFile::remove(file);
        SheetWriter writer;
        writer.setSheetName(name);
        writer.setTitle(QString::fromUtf8(c.title));
        writer.setText(0, 0, QStringLiteral("obsah"));
        // A refused case: the save must throw, and the folder must stay empty.
        if (!c.storedName) {
            try {
                writer.saveAs(file);
                ADD_FAILURE() << "saved with the sheet name " << c.name;
            } catch (const SheetError& e) {
                EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
                // The message quotes the name as it was given, inside Czech quotation marks, in
                // the form saveAs builds.
                EXPECT_TRUE(e.message().contains(QStringLiteral("název listu „%1“").arg(name)))
                    << e.message().toStdString();
            }
            // The name is checked after the library has opened its output. This therefore checks
            // that the output file was dropped, including any named temporary file.
            EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << c.name;
            continue;
        }
        writer.saveAs(file);
        const QJsonObject read = QJsonDocument::fromJson(RunPython(readWithOpenpyxl, {file})).object();
        EXPECT_EQ(read[u"name"].toString(), QString::fromUtf8(c.storedName));
        // An empty title leaves the workbook's properties unset, and the test expects openpyxl to
        // report a null title.
        if (*c.title)
            EXPECT_EQ(read[u"title"].toString(), QString::fromUtf8(c.title));
        else
            EXPECT_TRUE(read[u"title"].isNull()) << c.name;
        // The cell is written in every saved case, whatever the name and title.
        EXPECT_EQ(read[u"cells"][u"A1"].toArray().at(1).toString(), u"obsah") << c.name;
        EXPECT_EQ(SheetReader::open(file)->text(0, 0), u"obsah") << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Reading .xls written by xlwt.

// xlwt cannot calculate: it stores an empty text as every formula's result. For the formulas of
// row 8 the script stores results as a spreadsheet program does after calculating: a number,
// a text (in the record that follows the formula), a truth value, an error and a date.
const char* const makeXls = R"py(
import sys, struct, datetime, xlwt
from xlwt import Cell as XC
results = {(7, 0): ('num', 84.25), (7, 1): ('str', 'výsledek řádku'), (7, 2): ('bool', 1),
           (7, 3): ('err', 0x07), (7, 4): ('num', 45356.0)}
plain = XC.FormulaCell.get_biff_data
def calculated(self):
    if (self.rowx, self.colx) not in results:
        return plain(self)
    kind, value = results[(self.rowx, self.colx)]
    special = 0xFFFF000000000000
    stored = {'num': lambda: struct.unpack('<Q', struct.pack('<d', value))[0] if kind == 'num' else 0,
              'str': lambda: special,
              'bool': lambda: special | (value << 16) | 1,
              'err': lambda: special | (value << 16) | 2}[kind]()
    data = struct.pack('<3HQHL', self.rowx, self.colx, self.xf_idx, stored, 0, 0) + self.frmla.rpn()
    out = struct.pack('<HH', 0x0006, len(data)) + data
    if kind == 'str':
        body = struct.pack('<HB', len(value), 1) + value.encode('utf-16-le')
        out += struct.pack('<HH', 0x0207, len(body)) + body
    return out
XC.FormulaCell.get_biff_data = calculated

wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('List1')
date = xlwt.easyxf(num_format_str='d.m.yyyy')
stamp = xlwt.easyxf(num_format_str='d.m.yyyy h:mm:ss')
clock = xlwt.easyxf(num_format_str='h:mm')
ws.write(0, 0, 'nazfir'); ws.write(0, 1, 'adresa'); ws.write(0, 3, 'částka')
ws.write(1, 0, 'Žluťoučký kůň'); ws.write(1, 3, 1234.5)
ws.write(2, 0, 42); ws.write(2, 1, -0.25); ws.write(2, 3, 0.1)
ws.write(3, 0, datetime.date(2024, 3, 5), date)
ws.write(3, 1, datetime.datetime(2024, 3, 5, 14, 7, 9), stamp)
ws.write(3, 2, datetime.datetime(2024, 12, 31, 0, 0, 0), stamp)
ws.write(3, 3, datetime.time(8, 30), clock)
ws.write(4, 0, xlwt.Formula('A3*2'))
ws.write(4, 1, True)
ws.write(4, 2, 12345678.875)
ws.write(6, 5, 'za mezerou')
ws.write(7, 0, xlwt.Formula('A3*2+0.25'))
ws.write(7, 1, xlwt.Formula('"výsledek "&"řádku"'))
ws.write(7, 2, xlwt.Formula('A3>1'))
ws.write(7, 3, xlwt.Formula('1/0'))
ws.write(7, 4, xlwt.Formula('A4'), date)
wb.add_sheet('Druhý').write(0, 0, 'jiný list')
wb.save(sys.argv[1])
)py";

// A .xls made by xlwt, with formula results patched in. It covers text, numbers, dates with and
// without a time, a time of day, a truth value and formula results of each kind. The used area
// runs to row 8 and to column F (the cell F7), hence 8 rows and 6 columns. The second sheet's text
// is not in the reading.
TEST_F(SheetsFiles, XlsFromAnIndependentWriter)
{
    const QString file = path(QStringLiteral("fixture.xls"));
    RunPython(makeXls, {file});
    const auto reader = SheetReader::open(file);
    EXPECT_EQ(reader->rowCount(), 8);
    EXPECT_EQ(reader->columnCount(), 6);
    // A5's formula kept xlwt's empty text, so it is an empty Text cell, which allTexts still
    // lists. C4 is midnight written with a date-and-time format, and shows as the date alone.
    const QMap<QString, QString> expected{
        {"A1", "nazfir"},     {"B1", "adresa"},     {"D1", "částka"},
        {"A2", "Žluťoučký kůň"}, {"D2", "1234,5"},
        {"A3", "42"},         {"B3", "-0,25"},      {"D3", "0,1"},
        {"A4", "5.3.2024"},   {"B4", "5.3.2024 14:07:09"}, {"C4", "31.12.2024"}, {"D4", "8:30:00"},
        {"A5", ""},           {"B5", "1"},          {"C5", "12345678,875"},
        {"F7", "za mezerou"},
        {"A8", "84,25"},      {"B8", "výsledek řádku"}, {"C8", "1"}, {"D8", "#DIV/0!"}, {"E8", "5.3.2024"},
    };
    EXPECT_EQ(allTexts(*reader), expected);
    // Empty cells between values, and anything outside the sheet.
    for (const auto& [row, column] : {std::pair{0, 2}, {1, 1}, {5, 0}, {6, 4}, {7, 5}, {8, 0}, {0, 6}, {-1, 0}})
        EXPECT_EQ(reader->cell(row, column).kind, Cell::Kind::Empty) << row << "," << column;
    EXPECT_EQ(reader->cell(3, 0).kind, Cell::Kind::DateTime);
    EXPECT_EQ(reader->cell(3, 3).kind, Cell::Kind::Time);
    // Formula results: what the file stores, typed.
    EXPECT_EQ(reader->cell(4, 0).kind, Cell::Kind::Text); // xlwt's empty text
    EXPECT_EQ(reader->cell(7, 0).kind, Cell::Kind::Number);
    EXPECT_EQ(reader->cell(7, 2).kind, Cell::Kind::Boolean);
    EXPECT_EQ(reader->cell(7, 3).kind, Cell::Kind::Error);
    EXPECT_EQ(reader->cell(7, 4).kind, Cell::Kind::DateTime);
}

// Builds small compound files (the OLE2 container of .xls) whose streams all sit in the
// short-sector area:
//   small SRC DST     - the workbook stream of SRC (written by xlwt) moved there; spreadsheet
//                       programs keep it at 4096 bytes or more, but a compound file may hold less;
//   locked DST        - what a password-protected .xlsx looks like from outside;
// and one whose workbook stream sits in regular sectors laid out last first:
//   scattered SRC DST - the workbook stream of SRC, padded past the short-sector limit as
//                       writers pad it, its sectors in the file in the reverse of their order.
const char* const compoundFile = R"py(
import sys, struct
FREE, END, FATSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD

def workbook_of(path):
    d = open(path, 'rb').read()
    ss = 1 << struct.unpack_from('<H', d, 0x1e)[0]
    fat = []
    for i in range(struct.unpack_from('<I', d, 0x2c)[0]):
        s = struct.unpack_from('<I', d, 0x4c + 4 * i)[0]
        fat += struct.unpack_from('<%dI' % (ss // 4), d, (s + 1) * ss)
    def chain(s):
        out = b''
        while s < 0xFFFFFFFA:
            out += d[(s + 1) * ss:(s + 2) * ss]; s = fat[s]
        return out
    dirs = chain(struct.unpack_from('<I', d, 0x30)[0])
    for i in range(len(dirs) // 128):
        e = dirs[i * 128:(i + 1) * 128]
        n = struct.unpack_from('<H', e, 0x40)[0]
        if e[:n - 2].decode('utf-16-le') == 'Workbook':
            wb = chain(struct.unpack_from('<I', e, 0x74)[0])[:struct.unpack_from('<I', e, 0x78)[0]]
    at = 0 # the records without the zero padding at the end
    while at + 4 <= len(wb):
        t, l = struct.unpack_from('<HH', wb, at)
        if t == 0 and l == 0:
            break
        at += 4 + l
    return wb[:at]

def compound(streams):
    mini, starts = b'', []
    for name, data in streams:
        assert len(data) < 4096
        starts.append(len(mini) // 64)
        mini += data + b'\0' * (-len(data) % 64)
    minifat = []
    for (name, data), start in zip(streams, starts):
        count = max(1, -(-len(data) // 64))
        minifat += [start + i + 1 for i in range(count - 1)] + [END]
    minifat += [FREE] * (-len(minifat) % 128)
    m = len(minifat) // 128
    container = mini + b'\0' * (-len(mini) % 512)
    c = len(container) // 512
    fat = [FATSECT, END] + [2 + i + 1 for i in range(m - 1)] + [END] + [2 + m + i + 1 for i in range(c - 1)] + [END]
    fat += [FREE] * (128 - len(fat))
    def entry(name, kind, right, child, start, size):
        n = (name + '\0').encode('utf-16-le')
        return (n + b'\0' * (64 - len(n)) + struct.pack('<HBB', len(n), kind, 1) + struct.pack('<III', FREE, right, child)
                + b'\0' * 36 + struct.pack('<II', start, size) + b'\0' * 4)
    entries = [entry('Root Entry', 5, FREE, 1, 2 + m, len(mini))]
    for i, ((name, data), start) in enumerate(zip(streams, starts)):
        entries.append(entry(name, 2, i + 2 if i + 1 < len(streams) else FREE, FREE, start, len(data)))
    empty = b'\0' * 64 + struct.pack('<HBB', 0, 0, 0) + struct.pack('<III', FREE, FREE, FREE) + b'\0' * 48
    entries += [empty] * (-len(entries) % 4)
    assert len(entries) == 4
    header = (bytes.fromhex('D0CF11E0A1B11AE1') + b'\0' * 16 + struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6) + b'\0' * 6
              + struct.pack('<IIIIIIIII', 0, 1, 1, 0, 4096, 2, m, END, 0) + struct.pack('<I', 0) + struct.pack('<I', FREE) * 108)
    return header + struct.pack('<128I', *fat) + b''.join(entries) + struct.pack('<%dI' % len(minifat), *minifat) + container

def scattered(data):
    data += b'\0' * (max(4096, len(data)) + 512 - len(data))
    k = -(-len(data) // 512)
    data += b'\0' * (k * 512 - len(data))
    at = lambda i: 2 + (k - 1 - i) # where the stream's i-th sector lies
    fat = [FATSECT, END] + [FREE] * k
    for i in range(k):
        fat[at(i)] = at(i + 1) if i + 1 < k else END
    assert len(fat) <= 128
    fat += [FREE] * (128 - len(fat))
    def entry(name, kind, right, start, size):
        n = (name + '\0').encode('utf-16-le')
        return (n + b'\0' * (64 - len(n)) + struct.pack('<HBB', len(n), kind, 1) + struct.pack('<III', FREE, right, FREE if kind == 2 else 1)
                + b'\0' * 36 + struct.pack('<II', start, size) + b'\0' * 4)
    empty = b'\0' * 64 + struct.pack('<HBB', 0, 0, 0) + struct.pack('<III', FREE, FREE, FREE) + b'\0' * 48
    entries = [entry('Root Entry', 5, FREE, END, 0), entry('Workbook', 2, FREE, at(0), len(data)), empty, empty]
    header = (bytes.fromhex('D0CF11E0A1B11AE1') + b'\0' * 16 + struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6) + b'\0' * 6
              + struct.pack('<IIIIIIIII', 0, 1, 1, 0, 4096, END, 0, END, 0) + struct.pack('<I', 0) + struct.pack('<I', FREE) * 108)
    sectors = [data[i * 512:(i + 1) * 512] for i in range(k)]
    return header + struct.pack('<128I', *fat) + b''.join(entries) + b''.join(reversed(sectors))

if sys.argv[1] == 'small':
    out = compound([('Workbook', workbook_of(sys.argv[2]))])
elif sys.argv[1] == 'scattered':
    out = scattered(workbook_of(sys.argv[2]))
else:
    out = compound([('EncryptionInfo', b'\x04\x00\x04\x00' + b'\0' * 60), ('EncryptedPackage', b'\x10' + b'\0' * 300)])
open(sys.argv[-1], 'wb').write(out)
)py";

// Reads the xlwt fixture in several orders and compares each reading with a plain walk row by row.
TEST_F(SheetsFiles, CellsReadInAnyOrderAreTheSame)
{
    // A reader finds the next cell of a walk without a search; every other order searches. All
    // orders, over the sheet's places and one row and column beyond, read the same texts.
    const QString file = path(QStringLiteral("fixture.xls"));
    RunPython(makeXls, {file});
    const auto reader = SheetReader::open(file);
    // One row and one column past the sheet are read as well, where every cell is empty. With the
    // fixture's 8 rows and 6 columns, that gives 9 × 7 places, numbered row by row.
    const int rows = reader->rowCount() + 1;
    const int columns = reader->columnCount() + 1;
    const int places = rows * columns;
    // The texts in the order the reader finds without searching; every other order is compared
    // with this list.
    QStringList walked;
    // A place is split by the number of columns: with 7 columns, place 15 is row 2, column 1.
    for (int place = 0; place < places; ++place)
        walked << reader->text(place / columns, place % columns);
    const struct
    {
        const char* order;
        // std::function lets lambdas of different types share one table.
        std::function<int(int)> place; // the place read at each step
    } orders[] = {
        {"backwards", [&](int step) { return places - 1 - step; }},
        {"by columns", [&](int step) { return (step % rows) * columns + step / rows; }},
        {"by sevens", [&](int step) { return (step * 7) % places; }},
        {"each twice", [&](int step) { return step / 2; }},
    };
    // The "by columns" order turns a step into row step % rows and column step / rows. With 9
    // rows, step 10 reads row 1, column 1, which is place 8.
    for (const auto& o : orders) {
        for (int step = 0; step < places; ++step) {
            const int place = o.place(step);
            // ASSERT stops at the first difference instead of listing every later place.
            ASSERT_EQ(reader->text(place / columns, place % columns), walked[place]) << o.order << " " << place;
        }
    }
}

// The workbook stream of an xlwt file laid out anew: in short sectors, and in regular sectors
// that lie last first (read in place when they lie in order, joined in the chain's order here).
TEST_F(SheetsFiles, XlsWithTheWorkbookStreamLaidOutOtherwise)
{
    const QString regular = path(QStringLiteral("regular.xls"));
    RunPython(makeXls, {regular});
    // The reading of xlwt's own layout is what the other layouts must match.
    const auto expected = allTexts(*SheetReader::open(regular));
    // B8's text comes from the record after its formula. Checking it here shows that the expected
    // reading has not lost it.
    EXPECT_EQ(expected.value(QStringLiteral("B8")), u"výsledek řádku");
    for (const QString& layout : {QStringLiteral("small"), QStringLiteral("scattered")}) {
        const QString other = path(layout + QStringLiteral(".xls"));
        // The script takes the layout, the xlwt file and the file to write, and writes to its last
        // argument.
        RunPython(compoundFile, {layout, regular, other});
        EXPECT_EQ(allTexts(*SheetReader::open(other)), expected) << layout.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// Reading .xlsx written by openpyxl.

// openpyxl writes every text inline and cannot calculate, so after saving, the script turns the
// texts of column B into shared strings (one of them rich text with a phonetic guide) and stores
// computed results for two formulas, as a spreadsheet program saves them.
const char* const makeXlsx = R"py(
import sys, datetime, re, zipfile, openpyxl
from openpyxl.styles import NamedStyle
path = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Data'
ws['A1'] = 'inline Žluťoučký'
ws['B1'] = 'sdílený kůň'
ws['B2'] = 'RICH'
ws['B3'] = 'sdílený kůň'
ws['A2'] = 1234.5
ws['A3'] = 42
ws['A4'] = datetime.date(2024, 3, 5)
ws['A5'] = datetime.datetime(2024, 3, 5, 14, 7, 9)
ws['A6'] = datetime.time(8, 30)
ws['A7'] = 45000; ws['A7'].number_format = 'd.m.yyyy'
ws['A8'] = 45000.5; ws['A8'].number_format = '[$-405]d\\.\\ mmmm\\ yyyy\\ h:mm'
ws['A9'] = 0.75; ws['A9'].number_format = 'h:mm:ss AM/PM'
ws['A10'] = 1.5; ws['A10'].number_format = '0.00" dní"'
ws['A11'] = 45000; ws['A11'].number_format = 'dd/mm/yy;@'
ws['A12'] = 45000; ws['A12'].number_format = '#,##0.00 [$Kč-405];[Red]-#,##0.00 [$Kč-405]'
ws['C1'] = True
ws['C2'] = False
ws['C3'] = '=A2*2'
ws['C4'] = '=A1&"!"'
ws['C5'] = '=SUM(A2:A3)'
ws['C6'] = 'řádek 1\r\nřádek 2'
ws['E9'] = 'za mezerou'
wb.create_sheet('Druhý')['A1'] = 'jiný list'
wb.save(path)

zin = zipfile.ZipFile(path)
parts = {n: zin.read(n) for n in zin.namelist()}
zin.close()
sheet = parts['xl/worksheets/sheet1.xml'].decode()
strings = []
def share(m):
    text = m.group(2)
    if text == 'RICH':
        strings.append('<si><r><rPr><b/></rPr><t>tučný</t></r><r><t xml:space="preserve"> a obyčejný</t></r>'
                       '<rPh sb="0" eb="1"><t>ふりがな</t></rPh></si>')
    else:
        strings.append('<si><t>%s</t></si>' % text)
    return '<c r="%s" t="s"><v>%d</v></c>' % (m.group(1), len(strings) - 1)
sheet = re.sub(r'<c r="(B\d+)" t="inlineStr"><is><t>([^<]*)</t></is></c>', share, sheet)
sheet = sheet.replace('<f>A2*2</f><v></v>', '<f>A2*2</f><v>2469</v>')
sheet = re.sub(r'<c r="C4"><f>(.*?)</f><v></v></c>', r'<c r="C4" t="str"><f>\1</f><v>inline Žluťoučký!</v></c>', sheet)
sheet = sheet.replace('<c r="E9"', '<c r="D9" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="E9"')
parts['xl/worksheets/sheet1.xml'] = sheet.encode()
parts['xl/sharedStrings.xml'] = ('<?xml version="1.0" encoding="UTF-8"?><sst xmlns='
    '"http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">%s</sst>'
    % (len(strings), len(strings), ''.join(strings))).encode()
parts['xl/_rels/workbook.xml.rels'] = parts['xl/_rels/workbook.xml.rels'].replace(b'</Relationships>',
    b'<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" '
    b'Target="sharedStrings.xml"/></Relationships>')
parts['[Content_Types].xml'] = parts['[Content_Types].xml'].replace(b'</Types>',
    b'<Override PartName="/xl/sharedStrings.xml" '
    b'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as zout:
    for name, data in parts.items():
        zout.writestr(name, data)
)py";

TEST_F(SheetsFiles, XlsxFromAnIndependentWriter)
{
    const QString file = path(QStringLiteral("fixture.xlsx"));
    RunPython(makeXlsx, {file});
    const auto reader = SheetReader::open(file);
    const QMap<QString, QString> expected{
        {"A1", "inline Žluťoučký"},
        {"B1", "sdílený kůň"},
        {"B2", "tučný a obyčejný"},
        {"B3", "sdílený kůň"},
        {"A2", "1234,5"},
        {"A3", "42"},
        {"A4", "5.3.2024"},
        {"A5", "5.3.2024 14:07:09"},
        {"A6", "8:30:00"},
        {"A7", "15.3.2023"},
        {"A8", "15.3.2023 12:00:00"},
        {"A9", "18:00:00"},
        {"A10", "1,5"},
        {"A11", "15.3.2023"},
        {"A12", "45000"},
        {"C1", "1"},
        {"C2", "0"},
        {"C3", "2469"},
        {"C4", "inline Žluťoučký!"},
        {"C5", ""},
        {"C6", "řádek 1\r\nřádek 2"},
        {"D9", "#DIV/0!"},
        {"E9", "za mezerou"},
    };
    // allTexts skips formulas without a result, so C5 is checked by kind below.
    QMap<QString, QString> withoutC5 = expected;
    withoutC5.remove(QStringLiteral("C5"));
    EXPECT_EQ(allTexts(*reader), withoutC5);
    EXPECT_EQ(reader->rowCount(), 12);
    EXPECT_EQ(reader->columnCount(), 5);

    const struct
    {
        int row, column;
        Cell::Kind kind;
    } kinds[] = {
        {0, 0, Cell::Kind::Text},     {0, 1, Cell::Kind::Text},     {1, 0, Cell::Kind::Number},
        {3, 0, Cell::Kind::DateTime}, {5, 0, Cell::Kind::Time},     {9, 0, Cell::Kind::Number},
        {0, 2, Cell::Kind::Boolean},  {2, 2, Cell::Kind::Number},   {3, 2, Cell::Kind::Text},
        {4, 2, Cell::Kind::NoResult}, {8, 3, Cell::Kind::Error},    {7, 1, Cell::Kind::Empty},
        {20, 20, Cell::Kind::Empty},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(reader->cell(k.row, k.column).kind, k.kind) << cellName(k.row, k.column).toStdString();
}

TEST_F(SheetsFiles, XlsxWithThe1904DateSystem)
{
    const QString file = path(QStringLiteral("mac.xlsx"));
    RunPython(R"py(
import sys, datetime, openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
wb = openpyxl.Workbook(); wb.epoch = CALENDAR_MAC_1904
wb.active['A1'] = datetime.datetime(2024, 3, 5, 6, 0, 0)
wb.save(sys.argv[1])
)py",
           {file});
    EXPECT_EQ(SheetReader::open(file)->text(0, 0), u"5.3.2024 6:00:00");
}

// A .xls named .xlsx and a .xlsx named .xls; detect and open must go by the bytes. The .xlsx is
// one SheetWriter made, so the writer's own output is recognised whatever its name.
TEST_F(SheetsFiles, ReaderIsChosenByContentNotByName)
{
    const QString xlsNamedXlsx = path(QStringLiteral("really-xls.xlsx"));
    const QString xlsxNamedXls = path(QStringLiteral("really-xlsx.xls"));
    RunPython(makeXls, {xlsNamedXlsx});
    SheetWriter writer;
    writer.setText(0, 0, QStringLiteral("obsah"));
    writer.saveAs(xlsxNamedXls);

    EXPECT_EQ(SheetReader::detect(xlsNamedXlsx), SheetReader::Format::Xls);
    // Row 1, column 0 is A2, where the xlwt script put the first Czech text.
    EXPECT_EQ(SheetReader::open(xlsNamedXlsx)->text(1, 0), u"Žluťoučký kůň");
    EXPECT_EQ(SheetReader::detect(xlsxNamedXls), SheetReader::Format::Xlsx);
    // The text the writer stored in A1 under the misleading name.
    EXPECT_EQ(SheetReader::open(xlsxNamedXls)->text(0, 0), u"obsah");
}

// ---------------------------------------------------------------------------------------------
// Damaged and hostile files.

TEST_F(SheetsFiles, DamagedFilesGiveAClearError)
{
    // Good files of both formats, from which the damaged ones below are cut or rebuilt.
    const QString goodXlsx = path(QStringLiteral("good.xlsx"));
    const QString goodXls = path(QStringLiteral("good.xls"));
    RunPython(makeXlsx, {goodXlsx});
    RunPython(makeXls, {goodXls});
    // Uses EXPECT rather than ASSERT, because ASSERT cannot stand in a lambda that returns a
    // value. A file that cannot be opened gives empty bytes and a failed check.
    const auto bytes = [](const QString& file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const QByteArray xlsx = bytes(goodXlsx);
    const QByteArray xls = bytes(goodXls);

    // A zip whose parts are given by name and content (stored, so content bytes can be damaged).
    const auto zipOf = [&](const QString& name, const QString& entries) {
        const QString file = path(name);
        // The parts come as a JSON list of name-and-content pairs. A bare ZipInfo means no
        // compression, so each part's bytes stand in the file as written.
        RunPython(QStringLiteral(R"py(
import sys, zipfile, json
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, data in json.loads(sys.argv[2]):
        z.writestr(zipfile.ZipInfo(name), data)
)py"),
               {file, entries});
        return file;
    };
    // The good workbook with one part replaced or added.
    const auto altered = [&](const QString& name, const QString& part, const QString& content) {
        const QString file = path(name);
        // Every part except the named one is copied, then the given content is written under that
        // name. This also adds a part that the good workbook lacks.
        RunPython(QStringLiteral(R"py(
import sys, zipfile
src, dst, part, content = sys.argv[1:5]
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, 'w') as zout:
    for info in zin.infolist():
        if info.filename != part:
            zout.writestr(info, zin.read(info.filename))
    zout.writestr(part, content)
)py"),
               {goodXlsx, file, part, content});
        return file;
    };
    // Raw bytes for cut-off workbooks and for files that are no workbook at all.
    const auto written = [&](const QString& name, const QByteArray& data) {
        const QString file = path(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return file;
    };
    // A compound file holding only the two encryption streams, which is how a password-protected
    // .xlsx looks from outside.
    const QString locked = path(QStringLiteral("locked.xlsx"));
    RunPython(compoundFile, {QStringLiteral("locked"), locked});
    // The part's name holds no "xxxx", so the first match is inside its stored content. Changing
    // one byte there keeps the zip's structure intact but no longer matches the part's checksum.
    QByteArray flipped = bytes(zipOf(QStringLiteral("stored.xlsx"),
                                     QStringLiteral(R"py([["_rels/.rels", "%1"]])py")
                                         .arg(QStringLiteral("<Relationships>xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx</Relationships>"))));
    flipped[flipped.indexOf("xxxx") + 2] = 'y'; // content no longer matches its checksum

    // A cut .xlsx is a damaged zip, and a cut .xls is a compound file that cannot be read; an
    // empty file and a text file are no workbook. Part names with "..", an absolute name, and two
    // names differing only in letter case are refused. Broken XML names its part, a DTD is
    // refused, and a bad shared-text index or number names its cell. Row 2000000 lies past the
    // sheet's 1048576 rows.
    const struct
    {
        QString file;
        const char* inMessage;
    } cases[] = {
        {written(QStringLiteral("half.xlsx"), xlsx.left(xlsx.size() / 2)), "poškozený"},
        {written(QStringLiteral("head.xlsx"), xlsx.left(100)), "poškozený"},
        {written(QStringLiteral("half.xls"), xls.left(xls.size() / 2)), "nelze přečíst"},
        {written(QStringLiteral("head.xls"), xls.left(600)), "nelze přečíst"},
        {written(QStringLiteral("empty.xls"), QByteArray()), "není sešit"},
        {written(QStringLiteral("text.xls"), "nazfir;adresa\r\nA;B\r\n"), "není sešit"},
        {written(QStringLiteral("checksum.xlsx"), flipped), "kontrolní součet"},
        {locked, "chráněn heslem"},
        {zipOf(QStringLiteral("notabook.xlsx"), QStringLiteral(R"py([["readme.txt", "ahoj"]])py")), "chybí část _rels/.rels"},
        {zipOf(QStringLiteral("escape.xlsx"), QStringLiteral(R"py([["../evil.xml", "x"]])py")), "nepřípustný název"},
        {zipOf(QStringLiteral("absolute.xlsx"), QStringLiteral(R"py([["/etc/x", "x"]])py")), "nepřípustný název"},
        {zipOf(QStringLiteral("twice.xlsx"), QStringLiteral(R"py([["a.xml", "x"], ["A.xml", "y"]])py")), "dvakrát"},
        {altered(QStringLiteral("badxml.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"),
                 QStringLiteral("<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></row>")),
         "sheet1.xml"},
        {altered(QStringLiteral("dtd.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"),
                 QStringLiteral("<!DOCTYPE x [<!ENTITY a \"aaaa\">]><worksheet><sheetData/></worksheet>")),
         "DTD"},
        {altered(QStringLiteral("badstring.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"),
                 QStringLiteral("<worksheet><sheetData><row r=\"2\"><c r=\"B2\" t=\"s\"><v>99</v></c></row>"
                                "</sheetData></worksheet>")),
         "B2"},
        {altered(QStringLiteral("badnumber.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"),
                 QStringLiteral("<worksheet><sheetData><row r=\"3\"><c r=\"C3\"><v>12abc</v></c></row>"
                                "</sheetData></worksheet>")),
         "C3"},
        {altered(QStringLiteral("farrow.xlsx"), QStringLiteral("xl/worksheets/sheet1.xml"),
                 QStringLiteral("<worksheet><sheetData><row r=\"2000000\"><c><v>1</v></c></row>"
                                "</sheetData></worksheet>")),
         "mimo rozsah"},
    };
    // Opening must throw SheetError, whose message holds the file's path and the expected words. A
    // reader that opens counts as a failure, and any other exception ends the test.
    for (const auto& c : cases) {
        try {
            const auto reader = SheetReader::open(c.file);
            ADD_FAILURE() << "read " << c.file.toStdString();
        } catch (const SheetError& e) {
            EXPECT_TRUE(e.message().contains(c.file)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.inMessage))) << e.message().toStdString();
        }
    }
    // A file that does not exist is a SheetError too, not some other exception.
    EXPECT_THROW(SheetReader::open(path(QStringLiteral("missing.xlsx"))), SheetError);
}

TEST_F(SheetsFiles, OversizedContentIsRefusedQuickly)
{
    // Files of a few megabytes at most whose sheet unpacks to more than the limit (blanks
    // between the elements), or holds one enormous comment.
    const QString good = path(QStringLiteral("good.xlsx"));
    // The good workbook supplies every part except the sheet, which the script below replaces.
    RunPython(makeXlsx, {good});
    // The script streams a new sheet of the given number of mebibytes of spaces, placed either
    // between elements or inside one comment. Spaces compress so well that the file stays under 2
    // MiB.
    const char* const withSheet = R"py(
import sys, zipfile
src, dst, kind, megabytes = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as zout:
    for info in zin.infolist():
        if info.filename != 'xl/worksheets/sheet1.xml':
            zout.writestr(info, zin.read(info.filename))
    with zout.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as part:
        part.write(b'<worksheet>' + (b'<!--' if kind == 'comment' else b''))
        chunk = b' ' * (1 << 20)
        for i in range(megabytes):
            part.write(chunk)
        part.write((b'-->' if kind == 'comment' else b'') + b'<sheetData/></worksheet>')
)py";
    // "blanks" unpacks to one mebibyte more than maxPartBytes, so the part is refused for its
    // size. "comment" is refused because one piece of markup is too long, not because of the
    // part's size.
    const struct
    {
        const char* kind;
        qint64 megabytes;
        const char* inMessage;
    } cases[] = {
        {"blanks", XlsxReader::maxPartBytes / (1024 * 1024) + 1, "příliš velký"},
        {"comment", 8, "příliš dlouhý prvek"},
    };
    for (const auto& c : cases) {
        const QString file = path(QString::fromUtf8(c.kind) + QStringLiteral(".xlsx"));
        RunPython(QString::fromUtf8(withSheet), {good, file, QString::fromUtf8(c.kind), QString::number(c.megabytes)});
        // Keeps the test quick, and shows that the refusal comes from the unpacked content, not
        // from the file's size.
        EXPECT_LT(QFileInfo(file).size(), 2 * 1024 * 1024);
        try {
            SheetReader::open(file);
            ADD_FAILURE() << "read " << c.kind;
        } catch (const SheetError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.inMessage))) << e.message().toStdString();
            // The message names the part that was too large.
            EXPECT_TRUE(e.message().contains(u"sheet1.xml")) << e.message().toStdString();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// .xls against xlrd, on workbooks written by xlwt and by LibreOffice.

QString testData(const QString& name)
{
    // BEACON_TEST_DATA names the folder of stored fixtures and scripts; the name is joined to it
    // with a slash.
    return qEnvironmentVariable("BEACON_TEST_DATA") + u'/' + name;
}

QString xlsFixtures()
{
    // The script takes a command as its first argument: "xlwt", "biff5" and "damage" write files,
    // and "xlrd" prints xlrd's reading of a file as JSON.
    QFile f(testData(QStringLiteral("xls_fixtures.py")));
    // A non-fatal check: an unreadable script gives empty text, and the run that uses it then
    // fails.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
}

// Our cell in the terms of xlrd's reading: a kind and a value, dates as serial numbers.
QJsonArray asXlrdCell(const Cell& cell)
{
    // Days since 30.12.1899, plus the fraction of the day. 5.3.2024 is 45356, the number the xlwt
    // fixture stores and reads as that date. 14:07:09 adds 50829 / 86400, about 0.5883.
    const auto serial = [](QDate date, QTime time) {
        return double(QDate(1899, 12, 30).daysTo(date)) + time.msecsSinceStartOfDay() / 86400000.0;
    };
    // Truth values go as 1 or 0 from number; a time of day as a fraction of one day. A duration,
    // held in seconds, goes in days, so 36:15:00 (130500 s) is about 1.5104. Empty and NoResult
    // give an empty array.
    switch (cell.kind) {
    case Cell::Kind::Text: return {QStringLiteral("text"), cell.text};
    case Cell::Kind::Number: return {QStringLiteral("number"), cell.number};
    case Cell::Kind::Boolean: return {QStringLiteral("bool"), cell.number};
    case Cell::Kind::Error: return {QStringLiteral("error"), cell.text};
    case Cell::Kind::DateTime: return {QStringLiteral("date"), serial(cell.date, cell.time)};
    case Cell::Kind::Time: return {QStringLiteral("date"), cell.time.msecsSinceStartOfDay() / 86400000.0};
    case Cell::Kind::Duration: return {QStringLiteral("date"), cell.number / 86400};
    default: return {};
    }
}

// Every cell of the first sheet as we read it and as xlrd reads it.
void expectAgreesWithXlrd(const QString& file)
{
    // Every failure inside names the file being compared.
    SCOPED_TRACE(file.toStdString());
    const auto reader = SheetReader::open(file);
    // xlrd's reading, as cell name to a pair of kind and value.
    const QJsonObject theirs =
        QJsonDocument::fromJson(RunPython(xlsFixtures(), {QStringLiteral("xlrd"), file})).object()[u"cells"].toObject();
    // An empty reading means the script gave nothing to compare, which would make the loop below
    // meaningless.
    ASSERT_FALSE(theirs.isEmpty());
    int ours = 0;
    for (int row = 0; row < reader->rowCount(); ++row) {
        for (int column = 0; column < reader->columnCount(); ++column) {
            const Cell cell = reader->cell(row, column);
            if (cell.isEmpty())
                continue;
            ++ours;
            const QString name = cellName(row, column);
            const QJsonArray mine = asXlrdCell(cell);
            const QJsonArray other = theirs[name].toArray();
            // A cell that we read and xlrd does not list has no pair.
            ASSERT_EQ(other.size(), 2) << name.toStdString() << " only in ours";
            EXPECT_EQ(mine[0], other[0]) << name.toStdString();
            const QString kind = mine[0].toString();
            if (kind == u"text" || kind == u"error")
                EXPECT_EQ(mine[1].toString(), other[1].toString()) << name.toStdString();
            else if (kind == u"date") // ours is to the second
                EXPECT_NEAR(mine[1].toDouble(), other[1].toDouble(), 0.5 / 86400) << name.toStdString();
            else
                EXPECT_EQ(mine[1].toDouble(), other[1].toDouble()) << name.toStdString();
        }
    }
    // Counting our cells catches cells that only xlrd read.
    EXPECT_EQ(ours, theirs.size());
}

// Compares the xlwt fixture and a stored .xls with xlrd, then checks long texts, dates, durations
// and numbers in each.
TEST_F(SheetsFiles, XlsLongTextsDatesAndDurationsAgreeWithXlrd)
{
    const QString xlwt = path(QStringLiteral("xlwt.xls"));
    RunPython(xlsFixtures(), {QStringLiteral("xlwt"), xlwt});
    const QString czech = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy. ");
    // The sentence has 40 characters, so 8000 characters take 201 copies (8040), cut to 8000.
    const auto czechText = [&](int length) { return czech.repeated(length / czech.size() + 1).left(length); };
    for (const QString& file : {xlwt, testData(QStringLiteral("libreoffice.xls"))}) {
        expectAgreesWithXlrd(file);
        SCOPED_TRACE(file.toStdString());
        const auto reader = SheetReader::open(file);
        // Texts of every length up to the format's limit, and the cells after them.
        EXPECT_EQ(reader->text(4, 0), QString(32767, u'x'));
        // The long texts stand in rows 6 to 9 of column A.
        int row = 5;
        // Each long text is followed by a cell in column B of the same row, which must still read
        // correctly.
        for (const int length : {8000, 8219, 13000, 32767}) {
            EXPECT_EQ(reader->text(row, 0), czechText(length)) << length;
            EXPECT_EQ(reader->text(row, 1), QStringLiteral("za textem %1").arg(row)) << length;
            ++row;
        }
        // Column C holds dates up to 31.12.9999, D holds durations, and E holds numbers and truth
        // values.
        const QMap<QString, QString> expected{
            {"C2", "1.3.1900"},  {"C3", "5.3.2024 14:07:09"}, {"C4", "28.2.2100"}, {"C5", "1.3.2100"},
            {"C6", "31.12.9999"}, {"C7", "31.12.9999 23:59:59"}, {"C8", "8:30:00"},
            {"D2", "36:15:00"},  {"D3", "6:00:00"},  {"D4", "2400:00:00"}, {"D5", "0:02:05"},
            {"E2", "42"},        {"E3", "-0,25"},    {"E4", "1234,5"},      {"E5", "12345678,875"},
            {"E6", "1E-7"},      {"E7", "1E20"},     {"E8", "-123456789"},  {"E9", "0,1"},
            {"E10", "1"},        {"E11", "0"},
        };
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QString& name = it.key();
            // Assumes single-letter columns, as in every key here: "E10" gives row 9, column 4.
            const int r = name.mid(1).toInt() - 1;
            const int c = name.at(0).unicode() - u'A';
            EXPECT_EQ(reader->text(r, c), it.value()) << name.toStdString();
        }
        // D2 reads as a duration, not as a time of day.
        EXPECT_EQ(reader->cell(1, 3).kind, Cell::Kind::Duration);
    }
}

// readRows hands a callback each row in turn, with the progress in thousandths, and stops when the
// callback returns false. Every cell it hands over must match a whole read.
TEST_F(SheetsFiles, RowByRowGivesTheCellsOfAWholeReadAndStopsWhenAsked)
{
    const QString xlsx = path(QStringLiteral("rows.xlsx"));
    RunPython(makeXlsx, {xlsx});
    for (const QString& file : {xlsx, testData(QStringLiteral("libreoffice.xls"))}) {
        SCOPED_TRACE(file.toStdString());
        QMap<QString, QString> texts;
        int lastRow = -1;
        int lastPermille = 0;
        SheetReader::readRows(file, [&](const SheetRow& row, int permille) {
            // Row numbers must strictly increase, so no row comes twice or out of order.
            EXPECT_GT(row.row, lastRow) << "rows in order, each once";
            EXPECT_GE(permille, lastPermille);
            EXPECT_LE(permille, 1000);
            lastRow = row.row;
            lastPermille = permille;
            // A row holds only its non-empty cells, as pairs of column and cell.
            for (const auto& [column, cell] : row.cells)
                texts.insert(cellName(row.row, column), cellText(cell));
            return true;
        });
        EXPECT_EQ(texts, allTexts(*SheetReader::open(file)));

        int calls = 0;
        SheetRow first;
        // Returning false at the first row ends the read at once.
        SheetReader::readRows(file, [&](const SheetRow& row, int) {
            ++calls;
            first = row;
            return false;
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(first.row, 0);
        EXPECT_EQ(first.text(0), SheetReader::open(file)->text(0, 0));
        // A column past the row's cells reads as empty, not as an error.
        EXPECT_TRUE(first.cell(900).isEmpty());
    }
}

TEST_F(SheetsFiles, RowByRowPausesWhileUnpackingTheSharedTextsAndStopsWhenThePauseSaysSo)
{
    // 4,000 distinct texts of about 70 bytes: a table of shared texts of several pieces of 64 KB.
    const QString file = path(QStringLiteral("many-texts.xlsx"));
    SheetWriter writer;
    // Each text differs, so the saved workbook's shared texts number 4000.
    for (int r = 0; r < 2000; ++r)
        for (int c = 0; c < 2; ++c)
            writer.setText(c, r, QStringLiteral("text %1/%2 Žluťoučký kůň úpěl ďábelské ódy, %3").arg(r).arg(c).arg(r * 7919));
    writer.saveAs(file);

    int pauses = 0;
    int rows = 0;
    int pausesAfterARow = 0;
    const auto visit = [&](const SheetRow&, int) {
        ++rows;
        return true;
    };
    // The third argument is called between pieces of work and returns whether to go on.
    SheetReader::readRows(file, visit, [&] {
        ++pauses;
        pausesAfterARow += rows > 0;
        return true;
    });
    EXPECT_EQ(rows, 2000);
    EXPECT_GE(pauses, 4) << "a pause between the pieces of the shared texts";
    // Every pause comes before the first row.
    EXPECT_EQ(pausesAfterARow, 0) << "the rows themselves are the caller's turns";

    // Stopped at the second pause: no row is handed over, and it is no error.
    pauses = rows = 0;
    // Returns true at the first pause and false at the second.
    SheetReader::readRows(file, visit, [&] { return ++pauses < 2; });
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(rows, 0);

    // A .xls is read whole before its rows, without pauses.
    pauses = rows = 0;
    // Always true, so a pause would be counted; a .xls read never calls it.
    SheetReader::readRows(testData(QStringLiteral("libreoffice.xls")), visit, [&] { return ++pauses > 0; });
    EXPECT_GT(rows, 0);
    EXPECT_EQ(pauses, 0);
}

TEST_F(SheetsFiles, RowByRowReadsNothingAfterTheRowsItWasGiven)
{
    // Row 3 holds a cell no reader can read: a whole read refuses the file, a read of the first
    // row never gets there, and a read of every row stops at it with the same error.
    const QString file = path(QStringLiteral("broken-below.xlsx"));
    // Row 3 gets a cell type no reader knows; the script checks that the replacement happened.
    RunPython(R"py(
import sys, zipfile, openpyxl
wb = openpyxl.Workbook(); ws = wb.active
ws.append(["cislo", "popis"]); ws.append([1, "a"]); ws.append([2, "b"])
wb.save(sys.argv[1] + ".tmp")
src = zipfile.ZipFile(sys.argv[1] + ".tmp")
out = zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
for item in src.infolist():
    data = src.read(item.filename)
    if item.filename == "xl/worksheets/sheet1.xml":
        data = data.replace(b'<c r="A3" t="n">', b'<c r="A3" t="zz">')
        assert b't="zz"' in data
    out.writestr(item, data)
out.close()
)py",
              {file});
    EXPECT_THROW(SheetReader::open(file), SheetError);
    int rows = 0;
    // True for the first row and false for the second, so A3 is never reached.
    SheetReader::readRows(file, [&](const SheetRow&, int) { return ++rows < 2; });
    EXPECT_EQ(rows, 2);
    rows = 0;
    try {
        // Always true, so the read runs on until the broken cell.
        SheetReader::readRows(file, [&](const SheetRow&, int) { return ++rows > 0; });
        ADD_FAILURE() << "the broken cell was read";
    } catch (const SheetError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("A3"))) << e.message().toStdString();
    }
    // The two good rows were handed over before the error.
    EXPECT_EQ(rows, 2);
}

TEST_F(SheetsFiles, XlsOfExcel95WithItsCodePage)
{
    // Texts in the Windows code page of Central Europe, numbers, a date and a duration.
    const QString file = path(QStringLiteral("excel95.xls"));
    // "biff5" writes the older .xls form, whose texts are in a code page.
    RunPython(xlsFixtures(), {QStringLiteral("biff5"), file});
    expectAgreesWithXlrd(file);
    const auto reader = SheetReader::open(file);
    const QMap<QString, QString> expected{{"A1", "Žluťoučký kůň"}, {"B1", "úpěl ďábelské ódy"}, {"A2", "1234,5"},
                                          {"B2", "1.3.2100"}, {"C2", "36:15:00"}, {"A3", "42"}, {"B3", "1"}};
    EXPECT_EQ(allTexts(*reader), expected);
}


// Each kind names a damage that the fixture script makes to the good file. Every one must end in a
// SheetError naming the file, rather than a read that never ends. A password and a bad shared-text
// index have their own words; the rest are "nelze přečíst".
TEST_F(SheetsFiles, XlsWithALyingStructureIsRefusedWithoutRunningAway)
{
    const QString good = path(QStringLiteral("good.xls"));
    RunPython(makeXls, {good});
    const struct
    {
        const char* kind;
        const char* inMessage;
    } cases[] = {
        {"chainloop", "nelze přečíst"}, {"listloop", "nelze přečíst"}, {"bothloops", "nelze přečíst"},
        {"minishift", "nelze přečíst"}, {"sectorshift", "nelze přečíst"}, {"bigstream", "nelze přečíst"},
        {"password", "chráněn heslem"}, {"sstindex", "sdílený text"},
    };
    for (const auto& c : cases) {
        const QString file = path(QString::fromUtf8(c.kind) + QStringLiteral(".xls"));
        RunPython(xlsFixtures(), {QStringLiteral("damage"), good, file, QString::fromUtf8(c.kind)});
        try {
            SheetReader::open(file);
            ADD_FAILURE() << "read " << c.kind;
        } catch (const SheetError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.inMessage))) << c.kind << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The XML scanner of the sheet and its shared strings.

// What a handler saw, as one line: "<c r=A1>" for a start, "[text]" for text (pieces joined),
// "</c>" for an end; it stops reading at <stop>.
class TracingHandler : public XmlHandler
{
public:
    // Attributes are traced as name=value without quotes, in the order given, so prefixes on
    // attribute names stay visible.
    void start(std::string_view name, const std::vector<XmlAttribute>& attributes) override
    {
        trace += '<';
        trace += name;
        for (const XmlAttribute& a : attributes)
            trace += ' ' + std::string(a.name) + '=' + std::string(a.value);
        trace += '>';
        // Setting done on <stop> tells the scanner to stop. The "stop" case shows that nothing
        // after it is read, not even its end.
        done = name == "stop";
    }
    void end(std::string_view name) override { trace += "</" + std::string(name) + '>'; }
    void text(std::string_view data) override
    {
        // Text arriving in several calls joins into one bracket, so the trace is the same however
        // the document was cut. A new bracket opens only after markup, whose trace ends with '>'.
        if (!trace.empty() && trace.back() == ']')
            trace.insert(trace.size() - 1, data);
        else
            trace += '[' + std::string(data) + ']';
    }
    std::string trace;
};

// What one scan left: the trace, the scanner's problem, and the line it gave.
struct Scanned
{
    std::string trace;
    XmlScanner::Problem problem;
    qint64 line;
};

// The document fed in the given pieces (sizes; the rest in one last piece).
Scanned scan(std::string_view document, const std::vector<std::size_t>& pieces, std::size_t maxToken)
{
    TracingHandler handler;
    // maxToken is the longest piece of markup the scanner accepts.
    XmlScanner scanner(handler, maxToken);
    std::size_t at = 0;
    bool going = true;
    for (const std::size_t size : pieces) {
        // Once feed returns false, because the handler stopped or the document failed, nothing
        // more is fed and finish is not called.
        if (going)
            going = scanner.feed(document.data() + at, std::min(size, document.size() - at));
        // A piece past the document's end is cut to it, so oversized sizes give empty pieces.
        at = std::min(document.size(), at + size);
    }
    if (going)
        going = scanner.feed(document.data() + at, document.size() - at);
    if (going)
        scanner.finish();
    return {handler.trace, scanner.problem(), scanner.line()};
}

TEST(SheetsXmlScanner, ReadsAlikeInAnyPiecesAndRefusesWhatIsNoXml)
{
    using P = XmlScanner::Problem;
    // Each case gives a document and either its trace or the problem it must give. The traces show
    // the rules. References are resolved. Element names lose their prefix, while attribute names
    // keep it. A line end becomes \n in text and a space in an attribute, while &#10; and &#13;
    // stay as written. CDATA is taken as it stands.
    const struct
    {
        std::string_view document;
        std::string_view trace; // when it reads
        P problem;
        qint64 line;
    } cases[] = {
        {R"(<a x="1" y='2'><b/>t&lt;&amp;&#65;&#x10D;&gt;&quot;&apos;</a>)", "<a x=1 y=2><b></b>[t<&Ač>\"']</a>", P::None, 0},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n<a><!-- <b> --><?pi <b>?>t</a>\n", "<a>[t]</a>", P::None, 0},
        {"<a v=\"&lt;1&gt;\" w=\"&amp;2\" x=\"3\" y=\"&#x10D;4\" z=\"\t5\"/>", "<a v=<1> w=&2 x=3 y=č4 z= 5></a>", P::None, 0},
        {R"(<x:ws xmlns:x="urn:m" xmlns:r="urn:r"><x:c r="A1" r:id="7"/></x:ws>)",
         "<ws xmlns:x=urn:m xmlns:r=urn:r><c r=A1 r:id=7></c></ws>", P::None, 0},
        {"<a><![CDATA[<b>&amp;]]]]><![CDATA[>]]></a>", "<a>[<b>&amp;]]>]</a>", P::None, 0},
        {"<a v=\"1\r\n2\t3\n4&#10;5\">x\r\ny\rz&#13;</a>", "<a v=1 2 3 4\n5>[x\ny\nz\r]</a>", P::None, 0},
        {"<a>Žluťoučký kůň 𝄞</a >", "<a>[Žluťoučký kůň 𝄞]</a>", P::None, 0},
        // Text longer than a piece is handed over before its end, never cutting a reference, a
        // character or a line end in two.
        {"<a>0123456789abcdef&amp;Žluťoučký\r\n kůň&#x10D;0123456789abcdef 𝄞 &lt;\r\r&#128526;</a>",
         "<a>[0123456789abcdef&Žluťoučký\n kůňč0123456789abcdef 𝄞 <\n\n😎]</a>", P::None, 0},
        {"<a><stop/>the rest is not read: </b> &bad; <<", "<a><stop>", P::None, 0},
        {"<a>\n<b>\n</a>", "", P::Damaged, 3},
        {"<a>\n\n<b></b>\n", "", P::Damaged, 4},
        {"<a/>\n<b/>", "", P::Damaged, 2},
        {"x<a/>", "", P::Damaged, 1},
        {"<a/>\n\nx", "", P::Damaged, 3},
        {"", "", P::Damaged, 1},
        {"<a>&e;</a>", "", P::Damaged, 1},
        {"<a>&#0;</a>", "", P::Damaged, 1},
        {"<a>&#xD800;</a>", "", P::Damaged, 1},
        {"<a>&#99999999999;</a>", "", P::Damaged, 1},
        {"<a>&amp</a>", "", P::Damaged, 1},
        {"<a>\x01</a>", "", P::Damaged, 1},
        {"<a>\xC3\x28</a>", "", P::Damaged, 1},
        {"<a>\xED\xA0\x80</a>", "", P::Damaged, 1},
        {"<a x=\"\xFF\"/>", "", P::Damaged, 1},
        {R"(<a x="1" x="2"/>)", "", P::Damaged, 1},
        {R"(<a x="<"/>)", "", P::Damaged, 1},
        {R"(<a x=1/>)", "", P::Damaged, 1},
        {R"(<a x="1"y="2"/>)", "", P::Damaged, 1},
        {R"(<a x/>)", "", P::Damaged, 1},
        {"<a></b>", "", P::Damaged, 1},
        {"</a>", "", P::Damaged, 1},
        {"< a/>", "", P::Damaged, 1},
        {"<a/ >", "", P::Damaged, 1},
        {"<a><!ELEMENT a ANY></a>", "", P::Damaged, 1},
        {"<!DOCTYPE a [<!ENTITY e \"eeeeeeeeee\">]><a>&e;</a>", "", P::DocumentType, 1},
        {"<a><!-- a comment that never ends, longer than the longest markup allowed", "", P::TooLong, 1},
        {"<a><b x=\"an attribute that never ends, longer than the longest markup allowed", "", P::TooLong, 1},
    };
    // The two markups that never end are longer than 64 bytes, so they fail as too long before the
    // document ends.
    constexpr std::size_t maxToken = 64;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.document));
        const Scanned whole = scan(c.document, {}, maxToken);
        EXPECT_EQ(whole.problem, c.problem);
        // The trace is compared only for documents that read, and the line only for damaged ones.
        if (c.problem == P::None) {
            EXPECT_EQ(whole.trace, c.trace);
        } else if (c.problem == P::Damaged) {
            EXPECT_EQ(whole.line, c.line);
        }
        // Cut anywhere into two pieces, and byte by byte: the same reading.
        std::vector<std::vector<std::size_t>> cuts{std::vector<std::size_t>(c.document.size(), 1)};
        // First every byte alone, then each cut into two pieces: at 1, the first piece is one byte
        // and the second is the rest.
        for (std::size_t at = 1; at < c.document.size(); ++at)
            cuts.push_back({at});
        for (const auto& pieces : cuts) {
            const Scanned split = scan(c.document, pieces, maxToken);
            SCOPED_TRACE("pieces " + std::to_string(pieces.size()) + ", the first of "
                         + std::to_string(pieces.empty() ? 0 : pieces.front()));
            EXPECT_EQ(split.problem, c.problem);
            if (c.problem == P::None) {
                // Compared with the whole reading, which was itself checked against the case.
                EXPECT_EQ(split.trace, whole.trace);
            } else if (c.problem == P::Damaged) {
                EXPECT_EQ(split.line, whole.line);
            }
        }
    }
}

TEST_F(SheetsFiles, XlsxPartsInUtf16WithAMarkOrWithPrefixesReadAlike)
{
    // The shared strings and the sheet of one workbook in UTF-16 (as the format allows), behind a
    // byte-order mark in UTF-8, and with their elements prefixed (as some writers put them).
    const QString good = path(QStringLiteral("good.xlsx"));
    RunPython(makeXlsx, {good});
    // 22 of the fixture's expected cells; C5 has no result and is not listed.
    const QMap<QString, QString> expected = allTexts(*SheetReader::open(good));
    ASSERT_EQ(expected.size(), 22);
    // UTF-16 in both byte orders, UTF-8 behind a byte-order mark, and elements with a declared
    // prefix.
    for (const char* kind : {"utf-16", "utf-16-be", "mark", "prefixed"}) {
        SCOPED_TRACE(kind);
        const QString file = path(QString::fromLatin1(kind) + QStringLiteral(".xlsx"));
        RunPython(QStringLiteral(R"py(
import sys, re, zipfile
src, dst, kind = sys.argv[1:4]
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as zout:
    for info in zin.infolist():
        data = zin.read(info.filename)
        if info.filename in ('xl/worksheets/sheet1.xml', 'xl/sharedStrings.xml'):
            text = re.sub(r'^<\?xml[^>]*\?>', '', data.decode('utf-8'))
            if kind == 'prefixed':
                text = re.sub(r'<(/?)(?!/)([A-Za-z])', r'<\1x:\2', text)
                text = re.sub(r'^<x:(\w+) ', r'<x:\1 xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ', text)
                data = text.encode('utf-8')
            elif kind == 'mark':
                data = b'\xef\xbb\xbf' + ('<?xml version="1.0" encoding="UTF-8"?>' + text).encode('utf-8')
            else:
                data = ('<?xml version="1.0" encoding="UTF-16"?>' + text).encode(kind)
                if kind == 'utf-16-be':
                    data = b'\xfe\xff' + data
        zout.writestr(info, data)
)py"),
                  {good, file, QString::fromLatin1(kind)});
        EXPECT_EQ(allTexts(*SheetReader::open(file)), expected);
    }
}

// ---------------------------------------------------------------------------------------------
// .xlsx details: row elements, durations, and texts that look like the format's escapes.

TEST_F(SheetsFiles, XlsxWithMoreRowElementsThanASheetHasRowsIsRefused)
{
    // The good file supplies every part except the sheet.
    const QString good = path(QStringLiteral("good.xlsx"));
    RunPython(makeXlsx, {good});
    const QString rows = path(QStringLiteral("rows.xlsx"));
    // 1048577 empty row elements, all numbered 1, then one real row. The count of elements is what
    // passes the limit, not their numbers.
    RunPython(QStringLiteral(R"py(
import sys, zipfile
src, dst = sys.argv[1:3]
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as zout:
    for info in zin.infolist():
        if info.filename != 'xl/worksheets/sheet1.xml':
            zout.writestr(info, zin.read(info.filename))
    zout.writestr('xl/worksheets/sheet1.xml', b'<worksheet><sheetData>' + b'<row r="1"/>' * (1048576 + 1)
                  + b'<row r="2"><c r="A2" t="inlineStr"><is><t>x</t></is></c></row></sheetData></worksheet>')
)py"), {good, rows});
    // The repeated elements compress to very little, so the refusal is not about the file's size.
    EXPECT_LT(QFileInfo(rows).size(), 256 * 1024);
    try {
        SheetReader::open(rows);
        ADD_FAILURE() << "read";
    } catch (const SheetError& e) {
        EXPECT_TRUE(e.message().contains(u"víc řádků")) << e.message().toStdString();
    }
}

TEST_F(SheetsFiles, XlsxSharedTextsAndTheAnnouncedSizeAreCheckedNotTrusted)
{
    // A workbook that announces a sheet of every row and column and a billion shared texts but
    // holds two texts and two cells reads as what it holds; a cell that refers to a shared text
    // the table does not have is refused, naming the cell.
    const QString script = QStringLiteral(R"py(
import sys, zipfile
dst, ref = sys.argv[1:3]
main = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
pkg = 'http://schemas.openxmlformats.org/package/2006/relationships'
with zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
               '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
               '<Default Extension="xml" ContentType="application/xml"/></Types>')
    z.writestr('_rels/.rels', '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
               'Target="xl/workbook.xml"/></Relationships>' % (pkg, rel))
    z.writestr('xl/workbook.xml', '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="List1" sheetId="1" '
               'r:id="rId1"/></sheets></workbook>' % (main, rel))
    z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/worksheet" '
               'Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="%s/sharedStrings" '
               'Target="sharedStrings.xml"/></Relationships>' % (pkg, rel, rel))
    z.writestr('xl/sharedStrings.xml', '<sst xmlns="%s" count="2" uniqueCount="1000000000"><si><t>první</t></si>'
               '<si><t>druhý</t></si></sst>' % main)
    z.writestr('xl/worksheets/sheet1.xml', '<worksheet xmlns="%s"><dimension ref="A1:XFD1048576"/><sheetData>'
               '<row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1" t="s"><v>%s</v></c></row></sheetData></worksheet>'
               % (main, ref))
)py");
    const QString good = path(QStringLiteral("announced.xlsx"));
    // A1 refers to index 1, and B1 to the script's argument, here 0.
    RunPython(script, {good, QStringLiteral("0")});
    const auto reader = SheetReader::open(good);
    // The counts come from the cells read, not from the dimension element or the announced counts.
    EXPECT_EQ(reader->rowCount(), 1);
    EXPECT_EQ(reader->columnCount(), 2);
    EXPECT_EQ(reader->text(0, 0), QStringLiteral("druhý"));
    EXPECT_EQ(reader->text(0, 1), QStringLiteral("první"));

    // "2" is just past the two texts, "-1" is negative, and "x" is no number.
    for (const char* ref : {"2", "-1", "x"}) {
        const QString file = path(QStringLiteral("badindex%1.xlsx").arg(QLatin1String(ref)));
        RunPython(script, {file, QLatin1String(ref)});
        try {
            SheetReader::open(file);
            ADD_FAILURE() << "read index " << ref;
        } catch (const SheetError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("buňka B1: neplatný odkaz na sdílený text"))) << e.message().toStdString();
        }
    }
}

TEST_F(SheetsFiles, XlsxDurationsOfADayOrMoreReadAsElapsedTime)
{
    const QString file = path(QStringLiteral("durations.xlsx"));
    // Formats in brackets count elapsed time; "h:mm:ss" and the date format do not.
    RunPython(QStringLiteral(R"py(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
for row, (value, fmt) in enumerate([(1.5 + 15 / 1440, '[h]:mm:ss'), (0.25, '[h]:mm:ss'), (100.0, '[h]:mm'),
                                    (125 / 86400, '[mm]:ss'), (1.5, 'h:mm:ss'), (45356.5, 'd.m.yyyy h:mm')], start=1):
    ws.cell(row, 1, value).number_format = fmt
wb.save(sys.argv[1])
)py"), {file});
    const auto reader = SheetReader::open(file);
    // 1.5 + 15/1440 days is 36.25 hours (36:15:00). 0.25 day is 6 hours, 100 days is 2400 hours,
    // and 125/86400 day is 0:02:05. Without brackets, 1.5 reads as a date: 1.1.1900 12:00:00.
    const char* const expected[] = {"36:15:00", "6:00:00", "2400:00:00", "0:02:05", "1.1.1900 12:00:00", "5.3.2024 12:00:00"};
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(reader->text(row, 0), QString::fromUtf8(expected[row])) << row;
    EXPECT_EQ(reader->cell(0, 0).kind, Cell::Kind::Duration);
}

// escapeLiteralEscapes stores "_x0041_" as "_x005F_x0041_". In "__x0041__", the second underscore
// is escaped, since the first is followed by another underscore. "_x12_" is too short and
// "_xZZZZ_" is not hexadecimal, so both are stored as they stand.
TEST_F(SheetsFiles, TextsThatLookLikeEscapesReadBackAsWritten)
{
    const QString file = path(QStringLiteral("escapes.xlsx"));
    const QStringList texts{QStringLiteral("_x0041_"), QStringLiteral("_x005F_"), QStringLiteral("a_x00e9_b_x00E9_c"),
                            QStringLiteral("__x0041__"), QStringLiteral("_x12_"), QStringLiteral("_xZZZZ_"),
                            QStringLiteral("x\u0001y")};
    SheetWriter writer;
    for (int row = 0; row < texts.size(); ++row)
        writer.setText(0, row, texts[row]);
    // A text holding a zero character leaves the cells set after it as they were.
    writer.setText(1, 0, QStringView(u"před\0po", 7));
    // The zero ends the text for the library, but saveAs steps by the length in the head. "před"
    // is 5 bytes in UTF-8, the zero 1 and "po" 2, giving a length of 8; this cell's head comes 9
    // bytes after that text.
    writer.setText(1, 1, QStringLiteral("další"));
    writer.saveAs(file);
    const auto reader = SheetReader::open(file);
    for (int row = 0; row < texts.size(); ++row)
        EXPECT_EQ(reader->text(row, 0), texts[row]) << row;
    // Only B2 is checked; what B1 reads as is left open.
    EXPECT_EQ(reader->text(1, 1), u"další");
}

TEST_F(SheetsFiles, ManyCellsAndLongTextsReadBackInOpenpyxlAndOurReader)
{
    // Enough cells to fill several of the writer's blocks, and texts as long as a cell may hold
    // in characters that take two and three bytes.
    const QString file = path(QStringLiteral("many.xlsx"));
    const QString longTwoByte(32767, u'ž');
    const QString longThreeByte(32767, u'€');
    SheetWriter writer;
    constexpr int rows = 6000;
    // Each short cell takes a head of three ints plus about twenty UTF-8 bytes and a zero, so
    // 30000 cells fill several 256 KiB blocks.
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < 5; ++column)
            writer.setText(column, row, QStringLiteral("řádek %1 sloupec %2").arg(row).arg(column));
    writer.setText(5, 0, longTwoByte);
    // 32767 'ž' take 65534 bytes and 32767 '€' take 98301. setText reserves the encoder's worst
    // case before choosing a block, so either may start a new one.
    writer.setText(5, rows - 1, longThreeByte);
    writer.saveAs(file);

    // Read-only mode streams the rows; the script prints the count of non-empty cells, the length
    // of the last row's sixth value and its fifth value.
    const QByteArray summary = RunPython(R"py(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]
cells = 0
last = None
for row in ws.iter_rows(values_only=True):
    cells += sum(v is not None for v in row)
    last = row
print(cells, len(last[5]), last[4])
)py",
                                         {file});
    // 6000 × 5 short cells plus the two long ones, the '€' text at full length, and the last row's
    // column E.
    EXPECT_EQ(QString::fromUtf8(summary).trimmed(),
              QStringLiteral("%1 32767 řádek %2 sloupec 4").arg(rows * 5 + 2).arg(rows - 1));
    const auto reader = SheetReader::open(file);
    ASSERT_EQ(reader->rowCount(), rows);
    // Samples every 997th row: 0, 997, …, 5982.
    for (int row = 0; row < rows; row += 997)
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(reader->text(row, column), QStringLiteral("řádek %1 sloupec %2").arg(row).arg(column));
    EXPECT_EQ(reader->text(0, 5), longTwoByte);
    EXPECT_EQ(reader->text(rows - 1, 5), longThreeByte);
}

// Not run by itself: the child process of the test below, which saves until it is killed.
TEST(SheetsWriterChild, DISABLED_SavesUntilKilled)
{
    // Set by the parent test, which waits for this file to appear.
    const QString target = qEnvironmentVariable("SHEETS_KILL_TARGET");
    ASSERT_FALSE(target.isEmpty());
    SheetWriter writer;
    for (int row = 0; row < 4000; ++row)
        for (int column = 0; column < 8; ++column)
            writer.setText(column, row, QStringLiteral("buňka %1 %2").arg(row).arg(column));
    // Saves without end; every save after the first replaces the target.
    for (;;)
        writer.saveAs(target);
}

TEST_F(SheetsFiles, AProgramKilledWhileSavingLeavesNoTemporaryFile)
{
    const QString target = path(QStringLiteral("killed.xlsx"));
    // Only a file system that makes files without a name can promise this; others get a named
    // temporary file, which a killed program leaves behind.
    const int probe = ::open(QFile::encodeName(m_dir.path()).constData(), O_TMPFILE | O_WRONLY, 0600);
    // A file opened with O_TMPFILE has no name, and close discards it.
    if (probe < 0)
        GTEST_SKIP() << "the scratch folder's file system makes no unnamed files";
    ::close(probe);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SHEETS_KILL_TARGET"), target);
    for (int round = 0; round < 10; ++round) {
        QProcess child;
        child.setProcessEnvironment(environment);
        // Runs this same test binary with only the disabled child test.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SheetsWriterChild.DISABLED_SavesUntilKilled"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted());
        // Once the first save is complete, kill it at some moment of a later one.
        for (int wait = 0; wait < 3000 && !QFileInfo::exists(target); ++wait)
            QThread::msleep(10);
        // Waited up to 3000 × 10 ms for the first complete save.
        ASSERT_TRUE(QFileInfo::exists(target));
        // From 7 ms in round 0 to 7 + 23 × 9 = 214 ms in round 9, so the kills fall at different
        // moments of a save.
        QThread::msleep(7 + 23 * round);
        // QProcess::kill sends SIGKILL on Unix, so no destructor runs and OutputFile cannot clean
        // up.
        child.kill();
        child.waitForFinished();
    }
    // After all rounds, only the target remains.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("killed.xlsx")});
    // The last of the child's 4000 × 8 cells shows that the file under the name is whole.
    EXPECT_EQ(SheetReader::open(target)->text(3999, 7), u"buňka 3999 7");
}

} // namespace
