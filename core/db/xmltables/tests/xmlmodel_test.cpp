// NATIVE-XML on a real scratch folder: a table made through its dialect, rows inserted, updated,
// deleted and selected through the model, the files compared with packets written by hand and read
// by Python's xml.etree as an independent reader; the bracket, the edge cases of the back-end,
// values a column cannot take and damaged files.
#include "db/xmltables/xmlmodel.h"

#include "db/connectiontypes.h"
#include "db/tabledefinitions.h"
#include "testing/eventloop.h"
#include "testing/everykindtable.h"
#include "testing/failures.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace beacon;
using namespace beacon::testfiles;

namespace {

// Each test gets a fresh model on its own scratch folder from SetUp, makes the firmy table with
// CreateFirmy, then drives Insert, Update, Delete, Select and the
// BeginWork/CommitWork/RollbackWork bracket through that model and checks the table file's bytes
// with ReadBytes. kEmptyFirmy is the exact packet expected right after the table is made. Tests
// that expect a failure read the file before and after the call to show that a refused call leaves
// it byte for byte as it was. InsertNamed, Select and Names wrap the model calls, so each test
// states only names, amounts and WHERE texts.
const QByteArray kEmptyFirmy = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                               "<DATAPACKET Version=\"2.0\">\n"
                               "<METADATA>\n"
                               "<FIELDS>\n"
                               "<FIELD attrname=\"ident\" fieldtype=\"i4\" SUBTYPE=\"Autoinc\" required=\"true\"/>\n"
                               "<FIELD attrname=\"nazev\" fieldtype=\"string\" WIDTH=\"40\" required=\"true\"/>\n"
                               "<FIELD attrname=\"pocet\" fieldtype=\"i4\"/>\n"
                               "<FIELD attrname=\"mala\" fieldtype=\"i2\"/>\n"
                               "<FIELD attrname=\"datum\" fieldtype=\"date\"/>\n"
                               "<FIELD attrname=\"kdy\" fieldtype=\"dateTime\"/>\n"
                               "<FIELD attrname=\"castka\" fieldtype=\"r8\" WIDTH=\"15\" DECIMALS=\"2\"/>\n"
                               "<FIELD attrname=\"aktivni\" fieldtype=\"boolean\"/>\n"
                               "<FIELD attrname=\"poznamka\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>\n"
                               "<FIELD attrname=\"data\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>\n"
                               "</FIELDS>\n"
                               "<PARAMS AUTOINCVALUE=\"1\"/>\n"
                               "</METADATA>\n"
                               "<ROWDATA>\n"
                               "</ROWDATA>\n"
                               "</DATAPACKET>\n";

class XmlModelTest : public ::testing::Test
{
protected:
    // The dialect is registered before OpenModel asks for it by name. The model points at a
    // databaze subfolder that does not exist yet; the first test checks that connecting created
    // it.
    void SetUp() override
    {
        RegisterNativeXml();
        m_dir = ScratchDir(QStringLiteral("xmlmodel"));
        m_folder = m_dir->path() + QStringLiteral("/databaze");
        m_model = OpenModel(QStringLiteral("native-xml"), m_folder, QString(), QString());
    }

    // Defines the every-kind columns and writes firmy.xml through the table properties the model
    // hands out. A second call on the same folder throws and leaves the file alone, as the first
    // test shows.
    void CreateFirmy()
    {
        std::unique_ptr<TZelTableProperties> definition = CreateModelTableProperties(*m_model);
        test::DefineEveryKindTable(*definition);
        definition->CreateTable();
    }

    // The default name holds a quote, an ampersand and angle brackets, so the writer's attribute
    // escaping is exercised. The memo holds CR LF, which must come out as character references.
    // ident gets no text, so the model numbers it.
    static void FillFullRow(TZelFields& fields, const QString& name = QStringLiteral("Žluťoučký kůň \"a\" & <b>"))
    {
        fields.AddField(QStringLiteral("ident"), zft_autoinc);
        fields.AddField(QStringLiteral("nazev"), zft_string)->SetText(name);
        fields.AddField(QStringLiteral("pocet"), zft_integer)->SetText(QStringLiteral("42"));
        fields.AddField(QStringLiteral("mala"), zft_smallint)->SetText(QStringLiteral("-5"));
        fields.AddField(QStringLiteral("datum"), zft_date)->SetText(QStringLiteral("5.1.2024"));
        fields.AddField(QStringLiteral("kdy"), zft_datetime)->SetText(QStringLiteral("5.1.2024 10:30:15"));
        fields.AddField(QStringLiteral("castka"), zft_float)->SetText(QStringLiteral("1234,5"));
        fields.AddField(QStringLiteral("aktivni"), zft_boolean)->SetText(QStringLiteral("1"));
        fields.AddField(QStringLiteral("poznamka"), zft_memo)->SetText(QStringLiteral("Řádek 1\r\nŘádek 2"));
        auto* data = static_cast<TZelStreamField*>(fields.AddField(QStringLiteral("data"), zft_stream));
        // The length 9 is given because the literal holds a zero byte: two bytes, six letters and
        // 0xff make 2 + 6 + 1 = 9.
        data->Stream() = QByteArray("\x00\x01" "binary\xff", 9);
    }

    // Returns LastId, which Insert sets to the key it gave the new row. castka is added only when
    // asked for, so every other column of the row stays null.
    int InsertNamed(const QString& name, const QString& castka = QString())
    {
        TZelFields fields;
        fields.AddField(QStringLiteral("ident"), zft_autoinc);
        fields.AddField(QStringLiteral("nazev"), zft_string)->SetText(name);
        if (!castka.isEmpty())
            fields.AddField(QStringLiteral("castka"), zft_float)->SetText(castka);
        m_model->Insert(fields, QStringLiteral("firmy"));
        return m_model->LastId;
    }

    // Selected fields follow the order of kEveryKindColumns, narrowed to columns when that list is
    // not empty. WHERE values are added as string fields holding the texts, and the filter
    // converts them by the column's type.
    std::unique_ptr<TZelSelector> Select(const std::vector<std::pair<QString, QString>>& where = {},
                                         const QStringList& columns = {})
    {
        auto selector = std::make_unique<TZelSelector>(m_model.get());
        for (const test::ExampleColumn& c : test::kEveryKindColumns) {
            if (columns.isEmpty() || columns.contains(QLatin1String(c.name)))
                selector->SelectFields.AddField(QLatin1String(c.name), c.kind);
        }
        selector->FromTables.AddField(QStringLiteral("firmy"), zft_string);
        for (const auto& [name, value] : where)
            selector->WhereFields.AddField(name, zft_string)->SetText(value);
        selector->Execute();
        return selector;
    }

    // Expects nazev to be among the selected fields, because FindField's result is used without a
    // check.
    QStringList Names(const TZelSelector& selector) const
    {
        QStringList names;
        for (const auto& row : selector.Rows)
            names << row->FindField(QStringLiteral("nazev"))->GetText();
        return names;
    }

    QString TableFile() const { return m_folder + QStringLiteral("/firmy.xml"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    std::unique_ptr<TZelDBModel> m_model;
};

// The refused second CreateFirmy must leave the packet exactly as the first one wrote it.
TEST_F(XmlModelTest, ConnectMakesTheFolderAndCreatingATableWritesAnEmptyPacket)
{
    EXPECT_TRUE(QFileInfo(m_folder).isDir());
    CreateFirmy();
    EXPECT_EQ(ReadBytes(TableFile()), kEmptyFirmy);
    EXPECT_EQ(coretest::MessageOf([&] { CreateFirmy(); }), QStringLiteral("Tabulka firmy již existuje."));
    EXPECT_EQ(ReadBytes(TableFile()), kEmptyFirmy);
}

// AUTOINCVALUE ends at 3 after keys 1 and 2, so it holds the next key to be handed out. The file
// shows the date 5.1.2024 as 20240105 and the float 1234,5 with a dot. The name and memo are
// escaped, and columns with no value are left out of the second ROW.
TEST_F(XmlModelTest, InsertNumbersTheKeyAndEveryValueReadsBack)
{
    CreateFirmy();
    TZelFields full;
    FillFullRow(full);
    m_model->Insert(full, QStringLiteral("firmy"));
    EXPECT_EQ(m_model->LastId, 1);
    EXPECT_EQ(InsertNamed(QStringLiteral("druhá")), 2);

    const QByteArray bytes = ReadBytes(TableFile());
    EXPECT_TRUE(bytes.contains("<ROW ident=\"1\" nazev=\"\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 &quot;a&quot; &amp; &lt;b&gt;\" "
                               "pocet=\"42\" mala=\"-5\" datum=\"20240105\" kdy=\"20240105T10:30:15000\" castka=\"1234.5\" "
                               "aktivni=\"TRUE\" poznamka=\"\xC5\x98\xC3\xA1\x64\x65k 1&#13;&#10;\xC5\x98\xC3\xA1\x64\x65k 2\" "
                               "data=\"AAFiaW5hcnn/\"/>\n<ROW ident=\"2\" nazev=\"druh\xC3\xA1\"/>\n"))
        << bytes.constData();
    EXPECT_TRUE(bytes.contains("<PARAMS AUTOINCVALUE=\"3\"/>"));

    // A fresh model reads the file back value for value.
    m_model = OpenModel(QStringLiteral("NATIVE-XML"), m_folder, QString(), QString());
    // The model was reopened with the dialect name in capitals, so the name is found regardless of
    // case.
    const auto selector = Select();
    ASSERT_EQ(selector->Rows.Count(), 2);
    EXPECT_EQ(selector->RecordCount, 2);
    const TZelFields& row = *selector->Rows.GetRow(0);
    for (const test::ExampleColumn& c : test::kEveryKindColumns) {
        SCOPED_TRACE(c.name);
        const TZelField* written = full.FindField(QLatin1String(c.name));
        // The written ident field had no text, so its read-back value is the key the insert gave
        // it.
        const QString expected = c.kind == zft_autoinc ? QStringLiteral("1") : written->GetText();
        EXPECT_EQ(row.FindField(QLatin1String(c.name))->GetText(), expected);
    }
    EXPECT_EQ(static_cast<TZelStreamField*>(row.FindField(QStringLiteral("data")))->GetStream(), QByteArray("\x00\x01" "binary\xff", 9));
    EXPECT_EQ(selector->Rows.GetRow(1)->FindField(QStringLiteral("pocet"))->GetText(), QString());

    // Python's reader sees the same rows.
    const QByteArray out = RunPython(QStringLiteral("import sys, xml.etree.ElementTree as ET\n"
                                                    "rows = ET.parse(sys.argv[1]).getroot().findall('ROWDATA/ROW')\n"
                                                    "sys.stdout.buffer.write(repr([(r.get('ident'), r.get('nazev'), r.get('poznamka'))"
                                                    " for r in rows]).encode('utf-8'))\n"),
                                     {TableFile()});
    // An independent parser gets back the escaped quote, ampersand, brackets and the CR LF. None
    // for the second row's poznamka shows that a null column has no attribute at all.
    EXPECT_EQ(QString::fromUtf8(out), QStringLiteral("[('1', 'Žluťoučký kůň \"a\" & <b>', 'Řádek 1\\r\\nŘádek 2'), ('2', 'druhá', None)]"));
}

// Only nazev stays modified. SetModified(false) clears every field, the SetText on nazev marks it
// again, and castka is then cleared on its own. So ident 99 and castka 777 must not be written,
// and only the first of the two x rows is changed.
TEST_F(XmlModelTest, UpdateChangesOnlyTheFirstPickedRowAndOnlyModifiedFields)
{
    CreateFirmy();
    InsertNamed(QStringLiteral("x"), QStringLiteral("1"));
    InsertNamed(QStringLiteral("x"), QStringLiteral("2"));
    InsertNamed(QStringLiteral("y"), QStringLiteral("3"));

    TZelFields changes;
    changes.AddField(QStringLiteral("ident"), zft_autoinc, QStringLiteral("99"));
    changes.AddField(QStringLiteral("castka"), zft_float, QStringLiteral("777")); // loaded, not modified
    changes.AddField(QStringLiteral("nazev"), zft_string);
    changes.SetModified(false);
    changes.FindField(QStringLiteral("nazev"))->SetText(QStringLiteral("z"));
    changes.FindField(QStringLiteral("castka"))->SetModified(false);
    TZelFields where;
    where.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("x"));
    m_model->Update(changes, &where, QStringLiteral("firmy"));

    const auto selector = Select();
    // The second x row keeps its name, which shows that Update stops after the first picked row.
    EXPECT_EQ(Names(*selector), QStringList({QStringLiteral("z"), QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(selector->Rows.GetRow(0)->FindField(QStringLiteral("ident"))->GetText(), QStringLiteral("1"));
    EXPECT_EQ(selector->Rows.GetRow(0)->FindField(QStringLiteral("castka"))->GetText(), QStringLiteral("1"));

    // No row picked: nothing changes.
    const QByteArray before = ReadBytes(TableFile());
    where.FindField(QStringLiteral("nazev"))->SetText(QStringLiteral("nikdo"));
    // A WHERE that picks no row must not even rewrite the file; the bytes are compared whole.
    m_model->Update(changes, &where, QStringLiteral("firmy"));
    EXPECT_EQ(ReadBytes(TableFile()), before);
}

// castka > 100 picks b (150) and c (250) and leaves a (50). The empty WHERE list then picks every
// row.
TEST_F(XmlModelTest, DeletePicksEveryRowAndAnEmptyListDeletesAll)
{
    CreateFirmy();
    InsertNamed(QStringLiteral("a"), QStringLiteral("50"));
    InsertNamed(QStringLiteral("b"), QStringLiteral("150"));
    InsertNamed(QStringLiteral("c"), QStringLiteral("250"));
    TZelFields where;
    where.AddField(QStringLiteral("castka"), zft_float, QStringLiteral("100"))->SetOperator(QStringLiteral(">"));
    m_model->Delete(&where, QStringLiteral("firmy"));
    EXPECT_EQ(Names(*Select()), QStringList({QStringLiteral("a")}));
    TZelFields none;
    m_model->Delete(&none, QStringLiteral("firmy"));
    EXPECT_EQ(Select()->Rows.Count(), 0);
    // The counter goes on after deleted keys.
    EXPECT_EQ(InsertNamed(QStringLiteral("d")), 4);
}

TEST_F(XmlModelTest, SelectShowsOnlyRowsWhoseColumnsShowTheWhereTexts)
{
    CreateFirmy();
    InsertNamed(QStringLiteral("x"), QStringLiteral("10"));
    InsertNamed(QStringLiteral("x"), QStringLiteral("20"));
    InsertNamed(QStringLiteral("y"), QStringLiteral("30"));
    // The texts are compared by column type: "20" matches the float 20 stored from the same text.
    EXPECT_EQ(Select({{QStringLiteral("nazev"), QStringLiteral("x")}})->Rows.Count(), 2);
    EXPECT_EQ(Select({{QStringLiteral("castka"), QStringLiteral("20")}})->Rows.Count(), 1);
    // The WHERE column is not among the selected ones: no row.
    const auto selector = Select({{QStringLiteral("nazev"), QStringLiteral("x")}}, {QStringLiteral("ident")});
    EXPECT_EQ(selector->Rows.Count(), 0);

    TZelSelector ownSQL(m_model.get());
    ownSQL.SQL << QStringLiteral("SELECT * FROM firmy");
    EXPECT_EQ(coretest::MessageOf([&] { ownSQL.Execute(); }), QStringLiteral("Cannot using SQL for XML model!"));
}

// With Background set, the rows arrive through the event loop. ProcessEventsUntil spins it until
// OnDone has run, and OnDone must run exactly once. The picked rows are keys 1 and 3, both named
// x.
TEST_F(XmlModelTest, BackgroundFetchDeliversThePickedRowsThenOnDone)
{
    CreateFirmy();
    InsertNamed(QStringLiteral("x"));
    InsertNamed(QStringLiteral("y"));
    InsertNamed(QStringLiteral("x"));
    TZelSelector selector(m_model.get());
    selector.SelectFields.AddField(QStringLiteral("ident"), zft_autoinc);
    selector.SelectFields.AddField(QStringLiteral("nazev"), zft_string);
    selector.FromTables.AddField(QStringLiteral("firmy"), zft_string);
    selector.WhereFields.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("x"));
    selector.Background = true;
    int done = 0;
    selector.OnDone = [&](TZelSelector&) { ++done; };
    selector.Execute();
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return done > 0; }));
    EXPECT_EQ(done, 1);
    ASSERT_EQ(selector.Rows.Count(), 2);
    EXPECT_EQ(selector.Rows.GetRow(1)->FindField(QStringLiteral("ident"))->GetText(), QStringLiteral("3"));
}

// Scripts are accepted but create no file and do not touch firmy.xml. Query yields an empty
// result, and NextId is refused with its message.
TEST_F(XmlModelTest, ScriptsRunWithoutEffectAndQueriesGiveNoRows)
{
    CreateFirmy();
    const auto before = QDir(m_folder).entryList(QDir::Files);
    m_model->ExecScriptText(QStringLiteral("CREATE TABLE cisver (build INTEGER);\nDELETE FROM firmy;"));
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), before);
    EXPECT_EQ(ReadBytes(TableFile()), kEmptyFirmy);
    EXPECT_EQ(m_model->Query(QStringLiteral("SELECT * FROM firmy"))->Count(), 0);
    EXPECT_EQ(coretest::MessageOf([&] { m_model->NextId(QStringLiteral("firmy")); }), QStringLiteral("NextId is not supported by NATIVE-XML"));
}

// Inside the bracket, Select sees the pending insert and delete while the file keeps its old
// bytes. Rollback drops both changes, and the counter too, so key 2 is given out again. Only
// CommitWork writes, and a reopened model then reads both rows.
TEST_F(XmlModelTest, TheBracketWritesAtCommitAndARollbackLeavesTheFileAsItWas)
{
    CreateFirmy();
    InsertNamed(QStringLiteral("první"));
    const QByteArray before = ReadBytes(TableFile());

    m_model->BeginWork();
    EXPECT_EQ(InsertNamed(QStringLiteral("druhá")), 2);
    TZelFields where;
    where.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("první"));
    m_model->Delete(&where, QStringLiteral("firmy"));
    EXPECT_EQ(Names(*Select()), QStringList({QStringLiteral("druhá")}));
    EXPECT_EQ(ReadBytes(TableFile()), before);
    m_model->RollbackWork();
    EXPECT_EQ(ReadBytes(TableFile()), before);
    EXPECT_EQ(Names(*Select()), QStringList({QStringLiteral("první")}));

    m_model->BeginWork();
    EXPECT_EQ(InsertNamed(QStringLiteral("druhá")), 2); // the rolled-back key is free again
    EXPECT_EQ(ReadBytes(TableFile()), before);
    m_model->CommitWork();
    EXPECT_EQ(Names(*Select()), QStringList({QStringLiteral("první"), QStringLiteral("druhá")}));
    m_model = OpenModel(QStringLiteral("NATIVE-XML"), m_folder, QString(), QString());
    EXPECT_EQ(Select()->Rows.Count(), 2);

    // Committing or rolling back with no open bracket throws; so does a second BeginWork while one
    // is open.
    EXPECT_EQ(coretest::MessageOf([&] { m_model->CommitWork(); }), QStringLiteral("COMMITWORK bez transakce"));
    EXPECT_EQ(coretest::MessageOf([&] { m_model->RollbackWork(); }), QStringLiteral("ROLLBACKWORK bez transakce"));
    m_model->BeginWork();
    InsertNamed(QStringLiteral("třetí"));
    EXPECT_EQ(coretest::MessageOf([&] { m_model->BeginWork(); }), QStringLiteral("Dalsi BEGINWORK"));
    // A count of 2 shows that třetí, inserted in the open bracket, is no longer seen once the
    // second BeginWork has been refused.
    EXPECT_EQ(Select()->Rows.Count(), 2);
}

TEST_F(XmlModelTest, AValueItsColumnCannotTakeFailsNamingTableAndColumn)
{
    CreateFirmy();
    InsertNamed(QStringLiteral("ok"));
    const QByteArray before = ReadBytes(TableFile());
    // Each case names the column it writes, the field kind it sends, the text and a part of the
    // expected message. The column is looked up by name, so a missing one gets its own message.
    const struct
    {
        const char* name;
        const char* column;
        int kind;
        QString text;
        const char* message;
    } cases[] = {
        {"too long", "nazev", zft_string, QString(41, u'x'), "Hodnota sloupce nazev tabulky firmy je delší než 40 znaků."},
        {"not a number", "pocet", zft_string, QStringLiteral("dvanáct"), "Hodnotu „dvanáct“ nelze zapsat do sloupce pocet tabulky firmy"},
        {"small integer range", "mala", zft_integer, QStringLiteral("40000"), "do sloupce mala tabulky firmy"},
        {"not a date", "datum", zft_string, QStringLiteral("zítra"), "do sloupce datum tabulky firmy"},
        {"no such column", "jinde", zft_string, QStringLiteral("x"), "Tabulka firmy nemá sloupec jinde."},
        {"key written by hand", "ident", zft_integer, QStringLiteral("5"), "Sloupec ident tabulky firmy se čísluje sám"},
        {"control character", "poznamka", zft_memo, QStringLiteral("bell \x07 ring"),
         "Tabulku firmy nelze uložit.\r\nHodnota sloupce poznamka v řádku 2 obsahuje znak U+0007"},
    };
    // After each refused insert the file must still hold the one ok row, byte for byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZelFields fields;
        // nazev is required, so every case other than the nazev one also sets it; this way each
        // insert fails only on the column under test.
        if (QLatin1String(c.column) != u"nazev")
            fields.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("x"));
        fields.AddField(QLatin1String(c.column), c.kind)->SetText(c.text);
        const QString message = coretest::MessageOf([&] { m_model->Insert(fields, QStringLiteral("firmy")); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
        EXPECT_EQ(ReadBytes(TableFile()), before);
    }
    TZelFields noName;
    noName.AddField(QStringLiteral("pocet"), zft_integer)->SetText(QStringLiteral("1"));
    // Leaving out the required nazev is refused with its own message, and nothing is written.
    EXPECT_EQ(coretest::MessageOf([&] { m_model->Insert(noName, QStringLiteral("firmy")); }), QStringLiteral("Sloupec nazev tabulky firmy musí mít hodnotu."));
    EXPECT_EQ(ReadBytes(TableFile()), before);
}

TEST_F(XmlModelTest, ADamagedFileGivesItsMessageAndStaysAsItWas)
{
    CreateFirmy();
    InsertNamed(QStringLiteral("a"));
    QByteArray bytes = ReadBytes(TableFile());
    // Cutting 20 bytes leaves an unclosed packet. Select, Insert and Delete must each fail with
    // the same leading message and must not rewrite the damaged file.
    bytes.chop(20); // cut off mid-file, as a torn write would
    WriteBytes(TableFile(), bytes);
    const QString expected = QStringLiteral("Cannot open table firmy\r\nSoubor %1 není platná tabulka XML").arg(TableFile());
    EXPECT_TRUE(coretest::MessageOf([&] { Select(); }).startsWith(expected)) << coretest::MessageOf([&] { Select(); }).toStdString();
    // The message also gives the line where the parser stopped.
    EXPECT_TRUE(coretest::MessageOf([&] { Select(); }).contains(QStringLiteral("(řádek 20)")));
    EXPECT_TRUE(coretest::MessageOf([&] { InsertNamed(QStringLiteral("b")); }).startsWith(expected));
    TZelFields where;
    EXPECT_TRUE(coretest::MessageOf([&] { m_model->Delete(&where, QStringLiteral("firmy")); }).startsWith(expected));
    EXPECT_EQ(ReadBytes(TableFile()), bytes);
    // A table with no file fails with the same leading text, naming the table.
    EXPECT_TRUE(coretest::MessageOf([&] { m_model->GetTableFields(QStringLiteral("chybi")); }).startsWith(QStringLiteral("Cannot open table chybi\r\n")));
}

// ExpectEveryKindTable checks the columns against the definitions; this back-end reports no
// indexes.
TEST_F(XmlModelTest, FieldsAndStructureFollowTheColumnTypes)
{
    CreateFirmy();
    const std::unique_ptr<TZelTableProperties> structure = test::ExpectEveryKindTable(*m_model);
    EXPECT_EQ(structure->IndexRows.Count(), 0);

    // A column of a type the definitions have no kind for.
    WriteBytes(m_folder + QStringLiteral("/casy.xml"),
               "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"i4\"/><FIELD attrname=\"od\" fieldtype=\"time\"/>"
               "</FIELDS></METADATA><ROWDATA/></DATAPACKET>");
    // GetTableFields refuses the time column it has no field kind for, while GetTableStructure
    // skips it and keeps only a.
    EXPECT_EQ(coretest::MessageOf([&] { m_model->GetTableFields(QStringLiteral("casy")); }), QStringLiteral("**** Unknown data type od"));
    m_model->GetTableStructure(QStringLiteral("casy"), *structure);
    EXPECT_EQ(structure->Columns.Count(), 1);
}

// Obce.XML has an upper-case extension, a differently cased name and a windows-1250 byte in the
// row. The table list keeps the base name as it stands on disk, after firmy.
TEST_F(XmlModelTest, TableNamesFilesAndDropping)
{
    CreateFirmy();
    // A table written on Windows, in windows-1250 and another case.
    WriteBytes(m_folder + QStringLiteral("/Obce.XML"),
               "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"nazev\" fieldtype=\"string\" WIDTH=\"30\"/></FIELDS>"
               "</METADATA><ROWDATA><ROW nazev=\"Plze\xF2\"/></ROWDATA></DATAPACKET>");
    m_model->RefreshTableNames();
    EXPECT_EQ(m_model->TableNames, QStringList({QStringLiteral("firmy"), QStringLiteral("Obce")}));

    TZelSelector selector(m_model.get());
    selector.SelectFields.AddField(QStringLiteral("nazev"), zft_string);
    // The table is asked for in lower case and found, and the windows-1250 byte reads back as the
    // expected text.
    selector.FromTables.AddField(QStringLiteral("obce"), zft_string);
    selector.Execute();
    ASSERT_EQ(selector.Rows.Count(), 1);
    EXPECT_EQ(selector.Rows.GetRow(0)->GetField(0)->GetText(), QStringLiteral("Plzeň"));

    // Names holding a path part or an extension, and the empty name, are all refused before any
    // file is opened.
    for (const char* bad : {"../firmy", "a/b", "firmy.xml", ""}) {
        EXPECT_TRUE(coretest::MessageOf([&] { m_model->GetTableFields(QLatin1String(bad)); })
                        .startsWith(QStringLiteral("Neplatné jméno tabulky")))
            << bad;
    }

    std::unique_ptr<TZelTableProperties> definition = CreateModelTableProperties(*m_model);
    definition->SetTableName(QStringLiteral("OBCE"));
    // Dropping OBCE removes Obce.XML whatever the case. A second drop reports that the table does
    // not exist.
    definition->DropTable();
    EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("/Obce.XML")));
    EXPECT_TRUE(coretest::MessageOf([&] { definition->DropTable(); }).startsWith(QStringLiteral("Tabulka OBCE neexistuje")));
}

} // namespace

// The counter is set by hand to the largest i4 value. That key is still handed out; the next
// insert is refused, the file is left as it was, and only the one row remains.
TEST_F(XmlModelTest, TheCounterStopsAtTheRangeOfItsColumn)
{
    CreateFirmy();
    QByteArray bytes = ReadBytes(TableFile());
    bytes.replace("AUTOINCVALUE=\"1\"", "AUTOINCVALUE=\"2147483647\"");
    WriteBytes(TableFile(), bytes);
    EXPECT_EQ(InsertNamed(QStringLiteral("poslední")), 2147483647);
    const QByteArray full = ReadBytes(TableFile());
    const QString message = coretest::MessageOf([&] { InsertNamed(QStringLiteral("navíc")); });
    EXPECT_TRUE(message.contains(QStringLiteral("nejvyšší hodnoty 2147483647"))) << message.toStdString();
    EXPECT_EQ(ReadBytes(TableFile()), full);
    EXPECT_EQ(Names(*Select()), QStringList{QStringLiteral("poslední")});
}
