// Table files in the data-packet layout: every value type written and read back, the bytes of a
// small packet against a file written by hand, Python's own XML reader as an independent reader of
// what we write, files in windows-1250, and each kind of damage refused with its file and line.
#include "datapacket.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace beacon::datapacket;

namespace {

using beacon::testfiles::ReadBytesOrEmpty;
using beacon::testfiles::RunPython;

// Only the attributes the tests set are filled; packetType, subtype and otherAttributes stay
// empty, so a written FIELD carries just what its FieldType and these numbers imply.
Field MakeField(const char* name, FieldType type, int width = 0, int decimals = 0, bool required = false)
{
    Field field;
    field.name = QString::fromLatin1(name);
    field.type = type;
    field.width = width;
    field.decimals = decimals;
    field.required = required;
    return field;
}

// One column of every type and two rows: one with every value, one of NULLs.
DataPacket EveryType()
{
    DataPacket packet;
    packet.fields = {
        MakeField("ident", FieldType::AutoInc, 0, 0, true), MakeField("nazev", FieldType::String, 40),
        MakeField("pocet", FieldType::SmallInt),           MakeField("cislo", FieldType::Integer),
        MakeField("slovo", FieldType::Word),               MakeField("velke", FieldType::LargeInt),
        MakeField("ano", FieldType::Boolean),              MakeField("castka", FieldType::Float, 15, 2),
        MakeField("mena", FieldType::Currency),            MakeField("bcd", FieldType::Bcd, 18, 4),
        MakeField("datum", FieldType::Date),               MakeField("cas", FieldType::Time),
        MakeField("kdy", FieldType::DateTime),             MakeField("poznamka", FieldType::Memo),
        MakeField("format", FieldType::FormattedMemo),     MakeField("data", FieldType::Blob),
    };
    // Each value sits at an edge. SmallInt is at -32768, Integer at 2147483647, Word at 65535, and
    // LargeInt is one above the qint64 minimum. The string holds every character XML must escape,
    // the memo holds CR, LF and tab, and the formatted memo has spaces at both ends. 0.1 has no
    // exact double, so the shortest round-trip text is tested. The blob's explicit length of 10
    // keeps its leading zero byte and everything after it.
    Row full = {qint64(7),
                QStringLiteral("Žluťoučký kůň \"a\" <b> & 'c'"),
                qint64(-32768),
                qint64(2147483647),
                qint64(65535),
                qint64(-9223372036854775807LL),
                true,
                12.5,
                0.1,
                -1234.5678,
                Value(QDate(2024, 1, 5)),
                Value(QTime(10, 30, 15, 250)),
                Value(QDateTime(QDate(2024, 3, 31), QTime(2, 30), Qt::UTC)), // a time the local clock skips
                QStringLiteral("první řádek\r\n\tdruhý řádek\n"),
                QStringLiteral("  mezery na krajích  "),
                QByteArray("\x00\x01\xFF binary", 10)};
    packet.rows.push_back(full);
    packet.rows.push_back(packet.NewRow());
    // Set above the largest ident (7), so reading has no reason to raise it and the final check at
    // the end can expect exactly 8.
    packet.nextAutoInc = 8;
    return packet;
}

QString Message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const PacketError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(DataPacket, EveryTypeReadsBackAsWritten)
{
    // Goes through a real file, so Save's temporary-and-rename path and Load's encoding detection
    // are both exercised, not just WriteBytes and Read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xml"));
    const DataPacket written = EveryType();
    written.Save(path);
    const DataPacket read = DataPacket::Load(path);

    ASSERT_EQ(read.fields.size(), written.fields.size());
    for (std::size_t i = 0; i < written.fields.size(); ++i) {
        SCOPED_TRACE(written.fields[i].name.toStdString());
        EXPECT_EQ(read.fields[i].name, written.fields[i].name);
        EXPECT_EQ(read.fields[i].type, written.fields[i].type);
        EXPECT_EQ(read.fields[i].width, written.fields[i].width);
        EXPECT_EQ(read.fields[i].decimals, written.fields[i].decimals);
        EXPECT_EQ(read.fields[i].required, written.fields[i].required);
        // std::variant equality needs the same alternative as well as an equal value, so a cell
        // read back as, say, a QString instead of a QDate fails here.
        EXPECT_TRUE(read.rows[0][i] == written.rows[0][i]);
        EXPECT_TRUE(IsNull(read.rows[1][i]));
    }
    EXPECT_EQ(read.nextAutoInc, 8);
}

TEST(DataPacket, SmallPacketMatchesHandWrittenBytes)
{
    DataPacket packet;
    packet.fields = {MakeField("ident", FieldType::AutoInc), MakeField("nazev", FieldType::String, 20, 0, true),
                     MakeField("castka", FieldType::Float, 15, 2), MakeField("datum", FieldType::DateTime)};
    packet.rows.push_back({qint64(1), QStringLiteral("Řádek 1\nA&B"), 1.25, Value(QDateTime(QDate(2024, 1, 5), QTime(10, 30), Qt::UTC))});
    packet.rows.push_back({qint64(2), Value(), Value(), Value()});
    packet.nextAutoInc = 3;
    // Fixes the exact layout. Attributes that are zero or false (WIDTH, DECIMALS, required) are
    // left out. A NULL cell writes no attribute at all, so the second row carries only ident. The
    // line break in the text becomes a character reference, and the time 10:30 becomes 10:30:00
    // followed by three millisecond digits.
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                "<DATAPACKET Version=\"2.0\">\n"
                                "<METADATA>\n"
                                "<FIELDS>\n"
                                "<FIELD attrname=\"ident\" fieldtype=\"i4\" SUBTYPE=\"Autoinc\"/>\n"
                                "<FIELD attrname=\"nazev\" fieldtype=\"string\" WIDTH=\"20\" required=\"true\"/>\n"
                                "<FIELD attrname=\"castka\" fieldtype=\"r8\" WIDTH=\"15\" DECIMALS=\"2\"/>\n"
                                "<FIELD attrname=\"datum\" fieldtype=\"dateTime\"/>\n"
                                "</FIELDS>\n"
                                "<PARAMS AUTOINCVALUE=\"3\"/>\n"
                                "</METADATA>\n"
                                "<ROWDATA>\n"
                                "<ROW ident=\"1\" nazev=\"\xC5\x98\xC3\xA1\x64\x65k 1&#10;A&amp;B\" castka=\"1.25\" datum=\"20240105T10:30:00000\"/>\n"
                                "<ROW ident=\"2\"/>\n"
                                "</ROWDATA>\n"
                                "</DATAPACKET>\n";
    EXPECT_EQ(packet.WriteBytes(), expected);
}

TEST(DataPacket, PythonReadsWhatWeWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xml"));
    EveryType().Save(path);
    // The script prints a Python repr of a tuple. repr escapes an apostrophe inside single quotes
    // and writes CR, LF and tab as escapes, which is why the expected texts below carry doubled
    // backslashes.
    const QString script = QStringLiteral(
        "import sys, xml.etree.ElementTree as ET\n"
        "root = ET.parse(sys.argv[1]).getroot()\n"
        "fields = [f.get('attrname') + ':' + f.get('fieldtype') for f in root.find('METADATA/FIELDS')]\n"
        "rows = root.findall('ROWDATA/ROW')\n"
        "sys.stdout.buffer.write(repr((fields, rows[0].get('nazev'), rows[0].get('poznamka'), rows[0].get('kdy'),\n"
        "    rows[0].get('data'), len(rows[1].attrib))).encode('utf-8'))\n");
    const QString out = QString::fromUtf8(RunPython(script, {path}));
    EXPECT_TRUE(out.contains(QStringLiteral("'ident:i4', 'nazev:string', 'pocet:i2'"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("'Žluťoučký kůň \"a\" <b> & \\'c\\''"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("'první řádek\\r\\n\\tdruhý řádek\\n'"))) << out.toStdString();
    // The UTC wall-clock time comes out as 02:30, unshifted, even though the local clock skips
    // that hour.
    EXPECT_TRUE(out.contains(QStringLiteral("'20240331T02:30:00000'"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("'AAH/IGJpbmFyeQ=='"))) << out.toStdString();
    // The all-NULL second row must have no attributes, so the tuple ends with a count of 0.
    EXPECT_TRUE(out.endsWith(QStringLiteral(", 0)"))) << out.toStdString();
}

TEST(DataPacket, ReadsWindows1250WithAndWithoutDeclaration)
{
    const QByteArray body = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                            "<FIELD attrname=\"nazev\" fieldtype=\"string\" WIDTH=\"30\"/></FIELDS></METADATA>"
                            "<ROWDATA><ROW nazev=\"P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD\"/></ROWDATA></DATAPACKET>";
    // The same body is read twice: bare, where the header's windows-1250 fallback for text that is
    // not valid UTF-8 must apply, and under an explicit declaration. Both must yield the same
    // text.
    for (const QByteArray& bytes : {body, "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n" + body}) {
        const DataPacket packet = DataPacket::Read(bytes, QStringLiteral("t.xml"));
        ASSERT_EQ(packet.rows.size(), 1u);
        EXPECT_EQ(std::get<QString>(packet.rows[0][0]), QStringLiteral("Příliš žluťoučký"));
    }
}

TEST(DataPacket, CounterNeverRepeatsAKeyTheTableHolds)
{
    // The stored counter (2) is below the largest key (5). The last ROW has no ident, so it is a
    // NULL and takes no part.
    const QByteArray bytes = "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"ident\" fieldtype=\"i4\" SUBTYPE=\"Autoinc\"/>"
                             "</FIELDS><PARAMS AUTOINCVALUE=\"2\"/></METADATA>"
                             "<ROWDATA><ROW ident=\"1\"/><ROW ident=\"5\"/><ROW/></ROWDATA></DATAPACKET>";
    DataPacket packet = DataPacket::Read(bytes, QStringLiteral("t.xml"));
    // Read raised the counter to one above the largest key, 6, and each TakeAutoInc hands out the
    // current value and moves on by one.
    EXPECT_EQ(packet.TakeAutoInc(), 6);
    EXPECT_EQ(packet.TakeAutoInc(), 7);
}

TEST(DataPacket, KeepsWhatItDoesNotUse)
{
    // The fieldtype "ui4" with an unknown SUBTYPE maps to Other. So its value, too large for i4,
    // must survive as text, and readonly and LCID must survive as kept attributes.
    const QByteArray bytes = "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                             "<FIELD attrname=\"x\" fieldtype=\"ui4\" SUBTYPE=\"Odd\" readonly=\"true\"/></FIELDS>"
                             "<PARAMS LCID=\"1029\"/></METADATA><ROWDATA><ROW x=\"4000000000\"/></ROWDATA></DATAPACKET>";
    const DataPacket packet = DataPacket::Read(bytes, QStringLiteral("t.xml"));
    ASSERT_EQ(packet.fields[0].type, FieldType::Other);
    const QByteArray again = packet.WriteBytes();
    EXPECT_TRUE(again.contains("<FIELD attrname=\"x\" fieldtype=\"ui4\" SUBTYPE=\"Odd\" readonly=\"true\"/>")) << again.constData();
    // AUTOINCVALUE is written first even though the input lacked it, at the default 1, with the
    // kept params after it.
    EXPECT_TRUE(again.contains("<PARAMS AUTOINCVALUE=\"1\" LCID=\"1029\"/>")) << again.constData();
    EXPECT_TRUE(again.contains("<ROW x=\"4000000000\"/>")) << again.constData();
}

TEST(DataPacket, DamageIsRefusedWithFileAndLine)
{
    const QByteArray head = "<DATAPACKET Version=\"2.0\">\n<METADATA><FIELDS>\n"
                            "<FIELD attrname=\"ident\" fieldtype=\"i4\"/>\n<FIELD attrname=\"d\" fieldtype=\"date\"/>\n"
                            "</FIELDS></METADATA>\n<ROWDATA>\n";
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* expected;
        int line;
    } cases[] = {
        {"truncated", head + "<ROW ident=\"1\"/>\n<ROW ide", "", 8},
        {"DTD", "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY e \"boom\">]>\n<DATAPACKET/>", "DTD", 2},
        {"not an integer", head + "<ROW ident=\"1x\"/>\n</ROWDATA></DATAPACKET>", "není typu i4", 7},
        {"integer out of range", head + "<ROW ident=\"2147483648\"/>\n</ROWDATA></DATAPACKET>", "není typu i4", 7},
        {"not a date", head + "<ROW d=\"20240230\"/>\n</ROWDATA></DATAPACKET>", "není typu date", 7},
        {"unknown column", head + "\n<ROW other=\"1\"/>\n</ROWDATA></DATAPACKET>", "nepatří žádnému sloupci", 8},
        {"change log", head + "<ROW RowState=\"8\" ident=\"1\"/>\n</ROWDATA></DATAPACKET>", "záznam změn", 7},
        {"column twice", "<DATAPACKET><METADATA><FIELDS>\n<FIELD attrname=\"a\" fieldtype=\"i4\"/>\n"
                         "<FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>", "dvakrát", 3},
        {"no type", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"a\"/></FIELDS></METADATA></DATAPACKET>", "nemá typ", 1},
        {"other document", "<?xml version=\"1.0\"?>\n<html/>", "DATAPACKET", 2},
        {"stray element", head + "<RECORD/>\n</ROWDATA></DATAPACKET>", "RECORD", 7},
        {"bad Base64", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"b\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
                       "</FIELDS></METADATA><ROWDATA><ROW b=\"@@@\"/></ROWDATA></DATAPACKET>", "bin.hex", 1},
    };
    // Cases worth noting: 2147483648 is one past the i4 maximum; 20240230 names a day February
    // lacks; "a" and "A" collide because names compare case-insensitively. The truncated case
    // expects no particular text, since an empty string is contained in any message, so only the
    // prefix and the line are checked there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString message = Message([&] { DataPacket::Read(c.bytes, QStringLiteral("/data/firmy.xml")); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Soubor /data/firmy.xml není platná tabulka XML"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("(řádek %1)").arg(c.line))) << message.toStdString();
    }
}

TEST(DataPacket, AFailedSaveLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xml"));
    DataPacket packet;
    packet.fields = {MakeField("nazev", FieldType::String, 5)};
    packet.rows.push_back({QStringLiteral("ok")});
    packet.Save(path);
    const QByteArray before = ReadBytesOrEmpty(path);

    const struct
    {
        const char* name;
        Value value;
        const char* expected;
    } cases[] = {
        {"control character", QStringLiteral("a\x01"), "znak U+0001"},
        {"lone surrogate", QString(QChar(0xD800)), "znak U+D800"},
        {"too long", QStringLiteral("šestiznak"), "delší než 5 znaků"},
        {"wrong alternative", qint64(5), "není typu string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case, so each failed save starts from the one-row packet and the bad
        // value is always in row 2.
        DataPacket changed = packet;
        changed.rows.push_back({c.value});
        const QString message = Message([&] { changed.Save(path); });
        EXPECT_TRUE(message.contains(QStringLiteral("sloupce nazev v řádku 2"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << message.toStdString();
        // The file must be byte-for-byte what the first save wrote, so a refused value must stop
        // the save before the file is replaced.
        EXPECT_EQ(ReadBytesOrEmpty(path), before);
    }
    // Only the target file is left in the folder, so no failed save may leave its temporary file
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.xml")});
}
