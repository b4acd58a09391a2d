// Word documents of parameter-driven records: a template with a form field per parameter, a
// document filled from a record, read back into a new record, and the files checked by an
// independent reader (Python's zipfile on the package's document part).
#include "testing/paramsfixture.h"

#include <QProcess>

using namespace beacon;
using namespace beacon::paramtest;

namespace {

class WordTest : public ParamsFixture
{
protected:
    // "name=shown text" of every text form field of a .docx, read by Python from the XML.
    static QStringList FieldsByPython(const QString& path)
    {
        // Text is read from the raw XML and never unescaped, and U+2002 characters are dropped.
        // Each match joins the w:t runs between a field's separate and end markers, under the name
        // given inside its begin marker.
        const char* script = R"py(import re, sys, zipfile
xml = zipfile.ZipFile(sys.argv[1]).read('word/document.xml').decode('utf-8')
for m in re.finditer(r'<w:fldChar w:fldCharType="begin"[^>]*>.*?<w:name w:val="([^"]*)".*?<w:fldChar w:fldCharType="separate"/>(.*?)<w:fldChar w:fldCharType="end"/>', xml, re.S):
    text = ''.join(re.findall(r'<w:t(?: [^>]*)?>([^<]*)</w:t>', m.group(2)))
    print(m.group(1) + '=' + text.replace('\u2002', ''))
)py";
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
        // waitForFinished gives up after its default 30 seconds. A failed start, a timeout or a
        // script error becomes one "python failed:" line, so the comparison shows the error
        // instead of passing.
        if (!python.waitForFinished() || python.exitCode() != 0)
            return {QStringLiteral("python failed: ") + QString::fromUtf8(python.readAllStandardError())};
        return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    // A fresh directory for each test under BEACON_TEST_TMP, with the XXXXXX filled in to make it
    // unique; QTemporaryDir removes it with the fixture.
    QTemporaryDir m_dir{QDir(qEnvironmentVariable("BEACON_TEST_TMP")).filePath(QStringLiteral("word-XXXXXX"))};
};

} // namespace

TEST_F(WordTest, TemplateExportAndImportCarryEveryParameter)
{
    const QString templ = m_dir.filePath(QStringLiteral("zakazka.dotx"));
    auto order = NewOrder(QStringLiteral("Word"));
    // With an empty target nothing may be written, not even the file the next call writes.
    order->MakeWordTemplate(QString(), QString());
    EXPECT_FALSE(QFileInfo::exists(templ)) << "no target, no file";
    order->MakeWordTemplate(QString(), templ);
    // In the template, each form field's shown text is its parameter's own name.
    EXPECT_EQ(FieldsByPython(templ),
              (QStringList{QStringLiteral("cislo=cislo"), QStringLiteral("popis=popis"), QStringLiteral("stav=stav")}));

    order->ParamByName(QStringLiteral("cislo"))->SetText(QStringLiteral("12,5"));
    // Quotes, an ampersand, angle brackets and accented letters check that the export escapes XML
    // and keeps UTF-8 text.
    order->ParamByName(QStringLiteral("popis"))->SetText(QStringLiteral("Žlutá \"střecha\" & <okna>"));
    order->ParamByName(QStringLiteral("stav"))->SetText(QStringLiteral("hotová"));
    const QString filled = m_dir.filePath(QStringLiteral("zakazka.docx"));
    order->ExportToWord(templ, filled);
    // The reader does not unescape, so the expected text holds the entities the export must write.
    EXPECT_EQ(FieldsByPython(filled),
              (QStringList{QStringLiteral("cislo=12,5"), QStringLiteral("popis=Žlutá &quot;střecha&quot; &amp; &lt;okna&gt;"),
                           QStringLiteral("stav=hotová")}));

    auto list = NewSQLObject<TZakazkList>();
    list->SetModel(m_model.get());
    // With an empty path, the call returns the record filled by the last import; before any import
    // there is none.
    EXPECT_EQ(list->ImportWordDocument(QString()), nullptr);
    TQDMParametryItem* imported = list->ImportWordDocument(filled);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(list->ImportWordDocument(QString()), imported) << "the record filled last";
    EXPECT_EQ(list->Count(), 1);
    // Each parameter read back must equal the one exported.
    for (const char* name : {"cislo", "popis", "stav"})
        EXPECT_EQ(imported->ParamByName(QLatin1String(name))->GetText(), order->ParamByName(QLatin1String(name))->GetText())
            << name;

    // A record dropped again (its window cancelled, or the list reloaded) is no record filled last.
    list->FreeItem(imported);
    // Once freed, the imported record is no longer the one filled last.
    EXPECT_EQ(list->ImportWordDocument(QString()), nullptr);
    list->ImportWordDocument(filled);
    // Clearing the list forgets the record filled last as well.
    list->ClearItems();
    EXPECT_EQ(list->ImportWordDocument(QString()), nullptr);
}

TEST_F(WordTest, AFieldThatIsNoParameterStopsTheImport)
{
    auto dates = NewOrder(QStringLiteral("Jiný typ"));
    // A record of another object type, so its template names fields the order has no parameter
    // for.
    dates->SetObjectType(42);
    const QString templ = m_dir.filePath(QStringLiteral("terminy.dotx"));
    dates->MakeWordTemplate(QString(), templ);
    auto order = NewOrder(QStringLiteral("Zakázka"));
    try {
        order->ImportFromWord(templ);
        ADD_FAILURE() << "imported fields of another type";
    } catch (const AbortError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nelze nají datovou položku 40.termin\r\nProveďte aktualizaci programu."));
    }
    // A file that does not exist stops the import with the same error type.
    EXPECT_THROW(order->ImportFromWord(m_dir.filePath(QStringLiteral("neni.docx"))), AbortError);
}
