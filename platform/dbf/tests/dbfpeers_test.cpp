// Independent peers and our tables: Debian's python3-dbf and shapelib's dbf tools read what we
// write, and we read what they write, with Czech texts in the table's code page, memos, dates,
// numbers with decimals, logicals and deleted records.
#include "dbftestutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace beacon::dbf;
using namespace beacon::dbf::test;

namespace {

// Prints a table as python3-dbf reads it: its code page and every record (deleted flag, values).
const char* const kPythonReader = R"(
import dbf, json, sys, datetime, decimal
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
def conv(v):
    if v is None or v is dbf.Null:
        return None
    if isinstance(v, bool):
        return v
    if isinstance(v, (datetime.datetime, datetime.date)):
        return v.isoformat()
    if isinstance(v, bytes):
        return 'hex:' + v.hex()
    if isinstance(v, str):
        return v.rstrip()
    if isinstance(v, decimal.Decimal):
        return float(v)
    return v
rows = [{'deleted': dbf.is_deleted(r), 'values': [conv(r[f]) for f in t.field_names]} for r in t]
print(json.dumps({'codepage': t.codepage.name, 'fields': t.field_names, 'rows': rows}, ensure_ascii=False))
)";

// Parses the script's output as one JSON object; output that is no JSON gives an empty object, so
// the size assertions of the callers fail instead of reading garbage.
QJsonObject PythonReads(const QString& path)
{
    return QJsonDocument::fromJson(Python(QString::fromLatin1(kPythonReader), {path}).toUtf8()).object();
}

// `row` is 0-based; the values come in the order of python-dbf's field_names, which is the table's
// column order.
QJsonArray Values(const QJsonObject& table, int row)
{
    return table[QStringLiteral("rows")].toArray()[row].toObject()[QStringLiteral("values")].toArray();
}

bool Deleted(const QJsonObject& table, int row)
{
    return table[QStringLiteral("rows")].toArray()[row].toObject()[QStringLiteral("deleted")].toBool();
}

// Our reader: every record "value|value|..." ("*" before a deleted one, "-" for an empty value).
QStringList OurRows(const QString& path)
{
    // kCp1250 is used only when the table records no code page of its own.
    DbfTable table(path, DbfTable::Access::Read, kCp1250);
    QStringList rows;
    // next() gives deleted records too, so they show with the "*" mark instead of being skipped.
    while (const auto record = table.next()) {
        QStringList values;
        for (std::size_t i = 0; i < table.fields().size(); ++i) {
            // value() throws DbfError on bytes that are no value of the column, which fails the
            // test.
            const DbfValue v = record->value(int(i));
            switch (v.type) {
            case DbfValue::Type::Null: values << QStringLiteral("-"); break;
            case DbfValue::Type::Text: values << v.text; break;
            case DbfValue::Type::Number: values << QString::fromLatin1(v.number.toPlainText()); break;
            case DbfValue::Type::Integer: values << QString::number(v.integer); break;
            // Fifteen significant digits make the double -0.1 print as "-0.1" rather than its
            // longer binary expansion.
            case DbfValue::Type::Double: values << QString::number(v.real, 'g', 15); break;
            case DbfValue::Type::Date: values << v.date.toString(Qt::ISODate); break;
            case DbfValue::Type::DateTime:
                // The milliseconds since midnight become a QTime, so 9015250 prints as
                // "02:30:15.250".
                values << v.date.toString(Qt::ISODate) + u' ' + QTime::fromMSecsSinceStartOfDay(v.msecs).toString(Qt::ISODateWithMs);
                break;
            case DbfValue::Type::Logical: values << (v.logical ? QStringLiteral("T") : QStringLiteral("F")); break;
            // Hex text, matching the "hex:" form kPythonReader gives for bytes.
            case DbfValue::Type::Bytes: values << QStringLiteral("hex:") + QString::fromLatin1(v.bytes.toHex()); break;
            }
        }
        // The "*" is joined to the first value without a separator, e.g. "*smazaný|1|1|-|F|-".
        rows << (record->isDeleted() ? QStringLiteral("*") : QString()) + values.join(u'|');
    }
    return rows;
}

// Our dBase III table of goods: three records, the second one deleted.
void WriteGoods(const QString& path, bool withMemo)
{
    // Only C, N, D, L (and M when withMemo) columns, so levelFor gives a dBase III table with a
    // dBase III memo file.
    std::vector<DbfNewColumn> columns{{QStringLiteral("nazev"), 'C', 20, 0}, {QStringLiteral("cena"), 'N', 10, 2},
                                      {QStringLiteral("kusu"), 'N', 6, 0},   {QStringLiteral("datum"), 'D', 0, 0},
                                      {QStringLiteral("platny"), 'L', 0, 0}};
    if (withMemo)
        columns.push_back({QStringLiteral("pozn"), 'M', 0, 0});
    // create only writes the structure; the table is then opened for writing to append.
    DbfTable::create(path, columns, kCp1250);
    DbfTable table(path, DbfTable::Access::ReadWrite, kCp1250);
    // An empty memo text is appended as Null, leaving the memo column blank.
    auto row = [&](std::vector<DbfValue> values, const QString& memo) {
        if (withMemo)
            values.push_back(memo.isEmpty() ? DbfValue() : DbfValue::ofText(memo));
        table.append(values);
    };
    // An Integer value goes into the N(6,0) column and is written as "-12"; the date is a leap
    // day.
    row({DbfValue::ofText(QStringLiteral("Žluťoučký kůň")), DbfValue::ofNumber(*DbfDecimal::parse("1234.5")),
         DbfValue::ofInteger(-12), DbfValue::ofDate(QDate(2024, 2, 29)), DbfValue::ofLogical(true)},
        QStringLiteral("Poznámka přes\r\nvíc řádků: ĚŠČŘŽÝÁÍÉ"));
    row({DbfValue::ofText(QStringLiteral("smazaný")), DbfValue::ofInteger(1), DbfValue::ofInteger(1), DbfValue(),
         DbfValue::ofLogical(false)},
        QString());
    // 1500 characters of one letter, each one byte in cp1250, give a memo longer than the 512-byte
    // block of a dBase III memo file. The Null values leave the N and L columns blank.
    row({DbfValue::ofText(QStringLiteral("třetí")), DbfValue::ofNumber(*DbfDecimal::parse("-0.5")), DbfValue(),
         DbfValue::ofDate(QDate(1999, 12, 31)), DbfValue()},
        QString(1500, u'ů'));
    // remove marks record 2 deleted but keeps it in the file: python-dbf still reads three rows,
    // the second one flagged deleted.
    table.rewrite([](const DbfRecord& record, DbfRecordChange& change) {
        change.remove = record.number() == 2;
        return change.remove;
    });
}

} // namespace

TEST(DbfPeers, PythonDbfReadsOurDbase3Tables)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("zbozi.dbf"));
    WriteGoods(path, true);
    const QJsonObject table = PythonReads(path);
    // python-dbf takes the code page from the language driver ID create wrote for kCp1250.
    EXPECT_EQ(table[QStringLiteral("codepage")].toString(), QStringLiteral("cp1250"));
    // ASSERT, so Values() below never indexes rows past the end.
    ASSERT_EQ(table[QStringLiteral("rows")].toArray().size(), 3);
    // conv turns python-dbf's Decimal into a float, hence 1234.5; the memo keeps its CR LF.
    EXPECT_EQ(Values(table, 0), (QJsonArray{QStringLiteral("Žluťoučký kůň"), 1234.5, -12, QStringLiteral("2024-02-29"), true,
                                            QStringLiteral("Poznámka přes\r\nvíc řádků: ĚŠČŘŽÝÁÍÉ")}));
    EXPECT_FALSE(Deleted(table, 0));
    EXPECT_TRUE(Deleted(table, 1));
    EXPECT_EQ(Values(table, 1)[0].toString(), QStringLiteral("smazaný"));
    // The blank N and L columns come back as JSON null.
    EXPECT_EQ(Values(table, 2), (QJsonArray{QStringLiteral("třetí"), -0.5, QJsonValue(), QStringLiteral("1999-12-31"),
                                            QJsonValue(), QString(1500, u'ů')}));
}

TEST(DbfPeers, PythonDbfReadsOurVisualFoxProTables)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("udalosti.dbf"));
    DbfTable::create(path,
                     {{QStringLiteral("ident"), 'I', 0, 0, true}, {QStringLiteral("zacatek"), 'T', 0, 0},
                      {QStringLiteral("text"), 'M', 0, 0}, {QStringLiteral("castka"), 'B', 0, 0},
                      {QStringLiteral("nazev"), 'C', 10, 0}},
                     kCp1250);
    {
        // The scope closes the table before python-dbf reads the file.
        DbfTable table(path, DbfTable::Access::ReadWrite, kCp1250);
        // The Null for the auto-increment column is ignored anyway. (2·3600 + 30·60 + 15)·1000 +
        // 500 = 9015500 ms is 02:30:15.500.
        table.append({DbfValue(), DbfValue::ofDateTime(QDate(2024, 3, 31), (2 * 3600 + 30 * 60 + 15) * 1000 + 500),
                      DbfValue::ofText(QStringLiteral("Schůzka v Ústí")), DbfValue::ofDouble(-0.1),
                      DbfValue::ofText(QStringLiteral("čtvrtek"))});
        // ofInteger(3) into the double column is read back by python-dbf as 3.0.
        table.append({DbfValue(), DbfValue(), DbfValue(), DbfValue::ofInteger(3), DbfValue()});
    }
    const QJsonObject table = PythonReads(path);
    ASSERT_EQ(table[QStringLiteral("rows")].toArray().size(), 2);
    // The auto-increment column is numbered from the table's counter: 1, then 2 for the next
    // record.
    EXPECT_EQ(Values(table, 0), (QJsonArray{1, QStringLiteral("2024-03-31T02:30:15.500000"), QStringLiteral("Schůzka v Ústí"),
                                            -0.1, QStringLiteral("čtvrtek")}));
    // A Null date-time reads as null in python-dbf, but the Null memo and C column read as empty
    // strings.
    EXPECT_EQ(Values(table, 1), (QJsonArray{2, QJsonValue(), QStringLiteral(""), 3.0, QStringLiteral("")}));
}

TEST(DbfPeers, WeReadWhatPythonDbfWrites)
{
    auto dir = ScratchDir();
    const QString db3 = dir->filePath(QStringLiteral("py3.dbf"));
    const QString vfp = dir->filePath(QStringLiteral("pyv.dbf"));
    // sys.argv[1] is the dBase III table and sys.argv[2] the Visual FoxPro one, which adds a Y
    // currency column.
    Python(QStringLiteral(R"(
import dbf, datetime, decimal, sys
t = dbf.Table(sys.argv[1], 'nazev C(20); cena N(10,2); kusu N(6,0); datum D; platny L; pozn M', dbf_type='db3', codepage='cp1250')
t.open(dbf.READ_WRITE)
t.append(('Žluťoučký kůň', 12.5, 3, dbf.Date(2024, 2, 29), True, 'poznámka ěšč\r\nřádek'))
t.append(('smazaný', 1, 1, None, False, ''))
t.append(('třetí', -0.5, None, dbf.Date(1999, 12, 31), None, 'ž' * 1000))
with t[1] as r:
    dbf.delete(r)
t.close()
v = dbf.Table(sys.argv[2], 'ident I; kdy T; pozn M; cena B; castka Y; nazev C(10)', dbf_type='vfp', codepage='cp1250')
v.open(dbf.READ_WRITE)
v.append((5, datetime.datetime(2024, 3, 31, 2, 30, 15, 250000), 'čas', -0.1, decimal.Decimal('12.3456'), 'Úterý'))
v.append((-7, None, '', 2.5, -1, ''))
v.close()
)"),
           {db3, vfp});
    // python-dbf's empty memo and its None values read back here as Null ("-"); the record it
    // deleted carries the "*" mark.
    EXPECT_EQ(OurRows(db3), (QStringList{QStringLiteral("Žluťoučký kůň|12.5|3|2024-02-29|T|poznámka ěšč\r\nřádek"),
                                         QStringLiteral("*smazaný|1|1|-|F|-"),
                                         QStringLiteral("třetí|-0.5|-|1999-12-31|-|") + QString(1000, u'ž')}));
    // 250000 microseconds read as 250 ms; the currency -1 prints as "-1" because trailing zeros
    // are dropped; the blank C column reads as Null.
    EXPECT_EQ(OurRows(vfp), (QStringList{QStringLiteral("5|2024-03-31 02:30:15.250|čas|-0.1|12.3456|Úterý"),
                                         QStringLiteral("-7|-|-|2.5|-1|-")}));
    // And we append to python's tables as their format has it.
    {
        // Appending to python-dbf's table; the scope closes it before python-dbf reads it back.
        DbfTable table(db3, DbfTable::Access::ReadWrite, kCp1250);
        table.append({DbfValue::ofText(QStringLiteral("čtvrtý")), DbfValue(), DbfValue(), DbfValue(), DbfValue(),
                      DbfValue::ofText(QStringLiteral("další poznámka"))});
    }
    const QJsonObject table = PythonReads(db3);
    ASSERT_EQ(table[QStringLiteral("rows")].toArray().size(), 4);
    EXPECT_EQ(Values(table, 3), (QJsonArray{QStringLiteral("čtvrtý"), QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(),
                                            QStringLiteral("další poznámka")}));
    // The earlier long memo is still whole after the append wrote a new value into the memo file.
    EXPECT_EQ(Values(table, 2)[5].toString(), QString(1000, u'ž'));
}

// shapelib's dbfdump: one record after another, "NAME: value" per line, "(DELETED)" after a
// deleted record's lines.
QStringList DumpRecords(const QString& path, bool raw)
{
    // With `raw` the -r option is added; the tests below show that output giving dates and
    // logicals as stored.
    const ProgramRun run = RunProgram(QStringLiteral("/usr/bin/dbfdump"),
                               raw ? QStringList{QStringLiteral("-r"), QStringLiteral("-m"), path}
                                   : QStringList{QStringLiteral("-m"), path});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // dbfdump prints the stored bytes, so its output is decoded in the tables' code page.
    QStringDecoder cp1250("windows-1250");
    const QString text = cp1250.decode(run.out);
    QStringList records;
    QStringList current;
    // A "Record:" line flushes the values gathered for the previous record. "(DELETED)" follows a
    // record's lines, so its "*" becomes a separate first element: "*|smazaný|…", unlike OurRows.
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(QLatin1String("Record:"))) {
            if (!current.isEmpty())
                records << current.join(u'|');
            current.clear();
        } else if (line == QLatin1String("(DELETED)")) {
            current.prepend(QStringLiteral("*"));
        } else if (const qsizetype colon = line.indexOf(QLatin1String(": ")); colon > 0) {
            current << line.mid(colon + 2).trimmed();
        }
    }
    // The last record has no "Record:" line after it, so it is flushed here.
    if (!current.isEmpty())
        records << current.join(u'|');
    return records;
}

TEST(DbfPeers, ShapelibReadsOurTables)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("zbozi.dbf"));
    // Without the memo column, because the expectations list only the five other columns.
    WriteGoods(path, false);
    // Numbers as shapelib reads them (reformatted by its own conversion), dates and logicals raw.
    EXPECT_EQ(DumpRecords(path, false),
              (QStringList{QStringLiteral("Žluťoučký kůň|1234.50|-12||"), QStringLiteral("*|smazaný|1.00|1||"),
                           QStringLiteral("třetí|-0.50|(NULL)||(NULL)")}));
    // Raw, the blank N column is empty, a blank date is empty and a blank logical shows as the
    // stored "?".
    EXPECT_EQ(DumpRecords(path, true),
              (QStringList{QStringLiteral("Žluťoučký kůň|1234.50|-12|20240229|T"), QStringLiteral("*|smazaný|1.00|1||F"),
                           QStringLiteral("třetí|-0.50||19991231|?")}));
    const ProgramRun info = RunProgram(QStringLiteral("/usr/bin/dbfinfo"), {path});
    // dbfinfo counts the deleted record too, hence three records.
    EXPECT_TRUE(info.out.contains("5 Columns,  3 Records in file")) << info.out.toStdString();
    // An N column with decimals is reported by dbfinfo as float (10,2).
    EXPECT_TRUE(info.out.contains("float  (10,2)")) << info.out.toStdString();
}

TEST(DbfPeers, WeReadWhatShapelibWrites)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("shp.dbf"));
    // shapelib records the writer's ANSI page (language driver 0x57): our default, cp1250.
    Python(QStringLiteral(R"(
import subprocess, sys
p = sys.argv[1]
subprocess.run(['/usr/bin/dbfcreate', p, '-s', 'nazev', '20', '-n', 'cena', '10', '2', '-n', 'kusu', '6', '0'], check=True)
subprocess.run(['/usr/bin/dbfadd', p, 'Kráva v Žďáru'.encode('cp1250'), '12.5', '3'], check=True)
subprocess.run(['/usr/bin/dbfadd', p, 'x', '-1.255', '-7'], check=True)
)"),
           {path});
    DbfTable table(path, DbfTable::Access::Read, kCp1250);
    EXPECT_EQ(table.codec(), kCp1250);
    // "-1.25" is the text dbfadd stored for -1.255, and reading keeps stored digits; our own
    // FormatNumeric would round the decimal -1.255 half away from zero to -1.26.
    EXPECT_EQ(OurRows(path), (QStringList{QStringLiteral("Kráva v Žďáru|12.5|3"), QStringLiteral("x|-1.25|-7")}));
}
