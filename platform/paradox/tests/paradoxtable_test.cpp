// Paradox tables written here are read back by pxlib's own reading path in a separate process
// (pxtool), and tables pxlib's own writer made are read here.
#include "paradoxtable.h"

#include "pxtoolrunner.h"

#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "qstringprint.h"

using namespace beacon::paradox;
using beacon::paradox::pxtest::PxTool;

namespace {

QByteArray Cp1250(const QString& text)
{
    QStringEncoder encoder("windows-1250");
    return encoder.encode(text);
}

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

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
    const QByteArray name = Cp1250(QStringLiteral("Žluťoučký kůň"));
    const QByteArray memo = Cp1250(QString(229, u'ř'));
    std::vector<Record> records;
    records.push_back({Value::FromInteger(6), Value::FromBytes(name), Value::FromDouble(1234.5),
                       Value::FromInteger(DaysOf(QDate(2024, 2, 29))),
                       Value::FromDouble(MillisecondsOf(QDate(2024, 3, 31), QTime(2, 30, 15))), Value::FromInteger(1),
                       Value::FromInteger(-5), Value::FromBytes(memo)});
    records.push_back({Value::FromInteger(7), Value(), Value(), Value(), Value(), Value(), Value(), Value()});
    WriteTable(file, QStringLiteral("firma"), ExampleHeader(), records);

    const QStringList lines = PxTool(QStringLiteral("dump"), file);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("codepage=1250 autoinc=7 keys=0 records=2"));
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
    for (size_t i = 1; i < 8; ++i)
        EXPECT_EQ(contents.records[1][i].kind, Value::Null) << "field " << i;
}

TEST(ParadoxTable, ReadsATableThatPxlibsWriterMade)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("keyed.db"));
    PxTool(QStringLiteral("make"), file);
    const TableContents contents = ReadTable(file);
    EXPECT_EQ(contents.header.CodePage, 852);
    EXPECT_EQ(contents.header.PrimaryKeyFields, 1);
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_EQ(contents.records[0][0].integer, 1);
    QStringDecoder decoder(CodePageName(852).constData());
    EXPECT_EQ(decoder.decode(contents.records[0][1].bytes), QStringLiteral("ač")); // 0x9f is č in code page 852
}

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
    EXPECT_EQ(DaysOf(QDate(1, 1, 1)), 1);
    EXPECT_EQ(DateOfDays(DaysOf(QDate(1899, 12, 30))), QDate(1899, 12, 30));
    EXPECT_EQ(DateOfMilliseconds(MillisecondsOf(QDate(2000, 2, 29), QTime(23, 59, 59, 999))), QDate(2000, 2, 29));
    EXPECT_EQ(TimeOfMilliseconds(MillisecondsOf(QDate(2000, 2, 29), QTime(23, 59, 59, 999))), QTime(23, 59, 59, 999));
    EXPECT_EQ(CodePageName(1250), QByteArray("windows-1250"));
    EXPECT_TRUE(CodePageName(895).isEmpty());
}
