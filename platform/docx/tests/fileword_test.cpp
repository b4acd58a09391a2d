// The Word-template layer against real packages: fixtures written by Python's zipfile, results
// read back by this layer and by python-docx plus a plain XML reading in Python.
#include "fileword.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "qstringprint.h"

// Readable failure output.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QJsonArray& array, std::ostream* os)
{
    *os << QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}
QT_END_NAMESPACE

using namespace beacon;

namespace {

// Gives each test its own temporary directory, so fixtures and saved files of one test never meet
// those of another; the directory goes away with the QTemporaryDir.
class DocxFileWord : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // BEACON_TEST_TMP overrides the compiled-in DOCX_TEST_TMP; the base is created first so
        // the template path below has an existing parent.
        const QString base = qEnvironmentVariable("BEACON_TEST_TMP", QStringLiteral(DOCX_TEST_TMP));
        QDir().mkpath(base);
        m_dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/docx-XXXXXX"));
        // Failing in SetUp stops the test before any path() call works on an invalid directory.
        ASSERT_TRUE(m_dir->isValid());
    }

    QString path(const QString& name) const { return m_dir->filePath(name); }

    static QString script(const char* name)
    {
        // Helper scripts are located the same way: the BEACON_TEST_DATA environment variable
        // first, then the compiled-in DOCX_TEST_DATA.
        return qEnvironmentVariable("BEACON_TEST_DATA", QStringLiteral(DOCX_TEST_DATA)) + u'/' + QLatin1String(name);
    }

    // Runs python3 with the arguments and returns its standard output. A timeout or nonzero exit
    // fails the test with stderr attached but still returns whatever was printed, so callers go on
    // and fail on their own checks.
    static QByteArray python(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("/usr/bin/python3"), arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }

    QString fixture(const QString& variant, const QString& suffix = QStringLiteral(".dotx"))
    {
        const QString file = path(variant + suffix);
        // make_fixture.py writes the named variant to the given file; its output is not used.
        python({script("make_fixture.py"), variant, file});
        return file;
    }

    // What an independent reader sees in the file.
    static QJsonObject readIndependently(const QString& file)
    {
        // A parse failure is recorded and an empty object is returned, so every later lookup on it
        // yields an undefined value and fails its own comparison.
        const QByteArray out = python({script("read_docx.py"), file});
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(out, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << out.toStdString();
        return json.object();
    }

    // Name and result of every field the walk visits.
    static QList<QPair<QString, QString>> walk(TAdvFileWord& word)
    {
        QList<QPair<QString, QString>> seen;
        // The callback captures the local list by reference, so it is cleared before the list goes
        // out of scope.
        word.OnFormField = [&](TAdvFileWord&, TFormField& field) { seen.append({field.Name(), field.Result()}); };
        word.WalkFormFields();
        word.OnFormField = nullptr;
        return seen;
    }

    // Turns pairs into [[name, result], ...], the shape that the independent reader's "fields"
    // entry is compared against.
    static QJsonArray pairs(const QList<QPair<QString, QString>>& list)
    {
        QJsonArray array;
        for (const auto& [a, b] : list)
            array.append(QJsonArray{a, b});
        return array;
    }

    // Builds a table as a list of rows, each a list of cell texts, for comparison with the
    // reader's "tables" entry.
    static QJsonArray rows(std::initializer_list<std::initializer_list<QString>> table)
    {
        QJsonArray array;
        for (const auto& row : table)
            array.append(QJsonArray::fromStringList(QStringList(row)));
        return array;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

// The main part's content type tells a document from a template; SaveAs picks one from the file
// suffix.
constexpr const char* kDocumentType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr const char* kTemplateType = "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";

// Every text form field of the fixture: as the template has it, what is written, how it reads back.
struct FieldCase
{
    QString name;
    QString inTemplate;
    QString written;
    QString readBack;
};

// The list follows document order, which the walk must keep. Each entry holds the template's
// result, what the test writes, and what a reader gets back; "\r\n" in Poznamka reads back as a
// single line feed. The nameless field is never written by the test, so it keeps its template
// text.
const QList<FieldCase> kFieldCases = {
    {"Zakaznik", "jméno", "Nováková & <syn> \"s.r.o.\"", "Nováková & <syn> \"s.r.o.\""},
    // result over three runs; the new text keeps the first run's bold
    {"Castka", "123,50", "1 234,50", "1 234,50"},
    // result over two paragraphs becomes one; lines and tabs survive as breaks and tabs
    {"Poznamka", "řádek 1\nřádek 2", "první\r\ndruhý\tsloupec", "první\ndruhý\tsloupec"},
    // Word's five en spaces read as empty, and writing nothing puts them back
    {"Prazdne", "", "", ""},
    // a field without a result part gets one
    {"BezVysledku", "", "  mezery kolem  ", "  mezery kolem  "},
    // a nameless field is visited too; its callers skip it
    {"", "bez jména", "bez jména", "bez jména"},
};

TEST_F(DocxFileWord, FillsTemplateSavesAndReadsBack)
{
    const QString templateFile = fixture(QStringLiteral("form"));
    const QString saved = path(QStringLiteral("vyplneno.docx"));
    {
        TAdvFileWord word;
        word.NewDocument(templateFile);
        EXPECT_TRUE(word.IsAttached());
        EXPECT_TRUE(word.IsDocumentOpen());
        // A document made from a template has no file name until SaveAs gives it one.
        EXPECT_TRUE(word.DocumentFileName().isEmpty());

        QList<QPair<QString, QString>> expected;
        for (const FieldCase& c : kFieldCases)
            expected.append({c.name, c.inTemplate});
        EXPECT_EQ(walk(word), expected);

        word.OnFormField = [](TAdvFileWord&, TFormField& field) {
            for (const FieldCase& c : kFieldCases)
                if (c.name == field.Name() && !c.name.isEmpty())
                    field.SetResult(c.written);
        };
        word.WalkFormFields();

        TWordTable* table = word.GetTables().GetTable(1);
        // The template's table has a header row and one data row, so the rows AddRow appends are 3
        // and 4.
        EXPECT_EQ(table->RowCount(), 2);
        table->AddRow();
        EXPECT_TRUE(table->SetCellText(1, 3, QStringLiteral("Matice")));
        EXPECT_TRUE(table->SetCellText(2, 3, QStringLiteral("2,50")));
        table->AddRow();
        EXPECT_TRUE(table->SetCellText(1, 4, QStringLiteral("Podložka")));
        EXPECT_TRUE(table->SetCellText(2, 4, QStringLiteral("0,20")));
        // The inner scope ends after the save, so destroying word quits with nothing left unsaved.
        word.SaveAs(saved);
        EXPECT_EQ(word.DocumentFileName(), saved);
    }

    // Read back by this layer.
    TAdvFileWord again;
    // A fresh instance opens the saved .docx itself, so the checks see only what reached the file.
    again.NewDocument(saved);
    QList<QPair<QString, QString>> expected;
    for (const FieldCase& c : kFieldCases)
        expected.append({c.name, c.readBack});
    EXPECT_EQ(walk(again), expected);
    TWordTable* table = again.GetTables().GetTable(1);
    ASSERT_EQ(table->RowCount(), 4);
    EXPECT_EQ(table->GetCellRange(1, 4).Text(), QStringLiteral("Podložka"));
    // Bookmarks come back in document order: the two named form fields and one plain bookmark
    // whose enclosed text is read below.
    EXPECT_EQ(again.BookmarkNames(), (QStringList{"Zakaznik", "Castka", "Adresa"}));
    EXPECT_EQ(again.BookmarkText(QStringLiteral("Adresa")), QStringLiteral("Dlouhá 5, Praha"));
    EXPECT_EQ(again.BookmarkText(QStringLiteral("Zakaznik")), kFieldCases[0].readBack);

    // Read back independently.
    const QJsonObject seen = readIndependently(saved);
    EXPECT_EQ(seen["content_type"].toString(), QLatin1String(kDocumentType));
    ASSERT_TRUE(seen["docx_ok"].toBool()) << seen["docx_error"].toString().toStdString();
    QList<QPair<QString, QString>> python;
    for (const FieldCase& c : kFieldCases)
        python.append({c.name, c.name == QLatin1String("Prazdne") ? QString(5, QChar(0x2002)) : c.readBack});
    EXPECT_EQ(seen["fields"].toArray(), pairs(python));

    const QJsonArray paragraphs = seen["paragraphs"].toArray();
    EXPECT_TRUE(paragraphs.contains(QStringLiteral("Zákazník: Nováková & <syn> \"s.r.o.\" konec")));
    EXPECT_TRUE(paragraphs.contains(QStringLiteral("Poznámka: první\ndruhý\tsloupec za polem")));
    EXPECT_TRUE(paragraphs.contains(QStringLiteral("A B"))) << "a run of one space must keep it";
    EXPECT_TRUE(paragraphs.contains(QStringLiteral("Dlouhá 5, Praha")));
    EXPECT_TRUE(paragraphs.contains(QStringLiteral("Konec dokumentu")));
    // The old two-paragraph result of Poznamka became one paragraph, so no paragraph may still
    // hold its second line followed by the text after the field.
    EXPECT_FALSE(paragraphs.contains(QStringLiteral("řádek 2 za polem")));
    // Run entries are [text, bold, italic].
    EXPECT_TRUE(seen["runs"].toArray().contains(QJsonArray{"1 234,50", true, false}))
        << "the written amount keeps the bold of the text it replaced";

    EXPECT_EQ(seen["tables"].toArray().at(0).toArray(), rows({{"Položka", "Cena"}, {"Šroub", "10"}, {"Matice", "2,50"}, {"Podložka", "0,20"}}));
    // The added rows are shaped like the last row: its shading and italic text, no header mark.
    const QJsonArray shaded{"D9D9D9", "D9D9D9"};
    // The header row has no shading (nulls), and the rows added after the shaded data row copy its
    // shading in both cells.
    EXPECT_EQ(seen["shading"].toArray(), (QJsonArray{QJsonArray{QJsonValue(), QJsonValue()}, shaded, shaded, shaded}));
    EXPECT_EQ(seen["header_rows"].toArray(), (QJsonArray{true, false, false, false}));
    // One run in the cell: a list holding one [text, bold, italic] list. The inner list is wrapped
    // in a QJsonValue because a braced list of one QJsonArray is a copy for some compilers.
    EXPECT_EQ(seen["cell_runs"].toArray()[3].toArray()[0].toArray(),
              (QJsonArray{QJsonValue(QJsonArray{"Podložka", false, true})}));
    // The saved file holds exactly three bookmark ids, one for each bookmark listed above.
    EXPECT_EQ(seen["bookmark_ids"].toArray().size(), 3);
}

TEST_F(DocxFileWord, BuildsTemplateFromBlankDocumentAndFillsIt)
{
    // What the parameter records do to make a template: one row per parameter with its caption and
    // a text form field named like it.
    const QList<QPair<QString, QString>> parameters = {{"nazev", "Název"}, {"datum", "Datum"}, {"cena", "Cena"}};
    const QString templateFile = path(QStringLiteral("parametry.dotx"));
    {
        TAdvFileWord word;
        // A blank document starts with no tables.
        word.NewDocument();
        EXPECT_EQ(word.GetTables().Count(), 0);
        // The 1×2 table's own row stays empty; each parameter gets a row added below it, which is
        // why the filled table starts with {"", ""}.
        TWordTable* table = word.GetTables().AddTable(1, 2);
        // AddTable returns the same cached wrapper that GetTable(1) hands out later.
        EXPECT_EQ(table, word.GetTables().GetTable(1));
        for (const auto& [name, caption] : parameters) {
            table->AddRow();
            const int row = table->RowCount();
            table->SetCellText(1, row, caption);
            // The field replaces the cell's content and gets a bookmark of its name, as the
            // "bookmarks" check below expects.
            TFormField field = table->GetCellRange(2, row).AddTextFormField(name);
            // The template shows each field's name as its result, so an unfilled field stays
            // recognisable.
            field.SetResult(name);
        }
        word.SaveAs(templateFile);
    }
    QJsonObject seen = readIndependently(templateFile);
    // The ".dotx" suffix gives the template content type; the ".docx" save below gives the
    // document type.
    EXPECT_EQ(seen["content_type"].toString(), QLatin1String(kTemplateType));
    EXPECT_EQ(seen["fields"].toArray(), pairs({{"nazev", "nazev"}, {"datum", "datum"}, {"cena", "cena"}}));
    EXPECT_EQ(seen["bookmarks"].toArray(), (QJsonArray{"nazev", "datum", "cena"}));

    const QString filled = path(QStringLiteral("parametry.docx"));
    {
        TAdvFileWord word;
        word.NewDocument(templateFile);
        EXPECT_EQ(walk(word), (QList<QPair<QString, QString>>{{"nazev", "nazev"}, {"datum", "datum"}, {"cena", "cena"}}));
        const QHash<QString, QString> values = {{"nazev", "Čerpadlo"}, {"datum", "1.2.2026"}, {"cena", "15 000"}};
        // value() gives an empty string for a name not in the hash, which SetResult turns into an
        // empty field.
        word.OnFormField = [&](TAdvFileWord&, TFormField& field) { field.SetResult(values.value(field.Name())); };
        word.WalkFormFields();
        word.SaveAs(filled);
    }
    seen = readIndependently(filled);
    EXPECT_EQ(seen["content_type"].toString(), QLatin1String(kDocumentType));
    ASSERT_TRUE(seen["docx_ok"].toBool()) << seen["docx_error"].toString().toStdString();
    EXPECT_EQ(seen["tables"].toArray().at(0).toArray(),
              rows({{"", ""}, {"Název", "Čerpadlo"}, {"Datum", "1.2.2026"}, {"Cena", "15 000"}}));
    // The blank document's empty paragraph follows the table, nothing else.
    EXPECT_EQ(seen["paragraphs"].toArray(), (QJsonArray{""}));
}

TEST_F(DocxFileWord, KeepsEverythingElseOfAWordMadeDocument)
{
    // A document made by another writer, saved as .docx, checks that parts this layer does not
    // touch survive byte for byte.
    const QString source = fixture(QStringLiteral("pydocx"), QStringLiteral(".docx"));
    const QString saved = path(QStringLiteral("objednavka.docx"));
    {
        TAdvFileWord word;
        word.NewDocument(source);
        // Its one field has an empty result, which this layer reads as empty.
        EXPECT_EQ(walk(word), (QList<QPair<QString, QString>>{{"Cislo", ""}}));
        word.OnFormField = [](TAdvFileWord&, TFormField& field) { field.SetResult(QStringLiteral("2026/17")); };
        word.WalkFormFields();
        TWordTable* table = word.GetTables().GetTable(1);
        table->AddRow();
        table->SetCellText(1, 3, QStringLiteral("Těsnění"));
        table->SetCellText(2, 3, QStringLiteral("12"));
        word.SaveAs(saved);
    }
    const QJsonObject before = readIndependently(source);
    const QJsonObject after = readIndependently(saved);
    ASSERT_TRUE(after["docx_ok"].toBool()) << after["docx_error"].toString().toStdString();
    // The saved package has the same set of part names as the source.
    EXPECT_EQ(after["names"].toArray(), before["names"].toArray());
    // Only the main part and the content-type list are written anew; every other part is the same.
    const QJsonObject digestsBefore = before["digests"].toObject();
    const QJsonObject digestsAfter = after["digests"].toObject();
    // Parts are compared by digest; only the two parts listed below may differ.
    for (const QString& name : digestsBefore.keys()) {
        if (name == QLatin1String("word/document.xml") || name == QLatin1String("[Content_Types].xml"))
            continue;
        EXPECT_EQ(digestsAfter[name], digestsBefore[name]) << name.toStdString();
    }
    // The field's new result sits in the middle of its paragraph with the text around it kept.
    EXPECT_EQ(after["paragraphs"].toArray(), (QJsonArray{"Objednávka", "Číslo objednávky: 2026/17 (interní)"}));
    EXPECT_EQ(after["tables"].toArray().at(0).toArray(), rows({{"Položka", "Množství"}, {"Ventil", "4"}, {"Těsnění", "12"}}));
}

TEST_F(DocxFileWord, WritingAFieldThatHoldsAnotherLetsTheWalkGoOn)
{
    TAdvFileWord word;
    word.NewDocument(fixture(QStringLiteral("nested")));
    QStringList visited;
    word.OnFormField = [&](TAdvFileWord&, TFormField& field) {
        visited.append(field.Name());
        field.SetResult(field.Name().toUpper());
    };
    word.WalkFormFields();
    // The inner field lived in the outer one's result and went with it.
    EXPECT_EQ(visited, (QStringList{"Vnejsi", "Posledni"}));
    const QString saved = path(QStringLiteral("nested.docx"));
    word.SaveAs(saved);
    EXPECT_EQ(readIndependently(saved)["fields"].toArray(), pairs({{"Vnejsi", "VNEJSI"}, {"Posledni", "POSLEDNI"}}));
}

TEST_F(DocxFileWord, TablesAreWrappedOnceAndCellsChecked)
{
    TAdvFileWord word;
    word.NewDocument(fixture(QStringLiteral("form")));
    TWordTable* first = word.GetTables().GetTable(1);
    // A second request returns the cached wrapper, not a new one.
    EXPECT_EQ(first, word.GetTables().GetTable(1));
    // The fixture has only one table, and indexes are 1-based, so both 2 and 0 fail.
    EXPECT_THROW(word.GetTables().GetTable(2), DocxError);
    EXPECT_THROW(word.GetTables().GetTable(0), DocxError);

    struct Cell
    {
        int column, row;
        bool exists;
    };
    // One cell inside the table, one past the last column, one past the last row, and column 0:
    // SetCellText reports false where GetCellRange throws.
    for (const Cell c : {Cell{1, 1, true}, Cell{2, 2, true}, Cell{3, 1, false}, Cell{1, 3, false}, Cell{0, 1, false}}) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
        EXPECT_EQ(first->SetCellText(c.column, c.row, QStringLiteral("x")), c.exists);
        if (c.exists)
            EXPECT_EQ(first->GetCellRange(c.column, c.row).Text(), QStringLiteral("x"));
        else
            EXPECT_THROW(first->GetCellRange(c.column, c.row), DocxError);
    }

    // A new document starts with an empty cache.
    word.NewDocument(fixture(QStringLiteral("nofields")));
    EXPECT_EQ(word.GetTables().Count(), 0);
    EXPECT_THROW(word.GetTables().GetTable(1), DocxError);
}

TEST_F(DocxFileWord, WalkWithoutFieldsOrDocument)
{
    TAdvFileWord word;
    int calls = 0;
    word.OnFormField = [&](TAdvFileWord&, TFormField&) { ++calls; };
    // With no document open the walk throws instead of calling the callback.
    EXPECT_THROW(word.WalkFormFields(), DocxError);
    word.NewDocument(fixture(QStringLiteral("nofields")));
    word.WalkFormFields();
    EXPECT_EQ(calls, 0);
    word.NewDocument();
    word.WalkFormFields();
    EXPECT_EQ(calls, 0);
    // The base class's WalkFormFields does nothing; the test only requires that it returns without
    // a call or a throw.
    TFileWord plain; // the base walks nothing, even with fields present
    plain.NewDocument(fixture(QStringLiteral("form")));
    plain.WalkFormFields();
}

TEST_F(DocxFileWord, RefusesFilesItCannotRead)
{
    struct Case
    {
        QString variant;
        QStringList inMessage;
    };
    // Each unreadable variant, with the message parts it must produce; every message must also
    // name the file (see the check after the catch).
    const QList<Case> cases = {
        {"ole", {".doc/.dot", "uložte jako dokument .docx nebo šablonu .dotx"}},
        {"corrupt", {"není platný dokument Wordu", "zip"}},
        {"text", {"není platný dokument Wordu", "zip"}},
        {"dotdot", {"není platný dokument Wordu", "„..“", "word/../../evil.txt"}},
        {"absolute", {"není platný dokument Wordu", "absolutní", "/tmp/evil.txt"}},
        {"nomain", {"není platný dokument Wordu", "hlavní část"}},
        {"dtd", {"není platný dokument Wordu", "DTD"}},
        {"link", {"není platný dokument Wordu", "odkaz", "word/media/link.png"}},
        {"deep", {"není platný dokument Wordu", "vnořeny"}},
        {"macro", {"není platný dokument Wordu", "makry"}},
        {"duplicate", {"není platný dokument Wordu", "„WORD/Media/A.png“", "dvakrát"}},
        {"manyentries", {"není platný dokument Wordu", "víc než 10000 položek"}},
        {"missing", {"nelze otevřít"}},
    };
    TAdvFileWord word;
    // A good document is opened first so each failed open can be shown to leave it active.
    word.NewDocument(fixture(QStringLiteral("form")));
    TWordTable* table = word.GetTables().GetTable(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant.toStdString());
        // "missing" names a path no fixture ever writes.
        const QString file = c.variant == QLatin1String("missing") ? path(QStringLiteral("neni.dotx")) : fixture(c.variant);
        try {
            word.NewDocument(file);
            // Reaching this line means a bad file was accepted.
            ADD_FAILURE() << "opened";
        } catch (const DocxError& e) {
            EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
            for (const QString& part : c.inMessage)
                EXPECT_TRUE(e.message().contains(part)) << e.message().toStdString();
        }
        // The document open before stays the active one, its tables still wrapped.
        EXPECT_EQ(word.GetTables().GetTable(1), table);
        // The old document is untouched: its table still has its two rows.
        EXPECT_EQ(table->RowCount(), 2);
    }
}

TEST_F(DocxFileWord, ClosingSavesOnlyWhereItCan)
{
    const QString templateFile = fixture(QStringLiteral("form"));
    // The inner callback captures value by reference; that is safe only because WalkFormFields
    // runs before setCustomer returns.
    auto setCustomer = [](TAdvFileWord& word, const QString& value) {
        word.OnFormField = [&](TAdvFileWord&, TFormField& field) {
            if (field.Name() == QLatin1String("Zakaznik"))
                field.SetResult(value);
        };
        word.WalkFormFields();
    };
    auto customerIn = [&](const QString& file) {
        TAdvFileWord reader;
        reader.NewDocument(file);
        // value(0) gives an empty pair when there are no fields, so a missing field reads as an
        // empty name.
        return walk(reader).value(0).second;
    };

    TAdvFileWord word;
    word.NewDocument(templateFile);
    // An unchanged document needs no save, so closing succeeds even without a file name.
    word.CloseDocument(true); // unchanged: nothing to save
    EXPECT_FALSE(word.IsDocumentOpen());

    word.NewDocument(templateFile);
    setCustomer(word, QStringLiteral("první"));
    // Changed but never saved under a name: the close throws and the document stays open.
    EXPECT_THROW(word.CloseDocument(true), DocxError); // changed, but no file to save to
    EXPECT_TRUE(word.IsDocumentOpen());

    const QString saved = path(QStringLiteral("ulozeno.docx"));
    word.SaveAs(saved);
    setCustomer(word, QStringLiteral("druhý"));
    // After SaveAs the document has a file name, so this close writes "druhý" into it.
    word.CloseDocument(true);
    EXPECT_EQ(customerIn(saved), QStringLiteral("druhý"));

    word.NewDocument(saved);
    setCustomer(word, QStringLiteral("zahozený"));
    // Closing without saving drops "zahozený", and the file keeps "druhý".
    word.CloseDocument(false);
    EXPECT_EQ(customerIn(saved), QStringLiteral("druhý"));

    // Failed saves say so and leave the document open.
    word.NewDocument(saved);
    // A missing directory and a legacy .doc suffix both fail, and the refused .doc file is never
    // created.
    EXPECT_THROW(word.SaveAs(path(QStringLiteral("neexistuje/x.docx"))), DocxError);
    EXPECT_THROW(word.SaveAs(path(QStringLiteral("stary.doc"))), DocxError);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("stary.doc"))));
    EXPECT_TRUE(word.IsDocumentOpen());

    // Quitting saves the changes of a document that has a file.
    setCustomer(word, QStringLiteral("třetí"));
    word.SaveAs(saved);
    setCustomer(word, QStringLiteral("čtvrtý"));
    // QuitWord closes with saving, so the unsaved "čtvrtý" still reaches the file.
    word.QuitWord();
    EXPECT_FALSE(word.IsAttached());
    EXPECT_EQ(customerIn(saved), QStringLiteral("čtvrtý"));
}

} // namespace
