// Paradox tables written here are read back by pxlib's own reading path in a separate process
// (pxtool), and tables pxlib's own writer made are read here.
#include "paradoxtable.h"

#include "pxtoolrunner.h"

#include <QDir>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "qstringprint.h"

using namespace beacon::paradox;
using beacon::paradox::pxtest::PxTool;

namespace {

// Encodes into the table's code page 1250 (set in ExampleHeader), so each Czech letter becomes one
// byte and the byte counts below match the character counts.
QByteArray Cp1250(const QString& text)
{
    QStringEncoder encoder("windows-1250");
    return encoder.encode(text);
}

// Texts are compared as hex because the dump prints them that way, so the bytes must match exactly
// whatever the code page.
QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// The field indexes used by the tests are 1 for nazev (Alpha, 20 bytes), 6 for mala (Short) and 7
// for poznam (MemoBlob, 240 bytes, a leader of 230). AutoIncrement 7 equals the largest ident
// written.
Header ExampleHeader()
{
    Header header;
    header.CodePage = 1250;
    header.AutoIncrement = 7;
    header.Fields = {{QStringLiteral("ident"), AutoInc, 4, 0},     {QStringLiteral("nazev"), Alpha, 20, 0},
                     {QStringLiteral("castka"), Number, 8, 0},     {QStringLiteral("datum"), Date, 4, 0},
                     {QStringLiteral("zmena"), Timestamp, 8, 0},   {QStringLiteral("aktivni"), Logical, 1, 0},
                     {QStringLiteral("mala"), Short, 2, 0},        {QStringLiteral("poznam"), MemoBlob, 240, 0}};
    return header;
}

} // namespace

TEST(ParadoxTable, WrittenTableReadsBackThroughPxlibsOwnReader)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("firma.db"));
    // Thirteen characters, so thirteen bytes: within nazev's 20.
    const QByteArray name = Cp1250(QStringLiteral("Žluťoučký kůň"));
    // 229 bytes, one less than poznam's leader of 240 - 10 = 230, so the memo still fits inside
    // the record and needs no .MB file.
    const QByteArray memo = Cp1250(QString(229, u'ř'));
    std::vector<Record> records;
    records.push_back({Value::FromInteger(6), Value::FromBytes(name), Value::FromDouble(1234.5),
                       Value::FromInteger(DaysOf(QDate(2024, 2, 29))),
                       Value::FromDouble(MillisecondsOf(QDate(2024, 3, 31), QTime(2, 30, 15))), Value::FromInteger(1),
                       Value::FromInteger(-5), Value::FromBytes(memo)});
    // Only ident is set; the seven other values stay Null to check how each reader treats a NULL
    // of each type.
    records.push_back({Value::FromInteger(7), Value(), Value(), Value(), Value(), Value(), Value(), Value()});
    WriteTable(file, QStringLiteral("firma"), ExampleHeader(), records);

    // The dump gives a summary line, a field line and one line per record, so four lines for two
    // records.
    const QStringList lines = PxTool(QStringLiteral("dump"), file);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("codepage=1250 autoinc=7 keys=0 records=2"));
    // Each field is shown as name:type:length with the type as its number: AutoInc 0x16 gives 22,
    // Timestamp 0x15 gives 21, MemoBlob 0x0C gives 12.
    EXPECT_EQ(lines[1], QStringLiteral("ident:22:4 nazev:1:20 castka:6:8 datum:2:4 zmena:21:8 aktivni:9:1 mala:3:2 poznam:12:240"));
    EXPECT_EQ(lines[2], QStringLiteral("6|%1|1234.5000|2024-02-29|2024-03-31 02:30:15|1|-5|%2").arg(Hex(name), Hex(memo)));
    // pxlib's reader tells a NULL text, but reads NULL numbers and dates as zeros.
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("7|-|0.0000|"))) << lines[3].toStdString();

    // And our own reader gives back what was written.
    const TableContents contents = ReadTable(file);
    EXPECT_EQ(contents.header.AutoIncrement, 7);
    EXPECT_EQ(contents.header.CodePage, 1250);
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_EQ(contents.records[0][1].bytes, name);
    EXPECT_EQ(DateOfDays(contents.records[0][3].integer), QDate(2024, 2, 29));
    EXPECT_EQ(TimeOfMilliseconds(contents.records[0][4].number), QTime(2, 30, 15));
    EXPECT_EQ(contents.records[0][7].bytes, memo);
    // Starts at 1 because field 0 holds the ident 7.
    for (size_t i = 1; i < 8; ++i)
        EXPECT_EQ(contents.records[1][i].kind, Value::Null) << "field " << i;
}

TEST(ParadoxTable, ReadsATableThatPxlibsWriterMade)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("keyed.db"));
    // pxtool's make writes a keyed table in code page 852 with two records, as the assertions
    // below expect.
    PxTool(QStringLiteral("make"), file);
    const TableContents contents = ReadTable(file);
    EXPECT_EQ(contents.header.CodePage, 852);
    EXPECT_EQ(contents.header.PrimaryKeyFields, 1);
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_EQ(contents.records[0][0].integer, 1);
    QStringDecoder decoder(CodePageName(852).constData());
    EXPECT_EQ(decoder.decode(contents.records[0][1].bytes), QStringLiteral("ač")); // 0x9f is č in code page 852
}

// Each case puts one value that is too large into a record whose other fields are Null, and
// expects an Error naming that value's problem.
TEST(ParadoxTable, RefusesValuesThatDoNotFit)
{
    struct Case
    {
        int field;
        Value value;
        const char* messagePart;
    };
    const Case cases[] = {
        {1, Value::FromBytes(QByteArray(21, 'x')), "the field holds 20"},
        {7, Value::FromBytes(QByteArray(231, 'x')), "cannot write the .MB file"},
        {6, Value::FromInteger(40000), "does not fit the field mala"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messagePart);
        QTemporaryDir dir;
        // A default Value is Null, so only ident and the case's field carry data, and the failure
        // can come only from the case's field.
        Record record(8);
        record[0] = Value::FromInteger(1);
        record[size_t(c.field)] = c.value;
        try {
            WriteTable(dir.filePath(QStringLiteral("t.db")), QStringLiteral("t"), ExampleHeader(), {record});
            ADD_FAILURE() << "written";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.messagePart))) << e.message().toStdString();
        }
    }
}

TEST(ParadoxTable, DayNumbersCountFromTheFirstOfJanuaryOfYearOne)
{
    // Day 1 is 1 January of year 1.
    EXPECT_EQ(DaysOf(QDate(1, 1, 1)), 1);
    // 30 December 1899 must survive the round trip through day numbers.
    EXPECT_EQ(DateOfDays(DaysOf(QDate(1899, 12, 30))), QDate(1899, 12, 30));
    // The last millisecond of a leap day must stay on that day and not roll over to 1 March.
    EXPECT_EQ(DateOfMilliseconds(MillisecondsOf(QDate(2000, 2, 29), QTime(23, 59, 59, 999))), QDate(2000, 2, 29));
    EXPECT_EQ(TimeOfMilliseconds(MillisecondsOf(QDate(2000, 2, 29), QTime(23, 59, 59, 999))), QTime(23, 59, 59, 999));
    EXPECT_EQ(CodePageName(1250), QByteArray("windows-1250"));
    // 895 has no converter name, so the result is empty.
    EXPECT_TRUE(CodePageName(895).isEmpty());
    // A timestamp of a damaged file that names no instant gives no date and no time.
    for (const double ms : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e19}) {
        EXPECT_FALSE(DateOfMilliseconds(ms).isValid()) << ms;
        EXPECT_FALSE(TimeOfMilliseconds(ms).isValid()) << ms;
    }
}

namespace {

// A table over three blocks written by pxlib's writer (blocks of 16 KiB): 170 records of 204 bytes.
QByteArray ThreeBlockTable(const QString& file)
{
    Header header;
    header.CodePage = 1250;
    header.Fields = {{QStringLiteral("ident"), Long, 4, 0}, {QStringLiteral("text"), Alpha, 200, 0}};
    std::vector<Record> records;
    // 170 records of 4 + 200 = 204 bytes take 34680 bytes, more than two 16 KiB blocks (32768), so
    // pxlib's writer needs a third block. Each text is 150 copies of one letter, from a to z in
    // turn.
    for (int i = 0; i < 170; ++i)
        records.push_back({Value::FromInteger(i), Value::FromBytes(QByteArray(150, char('a' + i % 26)))});
    WriteTable(file, QStringLiteral("t"), header, records);
    QFile in(file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    return in.readAll();
}

// Writes value as two bytes, low byte first.
void PutLe16(QByteArray& bytes, int at, int value)
{
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char((value >> 8) & 0xff);
}

} // namespace

TEST(ParadoxTable, RefusesAHeaderThatDoesNotHoldTogetherWithTheFileBeforePxlibReadsIt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.db"));
    const QByteArray good = ThreeBlockTable(file);
    // The undamaged file must read whole first, so that every refusal below comes from its damage.
    ASSERT_EQ(ReadTable(file).records.size(), 170u);
    // The header size is read from bytes 2 and 3, low byte first. The case offsets headerSize + k
    // * blockSize are then where the blocks start.
    const int headerSize = (uchar(good[3]) << 8) | uchar(good[2]);
    // Byte 5 gives the block size in KiB.
    const int blockSize = uchar(good[5]) * 1024;
    ASSERT_EQ(uchar(good[0x39]), 12); // the writer's version: field descriptions at 0x78
    ASSERT_EQ(uchar(good[0x0C]), 3); // blocks in the file
    // The file ends exactly after the third block, so headerSize plus multiples of blockSize fall
    // on block starts.
    ASSERT_EQ(good.size(), headerSize + 3 * blockSize);
    struct Case
    {
        const char* name;
        std::function<void(QByteArray&)> damage;
        const char* messagePart;
    };
    // Each of these once made pxlib read past its buffers, invent values, throw std::bad_alloc or
    // never return.
    const Case cases[] = {
        {"a field wider than the record", [](QByteArray& b) { b[0x78 + 3] = char(250); }, "its fields take 254 bytes, its records 204"},
        {"cut inside the first block", [&](QByteArray& b) { b.truncate(headerSize + 100); }, "ends after"},
        {"a record count of 2^31-1", [](QByteArray& b) { b[0x06] = b[0x07] = b[0x08] = char(0xff), b[0x09] = 0x7f; },
         "declares 2147483647 records"},
        {"the data header's key word", [](QByteArray& b) { b[0x5C] = 1; }, "is encrypted"},
        {"the old key word", [](QByteArray& b) { b[0x27] = char(0xc7); }, "is encrypted"},
        {"blocks in a circle", [&](QByteArray& b) { PutLe16(b, headerSize + 2 * blockSize, 1); }, "visited already"},
        {"a block past the end", [&](QByteArray& b) { PutLe16(b, headerSize, 0x7fff); }, "is not in the file"},
        {"a record count the blocks do not hold", [](QByteArray& b) { b[0x06] = char(169); }, "its blocks hold 170 records"},
        {"a header longer than the file", [](QByteArray& b) { PutLe16(b, 0x02, 0xffff); }, "header size"},
        {"an unknown field type", [](QByteArray& b) { b[0x78] = 0x30; }, "unknown type"},
        {"a field name without its end",
         [&](QByteArray& b) {
             const qsizetype at = b.indexOf("ident");
             // Overwrites everything from the first field name to the end of the header with 'x',
             // so no name ends inside the header.
             b.replace(at, headerSize - at, QByteArray(headerSize - at, 'x'));
         },
         "does not end inside the header"},
        {"a record larger than a block", [&](QByteArray& b) { b[0x05] = 0; }, "block size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy of the good bytes and rewrites the same file, so the
        // cases do not build on one another.
        QByteArray bytes = good;
        c.damage(bytes);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        try {
            ReadTable(file);
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.messagePart))) << e.message().toStdString();
            // The message must also name the file that is wrong.
            EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
        }
    }
}

TEST(ParadoxTable, AnEmptyTableAndTheFuzzSeedsPassTheCheck)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("e.db"));
    // An empty table must pass the check and read back with no records.
    WriteTable(file, QStringLiteral("e"), ExampleHeader(), {});
    EXPECT_TRUE(ReadTable(file).records.empty());
    // The seeds are built byte by byte from the format; each reads whole.
    const QDir seeds(qEnvironmentVariable("PARADOX_SEEDS"));
    const QStringList names = seeds.entryList(QDir::Files);
    // A directory without files fails here, so the loop never passes by checking nothing.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        // An input that carries an .MB file: "PXMB", the table file's length, the table, the .MB.
        QString table = seeds.filePath(name);
        QFile seed(table);
        ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
        const QByteArray bytes = seed.readAll();
        if (bytes.startsWith("PXMB")) {
            // The table's length is the 4 bytes after "PXMB", low byte first. The table follows
            // from byte 8 and the .MB file's bytes follow the table.
            const qsizetype length = qsizetype(quint8(bytes[4])) | qsizetype(quint8(bytes[5])) << 8
                                   | qsizetype(quint8(bytes[6])) << 16 | qsizetype(quint8(bytes[7])) << 24;
            table = dir.filePath(QStringLiteral("m.db"));
            // Both parts are written into the temporary directory under the same base name m, and
            // ReadTable is then given the table part.
            for (const auto& [path, part] : {std::pair{table, bytes.mid(8, length)},
                                             std::pair{dir.filePath(QStringLiteral("m.mb")), bytes.mid(8 + length)}}) {
                QFile out(path);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                out.write(part);
            }
        }
        const TableContents contents = ReadTable(table);
        // Every record the header counts must come back.
        EXPECT_EQ(int(contents.records.size()), contents.header.RecordCount) << name.toStdString();
        // A seed must read without pxlib reporting anything, since pxlib's messages would be kept
        // as warnings.
        EXPECT_TRUE(contents.warnings.isEmpty()) << name.toStdString();
    }
}
