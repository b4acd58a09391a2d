// Importing parameter records from workbooks written by openpyxl (.xlsx) and xlwt (.xls) on a real
// database: the header row maps columns to parameters by name (and is read alone), the import stops
// at the first empty row and says how many it read, values go through the records' own conversions
// (a day number in a date column is a day), a bad row or a missing create right imports nothing and
// names the sheet row, saving is one bracket that a cancel rolls back whole, no record is kept in
// memory, and a list's export reads back in openpyxl. The import window with the wait window's
// "Přerušit" and the mapping-row dialog on top.
#include "shell/forms/frmlimport.h"
#include "shell/forms/frmlparams.h"
#include "shell/forms/paramimport.h"

#include "shell/controls/boundcontrols.h"
#include "shell/controls/pelcombo.h"
#include "shell/jobs/waitwindow.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/modaldialogs.h"
#include "shell/testing/scriptedui.h"
#include "sheetwriter.h"
#include "testfiles.h"
#include "testing/paramsfixture.h"
#include "qstringprint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>

namespace beacon {
namespace {

using paramtest::TZakazkItem;
using paramtest::TZakazkList;
using shelltest::WhenModal;

// Writes a workbook with the system's Python: rows of {column: value}; a value is a text, a number
// or {"date": "yyyy-mm-dd"}.
const char* kWriteWorkbook = R"(
import datetime, json, sys
kind, path, rows = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
def value(v):
    if isinstance(v, dict):
        return datetime.datetime.strptime(v["date"], "%Y-%m-%d")
    return v
if kind == "xlsx":
    import openpyxl
    wb = openpyxl.Workbook()
    ws = wb.active
    for r, row in enumerate(rows):
        for c, v in row.items():
            cell = ws.cell(row=r + 1, column=int(c) + 1, value=value(v))
            if isinstance(v, dict):
                cell.number_format = "d.m.yyyy"
    wb.save(path)
else:
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("List1")
    date = xlwt.easyxf(num_format_str="d.m.yyyy")
    for r, row in enumerate(rows):
        for c, v in row.items():
            if isinstance(v, dict):
                ws.write(r, int(c), value(v), date)
            else:
                ws.write(r, int(c), v)
    wb.save(path)
)";

using Row = std::map<int, QJsonValue>;

// Each test starts from the fixture's database with the orders list loaded. Workbooks are written
// by the system's Python into a scratch folder.
struct ImportTest : paramtest::ParamsFixture
{
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    shelltest::ErrorWindowsScope errors;
    std::unique_ptr<QTemporaryDir> dir = testfiles::ScratchDir(QStringLiteral("param-import"));
    std::unique_ptr<TZakazkList> list;

    void SetUp() override
    {
        ParamsFixture::SetUp();
        list = LoadedOrders();
    }
    // Each row becomes a JSON object keyed by its column number as text. For example, {{0,
    // "CISLO"}, {1, "popis"}} becomes {"0":"CISLO","1":"popis"}. The whole array goes to Python as
    // one compact argument. The counter names each file afresh (list1.xlsx, list2.xls), so no
    // earlier workbook is overwritten.
    QString Workbook(const QString& kind, const std::vector<Row>& rows)
    {
        QJsonArray array;
        for (const Row& row : rows) {
            QJsonObject object;
            for (const auto& [column, value] : row)
                object.insert(QString::number(column), value);
            array.append(object);
        }
        const QString path = dir->filePath(QStringLiteral("list%1.%2").arg(++m_files).arg(kind));
        testfiles::RunPython(QString::fromUtf8(kWriteWorkbook),
                             {kind, path, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact))});
        return path;
    }
    // One "target=srctyp:srcfld" entry per mapping row. The tests show 0 with the fixed value as
    // its source, as in "popis=0:nic", and 1 with a column index, as in "cislo=1:0".
    static QStringList Mapping(TKOBImportItem& import)
    {
        QStringList rows;
        TKOBImprowList& mapping = import.GetMappingRows();
        for (int i = 0; i < mapping.Count(); ++i)
            rows << QStringLiteral("%1=%2:%3")
                        .arg(TextOrEmpty(*mapping.GetRow(i), QStringLiteral("trgfld")))
                        .arg(IntegerOrZero(*mapping.GetRow(i), QStringLiteral("srctyp")))
                        .arg(TextOrEmpty(*mapping.GetRow(i), QStringLiteral("srcfld")));
        return rows;
    }
    // Sets the kind and source on every mapping row whose target is the parameter; a name that
    // matches no row changes nothing.
    static void Map(TKOBImportItem& import, const QString& parameter, int type, const QString& source)
    {
        TKOBImprowList& mapping = import.GetMappingRows();
        for (int i = 0; i < mapping.Count(); ++i) {
            if (TextOrEmpty(*mapping.GetRow(i), QStringLiteral("trgfld")) == parameter) {
                mapping.GetRow(i)->FieldByName(QStringLiteral("srctyp"))->SetAsInteger(type);
                mapping.GetRow(i)->FieldByName(QStringLiteral("srcfld"))->SetText(source);
            }
        }
    }
    // Returns the AbortError's message, or an empty string when the import succeeds; any other
    // exception passes through to the test.
    static QString ImportError(TKOBImportItem& import)
    {
        try {
            import.Import();
        } catch (const AbortError& e) {
            return e.message();
        }
        return QString();
    }
    int m_files = 0;
};

// "CISLO" in capitals still maps to cislo. The empty column 2 ends the header, so "stav" in column
// 3 is never mapped and only two source columns are read.
const Row kHeader = {{0, "CISLO"}, {1, "popis"}, {2, ""}, {3, "stav"}};
// The state mapped too: a new caption adds a value to its code list.
const Row kHeaderWithState = {{0, "CISLO"}, {1, "popis"}, {2, "stav"}};

TEST_F(ImportTest, TheHeaderMapsColumnsByNameUpToTheFirstEmptyOneAndAnotherFileMapsAfresh)
{
    TKOBImportItem import(*list);
    // Before any file is read, every parameter takes its default as a fixed value, and popis's
    // default is "nic".
    EXPECT_EQ(Mapping(import), (QStringList{"cislo=0:", "popis=0:nic", "stav=0:"})) << "defaults as fixed values";
    import.FieldByName(QStringLiteral("srcfil"))->SetText(Workbook(QStringLiteral("xlsx"), {kHeader}));
    import.ReadSourceColumns();
    // The header maps cislo to column 0 and popis to column 1; stav, behind the empty cell, keeps
    // its fixed value.
    EXPECT_EQ(Mapping(import), (QStringList{"cislo=1:0", "popis=1:1", "stav=0:"}));
    EXPECT_EQ(import.GetSourceColumns().Count(), 2);

    import.FieldByName(QStringLiteral("srcfil"))->SetText(Workbook(QStringLiteral("xls"), {{{0, "stav"}, {1, "cislo"}}}));
    import.ReadSourceColumns();
    // The second file swaps the columns. popis, absent from it, falls back to its fixed default,
    // so the mapping is rebuilt, not merged with the first file's.
    EXPECT_EQ(Mapping(import), (QStringList{"cislo=1:1", "popis=0:nic", "stav=1:0"}));
    EXPECT_EQ(import.GetSourceColumns().Count(), 2);
}

TEST_F(ImportTest, RowsAreReadUntilTheFirstEmptyOneThroughTheRecordsConversionsAndSavedInOneBracket)
{
    for (const QString& kind : {QStringLiteral("xlsx"), QStringLiteral("xls")}) {
        SCOPED_TRACE(kind.toStdString());
        // Both formats run on emptied tables, so the committed rows checked below come from this
        // pass alone.
        Exec(QStringLiteral("DELETE FROM parval;\nDELETE FROM parlog;\nDELETE FROM zakazk;\n"));
        list = LoadedOrders();
        TKOBImportItem import(*list);
        import.FieldByName(QStringLiteral("srcfil"))
            ->SetText(Workbook(kind, {kHeader,
                                      {{0, 12}, {1, "Oprava střechy"}, {3, "hotová"}},
                                      {{0, 1234.5}, {1, "Kůň"}, {3, "nová"}},
                                      {{51, "jen za 51 sloupci"}},
                                      {{0, 99}, {1, "za prázdným řádkem"}}}));
        import.ReadSourceColumns();
        // The state is given a fixed value for every row, not read from the sheet.
        Map(import, QStringLiteral("stav"), TKOBImprowItem::FixedValue, QStringLiteral("zrušená"));
        // Row 4 holds a cell only in column 51, past the read columns, and counts as empty: the
        // import stops there and never reaches row 5.
        EXPECT_EQ(import.Import(), 2);
        EXPECT_EQ(import.ImportedCount(), 2);
        EXPECT_EQ(list->Count(), 0) << "the rows are checked, not kept";
        EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM zakazk")), 0) << "nothing stored before saving";
        EXPECT_EQ(import.Import(), 2) << "importing again reads the same rows";
        EXPECT_EQ(list->Count(), 0);

        EXPECT_EQ(import.SaveImported(), 2);
        EXPECT_EQ(list->Count(), 0) << "the list reads the saved records when it is reloaded";
        EXPECT_FALSE(m_model->InTransaction());
        // Numbers are shown times ten as integers: 12 gives 120, and 1234.5 gives 12345, which
        // checks the fraction survived. The fixed state is stored as the same 404 value in both
        // records.
        EXPECT_EQ(Committed(QStringLiteral("SELECT p.syspar || '=' || COALESCE(p.valstr, CAST(CAST(p.valnum * 10 AS INTEGER) AS VARCHAR(20)))"
                                           " FROM parval p JOIN zakazk z ON z.ident = p.refeid ORDER BY z.ident, p.syspar")),
                  (QStringList{"401=120", "402=Oprava střechy", "404=50", "401=12345", "402=Kůň", "404=50"}));
        EXPECT_EQ(Committed(QStringLiteral("SELECT typobj || '/' || sysgrp || '/' || usride FROM zakazk")),
                  (QStringList{"40/40/7", "40/40/7"}));
        // Saving empties the imported set; a second SaveImported has nothing left to store.
        EXPECT_EQ(import.ImportedCount(), 0);
    }
}

TEST_F(ImportTest, ABadRowInTheMiddleImportsNothingAndNamesTheSheetRow)
{
    struct Case
    {
        QString kind;
        Row bad;
        QString message;
    };
    // Row 3 counts the header as row 1, and the column name is in the message. In both cases cislo
    // gets text that is not a number.
    const Case cases[] = {
        {QStringLiteral("xls"), {{0, "dvanáct"}, {1, "b"}}, QStringLiteral("Řádek 3 (cislo): ")},
        {QStringLiteral("xlsx"), {{0, "1,5 kg"}, {1, "b"}}, QStringLiteral("Řádek 3 (cislo): ")},
    };
    // The sum of both value tables is the baseline the rollback must restore.
    const int values = CountRows(QStringLiteral("SELECT COUNT(*) FROM cisval")) + CountRows(QStringLiteral("SELECT COUNT(*) FROM usrval"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        TKOBImportItem import(*list);
        import.FieldByName(QStringLiteral("srcfil"))
            ->SetText(Workbook(c.kind, {kHeaderWithState, {{0, 1}, {1, "a"}, {2, "zcela nový stav"}}, c.bad, {{0, 3}, {1, "c"}}}));
        import.ReadSourceColumns();
        const QString message = ImportError(import);
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        EXPECT_TRUE(message.endsWith(kImportNothingImported)) << message.toStdString();
        EXPECT_EQ(list->Count(), 0);
        EXPECT_EQ(import.ImportedCount(), 0);
        EXPECT_FALSE(m_model->InTransaction());
        // The good row 2 adds "zcela nový stav" to the state's code list, and the bad row 3 must
        // take that addition back with it.
        EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM cisval")) + CountRows(QStringLiteral("SELECT COUNT(*) FROM usrval")),
                  values)
            << "a code-list value the good row added is rolled back";
    }

    // The value rolled back is gone from the shared code list too: importing it again adds it anew,
    // and the record refers to a value the table has.
    TKOBImportItem import(*list);
    import.FieldByName(QStringLiteral("srcfil"))
        ->SetText(Workbook(QStringLiteral("xlsx"), {kHeaderWithState, {{0, 1}, {1, "a"}, {2, "zcela nový stav"}}}));
    import.ReadSourceColumns();
    // Importing the same new state alone adds it once (values + 1), and the saved record's number
    // joins list 50 to that caption.
    ASSERT_EQ(import.Import(), 1);
    import.SaveImported();
    EXPECT_EQ(Committed(QStringLiteral("SELECT v.ciscap FROM parval p JOIN cisval v ON v.cislst = 50 AND v.cisval = p.valnum"
                                       " WHERE p.syspar = 404")),
              QStringList{QStringLiteral("zcela nový stav")});
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM cisval")) + CountRows(QStringLiteral("SELECT COUNT(*) FROM usrval")),
              values + 1);
}

TEST_F(ImportTest, WithoutTheCreateRightNoRecordIsImported)
{
    // Group 40 loses its create right, so the first data row, row 2, already fails.
    Exec(QStringLiteral("UPDATE grpusr SET iscrea = 0 WHERE sysgrp = 40;"));
    list = LoadedOrders();
    TKOBImportItem import(*list);
    import.FieldByName(QStringLiteral("srcfil"))->SetText(Workbook(QStringLiteral("xlsx"), {kHeader, {{0, 1}, {1, "a"}}}));
    import.ReadSourceColumns();
    EXPECT_EQ(ImportError(import),
              QStringLiteral("Řádek 2: Nemáte oprávnění pro vkládání nových záznamů %1").arg(kImportNothingImported));
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(ImportTest, AFailingSaveRollsEveryImportedRecordBackAndNamesItsRow)
{
    TKOBImportItem import(*list);
    import.FieldByName(QStringLiteral("srcfil"))
        ->SetText(Workbook(QStringLiteral("xlsx"), {kHeader, {{0, 1}, {1, "krátký"}}, {{0, 2}, {1, QString(300, u'x')}}}));
    import.ReadSourceColumns();
    ASSERT_EQ(import.Import(), 2);
    try {
        import.SaveImported();
        ADD_FAILURE() << "a text too long for its column was saved";
    } catch (const AbortError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Řádek 3: "))) << e.message().toStdString();
    }
    EXPECT_FALSE(m_model->InTransaction());
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM zakazk")), 0);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval")), 0);
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(ImportTest, DatesImportAsTheUserWouldTypeThem)
{
    // Group 42 (a value of the groups' code list 59) lets the user create terms.
    Exec(QStringLiteral("INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint)"
                        " VALUES (13, 59, 42, 'Termíny', 40, 0, 0);\n"
                        "INSERT INTO grpusr VALUES (9, 42, 7, 1, 1, 1, 1);\n"));
    auto terms = NewSQLObject<TZakazkList>();
    terms->SetModel(m_model.get());
    terms->SetObjectType(42);
    terms->LoadSQL(QStringLiteral("SELECT * FROM zakazk WHERE typobj=42"));
    TKOBImportItem import(*terms);
    import.FieldByName(QStringLiteral("srcfil"))
        ->SetText(Workbook(QStringLiteral("xlsx"), {{{0, "termin"}, {1, "pozn"}},
                                                    {{0, QJsonObject{{"date", "2024-03-05"}}}, {1, "datum jako datum"}},
                                                    {{0, "7.4.2024"}, {1, "datum jako text"}},
                                                    {{0, 45306}, {1, "číslo dne, jak ho tabulky ukládají"}}}));
    import.ReadSourceColumns();
    ASSERT_EQ(import.Import(), 3);
    import.SaveImported();
    EXPECT_EQ(Committed(QStringLiteral("SELECT CAST(valdat AS DATE) FROM parval WHERE syspar = 421 ORDER BY refeid")),
              (QStringList{"5.3.2024", "7.4.2024", "15.1.2024"}));

}

TEST_F(ImportTest, ACancelledStepStoresNothingWhereverItStops)
{
    std::vector<Row> rows{kHeaderWithState};
    // Thirty rows, where only row 20 brings a state caption not yet in its code list.
    for (int i = 1; i <= 30; ++i)
        rows.push_back({{0, i}, {1, QStringLiteral("řádek %1").arg(i)}, {2, i == 20 ? "stav přidaný řádkem" : "nová"}});
    const int values = CountRows(QStringLiteral("SELECT COUNT(*) FROM cisval")) + CountRows(QStringLiteral("SELECT COUNT(*) FROM usrval"));
    for (const int stopAt : {1, 12, 25, 30}) {
        SCOPED_TRACE(stopAt);
        TKOBImportItem import(*list);
        import.FieldByName(QStringLiteral("srcfil"))->SetText(Workbook(QStringLiteral("xlsx"), rows));
        import.ReadSourceColumns();
        int seen = 0;
        // Each call must report one row more than the last, with a per mille between 0 and 1000.
        // Returning false cancels: with stopAt 12, the twelfth report stops the step.
        const auto stop = [&](int read, int permille) {
            EXPECT_EQ(read, seen + 1);
            EXPECT_GE(permille, 0);
            EXPECT_LE(permille, 1000);
            seen = read;
            return read < stopAt;
        };
        // The cancelled import leaves nothing imported, yet SaveImported still reads up to stopAt.
        // It reads the rows itself, not records kept from Import.
        EXPECT_THROW(import.Import(stop), ImportCancelled);
        EXPECT_EQ(import.ImportedCount(), 0);
        seen = 0;
        EXPECT_THROW(import.SaveImported(stop), ImportCancelled);
        EXPECT_EQ(seen, stopAt);
        EXPECT_FALSE(m_model->InTransaction());
        EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM zakazk")), 0);
        EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval")), 0);
        // With stopAt 25 or 30 the save passes row 20 before stopping, so its new code-list value
        // must go with the rollback.
        EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM cisval")) + CountRows(QStringLiteral("SELECT COUNT(*) FROM usrval")),
                  values)
            << "the code-list value row 20 added goes with the cancel";
        EXPECT_EQ(list->Count(), 0);
    }
}

TEST_F(ImportTest, ALargeWorkbookReportsWhileItOpensAndACancelThereStoresNothing)
{
    // 3,000 rows of distinct descriptions: shared texts of several pieces to unpack before row 1.
    const QString file = dir->filePath(QStringLiteral("large.xlsx"));
    sheets::SheetWriter writer;
    writer.setText(0, 0, QStringLiteral("CISLO"));
    writer.setText(1, 0, QStringLiteral("popis"));
    // Every description is distinct, so the workbook's shared texts grow large and take time to
    // unpack.
    for (int r = 1; r <= 3000; ++r) {
        writer.setText(0, r, QString::number(r));
        writer.setText(1, r, QStringLiteral("řádek %1: Žluťoučký kůň úpěl ďábelské ódy %2").arg(r).arg(r * 7919));
    }
    writer.saveAs(file);
    TKOBImportItem import(*list);
    import.FieldByName(QStringLiteral("srcfil"))->SetText(file);
    import.ReadSourceColumns();

    int opening = 0;
    int last = 0;
    // Reports with no row read come only while the workbook opens, each with 0 per mille, and
    // there must be at least two of them.
    EXPECT_EQ(import.Import([&](int read, int permille) {
                  if (read == 0) {
                      EXPECT_EQ(last, 0) << "reports with no row read come before the first row";
                      EXPECT_EQ(permille, 0);
                      ++opening;
                  }
                  last = read;
                  return true;
              }),
              3000);
    EXPECT_GE(opening, 2);

    int reports = 0;
    // The callback refuses only a report with no row read. Exactly one report arrives, so the save
    // is stopped while the file opens, before any row.
    EXPECT_THROW(import.SaveImported([&](int read, int) {
                     ++reports;
                     return read > 0;
                 }),
                 ImportCancelled);
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(m_model->InTransaction());
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM zakazk")), 0);
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(ImportTest, TheMappingReadsTheHeaderRowAlone)
{
    // Row 3 holds a cell no reader can read: choosing the file maps its columns all the same, and
    // only the import, which reads the rows, names the damage.
    const QString file = dir->filePath(QStringLiteral("broken-below.xlsx"));
    // Writes a valid workbook, then copies it, changing only cell A3's type attribute to one
    // readers do not know.
    testfiles::RunPython(QStringLiteral(R"py(
import sys, zipfile, openpyxl
wb = openpyxl.Workbook(); ws = wb.active
ws.append(["CISLO", "popis"]); ws.append([1, "a"]); ws.append([2, "b"])
wb.save(sys.argv[1] + ".tmp")
src = zipfile.ZipFile(sys.argv[1] + ".tmp")
out = zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
for item in src.infolist():
    data = src.read(item.filename)
    if item.filename == "xl/worksheets/sheet1.xml":
        data = data.replace(b'<c r="A3" t="n">', b'<c r="A3" t="zz">')
    out.writestr(item, data)
out.close()
)py"),
                         {file});
    TKOBImportItem import(*list);
    import.FieldByName(QStringLiteral("srcfil"))->SetText(file);
    import.ReadSourceColumns();
    EXPECT_EQ(Mapping(import), (QStringList{"cislo=1:0", "popis=1:1", "stav=0:"}));
    const QString message = ImportError(import);
    // The import reads the damaged row and its message names the cell.
    EXPECT_TRUE(message.contains(QStringLiteral("A3"))) << message.toStdString();
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM zakazk")), 0);
}

TEST_F(ImportTest, TheWindowsPrerusitStopsTheSaveWithNothingStoredAndTheListReloadsAfterASave)
{
    SetWaitWindowTimings(60000, 60000);
    std::vector<Row> rows{kHeader};
    // 400 rows make the save long enough for the wait window to be seen and pressed.
    for (int i = 1; i <= 400; ++i)
        rows.push_back({{0, i}, {1, QStringLiteral("řádek %1").arg(i)}});
    ui->fileToOpen = Workbook(QStringLiteral("xlsx"), rows);
    TKOBImportItem import(*list);
    TFrmLImport window;
    window.SetImport(&import);
    window.bVybrat->click();
    window.bImport->click();
    // bVybrat picks the file the scripted dialog returns, and bImport reads it: 400 rows, none
    // saved yet.
    ASSERT_EQ(window.lResult->text(), QStringLiteral("Načteno řádků: 400"));

    // "Přerušit" pressed in the wait window while the records are being saved.
    bool pressed = false;
    // The timer fires while bApply's save is running, inside its event processing, where the wait
    // window must already be visible with its button.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(WaitWindow());
        EXPECT_TRUE(WaitWindow()->isVisible());
        EXPECT_TRUE(WaitWindow()->bCancel->isVisible());
        WaitWindow()->bCancel->click();
        pressed = true;
    });
    window.bApply->click();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(window.lResult->text(), kImportCancelled);
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
    EXPECT_EQ(window.SavedCount(), 0);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM zakazk")), 0);
    EXPECT_FALSE(m_model->InTransaction());
    // The wait window is checked only after pending events run, so the test waits for them before
    // asking whether it went.
    QCoreApplication::processEvents();
    EXPECT_FALSE(WaitWindow()) << "the wait window goes with the step";

    // The list window's import: saved records are read back into the list, which the window's
    // notifications kept answering meanwhile.
    TFrmlParams form;
    form.resize(600, 300);
    form.SetObject(list.get());
    // The list tells its window while it works; the window answers (no faster than every 40 ms).
    int answered = 0;
    // The queued timer can run only if Notify processes events. The 50 ms sleep passes the 40 ms
    // limit, so this call must answer.
    QTimer::singleShot(0, [&] { ++answered; });
    QThread::msleep(50);
    list->Notify(QString(), 1, 2);
    EXPECT_EQ(answered, 1);
    // Runs when actImport opens the import dialog modally: it chooses, imports and saves, then
    // closes with Cancel.
    WhenModal<TFrmLImport>([&](TFrmLImport& dialog) {
        dialog.bVybrat->click();
        dialog.bImport->click();
        // A timer queued just before the save counts only if the save processes events while it
        // writes.
        QTimer::singleShot(0, [&] { ++answered; });
        dialog.bApply->click();
        EXPECT_EQ(answered, 2) << "events were processed while the records were saved";
        EXPECT_EQ(dialog.lResult->text(), QStringLiteral("Uloženo záznamů: 400"));
        dialog.CloseWindow(TModalResult::Cancel);
    });
    form.actImport->trigger();
    // Although the dialog closed with Cancel, the saved records are read back into the list and
    // the grid.
    EXPECT_EQ(list->Count(), 400);
    EXPECT_EQ(form.GrdMain->model()->rowCount(), 400);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM zakazk")), 400);
}

TEST_F(ImportTest, TheWindowReadsTheFileImportsCountsAndSaves)
{
    TKOBImportItem import(*list);
    TFrmLImport window;
    window.SetImport(&import);
    // Apply stays disabled until rows have been imported, and becomes disabled again after a save.
    EXPECT_FALSE(window.actApply->isEnabled());
    // One mapping row per parameter: cislo, popis and stav.
    EXPECT_EQ(window.GrdMain->model()->rowCount(), 3);
    ui->fileToOpen = Workbook(QStringLiteral("xls"), {kHeader, {{0, 5}, {1, "a"}}, {{0, 6}, {1, "b"}}, {{0, 7}, {1, "c"}}});
    window.bVybrat->click();
    ASSERT_EQ(ui->fileDialogs.size(), 1u);
    EXPECT_EQ(ui->fileDialogs[0].second.filterMask, QStringLiteral("*.xls *.xlsx"));
    EXPECT_EQ(window.esrcfil->text(), ui->fileToOpen);
    EXPECT_EQ(window.GrdMain->model()->index(0, 2).data().toString(), QStringLiteral("0"));
    window.bImport->click();
    EXPECT_EQ(window.lResult->text(), QStringLiteral("Načteno řádků: 3"));
    EXPECT_TRUE(window.actApply->isEnabled());
    window.bApply->click();
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM zakazk")), 3);
    EXPECT_FALSE(window.actApply->isEnabled());

    // A code-list parameter offers its values, a text one an edit; the source kind is written.
    TFrmItemImport dialog;
    // The row is put into edit before the dialog takes it, so actCancelExecute has an edit to
    // undo.
    TKOBImprowList& rows = import.GetMappingRows();
    rows.GetRow(2)->BeginEdit();
    dialog.SetImportRow(rows.GetRow(2), import);
    EXPECT_FALSE(dialog.ehodnot1->isHidden());
    EXPECT_TRUE(dialog.ehodnot2->isHidden());
    // The state parameter offers its code list in ehodnot1, with three entries.
    EXPECT_EQ(dialog.ehodnot1->count(), 3);
    // Choosing a column sets source kind 1, enables the column choice and disables the fixed
    // value.
    dialog.rColumn->click();
    EXPECT_EQ(IntegerOrZero(*rows.GetRow(2), QStringLiteral("srctyp")), 1);
    EXPECT_TRUE(dialog.eImport->isEnabled());
    EXPECT_FALSE(dialog.ehodnot1->isEnabled());
    dialog.actCancelExecute();
    EXPECT_EQ(IntegerOrZero(*rows.GetRow(2), QStringLiteral("srctyp")), 0) << "Storno undoes the change";
    TFrmItemImport text;
    rows.GetRow(1)->BeginEdit();
    // popis already takes a column after the file was read, so its text edit is disabled and the
    // column choice shows "popis".
    text.SetImportRow(rows.GetRow(1), import);
    EXPECT_TRUE(text.ehodnot1->isHidden());
    EXPECT_FALSE(text.ehodnot2->isHidden());
    EXPECT_FALSE(text.ehodnot2->isEnabled()) << "the row takes a column";
    EXPECT_EQ(text.eImport->currentText(), QStringLiteral("popis"));
    text.actCancelExecute();
}

TEST_F(ImportTest, TheListExportWritesNamesThenTheMarkedRecordsAndReadsBackInOpenpyxl)
{
    Exec(QStringLiteral("INSERT INTO zakazk VALUES (1, 40, 7, 40, 0, 'a');\n"
                        "INSERT INTO zakazk VALUES (2, 40, 7, 40, 0, 'b');\n"
                        "INSERT INTO parval VALUES (1, 5, 1, 401, NULL, 1234.5, NULL, NULL);\n"
                        "INSERT INTO parval VALUES (2, 5, 1, 402, '=1+1 Žďár', NULL, NULL, NULL);\n"
                        "INSERT INTO parval VALUES (3, 5, 2, 402, 'Beta', NULL, NULL, NULL);\n"));
    list = LoadedOrders();
    TFrmlParams form;
    form.resize(600, 300);
    form.SetObject(list.get());
    // Only the first record is marked, so the export writes the names row and that record alone.
    list->GetParamItem(0)->SetSelected(true);
    const QString file = dir->filePath(QStringLiteral("zakazky.xlsx"));
    ui->fileToSave = file;
    form.actXLSExport->trigger();
    ASSERT_EQ(ui->fileDialogs.size(), 1u);
    EXPECT_TRUE(ui->fileDialogs[0].second.fileName.endsWith(QStringLiteral(".xlsx")));
    EXPECT_EQ(ui->paths, QStringList{file});
    const QByteArray rows = testfiles::RunPython(QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for row in ws.iter_rows(values_only=True):
    print("|".join("" if v is None else str(v) for v in row))
)"),
                                                 {file});
    // The number comes back as "1234,5" with a comma, and an unset stav as an empty cell.
    EXPECT_EQ(QString::fromUtf8(rows), QStringLiteral("cislo|popis|stav\n1234,5|=1+1 Žďár|\n"));

    // What was exported imports again as it was.
    Exec(QStringLiteral("DELETE FROM parval;\nDELETE FROM zakazk;\n"));
    list = LoadedOrders();
    TKOBImportItem import(*list);
    import.FieldByName(QStringLiteral("srcfil"))->SetText(file);
    import.ReadSourceColumns();
    // Exactly the one exported record imports again.
    ASSERT_EQ(import.Import(), 1);
    ASSERT_EQ(import.SaveImported(), 1);
    // Read back into a list of its own: the import still holds the list it imported into.
    const auto reloaded = LoadedOrders();
    ASSERT_EQ(reloaded->Count(), 1);
    // The re-imported number reads back in the same text form the export wrote.
    EXPECT_EQ(reloaded->GetParamItem(0)->ParamByName(QStringLiteral("cislo"))->GetText(), QStringLiteral("1234,5"));
    EXPECT_EQ(reloaded->GetParamItem(0)->ParamByName(QStringLiteral("popis"))->GetText(), QStringLiteral("=1+1 Žďár"));
}

} // namespace
} // namespace beacon
