// The dBase table layer on files it writes itself and on files built byte by byte: structure,
// values of every column type, appending, rewriting, what a failed write leaves, and damaged files.
#include "dbftestutil.h"

#include "dbfmemo.h"

#include <QFileInfo>
#include <sys/stat.h>

using namespace beacon::dbf;
using namespace beacon::dbf::test;

namespace {

// Turns one value into short text so that a whole record can be compared as one string. Null gives
// "-", a Number gives its plain text, and a Double gives up to 15 significant digits. A DateTime
// gives the ISO date, a space and the stored millisecond count, so 2 h 30 min 15.5 s prints as
// "9015500". Bytes give "0x" and lowercase hex, so 00 1A 1A FF 01 prints as "0x001a1aff01".
QString Render(const DbfValue& v)
{
    switch (v.type) {
    case DbfValue::Type::Null: return QStringLiteral("-");
    case DbfValue::Type::Text: return v.text;
    case DbfValue::Type::Number: return QString::fromLatin1(v.number.toPlainText());
    case DbfValue::Type::Integer: return QString::number(v.integer);
    case DbfValue::Type::Double: return QString::number(v.real, 'g', 15);
    case DbfValue::Type::Date: return v.date.toString(Qt::ISODate);
    case DbfValue::Type::DateTime: return v.date.toString(Qt::ISODate) + u' ' + QString::number(v.msecs);
    case DbfValue::Type::Logical: return v.logical ? QStringLiteral("T") : QStringLiteral("F");
    case DbfValue::Type::Bytes: return QStringLiteral("0x") + QString::fromLatin1(v.bytes.toHex());
    }
    // Every enumerator returns inside the switch; this return only covers a type value outside
    // them, so the function never ends without a result.
    return QString();
}

// Every record rendered "value|value|...", deleted ones marked with a leading "*".
QStringList Rows(DbfTable& table)
{
    // Each entry holds one record's columns, in field order.
    QStringList rows;
    // Rewinding first makes the list start at the first record, even if the table was read before.
    table.rewind();
    // The loop ends when next() gives an empty result after the last record; deleted records are
    // still returned, so they show up with the "*" mark.
    while (const auto record = table.next()) {
        QStringList values;
        for (std::size_t i = 0; i < table.fields().size(); ++i)
            values << Render(record->value(int(i)));
        rows << (record->isDeleted() ? QStringLiteral("*") : QString()) + values.join(u'|');
    }
    return rows;
}

// Opens the file read only, with kCp1250 as the code page passed in, and reads it through the
// overload above.
QStringList Rows(const QString& fileName)
{
    DbfTable table(fileName, DbfTable::Access::Read, kCp1250);
    return Rows(table);
}

// Covers one column of each dBase III type. D, L and M are given length 0 and take fixed widths of
// 8, 1 and 10 bytes, as the record length check in the first test shows.
std::vector<DbfNewColumn> Dbase3Columns()
{
    return {{QStringLiteral("nazev"), 'C', 20, 0},  {QStringLiteral("cena"), 'N', 10, 2},
            {QStringLiteral("kusu"), 'N', 6, 0},    {QStringLiteral("datum"), 'D', 0, 0},
            {QStringLiteral("platny"), 'L', 0, 0},  {QStringLiteral("pozn"), 'M', 0, 0}};
}

// Reads four bytes as a little-endian unsigned number. Each byte goes through quint8 first so that
// a char above 0x7F does not sign-extend into the higher bits. For example, 03 00 00 00 gives 3.
quint32 Le32At(const QByteArray& bytes, int at)
{
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16 |
           quint32(quint8(bytes[at + 3])) << 24;
}

} // namespace

TEST(DbfTable, Dbase3TablesKeepEveryValueTheirColumnsHold)
{
    // Each test works in its own scratch directory, so the fixed file names cannot collide between
    // tests.
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("zbozi.dbf"));
    DbfTable::create(path, Dbase3Columns(), kCp1250);
    {
        // The table is closed at the end of this block, before Rows opens the same file again to
        // read what reached the disk.
        DbfTable table(path, DbfTable::Access::ReadWrite, kCp1250);
        EXPECT_EQ(table.level(), DbfLevel::DBase3);
        EXPECT_EQ(table.version(), 0x83); // dBase III with a memo file
        // The memo file takes the table's name with the extension .dbt.
        EXPECT_EQ(table.memoFileName(), dir->filePath(QStringLiteral("zbozi.dbt")));
        // The first record covers text that needs cp1250, a decimal, a negative integer in an N
        // column, the leap day and a multi-line memo.
        table.append({DbfValue::ofText(QStringLiteral("Žluťoučký kůň")), DbfValue::ofNumber(*DbfDecimal::parse("1234.5")),
                      DbfValue::ofInteger(-12), DbfValue::ofDate(QDate(2024, 2, 29)), DbfValue::ofLogical(true),
                      DbfValue::ofText(QStringLiteral("Poznámka přes\r\nvíc řádků: ěščřžýáíé"))});
        // An all-null record, whose stored form is checked byte by byte below.
        table.append({DbfValue(), DbfValue(), DbfValue(), DbfValue(), DbfValue(), DbfValue()});
        // The Double 0.125 goes into the N column with 2 decimals and reads back as "0.13". 999999
        // fills all six places of the kusu column, and year 1 is still a valid date.
        table.append({DbfValue::ofText(QStringLiteral("dlouhá")), DbfValue::ofDouble(0.125), DbfValue::ofInteger(999999),
                      DbfValue::ofDate(QDate(1, 1, 1)), DbfValue::ofLogical(false),
                      DbfValue::ofText(QString(3000, u'ř'))}); // several memo blocks
    }
    // Null values read back as null, not as spaces, zeros or false.
    EXPECT_EQ(Rows(path), (QStringList{QStringLiteral("Žluťoučký kůň|1234.5|-12|2024-02-29|T|Poznámka přes\r\nvíc řádků: ěščřžýáíé"),
                                       QStringLiteral("-|-|-|-|-|-"),
                                       QStringLiteral("dlouhá|0.13|999999|0001-01-01|F|") + QString(3000, u'ř')}));

    // The bytes as the format has them: header, count, lengths, code page, records, end mark.
    const QByteArray bytes = ReadBytes(path);
    // 32 bytes of table header, one 32-byte descriptor for each of the six columns, and one
    // terminator byte: 225.
    const int headerLength = 32 + 6 * 32 + 1;
    // The deletion flag, then the column widths C20, N10, N6, D8, L1 and M10: 56 bytes.
    const int recordLength = 1 + 20 + 10 + 6 + 8 + 1 + 10;
    // Bytes 4 to 7 hold the record count, which is 3 after three appends.
    EXPECT_EQ(Le32At(bytes, 4), 3u);
    // Bytes 8 and 9 hold the header length as a little-endian 16-bit number.
    EXPECT_EQ(quint8(bytes[8]) | quint8(bytes[9]) << 8, headerLength);
    EXPECT_EQ(quint8(bytes[10]) | quint8(bytes[11]) << 8, recordLength);
    // Byte 29 holds the code page byte that create writes for the table made with kCp1250.
    EXPECT_EQ(quint8(bytes[29]), 0xC8);
    // 225 + 3 * 56 + 1 = 394 bytes: the header, three records and one end mark.
    EXPECT_EQ(bytes.size(), headerLength + 3 * recordLength + 1);
    EXPECT_EQ(bytes.back(), '\x1A');
    const QByteArray first = bytes.mid(headerLength, recordLength);
    // The cena column starts after the flag byte and the 20 name bytes. 1234.5 is right-aligned in
    // 10 places with exactly 2 decimals.
    EXPECT_EQ(first.mid(21, 10), QByteArray("   1234.50"));
    // The kusu column starts at 21 + 10 = 31 and keeps the minus sign inside its six places.
    EXPECT_EQ(first.mid(31, 6), QByteArray("   -12"));
    // The date starts at 31 + 6 = 37 and is stored as eight digits, year first.
    EXPECT_EQ(first.mid(37, 8), QByteArray("20240229"));
    // 13 characters take 13 bytes, one byte each in cp1250.
    EXPECT_EQ(first.mid(1, 13), QByteArray("\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2")); // cp1250
    const QByteArray blank = bytes.mid(headerLength + recordLength, recordLength);
    // The null record: a space for the deletion flag, 44 spaces for C, N, N and D (20 + 10 + 6 +
    // 8), '?' for the null logical and 10 spaces for the missing memo pointer.
    EXPECT_EQ(blank, QByteArray(" ") + QByteArray(44, ' ') + '?' + QByteArray(10, ' '));
}

TEST(DbfTable, VisualFoxProTablesNumberTheirKeysAndKeepTimesAndBinaryMemos)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("udalosti.dbf"));
    std::vector<DbfNewColumn> columns{{QStringLiteral("ident"), 'I', 0, 0, true},
                                      {QStringLiteral("zacatek"), 'T', 0, 0},
                                      {QStringLiteral("data"), 'M', 0, 0, false, true},
                                      {QStringLiteral("text"), 'M', 0, 0},
                                      {QStringLiteral("castka"), 'B', 0, 0}};
    EXPECT_EQ(DbfTable::levelFor(columns), DbfLevel::VisualFoxPro);
    DbfTable::create(path, columns, kCp1250);
    // The explicit length keeps the leading zero byte. The two 0x1A bytes, which end a memo in
    // dBase III, must survive in an .fpt memo.
    const QByteArray binary("\x00\x1A\x1A\xFF\x01", 5);
    {
        DbfTable table(path, DbfTable::Access::ReadWrite, kCp1250);
        // The table is opened with 0x31 in byte 0, and its memo file is .fpt, not .dbt.
        EXPECT_EQ(table.version(), 0x31);
        EXPECT_TRUE(table.memoFileName().endsWith(QStringLiteral("udalosti.fpt")));
        EXPECT_EQ(table.fields()[0].fieldClass, DbfFieldClass::AutoIncrement);
        EXPECT_EQ(table.fields()[2].fieldClass, DbfFieldClass::Blob);
        // The 77 given for the autoincrement column is not stored; the row reads back with key 1
        // from the counter. The time is 2 * 3600000 + 30 * 60000 + 15500 = 9015500 ms.
        table.append({DbfValue::ofInteger(77), DbfValue::ofDateTime(QDate(2024, 3, 31), 2 * 3600000 + 30 * 60000 + 15500),
                      DbfValue::ofBytes(binary), DbfValue::ofText(QStringLiteral("čas")), DbfValue::ofDouble(-0.1)});
        // The null key still gets 2. The null B column reads back as 0, not as null, while the
        // null T column reads back as null.
        table.append({DbfValue(), DbfValue(), DbfValue(), DbfValue(), DbfValue()});
    }
    {
        // The counter lives in the file: a new session goes on from it.
        DbfTable table(path, DbfTable::Access::ReadWrite, kCp1250);
        // The key 3 shows the counter carried over from the earlier session. A plain date in the T
        // column reads back with 0 ms, and the integer 5 in the B column reads back as the double
        // 5.
        table.append({DbfValue(), DbfValue::ofDate(QDate(1999, 12, 31)), DbfValue(), DbfValue(), DbfValue::ofInteger(5)});
    }
    EXPECT_EQ(Rows(path), (QStringList{QStringLiteral("1|2024-03-31 9015500|0x001a1aff01|čas|-0.1"),
                                       QStringLiteral("2|-|-|-|0"), QStringLiteral("3|1999-12-31 0|-|-|5")}));
}

TEST(DbfTable, ValuesThatDoNotFitFailNamingTheColumnAndLeaveTheFilesAsTheyWere)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("zbozi.dbf"));
    DbfTable::create(path, Dbase3Columns(), kCp1250);
    {
        DbfTable table(path, DbfTable::Access::ReadWrite, kCp1250);
        // One stored record with a memo gives both files contents to compare against after every
        // failed append.
        table.append({DbfValue::ofText(QStringLiteral("první")), DbfValue(), DbfValue(), DbfValue(), DbfValue(),
                      DbfValue::ofText(QStringLiteral("memo"))});
    }
    const QByteArray before = ReadBytes(path);
    const QByteArray memoBefore = ReadBytes(dir->filePath(QStringLiteral("zbozi.dbt")));
    // The column the bad value goes into, the value, and a piece of text the error message must
    // contain.
    struct Case
    {
        int column;
        DbfValue value;
        const char* message;
    };
    // 21 characters overflow C20. The second text has 22 characters and takes 22 bytes in cp1250.
    // '€' exists in windows-1250 and '☺' does not, so the message names only the latter. 10000000
    // with 2 decimals needs 11 places, and -100000 needs 7 places where kusu has 6. The last value
    // carries the two 0x1A bytes that end a dBase III memo.
    const Case cases[] = {
        {0, DbfValue::ofText(QString(21, u'x')), "sloupce NAZEV"},
        {0, DbfValue::ofText(QStringLiteral("ěščřžýáíé ščřžýáíé ěšč")), "má 22 B, sloupec pojme 20 B"},
        {0, DbfValue::ofText(QStringLiteral("€ i ☺")), "znak „☺“ nemá kódová stránka windows-1250"},
        {1, DbfValue::ofNumber(*DbfDecimal::parse("10000000")), "se nevejde do 10 znaků s 2 desetinnými místy"},
        {2, DbfValue::ofInteger(-100000), "sloupce KUSU"},
        {1, DbfValue::ofText(QStringLiteral("12")), "sloupec typu N takovou hodnotu nepojme"},
        {3, DbfValue::ofDateTime(QDate(2024, 1, 1), 1000), "pojme jen datum"},
        {4, DbfValue::ofInteger(1), "sloupec typu L"},
        {5, DbfValue::ofBytes(QByteArray("a\x1A\x1A" "b")), "dva bajty 0x1A"},
    };
    // The memo column holds a valid text in every case; the .dbt comparison at the end shows that
    // it was never written.
    for (const Case& c : cases) {
        std::vector<DbfValue> values(6);
        values[5] = DbfValue::ofText(QStringLiteral("ten by se zapsal jako první")); // memo checked first, stored last
        values[std::size_t(c.column)] = c.value;
        // Each case opens its own table, so what one failed append leaves in memory cannot affect
        // the next case.
        DbfTable table(path, DbfTable::Access::ReadWrite, kCp1250);
        const QString message = FailureOf([&] { table.append(values); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << c.message << ": " << message.toStdString();
        // The message also names the table file.
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        // The failed append did not raise the in-memory count either.
        EXPECT_EQ(table.recordCount(), 1u);
    }
    // After all the failures, the table file and the memo file match their bytes from before, byte
    // for byte.
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(ReadBytes(dir->filePath(QStringLiteral("zbozi.dbt"))), memoBefore);
}

TEST(DbfTable, AnAppendThatStoppedBeforeItsHeaderLeavesTheOldTableReadableAndIsNeverWrittenOver)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("zbozi.dbf"));
    DbfTable::create(path, Dbase3Columns(), kCp1250);
    {
        DbfTable table(path, DbfTable::Access::ReadWrite, kCp1250);
        table.append({DbfValue::ofText(QStringLiteral("a")), DbfValue(), DbfValue(), DbfValue(), DbfValue(),
                      DbfValue::ofText(QStringLiteral("první poznámka"))});
    }
    // What a crash between the record and the header leaves: a record and half of another behind
    // the counted one, the memo blocks of both written, the memo header not yet moved on.
    const QString memoPath = dir->filePath(QStringLiteral("zbozi.dbt"));
    // The first four bytes of a dBase III memo file hold the next free block. They are kept
    // unchanged so that the extra block lies beyond what the header allows.
    QByteArray memo = ReadBytes(memoPath);
    const QByteArray memoHeader = memo.left(4);
    // One more 512-byte block with a text ended by two 0x1A bytes, padded with zeros.
    memo += QByteArray("osiřelá poznámka\x1A\x1A").leftJustified(512, '\0');
    WriteBytes(memoPath, memo);
    QByteArray bytes = ReadBytes(path);
    // Removes the 0x1A end mark so that the extra bytes directly follow the counted record.
    bytes.chop(1);
    // One full 56-byte record (flag, "b" padded to 44, a null logical and memo pointer 2) and 30
    // bytes of a second one: 86 bytes behind the counted record, of which one record is whole.
    bytes += QByteArray(" ") + QByteArray("b").leftJustified(44, ' ') + "?" + QByteArray("         2") + QByteArray(30, 'x');
    WriteBytes(path, bytes);

    // The records the header counts read; what lies behind them is reported, and no append or
    // rewrite writes over it (the file cannot tell a crash's leftover from another program's rows).
    EXPECT_EQ(Rows(path), QStringList{QStringLiteral("a|-|-|-|-|první poznámka")});
    {
        DbfTable table(path, DbfTable::Access::ReadWrite, kCp1250);
        // takeDamage hands over what was found when the table opened and empties the list, so a
        // second call returns nothing.
        const QStringList damage = table.takeDamage();
        ASSERT_EQ(damage.size(), 1);
        EXPECT_TRUE(damage.first().contains(QStringLiteral("hlavička udává 1 záznamů, ale za nimi je v souboru ještě 86 B "
                                                           "(1 celých záznamů)")))
            << damage.first().toStdString();
        EXPECT_TRUE(table.takeDamage().isEmpty()) << "reported once";
        const QString message = FailureOf([&] {
            table.append({DbfValue::ofText(QStringLiteral("c")), DbfValue(), DbfValue(), DbfValue(), DbfValue(),
                          DbfValue::ofText(QStringLiteral("druhá poznámka"))});
        });
        // As long as the trailing bytes are there, append refuses to write.
        EXPECT_TRUE(message.contains(QStringLiteral("nezapisuje"))) << message.toStdString();
        // Rewrite is refused too, even when every change only deletes.
        EXPECT_TRUE(FailureOf([&] { table.rewrite([](const DbfRecord&, DbfRecordChange& change) {
                        change.remove = true;
                        return true;
                    }); }).contains(QStringLiteral("nezapisuje")));
    }
    // Neither refusal touched the table file or the memo header.
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(ReadBytes(memoPath).left(4), memoHeader);
}

// Damaged headers found when a table opens: a type byte that is no column type, and a record
// count that does not reach the end of the file, from one table made here.
TEST(DbfTable, DamagedHeadersAreReported)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("zbozi.dbf"));
    DbfTable::create(path, Dbase3Columns(), kCp1250);
    {
        DbfTable table(path, DbfTable::Access::ReadWrite, kCp1250);
        // Three records, so that lowering the count to one leaves two whole records behind it.
        for (const char* name : {"a", "b", "c"})
            table.append({DbfValue::ofText(QString::fromLatin1(name)), DbfValue(), DbfValue(), DbfValue(), DbfValue(), DbfValue()});
    }
    const QByteArray good = ReadBytes(path);
    struct Case
    {
        const char* what;
        int at;
        char byte;
        const char* message; // of opening; empty: it opens, and this is what it reports
        const char* report;
    };
    // A column descriptor starts at 32 + 32 * index, and its type byte is at offset 11 within it.
    // A count of 1 leaves 2 * 56 bytes of records plus the end mark: 113 bytes.
    const Case cases[] = {
        {"type byte of the second column zeroed", 32 + 32 + 11, '\0', "sloupec CENA má neznámý typ (bajt 0x00)", ""},
        {"type byte of the first column a letter of no level", 32 + 11, 'Z', "sloupec NAZEV má neznámý typ (bajt 0x5a)", ""},
        {"header counts one record of three", 4, '\x01', "", "hlavička udává 1 záznamů, ale za nimi je v souboru ještě 113 B (2 celých záznamů)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the intact file, so only one byte differs.
        QByteArray bytes = good;
        bytes[c.at] = c.byte;
        WriteBytes(path, bytes);
        // A non-empty message means opening itself must fail. An empty one means the table opens,
        // and the case is checked against its damage report instead.
        if (*c.message) {
            const QString message = FailureOf([&] { DbfTable table(path, DbfTable::Access::Read, kCp1250); });
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
            continue;
        }
        DbfTable table(path, DbfTable::Access::ReadWrite, kCp1250);
        // Only the records the header counts are read.
        EXPECT_EQ(Rows(table), QStringList{QStringLiteral("a|-|-|-|-|-")});
        const QString report = table.takeDamage().join(u'\n');
        EXPECT_TRUE(report.contains(QString::fromUtf8(c.report))) << report.toStdString();
        EXPECT_THROW(table.append(std::vector<DbfValue>(6)), DbfError);
        EXPECT_EQ(ReadBytes(path), bytes);
    }
}

TEST(DbfTable, RewritesChangeAndDeleteRecordsThroughANewFile)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("zbozi.dbf"));
    DbfTable::create(path, Dbase3Columns(), kCp1250);
    // Unusual permissions let the end of the test show that the file made by a rewrite gets the
    // old file's mode bits.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    {
        DbfTable table(path, DbfTable::Access::ReadWrite, kCp1250);
        for (const char* name : {"a", "b", "c"}) {
            // The integer 1 goes into the cena column and reads back as "1".
            table.append({DbfValue::ofText(QString::fromLatin1(name)), DbfValue::ofInteger(1), DbfValue(), DbfValue(),
                          DbfValue(), DbfValue::ofText(QStringLiteral("poznámka ") + QString::fromLatin1(name))});
        }
    }
    // The inode tells whether the path still names the same file or a new one that was renamed
    // over it.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    {
        // Nothing changes: the file is not replaced.
        DbfTable table(path, DbfTable::Access::ReadWrite, kCp1250);
        // When every callback returns false, rewrite reports 0 changed records.
        EXPECT_EQ(table.rewrite([](const DbfRecord&, DbfRecordChange&) { return false; }), 0);
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        // The same inode: the file was not replaced.
        EXPECT_EQ(after.st_ino, before.st_ino);

        // A callback that returns true makes the record count as changed. Setting remove marks the
        // record deleted; it stays in the file with the "*" mark.
        const int changed = table.rewrite([&](const DbfRecord& record, DbfRecordChange& change) {
            const QString name = record.value(0).text;
            if (name == QLatin1String("a")) {
                change.remove = true;
                return true;
            }
            if (name == QLatin1String("c")) {
                // values has one entry per column. Entries left null keep the old value, as the
                // name "c" still read afterwards shows.
                change.values.resize(table.fields().size());
                // 99.999 does not fit 2 decimals and reads back as "100".
                change.values[1] = DbfValue::ofNumber(*DbfDecimal::parse("99.999"));
                change.values[5] = DbfValue::ofText(QStringLiteral("nová poznámka"));
                return true;
            }
            return false;
        });
        EXPECT_EQ(changed, 2);
        // The table carries on with the new file.
        table.append({DbfValue::ofText(QStringLiteral("d")), DbfValue(), DbfValue(), DbfValue(), DbfValue(), DbfValue()});
        // Deleted records are offered no more.
        int offered = 0;
        // Only b, c and d are offered: the deleted a is skipped.
        table.rewrite([&](const DbfRecord&, DbfRecordChange&) {
            ++offered;
            return false;
        });
        EXPECT_EQ(offered, 3);
    }
    EXPECT_EQ(Rows(path), (QStringList{QStringLiteral("*a|1|-|-|-|poznámka a"), QStringLiteral("b|1|-|-|-|poznámka b"),
                                       QStringLiteral("c|100|-|-|-|nová poznámka"), QStringLiteral("d|-|-|-|-|-")}));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // After the two changing rewrites, the path names a new file.
    EXPECT_NE(after.st_ino, before.st_ino);
    // Only the permission bits are compared, not the file type bits.
    EXPECT_EQ(after.st_mode & 0777, before.st_mode & 0777);
    EXPECT_EQ(QDir(dir->path()).entryList(QDir::Files).size(), 2); // no temporary file left
}

TEST(DbfTable, ARewriteThatFailsLeavesTheOldFile)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("zbozi.dbf"));
    DbfTable::create(path, Dbase3Columns(), kCp1250);
    // The table stays open for the whole test, so the failing rewrite runs on the same object that
    // made the appends.
    DbfTable table(path, DbfTable::Access::ReadWrite, kCp1250);
    for (const char* name : {"a", "b"})
        table.append({DbfValue::ofText(QString::fromLatin1(name)), DbfValue(), DbfValue(), DbfValue(), DbfValue(), DbfValue()});
    const QByteArray before = ReadBytes(path);
    const QString message = FailureOf([&] {
        table.rewrite([&](const DbfRecord& record, DbfRecordChange& change) {
            // Both records are marked changed; the failure comes at the second one, after the
            // first was already changed.
            change.values.resize(table.fields().size());
            // The first record changes, the second one's value does not fit.
            change.values[0] = DbfValue::ofText(record.value(0).text == QLatin1String("a") ? QStringLiteral("x")
                                                                                          : QString(30, u'y'));
            return true;
        });
    });
    // The error names the column whose value did not fit.
    EXPECT_TRUE(message.contains(QStringLiteral("sloupce NAZEV"))) << message.toStdString();
    // The old file still has its old bytes, including the first record's old name.
    EXPECT_EQ(ReadBytes(path), before);
    // Only the .dbf and .dbt remain, so no temporary file from the rewrite is left behind.
    EXPECT_EQ(QDir(dir->path()).entryList(QDir::Files).size(), 2);
}

TEST(DbfTable, CreatingRefusesWhatTheFormatCannotHoldAndTablesThatExist)
{
    auto dir = ScratchDir();
    // An existing file whose name differs only in case must block create.
    WriteBytes(dir->filePath(QStringLiteral("ADRESY.DBF")), QByteArray("x"));
    struct Case
    {
        QString file;
        std::vector<DbfNewColumn> columns;
        QByteArray codec;
        const char* message;
    };
    // Names longer than 10 characters, names with a space, and names that repeat in another case
    // are refused. So are C lengths of 0 and 255, decimals that leave too few places, types with
    // no writer, and a multi-byte codec.
    const Case cases[] = {
        {QStringLiteral("adresy.dbf"), {{QStringLiteral("a"), 'C', 5}}, kCp1250, "tabulka už existuje"},
        {QStringLiteral("t.dbf"), {}, kCp1250, "nemá žádný sloupec"},
        {QStringLiteral("t.dbf"), {{QStringLiteral("prilisdlouhe"), 'C', 5}}, kCp1250, "„prilisdlouhe“ není 1 až 10"},
        {QStringLiteral("t.dbf"), {{QStringLiteral("a b"), 'C', 5}}, kCp1250, "„a b“"},
        {QStringLiteral("t.dbf"), {{QStringLiteral("a"), 'C', 5}, {QStringLiteral("A"), 'N', 5}}, kCp1250, "A je v ní dvakrát"},
        {QStringLiteral("t.dbf"), {{QStringLiteral("a"), 'C', 0}}, kCp1250, "má délku 0"},
        {QStringLiteral("t.dbf"), {{QStringLiteral("a"), 'C', 255}}, kCp1250, "má délku 255"},
        {QStringLiteral("t.dbf"), {{QStringLiteral("a"), 'N', 5, 4}}, kCp1250, "5 a 4 desetinných míst"},
        {QStringLiteral("t.dbf"), {{QStringLiteral("a"), '@', 8}}, kCp1250, "typ @"},
        {QStringLiteral("t.dbf"), {{QStringLiteral("a"), 'C', 5}}, QByteArray("UTF-8"), "kódovou stránku UTF-8"},
    };
    for (const Case& c : cases) {
        // Each case creates a table in the same directory.
        const QString message = FailureOf([&] { DbfTable::create(dir->filePath(c.file), c.columns, c.codec); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << c.message << ": " << message.toStdString();
    }
    // Only the file written at the start is there, so no failed create leaves a file behind.
    EXPECT_EQ(QDir(dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("ADRESY.DBF")});
}

TEST(DbfTable, NamesAreFoundInAnyCaseAndTheMemoFileWithThem)
{
    auto dir = ScratchDir();
    // An uppercase table name gets an uppercase memo extension: .DBT.
    DbfTable::create(dir->filePath(QStringLiteral("ADRESY.DBF")), Dbase3Columns(), kCp1250);
    EXPECT_TRUE(QFileInfo::exists(dir->filePath(QStringLiteral("ADRESY.DBT"))));
    // FindFileIgnoringCase returns the path with the name as it is on disk, or an empty string
    // when there is no match.
    const QString found = FindFileIgnoringCase(dir->path(), QStringLiteral("adresy.dbf"));
    EXPECT_EQ(found, dir->filePath(QStringLiteral("ADRESY.DBF")));
    EXPECT_TRUE(FindFileIgnoringCase(dir->path(), QStringLiteral("jine.dbf")).isEmpty());
    DbfTable table(found, DbfTable::Access::Read, kCp1250);
    // The memo name is derived from the table's own name, in its own case.
    EXPECT_EQ(table.memoFileName(), dir->filePath(QStringLiteral("ADRESY.DBT")));
    // findField also ignores case, and it returns -1 for an unknown name.
    EXPECT_EQ(table.findField(QStringLiteral("Nazev")), 0);
    EXPECT_EQ(table.findField(QStringLiteral("nic")), -1);
}

// ------------------------------------------------------------------------------------------------
// Files of the levels no peer here writes, built byte by byte

TEST(DbfTable, Dbase4TablesReadAndAppendMemosWithTheirBlockHeaders)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("d4.dbf"));
    // The first record is live, with memo block 1 and binary block 2. The second is deleted and
    // has blank pointers. The last argument sets the table's own code page byte, and that byte,
    // not the kCp1250 passed on opening, decides the codec (IBM852 below).
    WriteBytes(path, RawTable(0x8B, {{"JMENO", 'C', 5}, {"POZN", 'M', 10}, {"DATA", 'B', 10}},
                              {QByteArray(" ") + "Eva  " + "         1" + "         2", QByteArray("*") + "Jan  " + QByteArray(20, ' ')}, 0x64));
    // dBase IV memo file, blocks of 64 bytes: the header, then a text and a binary value.
    QByteArray memo(64 * 3, '\0');
    // Byte 0 holds the next free block (3, after the header block and two used ones), and byte 20
    // holds the block size of 64.
    memo[0] = 3;
    memo[20] = 64;
    // Each value block starts with the FF FF 08 00 mark and a little-endian length that counts the
    // 8-byte block header: 0x0E = 14, so 6 bytes of text.
    const QByteArray text("\xFF\xFF\x08\x00\x0E\x00\x00\x00\xE7\x9F\xA1\x9C\x85\xB5", 14); // cp852 "ščíťůÁ"
    memo.replace(64, text.size(), text);
    // Length 11 gives 3 data bytes. Because the length is stored, the 0x1A bytes are kept as data
    // rather than ending the memo.
    const QByteArray blob("\xFF\xFF\x08\x00\x0B\x00\x00\x00\x00\x1A\x1A", 11);
    memo.replace(128, blob.size(), blob);
    WriteBytes(dir->filePath(QStringLiteral("d4.dbt")), memo);
    {
        DbfTable table(path, DbfTable::Access::ReadWrite, kCp1250);
        EXPECT_EQ(table.level(), DbfLevel::DBase4);
        EXPECT_EQ(table.codec(), QByteArray("IBM852"));
        // The deleted record still reads, with the "*" mark; its blank pointers read as null.
        EXPECT_EQ(Rows(table), (QStringList{QStringLiteral("Eva|ščíťůÁ|0x001a1a"), QStringLiteral("*Jan|-|-")}));
        table.append({DbfValue::ofText(QStringLiteral("Ola")), DbfValue::ofText(QStringLiteral("nová")), DbfValue()});
    }
    const QByteArray after = ReadBytes(dir->filePath(QStringLiteral("d4.dbt")));
    // The new memo goes into free block 3 at 3 * 64 = 192 with the same block header: a length of
    // 12 = 8 + 4 bytes of "nová" in IBM852.
    EXPECT_EQ(after.mid(192, 12), QByteArray("\xFF\xFF\x08\x00\x0C\x00\x00\x00nov\xA0", 12));
    // The next free block has moved on to 4.
    EXPECT_EQ(after.left(4), QByteArray("\x04\x00\x00\x00", 4));
    EXPECT_EQ(Rows(path).last(), QStringLiteral("Ola|nová|-"));
}

TEST(DbfTable, Dbase7IntegersDoublesAndKeysAreReadAndTheKeysNumbered)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("d7.dbf"));
    // Big-endian with the sign bit flipped: 5 -> 80 00 00 05, -2 -> 7F FF FF FE. Doubles: 1.5 ->
    // BF F8 00.. (sign bit set), -2.0 -> every bit of C0 00.. inverted.
    QByteArray first(" ");
    // ID 1, POCET 5, CENA 1.5 and eight zero bytes in the unsupported KDY column.
    first += QByteArray("\x80\x00\x00\x01", 4) + QByteArray("\x80\x00\x00\x05", 4) +
             QByteArray("\xBF\xF8\x00\x00\x00\x00\x00\x00", 8) + QByteArray(8, '\0');
    QByteArray second(" ");
    // ID 2, POCET -2, CENA -2.0, and KDY bytes that are neither null nor readable, used below to
    // show they are kept.
    second += QByteArray("\x80\x00\x00\x02", 4) + QByteArray("\x7F\xFF\xFF\xFE", 4) +
              QByteArray("\x3F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) + QByteArray("\x42\x00\x00\x00\x00\x00\x00\x00", 8);
    QByteArray file = RawTable(0x04, {{"ID", '+', 4}, {"POCET", 'I', 4}, {"CENA", 'O', 8}, {"KDY", '@', 8}}, {first, second});
    // In the dBase 7 layout, the descriptors start at 68, and byte 40 of the first one holds ID's
    // counter.
    file[68 + 40] = 3; // the key counter of ID: the next record gets 3
    WriteBytes(path, file);
    {
        DbfTable table(path, DbfTable::Access::ReadWrite, kCp1250);
        EXPECT_EQ(table.level(), DbfLevel::DBase7);
        // A column type that cannot be read is marked Unsupported and reads as null ("-").
        EXPECT_EQ(table.fields()[3].fieldClass, DbfFieldClass::Unsupported);
        EXPECT_EQ(Rows(table), (QStringList{QStringLiteral("1|5|1.5|-"), QStringLiteral("2|-2|-2|-")}));
        // A column of a type we do not write keeps a rewrite from nothing but blocks an append.
        const QString message = FailureOf([&] {
            // Append refuses the table because of the unsupported column, even though the value
            // given for KDY is null.
            table.append({DbfValue(), DbfValue::ofInteger(1), DbfValue(), DbfValue()});
        });
        EXPECT_TRUE(message.contains(QStringLiteral("sloupce typu @ (KDY) neumíme zapisovat"))) << message.toStdString();
        // Rewrite leaves the unsupported column's bytes untouched, so it still works: POCET is
        // multiplied by 10 and CENA is negated.
        table.rewrite([&](const DbfRecord& record, DbfRecordChange& change) {
            change.values.resize(4);
            change.values[1] = DbfValue::ofInteger(record.value(1).integer * 10);
            change.values[2] = DbfValue::ofDouble(-record.value(2).real);
            return true;
        });
    }
    const QByteArray after = ReadBytes(path);
    // A 68-byte header, 48-byte descriptors for four columns, and a terminator: 261.
    const int headerLength = 68 + 4 * 48 + 1;
    // Records take 1 + 4 + 4 + 8 + 8 = 25 bytes, and KDY starts at 17 within a record.
    EXPECT_EQ(after.mid(headerLength + 25 + 17, 8), second.right(8)); // the time stamp's bytes are kept
    EXPECT_EQ(Rows(path), (QStringList{QStringLiteral("1|50|-1.5|-"), QStringLiteral("2|-20|2|-")}));
}

TEST(DbfTable, VisualFoxProNullFlagsCurrencyAndIntegers)
{
    auto dir = ScratchDir();
    const QString path = dir->filePath(QStringLiteral("vfp.dbf"));
    // CENA and POCET nullable: bits 0 and 1 of _NullFlags.
    QByteArray first(" ");
    // N "12.50", I 7 little-endian, Y 0xC350 = 50000 read as 5 (four implied decimals), and null
    // flags 0.
    first += QByteArray("   12.50") + QByteArray("\x07\x00\x00\x00", 4) + QByteArray("\x50\xC3\x00\x00\x00\x00\x00\x00", 8) + '\x00';
    QByteArray second(" ");
    // Null flags 0x03 set bits 0 and 1, so CENA and POCET read as null whatever their bytes hold.
    // The currency ...FF88 is -120, which reads as -0.012.
    second += QByteArray("        ") + QByteArray("\xFF\xFF\xFF\xFF", 4) + QByteArray("\x88\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) + '\x03';
    // Flag 0x02 makes CENA and POCET nullable. They get bits 0 and 1 of _NullFlags in column
    // order, and the flags column is not given a bit.
    WriteBytes(path, RawTable(0x30,
                              {{"CENA", 'N', 8, 2, 0x02}, {"POCET", 'I', 4, 0, 0x02}, {"KASA", 'Y', 8}, {"_NullFlags", '0', 1, 0, 0x05}},
                              {first, second}));
    {
        DbfTable table(path, DbfTable::Access::ReadWrite, kCp1250);
        EXPECT_EQ(table.fields()[0].nullBit, 0);
        EXPECT_EQ(table.fields()[1].nullBit, 1);
        // _NullFlags is still a field, and it reads as "-".
        EXPECT_EQ(Rows(table), (QStringList{QStringLiteral("12.5|7|5|-"), QStringLiteral("-|-|-0.012|-")}));
        table.append({DbfValue(), DbfValue::ofInteger(-3), DbfValue::ofNumber(*DbfDecimal::parse("1.23456")), DbfValue()});
    }
    const QByteArray after = ReadBytes(path);
    // The Visual FoxPro header carries 263 bytes after the terminator, so the first record starts
    // at 32 + 128 + 1 + 263 = 424.
    const int headerLength = 32 + 4 * 32 + 1 + 263;
    // The third record, at 2 * 22 bytes, holds a null CENA as 8 spaces, -3 as FD FF FF FF, and
    // 1.23456 rounded to 12346 = 0x303A. Its null flags are 0x01, so only CENA is null.
    EXPECT_EQ(after.mid(headerLength + 2 * 22, 22),
              QByteArray(" ") + QByteArray(8, ' ') + QByteArray("\xFD\xFF\xFF\xFF", 4) +
                  QByteArray("\x3A\x30\x00\x00\x00\x00\x00\x00", 8) + '\x01');
    // The currency rounding to four decimals shows when the value is read back.
    EXPECT_EQ(Rows(path).last(), QStringLiteral("-|-3|1.2346|-"));
}

// ------------------------------------------------------------------------------------------------
// Damaged files

TEST(DbfTable, DamagedFilesFailWithAMessageNamingTheFile)
{
    auto dir = ScratchDir();
    const std::vector<RawColumn> columns{{"JMENO", 'C', 4}, {"CISLO", 'N', 3}};
    const QByteArray good = RawTable(0x03, columns, {QByteArray(" Eva  12"), QByteArray(" Jan   7")});
    // 32 bytes of header, two descriptors and the terminator: 97. Each record is 1 + 4 + 3 = 8
    // bytes.
    const int headerLength = 32 + 2 * 32 + 1;
    // Returns a copy of the good file with the bytes at an offset overwritten, so each case has
    // exactly one damage.
    auto patched = [&](int at, const QByteArray& bytes) {
        QByteArray file = good;
        file.replace(at, bytes.size(), bytes);
        return file;
    };
    struct Case
    {
        const char* name;
        QByteArray file;
        const char* message;
    };
    // Offsets: 8 holds the header length and 10 the record length, 4 the count and 29 the code
    // page byte. 32 is the first descriptor and 64 the second; +11 is its type byte and +17 its
    // decimals byte. Records start after 97, where CISLO begins 5 bytes into the first record and
    // 8 + 5 bytes into the second.
    const Case cases[] = {
        {"short", good.left(20), "je kratší než hlavička"},
        {"version", patched(0, QByteArray("\x07")), "neznámá verze 0x07"},
        {"header longer than file", patched(8, QByteArray("\xFF\x7F", 2)), "hlavička udává svou délku 32767 B"},
        {"header too short", patched(8, QByteArray("\x10\x00", 2)), "hlavička udává svou délku 16 B"},
        {"no end of columns", patched(headerLength - 1, QByteArray(" ")), "nemá zakončení"},
        {"no columns", patched(32, QByteArray("\x0D")), "nemá žádný sloupec"},
        {"record too short", patched(10, QByteArray("\x05\x00", 2)), "délku záznamu 5 B, sloupce potřebují 8 B"},
        {"record count", patched(4, QByteArray("\x40\x42\x0F\x00", 4)), "1000000 záznamů po 8 B, soubor jich obsahuje jen 2"},
        {"huge record count", patched(4, QByteArray("\xFF\xFF\xFF\xFF", 4)), "4294967295 záznamů"},
        {"date length", patched(32 + 11, QByteArray("D")), "sloupec JMENO typu D má délku 4 B"},
        {"decimals", patched(64 + 17, QByteArray("\x09")), "sloupec CISLO typu N má délku 3 B a 9"},
        {"no name", patched(32, QByteArray(11, '\0')), "sloupec na 1. místě nemá jméno"},
        {"twice", patched(64, QByteArray("JMENO\0", 6)), "sloupec JMENO je v ní dvakrát"},
        {"code page", patched(29, QByteArray("\x68")), "ovladač jazyka 0x68"},
        {"number", patched(headerLength + 5, QByteArray("1x2")), "záznam 1, sloupec CISLO: „1x2“ není číslo"},
        {"overflow marks", patched(headerLength + 8 + 5, QByteArray("***")), "záznam 2, sloupec CISLO: „***“ není číslo"},
    };
    for (const Case& c : cases) {
        // Each case writes its own file named after it, so the path check below tells the cases
        // apart.
        const QString path = dir->filePath(QString::fromLatin1(c.name).replace(u' ', u'_') + QStringLiteral(".dbf"));
        WriteBytes(path, c.file);
        // Rows opens the table and reads every record, so damage to a header and damage to a value
        // both end up in the message.
        const QString message = FailureOf([&] { Rows(path); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << c.name << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(path)) << c.name << ": " << message.toStdString();
    }
}

TEST(DbfTable, DamagedValuesAndMemosFailNamingTheRecordAndTheFile)
{
    auto dir = ScratchDir();
    struct Case
    {
        const char* name;
        unsigned char version;
        std::vector<RawColumn> columns;
        QByteArray record;
        QByteArray memo; // empty: no memo file
        const char* message;
    };
    // A dBase III memo: byte 0 gives 2 as the next free block, and block 1 at 512 holds "ahoj"
    // ended by two 0x1A bytes.
    QByteArray dbase3Memo(1024, '\0');
    dbase3Memo[0] = 2;
    dbase3Memo.replace(512, 6, QByteArray("ahoj\x1A\x1A"));
    // An .fpt memo with a 512-byte header and 64-byte blocks. The next free block and the block
    // size are big-endian (bytes 0 to 3 and 6 to 7), and block 8 starts at 8 * 64 = 512.
    QByteArray foxMemo(512 + 64, '\0');
    foxMemo[3] = 9;
    foxMemo[7] = 64;
    foxMemo.replace(512, 8, QByteArray("\x00\x00\x00\x01\x00\x00\x10\x00", 8)); // 4096 bytes said, 56 there
    QByteArray foxNoBlockSize = foxMemo;
    // A zeroed block size leaves no way to turn a block number into an offset.
    foxNoBlockSize[7] = 0;
    QByteArray dbase4Memo(1024, '\0');
    // A dBase IV block at 512 whose little-endian length says 4096 bytes, in a file of 1024 bytes.
    dbase4Memo.replace(512, 8, QByteArray("\xFF\xFF\x08\x00\x00\x10\x00\x00", 8)); // 4096 bytes said
    QByteArray dbase4NoMark = dbase4Memo;
    // Overwriting the first mark byte leaves the block without the FF FF 08 00 mark.
    dbase4NoMark[512] = 'x';
    // The month 13 is not a date, and 'X' is not a logical value. Pointer 7 lies past the two
    // blocks. Block 0 is an empty memo and reads without error. An .fpt pointer 2 points at byte
    // 128, inside the header. The datetime gives a day number of 1 and a time of FFFFFFFF.
    const Case cases[] = {
        {"date", 0x03, {{"KDY", 'D', 8}}, QByteArray(" 20241341"), {}, "záznam 1, sloupec KDY: „20241341“ není datum"},
        {"logical", 0x03, {{"ANO", 'L', 1}}, QByteArray(" X"), {}, "bajt 0x58 není logická hodnota"},
        {"memo missing", 0x83, {{"POZN", 'M', 10}}, QByteArray("          1"), {}, "chybí soubor poznámek"},
        {"memo past end", 0x83, {{"POZN", 'M', 10}}, QByteArray("          7"), dbase3Memo, "ukazuje na blok 7 mimo soubor poznámek"},
        {"memo block zero", 0x83, {{"POZN", 'M', 10}}, QByteArray("          0"), dbase3Memo, ""},
        {"memo pointer", 0x83, {{"POZN", 'M', 10}}, QByteArray("         -1"), dbase3Memo, "„-1“ není číslo bloku poznámky"},
        {"fox length", 0x30, {{"POZN", 'M', 4}}, QByteArray(" \x08\x00\x00\x00", 5), foxMemo, "má 4096 B a přesahuje konec souboru"},
        {"fox block size", 0x30, {{"POZN", 'M', 4}}, QByteArray(" \x08\x00\x00\x00", 5), foxNoBlockSize, "velikost bloku 0 B"},
        {"fox into header", 0x30, {{"POZN", 'M', 4}}, QByteArray(" \x02\x00\x00\x00", 5), foxMemo, "ukazuje na blok 2 mimo"},
        {"dbase4 length", 0x8B, {{"POZN", 'M', 10}}, QByteArray("          1"), dbase4Memo, "má 4096 B a přesahuje konec"},
        {"dbase4 mark", 0x8B, {{"POZN", 'M', 10}}, QByteArray("          1"), dbase4NoMark, "nezačíná značkou poznámky"},
        {"datetime", 0x30, {{"KDY", 'T', 8}}, QByteArray(" \x01\x00\x00\x00\xFF\xFF\xFF\xFF", 9), {}, "nejsou datum a čas"},
    };
    for (const Case& c : cases) {
        const QString base = QString::fromLatin1(c.name).replace(u' ', u'_');
        const QString path = dir->filePath(base + QStringLiteral(".dbf"));
        WriteBytes(path, RawTable(c.version, c.columns, {c.record}));
        // Version 0x30 tables keep their memo in .fpt, and the others here in .dbt.
        const bool fox = c.version == 0x30;
        const QString memoPath = dir->filePath(base + (fox ? QStringLiteral(".fpt") : QStringLiteral(".dbt")));
        // With no memo bytes given, no memo file is written, which is what the "memo missing" case
        // relies on.
        if (!c.memo.isEmpty())
            WriteBytes(memoPath, c.memo);
        QString message;
        try {
            // When reading succeeds, the case must be one that expects no error; either way the
            // loop moves on to the next case.
            message = Rows(path).join(u'/');
            if (*c.message)
                ADD_FAILURE() << c.name << " gave rows " << message.toStdString();
            continue;
        } catch (const DbfError& e) {
            message = e.message();
        }
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << c.name << ": " << message.toStdString();
        // A memo error may name the memo file instead of the table.
        EXPECT_TRUE(message.contains(path) || message.contains(memoPath)) << c.name << ": " << message.toStdString();
    }
}
