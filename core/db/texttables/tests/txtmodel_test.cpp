// NATIVE-TXT on a real scratch folder: a table made through its dialect and filled through the
// model is compared byte for byte with golden files written by hand from the file formats, read by
// Python's configparser as an independent INI reader, and read back value for value. Then the
// bracket, update and delete by equality, the counter across a restart, and each kind of damage.
#include "db/texttables/txtformat.h"
#include "db/texttables/txtmodel.h"

#include "base/formatsettings.h"
#include "db/connectiontypes.h"
#include "db/statementlog.h"
#include "db/tabledefinitions.h"
#include "testing/eventloop.h"
#include "testing/everykindtable.h"
#include "testing/failures.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace beacon;
using namespace beacon::testfiles;

namespace {

// The golden folder comes from the TXT_GOLDEN environment variable; tests only read its files,
// copying them into the scratch folder or comparing against them.
QString Golden(const QString& name)
{
    return qEnvironmentVariable("TXT_GOLDEN") + u'/' + name;
}

// Every file of the folder with its bytes.
std::map<QString, QByteArray> Snapshot(const QString& folder)
{
    // std::map keeps the names sorted, so two snapshots are equal only when both hold the same
    // file names with the same bytes; the tests use this to show that a refused or failed
    // operation wrote nothing. Subfolders are left out and only files count.
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        files[name] = ReadBytes(folder + u'/' + name);
    return files;
}

// Each test gets a fresh scratch folder and a model opened on it. Tests that reopen use
// "NATIVE-TXT" while SetUp uses "native-txt", so the dialect name is expected to match in any
// case.
class TxtModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The text dialect is registered before OpenModel, which is handed the dialect by name.
        RegisterNativeTxt();
        m_dir = ScratchDir(QStringLiteral("txtmodel"));
        m_folder = m_dir->path();
        m_model = OpenModel(QStringLiteral("native-txt"), m_folder, QString(), QString());
    }

    TZelTXTModel& Model() { return static_cast<TZelTXTModel&>(*m_model); }

    void CreateFirmy()
    {
        // The properties come from the model's own dialect and must be the text kind. The
        // every-kind columns are then given a primary index on ident and a unique one on nazev,
        // and CreateTable writes the table's files; calling it for an existing table throws, as a
        // later test shows.
        std::unique_ptr<TZelTableProperties> definition = CreateModelTableProperties(*m_model);
        ASSERT_NE(dynamic_cast<TZelTXTProperties*>(definition.get()), nullptr);
        test::DefineEveryKindTable(*definition);
        auto primary = std::make_unique<TZelIndexFields>();
        primary->IndexName = QStringLiteral("pk_firmy");
        primary->Options = zio_primary;
        primary->AddIndexField(QStringLiteral("ident"));
        definition->IndexRows.AddIndex(std::move(primary));
        auto byName = std::make_unique<TZelIndexFields>();
        byName->IndexName = QStringLiteral("ix_nazev");
        byName->Options = zio_unique;
        byName->AddIndexField(QStringLiteral("nazev"));
        definition->IndexRows.AddIndex(std::move(byName));
        definition->CreateTable();
    }

    // The first example row: a value in every column.
    static void FillFullRow(TZelFields& fields)
    {
        // nazev mixes a bar, a backslash, dots and blanks, so every escape rule of the row file is
        // met; castka uses the decimal comma that the format reads.
        fields.AddField(QStringLiteral("ident"), zft_autoinc)->SetText(QStringLiteral("1"));
        fields.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("Žluťoučký kůň, s.r.o. | sklad C:\\data"));
        fields.AddField(QStringLiteral("pocet"), zft_integer)->SetText(QStringLiteral("42"));
        fields.AddField(QStringLiteral("mala"), zft_smallint)->SetText(QStringLiteral("-5"));
        fields.AddField(QStringLiteral("datum"), zft_date)->SetText(QStringLiteral("5.1.2024"));
        fields.AddField(QStringLiteral("kdy"), zft_datetime)->SetText(QStringLiteral("5.1.2024 10:30:15"));
        fields.AddField(QStringLiteral("castka"), zft_float)->SetText(QStringLiteral("1234,5"));
        fields.AddField(QStringLiteral("aktivni"), zft_boolean)->SetText(QStringLiteral("1"));
        fields.AddField(QStringLiteral("poznamka"), zft_memo)->SetText(QStringLiteral("Řádek 1\r\nŘádek 2"));
        auto* data = static_cast<TZelStreamField*>(fields.AddField(QStringLiteral("data"), zft_stream));
        // The literal is split so that "\x01" ends before "binary": a hex escape takes every hex
        // digit that follows, so "\x01b" would be one character. The explicit length 9 keeps the
        // leading zero byte, which would otherwise end the array.
        data->Stream() = QByteArray("\x00\x01" "binary\xff", 9);
        // The table has no such column, and the insert is expected to pass over it without
        // failing.
        fields.AddField(QStringLiteral("jinde"), zft_string)->SetText(QStringLiteral("a column the table lacks"));
    }

    void InsertExampleRows()
    {
        // Row 1 fills every column, which makes one memo value and one stream value. They share
        // one id counter, so the memo gets MEMO_ID-1 and the stream BLOB_firmy_ID-2. Row 2 sets
        // only ident and nazev and makes no side files.
        TZelFields full;
        FillFullRow(full);
        m_model->Insert(full, QStringLiteral("firmy"));
        TZelFields sparse;
        sparse.AddField(QStringLiteral("ident"), zft_autoinc)->SetText(QStringLiteral("2"));
        sparse.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("x"));
        m_model->Insert(sparse, QStringLiteral("firmy"));
    }

    // Every row of the table with every column as the given kinds read it.
    std::unique_ptr<TZelSelector> SelectAll(const QString& table = QStringLiteral("firmy"),
                                            const std::vector<std::pair<QString, QString>>& where = {})
    {
        // Every example column is selected with its own kind, and each where pair becomes a string
        // field compared by equality, the only kind of condition the text tables answer.
        auto selector = std::make_unique<TZelSelector>(m_model.get());
        for (const test::ExampleColumn& c : test::kEveryKindColumns)
            selector->SelectFields.AddField(QLatin1String(c.name), c.kind);
        selector->FromTables.AddField(table, zft_string);
        for (const auto& [name, value] : where)
            selector->WhereFields.AddField(name, zft_string)->SetText(value);
        selector->Execute();
        return selector;
    }

    QStringList Names(const TZelSelector& selector)
    {
        QStringList names;
        for (const auto& row : selector.Rows)
            names << row->FindField(QStringLiteral("nazev"))->GetText();
        return names;
    }

    QString Path(const QString& name) const { return m_folder + u'/' + name; }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    std::unique_ptr<TZelDBModel> m_model;
};

TEST_F(TxtModelTest, FilesMatchTheGoldenFilesByteForByte)
{
    CreateFirmy();
    InsertExampleRows();

    // The definition file holds a @DATE@ mark in place of its creation date, replaced here with
    // today's date in the format's text so that the comparison holds on any day.
    QByteArray expectedDef = ReadBytes(Golden(QStringLiteral("firmy.def")));
    expectedDef.replace("@DATE@", DateToStr(FormatSettings::Today()).toLatin1());
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("firmy.def"))), expectedDef);
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("firmy.txt"))), ReadBytes(Golden(QStringLiteral("firmy.txt"))));
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("firmy.big"))), ReadBytes(Golden(QStringLiteral("firmy.big"))));
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("BLOB_firmy_ID-2.fis"))), ReadBytes(Golden(QStringLiteral("BLOB_firmy_ID-2.fis"))));

    // An independent INI reader sees the same definition.
    const QByteArray out = RunPython(QStringLiteral("import configparser, sys\n"
                                                    "c = configparser.ConfigParser(interpolation=None)\n"
                                                    "c.optionxform = str\n"
                                                    "c.read(sys.argv[1], encoding='cp1250')\n"
                                                    "print(c['DEFINE TABLE']['COLUMN7'], c['TABLE PROPERTIES']['BLOB_ID'],\n"
                                                    "      c['DEFINE INDEX']['PRIMARY'], len(c['DEFINE TABLE']))\n"),
                                     {Path(QStringLiteral("firmy.def"))});
    // interpolation=None keeps "%" literal, optionxform=str keeps the key case, and cp1250 matches
    // the file's code page. The output is COLUMN7's value, a BLOB_ID of 2, the PRIMARY index entry
    // and 10 keys in DEFINE TABLE, one for each column.
    EXPECT_EQ(out, QByteArray("castka|float|15|2|False| 2 ident|primary| 10\n"));
}

TEST_F(TxtModelTest, GoldenFilesReadBackValueForValue)
{
    // The files are copied in after SetUp opened the model, and the select still sees them, so the
    // table is read no earlier than the select.
    for (const char* name : {"firmy.txt", "firmy.big", "BLOB_firmy_ID-2.fis"})
        WriteBytes(Path(QLatin1String(name)), ReadBytes(Golden(QLatin1String(name))));
    WriteBytes(Path(QStringLiteral("firmy.def")), ReadBytes(Golden(QStringLiteral("firmy.def"))));

    const auto selector = SelectAll();
    ASSERT_EQ(selector->Rows.Count(), 2);
    EXPECT_EQ(selector->RecordCount, 2);
    TZelFields expected;
    FillFullRow(expected);
    const TZelFields& row = *selector->Rows.GetRow(0);
    for (const test::ExampleColumn& c : test::kEveryKindColumns) {
        SCOPED_TRACE(c.name);
        const TZelField* read = row.FindField(QLatin1String(c.name));
        const TZelField* written = expected.FindField(QLatin1String(c.name));
        EXPECT_EQ(read->GetText(), written->GetText());
        // Both the stored text and the display text must agree, so no value may change form on its
        // way through the files.
        EXPECT_EQ(read->GetDisplayText(), written->GetDisplayText());
    }
    EXPECT_DOUBLE_EQ(row.FindField(QStringLiteral("kdy"))->GetAsDateTime(), expected.FindField(QStringLiteral("kdy"))->GetAsDateTime());
    EXPECT_EQ(static_cast<TZelStreamField*>(row.FindField(QStringLiteral("data")))->GetStream(), QByteArray("\x00\x01" "binary\xff", 9));

    const TZelFields& sparse = *selector->Rows.GetRow(1);
    EXPECT_EQ(sparse.FindField(QStringLiteral("nazev"))->GetText(), QStringLiteral("x"));
    for (const char* empty : {"pocet", "datum", "castka", "aktivni", "poznamka"})
        EXPECT_TRUE(sparse.FindField(QLatin1String(empty))->GetText().isEmpty()) << empty;
    EXPECT_TRUE(static_cast<TZelStreamField*>(sparse.FindField(QStringLiteral("data")))->GetStream().isEmpty());
    // Row 2 has no stream value, so no side file with the next id was made for it.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("BLOB_firmy_ID-3.fis"))));
}

TEST_F(TxtModelTest, TrickyTextsReadBackExactly)
{
    CreateFirmy();
    // 79 letters and then a backslash put the two-character escape across the 80-character end of
    // the first memo piece; the 90 z's push the memo into further LINE keys.
    const QString long80 = QString(79, u'a') + QStringLiteral("\\ a memo piece ends in a backslash escape ") + QString(90, u'z');
    // "MEMO_ID-1" as a plain value must stay text and not be taken for a memo reference, and
    // "\\M\\d\\n\\." looks like the escapes themselves.
    const QString texts[] = {
        QStringLiteral("a|b|c"),           QStringLiteral("\\"),        QStringLiteral("C:\\dir\\file.txt"),
        QStringLiteral("...."),            QStringLiteral("a  .  b"),   QStringLiteral("one\r\ntwo\nthree\rfour"),
        QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy €"), QStringLiteral("\\M\\d\\n\\."), QStringLiteral("MEMO_ID-1"),
        long80,
    };
    int ident = 0;
    for (const QString& text : texts) {
        TZelFields fields;
        fields.AddField(QStringLiteral("ident"), zft_autoinc)->SetText(QString::number(++ident));
        fields.AddField(QStringLiteral("nazev"), zft_string)->SetText(text);
        fields.AddField(QStringLiteral("poznamka"), zft_memo)->SetText(text);
        m_model->Insert(fields, QStringLiteral("firmy"));
    }
    // A fresh model reads the files, not what the first one remembers.
    m_model = OpenModel(QStringLiteral("NATIVE-TXT"), m_folder, QString(), QString());
    const auto selector = SelectAll();
    ASSERT_EQ(selector->Rows.Count(), int(std::size(texts)));
    for (int i = 0; i < selector->Rows.Count(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        EXPECT_EQ(selector->Rows.GetRow(i)->FindField(QStringLiteral("nazev"))->GetText(), texts[i]);
        EXPECT_EQ(selector->Rows.GetRow(i)->FindField(QStringLiteral("poznamka"))->GetText(), texts[i]);
    }
    // The long memo took several LINE keys of one section.
    EXPECT_TRUE(ReadBytes(Path(QStringLiteral("firmy.big"))).contains("LINE2="));
}

TEST_F(TxtModelTest, ACharacterOutsideTheCodePageFailsNamingTableAndColumn)
{
    CreateFirmy();
    InsertExampleRows();
    // The snapshot is taken after the good rows, and the refused inserts below must leave every
    // file byte for byte as it was.
    const auto before = Snapshot(m_folder);
    for (const char* column : {"nazev", "poznamka"}) {
        TZelFields fields;
        fields.AddField(QStringLiteral("ident"), zft_autoinc)->SetText(QStringLiteral("3"));
        // In the memo case nazev gets a plain value, so only the memo carries the character the
        // code page lacks. The same ident 3 serves both cases because the first insert is refused.
        if (column[0] != 'n')
            fields.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("ok"));
        fields.AddField(QLatin1String(column), column[0] == 'n' ? zft_string : zft_memo)->SetText(QStringLiteral("Tokio 東京"));
        const QString message = coretest::MessageOf([&] { m_model->Insert(fields, QStringLiteral("firmy")); });
        // The message names only 東, the first character that cannot be written, and then the table
        // and the column.
        EXPECT_TRUE(message.contains(QStringLiteral("„東“"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("tabulka firmy, sloupec %1").arg(QLatin1String(column)))) << message.toStdString();
    }
    EXPECT_EQ(Snapshot(m_folder), before);
    EXPECT_EQ(SelectAll()->Rows.Count(), 2);
}

TEST_F(TxtModelTest, AValueItsColumnCannotReadBackIsRefused)
{
    CreateFirmy();
    // Each value is sent as a string field into a column of another kind, and the insert checks
    // that the column could read the text back. "1.5" fails for the float column, while
    // FillFullRow's "1234,5" is accepted, and a stream column takes no text at all, not even a
    // path.
    const struct
    {
        const char* column;
        int kind;
        const char* text;
    } cases[] = {
        {"pocet", zft_string, "dvanáct"},
        {"datum", zft_string, "zítra"},
        {"castka", zft_string, "1.5"},
        {"aktivni", zft_string, "ano"},
        {"data", zft_string, "/etc/passwd"},
    };
    const auto before = Snapshot(m_folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        TZelFields fields;
        fields.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("x"));
        fields.AddField(QLatin1String(c.column), c.kind)->SetText(QString::fromUtf8(c.text));
        const QString message = coretest::MessageOf([&] { m_model->Insert(fields, QStringLiteral("firmy")); });
        EXPECT_TRUE(message.contains(QStringLiteral("do sloupce %1 tabulky firmy").arg(QLatin1String(c.column)))) << message.toStdString();
    }
    EXPECT_EQ(Snapshot(m_folder), before);
}

TEST_F(TxtModelTest, TheBracketWritesAtCommitAndARollbackLeavesNoTrace)
{
    CreateFirmy();
    InsertExampleRows();
    const auto before = Snapshot(m_folder);

    m_model->BeginWork();
    for (const char* name : {"třetí", "čtvrtá"}) {
        TZelFields fields;
        fields.AddField(QStringLiteral("nazev"), zft_string)->SetText(QString::fromUtf8(name));
        fields.AddField(QStringLiteral("poznamka"), zft_memo)->SetText(QStringLiteral("poznámka"));
        auto* data = static_cast<TZelStreamField*>(fields.AddField(QStringLiteral("data"), zft_stream));
        data->Stream() = "bytes";
        m_model->Insert(fields, QStringLiteral("firmy"));
    }
    TZelFields renamed;
    renamed.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("přejmenovaná"));
    TZelFields byName;
    byName.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("x"));
    // Update renames the row named "x", the sparse example row, inside the bracket, so the
    // rollback must undo a change to an existing row as well as the new rows.
    m_model->Update(renamed, &byName, QStringLiteral("firmy"));
    // Inside the bracket a select sees the work, the files do not.
    EXPECT_EQ(Names(*SelectAll()), QStringList({QStringLiteral("Žluťoučký kůň, s.r.o. | sklad C:\\data"),
                                                 QStringLiteral("přejmenovaná"), QStringLiteral("třetí"), QStringLiteral("čtvrtá")}));
    EXPECT_EQ(Snapshot(m_folder), before);
    m_model->RollbackWork();
    EXPECT_EQ(Snapshot(m_folder), before);
    EXPECT_EQ(SelectAll()->Rows.Count(), 2);

    m_model->BeginWork();
    TZelFields fields;
    fields.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("uložená"));
    fields.AddField(QStringLiteral("poznamka"), zft_memo)->SetText(QStringLiteral("poznámka"));
    // The single insert of the second bracket is written only at CommitWork, and the reopened
    // model then finds it as the third row, with its memo.
    m_model->Insert(fields, QStringLiteral("firmy"));
    EXPECT_EQ(Snapshot(m_folder), before);
    m_model->CommitWork();
    EXPECT_FALSE(m_model->InTransaction());
    m_model = OpenModel(QStringLiteral("NATIVE-TXT"), m_folder, QString(), QString());
    const auto after = SelectAll();
    ASSERT_EQ(after->Rows.Count(), 3);
    EXPECT_EQ(after->Rows.GetRow(2)->FindField(QStringLiteral("poznamka"))->GetText(), QStringLiteral("poznámka"));

    // A second begin rolls back and fails; commit and roll back without a begin do not fail.
    m_model->BeginWork();
    m_model->Insert(fields, QStringLiteral("firmy"));
    // The second BeginWork drops the pending insert and throws, so the table still has 3 rows and
    // the bracket is over. The commit and roll back after it run outside any bracket and must not
    // throw.
    EXPECT_EQ(coretest::MessageOf([&] { m_model->BeginWork(); }), QStringLiteral("Dalsi BEGINWORK"));
    EXPECT_FALSE(m_model->InTransaction());
    EXPECT_EQ(SelectAll()->Rows.Count(), 3);
    m_model->CommitWork();
    m_model->RollbackWork();
}

TEST_F(TxtModelTest, AModelFreedInsideABracketWritesNothing)
{
    CreateFirmy();
    const auto before = Snapshot(m_folder);
    m_model->BeginWork();
    TZelFields fields;
    fields.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("nikdy"));
    m_model->Insert(fields, QStringLiteral("firmy"));
    // Freeing the model with work held drops the work, and the files stay as they were before the
    // bracket.
    m_model.reset();
    EXPECT_EQ(Snapshot(m_folder), before);
}

TEST_F(TxtModelTest, UpdateAndDeleteByEquality)
{
    CreateFirmy();
    InsertExampleRows();
    // Row 3 is another "x", and its stream gets the next id: memo 1 and stream 2 were used by row
    // 1, so this one is BLOB_firmy_ID-3.
    TZelFields third;
    third.AddField(QStringLiteral("ident"), zft_autoinc)->SetText(QStringLiteral("3"));
    third.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("x"));
    auto* data = static_cast<TZelStreamField*>(third.AddField(QStringLiteral("data"), zft_stream));
    data->Stream() = "old bytes";
    m_model->Insert(third, QStringLiteral("firmy"));
    const QString oldStream = Path(QStringLiteral("BLOB_firmy_ID-3.fis"));
    ASSERT_TRUE(QFileInfo::exists(oldStream));

    // Both rows named "x" change; a key field is never written.
    TZelFields changes;
    // ident 99 is left out, so the two rows keep idents 2 and 3. Each row also gets a new stream
    // file in row order, row 2 BLOB_firmy_ID-4 and row 3 BLOB_firmy_ID-5, as the delete below
    // shows.
    changes.AddField(QStringLiteral("ident"), zft_autoinc)->SetText(QStringLiteral("99"));
    changes.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("y"));
    changes.AddField(QStringLiteral("pocet"), zft_integer)->SetText(QStringLiteral("7"));
    auto* newData = static_cast<TZelStreamField*>(changes.AddField(QStringLiteral("data"), zft_stream));
    newData->Stream() = "new bytes";
    TZelFields where;
    where.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("x"));
    m_model->Update(changes, &where, QStringLiteral("firmy"));

    auto selector = SelectAll(QStringLiteral("firmy"), {{QStringLiteral("nazev"), QStringLiteral("y")}});
    ASSERT_EQ(selector->Rows.Count(), 2);
    // Rows come back in file order, so row 2 precedes row 3.
    EXPECT_EQ(selector->Rows.GetRow(0)->FindField(QStringLiteral("ident"))->GetText(), QStringLiteral("2"));
    EXPECT_EQ(selector->Rows.GetRow(1)->FindField(QStringLiteral("ident"))->GetText(), QStringLiteral("3"));
    EXPECT_EQ(selector->Rows.GetRow(1)->FindField(QStringLiteral("pocet"))->GetText(), QStringLiteral("7"));
    EXPECT_EQ(static_cast<TZelStreamField*>(selector->Rows.GetRow(1)->FindField(QStringLiteral("data")))->GetStream(), "new bytes");
    EXPECT_FALSE(QFileInfo::exists(oldStream)); // the replaced value's file is gone

    // A select by equality of two columns; a memo column compares by its text.
    selector = SelectAll(QStringLiteral("firmy"), {{QStringLiteral("ident"), QStringLiteral("1")},
                                                   {QStringLiteral("poznamka"), QStringLiteral("Řádek 1\r\nŘádek 2")}});
    EXPECT_EQ(selector->Rows.Count(), 1);

    TZelFields deleteWhere;
    // The condition field is an integer while the column is autoinc, and the equality is still
    // found.
    deleteWhere.AddField(QStringLiteral("ident"), zft_integer)->SetText(QStringLiteral("3"));
    m_model->Delete(&deleteWhere, QStringLiteral("firmy"));
    EXPECT_EQ(SelectAll()->Rows.Count(), 2);
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("BLOB_firmy_ID-4.fis"))));  // row 2 keeps its value
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("BLOB_firmy_ID-5.fis")))); // the deleted row's is gone

    // Conditions the text tables cannot answer are refused, never guessed.
    const auto before = Snapshot(m_folder);
    // Each shape turns the first condition into something other than plain equality joined by AND:
    // another operator, LIKE, an opening bracket or an OR connective. Each must be refused with
    // the same message, with nothing written.
    const struct
    {
        const char* name;
        std::function<void(TZelField&)> shape;
    } refused[] = {
        {"operator", [](TZelField& f) { f.SetOperator(QStringLiteral(">")); }},
        {"LIKE", [](TZelField& f) { f.SetOperator(QStringLiteral("LIKE")); }},
        {"bracket", [](TZelField& f) { f.SetPrefix(QStringLiteral("(")); }},
        {"OR", [](TZelField& f) { f.SetConnective(QStringLiteral("OR")); }},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        TZelFields w;
        r.shape(*w.AddField(QStringLiteral("pocet"), zft_integer, QStringLiteral("7")));
        w.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("y"));
        EXPECT_TRUE(coretest::MessageOf([&] { m_model->Delete(&w, QStringLiteral("firmy")); }).contains(QStringLiteral("jen podle rovnosti")));
    }
    TZelFields unknown;
    unknown.AddField(QStringLiteral("neni"), zft_string, QStringLiteral("1"));
    // An unknown column in a condition is refused with a message that names the table and the
    // column, rather than matching no rows.
    EXPECT_EQ(coretest::MessageOf([&] { m_model->Delete(&unknown, QStringLiteral("firmy")); }), QStringLiteral("Tabulka firmy nemá sloupec neni."));
    EXPECT_EQ(Snapshot(m_folder), before);

    // No WHERE items: every row.
    m_model->Delete(nullptr, QStringLiteral("firmy"));
    EXPECT_EQ(SelectAll()->Rows.Count(), 0);
}

TEST_F(TxtModelTest, IdsNeverRepeatAcrossARestartEvenWithAStaleCounter)
{
    CreateFirmy();
    InsertExampleRows(); // ids 1 (memo) and 2 (stream)
    // The stored counter is set back, as a file from before the counter was kept would have it.
    QByteArray def = ReadBytes(Path(QStringLiteral("firmy.def")));
    def.replace("BLOB_ID=2", "BLOB_ID=0");
    WriteBytes(Path(QStringLiteral("firmy.def")), def);

    m_model = OpenModel(QStringLiteral("NATIVE-TXT"), m_folder, QString(), QString());
    TZelFields fields;
    fields.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("po restartu"));
    fields.AddField(QStringLiteral("poznamka"), zft_memo)->SetText(QStringLiteral("nová poznámka"));
    auto* data = static_cast<TZelStreamField*>(fields.AddField(QStringLiteral("data"), zft_stream));
    data->Stream() = "new";
    // With the counter at 0, the ids in use, MEMO_ID-1 and BLOB_firmy_ID-2, are still passed over:
    // the new memo gets 3 and the stream 4, and the definition stores 4 as the new counter.
    m_model->Insert(fields, QStringLiteral("firmy"));
    EXPECT_TRUE(ReadBytes(Path(QStringLiteral("firmy.txt"))).contains("|MEMO_ID-3|BLOB_firmy_ID-4|"));
    EXPECT_TRUE(ReadBytes(Path(QStringLiteral("firmy.def"))).contains("BLOB_ID=4"));

    m_model = OpenModel(QStringLiteral("NATIVE-TXT"), m_folder, QString(), QString());
    const auto selector = SelectAll();
    ASSERT_EQ(selector->Rows.Count(), 3);
    // The reopened model reads old and new values by their ids: row 1's memo and its 9-byte
    // stream, and row 3's new memo.
    EXPECT_EQ(selector->Rows.GetRow(0)->FindField(QStringLiteral("poznamka"))->GetText(), QStringLiteral("Řádek 1\r\nŘádek 2"));
    EXPECT_EQ(selector->Rows.GetRow(2)->FindField(QStringLiteral("poznamka"))->GetText(), QStringLiteral("nová poznámka"));
    EXPECT_EQ(static_cast<TZelStreamField*>(selector->Rows.GetRow(0)->FindField(QStringLiteral("data")))->GetStream().size(), 9);
}

TEST_F(TxtModelTest, ASaveReplacesTheRowFileAndLeavesNoTemporaryFile)
{
    CreateFirmy();
    InsertExampleRows();
    // stat is POSIX, so this test needs a POSIX system. A save that writes a new file and puts it
    // under the old name gives the name a new inode.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(Path(QStringLiteral("firmy.txt"))).constData(), &before), 0);
    TZelFields fields;
    fields.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("další"));
    m_model->Insert(fields, QStringLiteral("firmy"));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(Path(QStringLiteral("firmy.txt"))).constData(), &after), 0);
    // A new file took the old one's name: the old one was never rewritten in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    // Only the table's four files remain; a temporary file left by the save would show up in this
    // list.
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files),
              QStringList({QStringLiteral("BLOB_firmy_ID-2.fis"), QStringLiteral("firmy.big"), QStringLiteral("firmy.def"),
                           QStringLiteral("firmy.txt")}));
}

// A memo reads back as it was written: its blanks at the end, and its line breaks, stay.
TEST_F(TxtModelTest, AMemoKeepsItsTrailingBlanks)
{
    CreateFirmy();
    // Both lines end in two blanks and are joined by CR LF, and every one of these characters must
    // come back.
    const QString memo = QStringLiteral("řádek  \r\ndruhý  ");
    TZelFields fields;
    fields.AddField(QStringLiteral("nazev"), zft_string, QStringLiteral("a"));
    fields.AddField(QStringLiteral("poznamka"), zft_memo, memo);
    m_model->Insert(fields, QStringLiteral("firmy"));
    m_model = OpenModel(QStringLiteral("NATIVE-TXT"), m_folder, QString(), QString());
    const auto selector = SelectAll();
    ASSERT_EQ(selector->Rows.Count(), 1);
    EXPECT_EQ(selector->Rows.GetRow(0)->FindField(QStringLiteral("poznamka"))->GetText(), memo);
    EXPECT_EQ(selector->Rows.GetRow(0)->FindField(QStringLiteral("nazev"))->GetText(), QStringLiteral("a"));
}

TEST_F(TxtModelTest, DamagedFilesGiveTheirMessageAndChangeNothing)
{
    // Damage a whole-table read finds fails every use of the table; damage in a value or a side
    // file fails the reads that meet it.
    const struct
    {
        // from is replaced by to in file, and expected is a fragment the select's message must
        // contain. tableUnusable marks damage that makes the whole table fail, so that an insert
        // must fail with the very same message.
        const char* name;
        const char* file;
        QByteArray from;
        QByteArray to;
        const char* expected;
        bool tableUnusable;
    } cases[] = {
        {"torn row", "firmy.txt", "2\\M|x\\M|||||||||\r\n", "2\\M|x\\", "firmy.txt, řádek 2: řádek je neúplný", true},
        {"too many values", "firmy.txt", "2\\M|x\\M|||||||||", "2\\M|x\\M|||||||||||", "firmy.txt, řádek 2: řádek má 12 hodnot", true},
        {"cut right after a bar", "firmy.txt", "2\\M|x\\M|||||||||\r\n", "2\\M|x\\M|||", "firmy.txt, řádek 2: řádek má 4 hodnot, tabulka 10 sloupců", true},
        {"cut before the line break", "firmy.txt", "2\\M|x\\M|||||||||\r\n", "2\\M|x\\M|||||||||", "firmy.txt, řádek 2: řádek je neúplný (soubor končí uprostřed řádku)", true},
        {"unknown type word", "firmy.def", "castka|float|", "castka|floatx|", "firmy.def je poškozená: řádek 11: sloupec castka má neznámý typ „floatx“", true},
        {"bad date", "firmy.txt", "|5.1.2024|", "|31.2.2024|", "firmy.txt, řádek 1: sloupec datum", false},
        {"bad integer", "firmy.txt", "42\\M", "4x2\\M", "firmy.txt, řádek 1: sloupec pocet", false},
        {"bad boolean", "firmy.txt", "|1\\M|MEMO", "|ano\\M|MEMO", "firmy.txt, řádek 1: sloupec aktivni", false},
        {"missing memo", "firmy.big", "[MEMO_ID-1]", "[MEMO_ID-7]", "firmy.txt, řádek 1: poznámka [MEMO_ID-1]", false},
        {"cut-off memo", "firmy.big", "\\M\\M\r\n", "\\", "firmy.big, řádek 1: poznámka [MEMO_ID-1] je neúplná", false},
        {"memo lines out of order", "firmy.big", "LINE0=", "LINE1=", "firmy.big, řádek 1: poznámka [MEMO_ID-1] je poškozená", false},
        {"foreign stream name", "firmy.txt", "BLOB_firmy_ID-2", "BLOB_uzivatele_ID-2", "neoznačuje soubor s daty této tabulky", false},
        {"stream path", "firmy.txt", "BLOB_firmy_ID-2", "../../etc/passwd", "neoznačuje soubor s daty této tabulky", false},
        {"column without length", "firmy.def", "castka|float|15|2|False|", "castka|float|", "klíč COLUMN7 nemá platnou délku", true},
        {"column without name", "firmy.def", "COLUMN2=nazev|", "COLUMN2=|", "klíč COLUMN2 nemá jméno sloupce", true},
        {"no columns", "firmy.def", "[DEFINE TABLE]", "[OTHER]", "tabulka nemá žádný sloupec", true},
    };
    // Worked counts: in the golden row file row 2 is "2\M|x\M" followed by nine bars, which makes
    // ten values, each ended by a bar, for the ten columns. Adding two bars gives twelve, and
    // cutting after the fourth bar leaves four. A row with all ten values but no CR LF is reported
    // as incomplete instead.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_model.reset();
        // The model is freed and the folder emptied before each case, so nothing from the case
        // before, neither files nor anything the model read, can hide or cause the damage.
        for (const QString& name : QDir(m_folder).entryList(QDir::Files))
            QFile::remove(Path(name));
        for (const char* name : {"firmy.def", "firmy.txt", "firmy.big", "BLOB_firmy_ID-2.fis"})
            WriteBytes(Path(QLatin1String(name)), ReadBytes(Golden(QLatin1String(name))));
        QByteArray bytes = ReadBytes(Path(QLatin1String(c.file)));
        // The from-text must occur; otherwise the replacement would do nothing and the case would
        // test intact files.
        ASSERT_TRUE(bytes.contains(c.from));
        bytes.replace(c.from, c.to);
        WriteBytes(Path(QLatin1String(c.file)), bytes);
        const auto before = Snapshot(m_folder);

        // A fresh model is opened on the damaged files, and the snapshot taken before it shows
        // that neither the failed select nor the failed insert repairs or rewrites any file.
        m_model = OpenModel(QStringLiteral("NATIVE-TXT"), m_folder, QString(), QString());
        const QString message = coretest::MessageOf([&] { SelectAll(); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << message.toStdString();
        EXPECT_EQ(Snapshot(m_folder), before);
        if (c.tableUnusable) {
            TZelFields fields;
            fields.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("po poškození"));
            EXPECT_EQ(coretest::MessageOf([&] { m_model->Insert(fields, QStringLiteral("firmy")); }), message);
            EXPECT_EQ(Snapshot(m_folder), before);
        }
    }
}

TEST_F(TxtModelTest, AMissingStreamFileIsReportedWithItsRow)
{
    // Only three of the four golden files are copied, so row 1's stream file is missing.
    for (const char* name : {"firmy.def", "firmy.txt", "firmy.big"})
        WriteBytes(Path(QLatin1String(name)), ReadBytes(Golden(QLatin1String(name))));
    const QString message = coretest::MessageOf([&] { SelectAll(); });
    EXPECT_TRUE(message.contains(QStringLiteral("firmy.txt, řádek 1: soubor s daty"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("BLOB_firmy_ID-2.fis"))) << message.toStdString();
}

TEST_F(TxtModelTest, TableNamesAndFiles)
{
    // A fresh scratch folder holds no table.
    m_model->RefreshTableNames();
    EXPECT_TRUE(m_model->TableNames.isEmpty());
    CreateFirmy();
    // A table written on Windows may have any case on disk.
    for (const char* name : {"Uzivatele.DEF", "uzivatele.txt"})
        WriteBytes(Path(QLatin1String(name)), name[0] == 'U' ? QByteArray("[DEFINE TABLE]\r\nCOLUMN1=login|string|20|0|False|\r\n")
                                                              : QByteArray("anna\\M|\r\n"));
    // The definition file has a capital first letter and an upper-case extension, and the row file
    // is in lower case; both are taken as the one table uzivatele, listed in lower case after
    // firmy.
    m_model->RefreshTableNames();
    EXPECT_EQ(m_model->TableNames, QStringList({QStringLiteral("firmy"), QStringLiteral("uzivatele")}));

    TZelSelector selector(m_model.get());
    selector.SelectFields.AddField(QStringLiteral("login"), zft_string);
    // UZIVATELE still finds the files Uzivatele.DEF and uzivatele.txt, because the name is matched
    // in any case.
    selector.FromTables.AddField(QStringLiteral("SYS.UZIVATELE"), zft_string); // the text after the last dot
    selector.Execute();
    ASSERT_EQ(selector.Rows.Count(), 1);
    EXPECT_EQ(selector.Rows.GetRow(0)->GetField(0)->GetText(), QStringLiteral("anna"));

    // The names hold parent steps, slashes, backslashes or a trailing dot, and each insert is
    // refused with a message of the same start.
    for (const char* bad : {"../firmy", "a/b", "x.", "firmy\\..\\x"}) {
        TZelFields fields;
        fields.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("x"));
        EXPECT_TRUE(coretest::MessageOf([&] { m_model->Insert(fields, QLatin1String(bad)); }).startsWith(QStringLiteral("Neplatné jméno tabulky")))
            << bad;
    }
    EXPECT_TRUE(coretest::MessageOf([&] { m_model->GetTableFields(QStringLiteral("nic")); }).startsWith(QStringLiteral("Tabulka nic neexistuje")));

    TZelSelector ownSQL(m_model.get());
    // The text tables cannot run SQL text, so a selector with its own SQL throws instead of
    // running.
    ownSQL.SQL << QStringLiteral("SELECT * FROM firmy");
    EXPECT_EQ(coretest::MessageOf([&] { ownSQL.Execute(); }), QStringLiteral("Can not using SQL for TXT tables!"));

    InsertExampleRows();
    // The model's DropTable removes firmy.def, firmy.txt and firmy.big and updates TableNames, yet
    // leaves the stream file BLOB_firmy_ID-2.fis in the folder.
    m_model->DropTable(QStringLiteral("firmy"));
    EXPECT_EQ(m_model->TableNames, QStringList({QStringLiteral("uzivatele")}));
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files),
              QStringList({QStringLiteral("BLOB_firmy_ID-2.fis"), QStringLiteral("Uzivatele.DEF"), QStringLiteral("uzivatele.txt")}));
}

TEST_F(TxtModelTest, StructureAndFieldsComeFromTheDefinition)
{
    CreateFirmy();
    const std::unique_ptr<TZelTableProperties> structure = test::ExpectEveryKindTable(*m_model);
    EXPECT_EQ(structure->TableName, QStringLiteral("firmy"));
    ASSERT_EQ(structure->IndexRows.Count(), 2);
    // The primary index reads back as "primary", not as the pk_firmy it was made with, while the
    // unique index keeps its name ix_nazev.
    EXPECT_EQ(structure->IndexRows.GetIndex(0)->IndexName, QStringLiteral("primary"));
    EXPECT_EQ(structure->IndexRows.GetIndex(0)->Options, zio_primary);
    EXPECT_EQ(structure->IndexRows.GetIndex(0)->ColumnsText(), QStringLiteral("ident"));
    EXPECT_EQ(structure->IndexRows.GetIndex(1)->IndexName, QStringLiteral("ix_nazev"));
    EXPECT_EQ(structure->IndexRows.GetIndex(1)->Options, zio_unique);

    // Making it again is refused; dropping through the dialect keeps the memo file.
    EXPECT_EQ(coretest::MessageOf([&] { CreateFirmy(); }), QStringLiteral("Tabulka firmy již existuje."));
    InsertExampleRows();
    // Dropping through the dialect removes only the definition and row files, so firmy.big and the
    // stream file remain; the model's DropTable in TableNamesAndFiles removes firmy.big as well.
    structure->DropTable();
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files),
              QStringList({QStringLiteral("BLOB_firmy_ID-2.fis"), QStringLiteral("firmy.big")}));
    // Made anew, the table starts empty and does not reuse the memo file's ids.
    CreateFirmy();
    EXPECT_EQ(SelectAll()->Rows.Count(), 0);
    TZelFields fields2;
    fields2.AddField(QStringLiteral("nazev"), zft_string)->SetText(QStringLiteral("nová"));
    fields2.AddField(QStringLiteral("poznamka"), zft_memo)->SetText(QStringLiteral("text"));
    m_model->Insert(fields2, QStringLiteral("firmy"));
    // The new memo gets id 3, because ids 1 and 2 were used before the drop.
    EXPECT_TRUE(ReadBytes(Path(QStringLiteral("firmy.txt"))).contains("MEMO_ID-3"));
}

TEST_F(TxtModelTest, BackgroundFetchDeliversEveryRowThenOnDone)
{
    CreateFirmy();
    InsertExampleRows();
    TZelSelector selector(m_model.get());
    for (const test::ExampleColumn& c : test::kEveryKindColumns)
        selector.SelectFields.AddField(QLatin1String(c.name), c.kind);
    selector.FromTables.AddField(QStringLiteral("firmy"), zft_string);
    // With Background set, Execute returns with TotalCount already 2, and OnDone comes through
    // this thread's event loop. ProcessEventsUntil turns that loop until OnDone has run, and
    // OnDone must run exactly once.
    selector.Background = true;
    int done = 0;
    selector.OnDone = [&](TZelSelector&) { ++done; };
    selector.Execute();
    EXPECT_EQ(selector.TotalCount, 2);
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return done > 0; }));
    EXPECT_EQ(done, 1);
    ASSERT_EQ(selector.Rows.Count(), 2);
    EXPECT_EQ(selector.Rows.GetRow(0)->FindField(QStringLiteral("poznamka"))->GetText(), QStringLiteral("Řádek 1\r\nŘádek 2"));
}

TEST_F(TxtModelTest, TheStatementLogShowsWhatRan)
{
    const QString logFile = Path(QStringLiteral("statements.log"));
    TZelStatementLog log(logFile);
    // The model holds a plain pointer to the local log, so the pointer is set back to nullptr
    // before log goes out of scope, while the fixture's m_model outlives it.
    m_model->StatementLog = &log;
    CreateFirmy();
    InsertExampleRows();
    SelectAll();
    const QString text = QString::fromUtf8(ReadBytes(logFile));
    EXPECT_TRUE(text.contains(QStringLiteral("  INSERT - INSERT INTO firmy"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("  SELECT - SELECT"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Žluťoučký"))); // values stay out of the log
    m_model->StatementLog = nullptr;
}

} // namespace

TEST_F(TxtModelTest, AWriteDoesNotOverwriteRowsAnotherModelSavedMeanwhile)
{
    CreateFirmy();
    // A second model is opened on the same folder, so its saves change the files under m_model.
    auto other = OpenModel(QStringLiteral("native-txt"), m_folder, QString(), QString());
    auto insert = [](TZelDBModel& model, const QString& name) {
        TZelFields fields;
        fields.AddField(QStringLiteral("nazev"), zft_string)->SetText(name);
        model.Insert(fields, QStringLiteral("firmy"));
    };
    // Both models have read the table; outside a bracket each change starts from the file.
    EXPECT_EQ(SelectAll()->Rows.Count(), 0);
    insert(*other, QStringLiteral("první"));
    insert(*m_model, QStringLiteral("druhá"));
    EXPECT_EQ(Names(*SelectAll()), QStringList({QStringLiteral("první"), QStringLiteral("druhá")}));

    // Inside a bracket the rows were read before the other model's save: the commit is refused,
    // the other model's row stays, and the caller's roll back drops the refused row.
    m_model->BeginWork();
    insert(*m_model, QStringLiteral("čekající"));
    insert(*other, QStringLiteral("třetí"));
    // The snapshot is taken after the other model's save, so an unchanged folder afterwards means
    // the refused commit wrote nothing.
    const auto saved = Snapshot(m_folder);
    const QString message = coretest::MessageOf([&] { m_model->CommitWork(); });
    EXPECT_TRUE(message.contains(QStringLiteral("se od načtení změnil"))) << message.toStdString();
    EXPECT_EQ(Snapshot(m_folder), saved);
    m_model->RollbackWork();
    EXPECT_EQ(Names(*SelectAll()), QStringList({QStringLiteral("první"), QStringLiteral("druhá"), QStringLiteral("třetí")}));
}

TEST_F(TxtModelTest, DatesBefore1900AreStoredAndReadBack)
{
    CreateFirmy();
    // The day number 0 (30.12.1899) and the days before it: the date field shows no text for
    // them, which is still their value.
    const std::pair<const char*, const char*> cases[] = {
        {"1.1.1850", "31.12.1800 10:30:00"}, {"30.12.1899", "30.12.1899"}, {"29.12.1899", "1.1.1601 0:00:01"}};
    for (const auto& [date, moment] : cases) {
        TZelFields fields;
        fields.AddField(QStringLiteral("nazev"), zft_string)->SetText(QString::fromLatin1(date));
        fields.AddField(QStringLiteral("datum"), zft_date)->SetText(QString::fromLatin1(date));
        fields.AddField(QStringLiteral("kdy"), zft_datetime)->SetText(QString::fromLatin1(moment));
        m_model->Insert(fields, QStringLiteral("firmy"));
    }
    const auto rows = SelectAll();
    ASSERT_EQ(rows->Rows.Count(), int(std::size(cases)));
    for (int i = 0; i < rows->Rows.Count(); ++i) {
        const TZelFields& row = *rows->Rows.GetRow(i);
        // The expected numbers come from Fmt's own parsing of the same texts, so the check is on
        // numbers and does not depend on what text the fields show.
        const double date = Fmt().StrToDateTime(QString::fromLatin1(cases[i].first));
        const double moment = Fmt().StrToDateTime(QString::fromLatin1(cases[i].second));
        EXPECT_EQ(row.FindField(QStringLiteral("datum"))->GetAsDate(), date) << cases[i].first;
        EXPECT_EQ(row.FindField(QStringLiteral("kdy"))->GetAsDateTime(), moment) << cases[i].second;
        // IsEmpty stays false even for 30.12.1899, whose day number is 0, so a stored zero is told
        // apart from a missing value.
        EXPECT_FALSE(row.FindField(QStringLiteral("datum"))->IsEmpty()) << cases[i].first;
    }
}
