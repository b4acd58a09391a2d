// The list window of parameter records on a real database: sorting by parameter columns in the
// order they were clicked, the clipboard text of the marked or active records, setting a value on
// many records only when the user may write all of them (one bracket), and picking mode.
#include "shell/forms/frmlparams.h"

#include "linker/objectlinker.h"

#include "shell/testing/errorwindows.h"
#include "shell/testing/scriptedui.h"
#include "testing/paramsfixture.h"
#include "qstringprint.h"
#include "testing/programrun.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

namespace beacon {
namespace {

struct ListFormTest : paramtest::ParamsFixture
{
    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    shelltest::ErrorWindowsScope errors;
    std::unique_ptr<paramtest::TZakazkList> list;
    TFrmlParams form;

    void SetUp() override
    {
        ParamsFixture::SetUp();
        m_context.settings[QStringLiteral("select")] = QString();
        // Orders 1 to 3 are the user's; 4 is user 8's in group 41, which user 7 only reads.
        Exec(QStringLiteral("INSERT INTO grpusr VALUES (4, 41, 7, 1, 0, 0, 0);\n"
                            "INSERT INTO zakazk VALUES (1, 40, 7, 40, 0, 'a');\n"
                            "INSERT INTO zakazk VALUES (2, 40, 7, 40, 0, 'b');\n"
                            "INSERT INTO zakazk VALUES (3, 40, 7, 40, 0, 'c');\n"
                            "INSERT INTO zakazk VALUES (4, 40, 8, 41, 0, 'd');\n"
                            "INSERT INTO parval VALUES (1, 5, 1, 401, NULL, 2, NULL, NULL);\n"
                            "INSERT INTO parval VALUES (2, 5, 1, 402, 'Beta', NULL, NULL, NULL);\n"
                            "INSERT INTO parval VALUES (3, 5, 2, 401, NULL, 1, NULL, NULL);\n"
                            "INSERT INTO parval VALUES (4, 5, 2, 402, 'Gama', NULL, NULL, NULL);\n"
                            "INSERT INTO parval VALUES (5, 5, 3, 401, NULL, 2, NULL, NULL);\n"
                            "INSERT INTO parval VALUES (6, 5, 3, 402, 'Alfa', NULL, NULL, NULL);\n"
                            "INSERT INTO parval VALUES (7, 5, 4, 401, NULL, 1, NULL, NULL);\n"
                            "INSERT INTO parval VALUES (8, 5, 4, 402, 'Delta', NULL, NULL, NULL);\n"));
        list = LoadedOrders();
        ASSERT_EQ(list->Count(), 4);
        form.AddColumn(QStringLiteral("popis"), QStringLiteral("Popis"), wsSpace, 0, zft_string)->Sorted = true;
        form.AddColumn(QStringLiteral("cislo"), QStringLiteral("Číslo"), wsFixed, 0, zft_string)->Sorted = true;
        form.resize(600, 300);
        form.SetObject(list.get());
    }
    QStringList Names()
    {
        QStringList names;
        for (int row = 0; row < form.GrdMain->model()->rowCount(); ++row)
            names << form.GrdMain->model()->index(row, 0).data().toString();
        return names;
    }
};

TEST_F(ListFormTest, ColumnsSortInTheOrderTheyWereClickedAndTheThirdClickKeepsTheOrder)
{
    EXPECT_EQ(Names(), (QStringList{"Beta", "Gama", "Alfa", "Delta"}));
    form.GrdMain->HeaderClicked(1, Qt::NoModifier);      // the number first
    form.GrdMain->HeaderClicked(0, Qt::ControlModifier); // then the text
    EXPECT_EQ(Names(), (QStringList{"Delta", "Gama", "Alfa", "Beta"}));
    form.GrdMain->HeaderClicked(1, Qt::NoModifier); // the number descending alone
    EXPECT_EQ(Names().mid(0, 2), (QStringList{"Alfa", "Beta"}));
    form.GrdMain->HeaderClicked(1, Qt::NoModifier); // no sort: the rows stay as they are
    EXPECT_EQ(Names().mid(0, 2), (QStringList{"Alfa", "Beta"}));
    form.actReopenExecute();
    EXPECT_EQ(Names(), (QStringList{"Beta", "Gama", "Alfa", "Delta"})) << "the load order comes back on reload";
}

TEST_F(ListFormTest, TheClipboardTextHasTheNamesThenTheMarkedOrTheActiveRecord)
{
    EXPECT_EQ(form.ExportText(), QStringLiteral("cislo\tpopis\tstav\t\r\n2\tBeta\t\t\r\n"));
    list->GetParamItem(1)->SetSelected(true);
    list->GetParamItem(3)->SetSelected(true);
    EXPECT_EQ(form.ExportText(), QStringLiteral("cislo\tpopis\tstav\t\r\n1\tGama\t\t\r\n1\tDelta\t\t\r\n"));
}

TEST_F(ListFormTest, SettingAValueOnManyRecordsNeedsTheRightOnEachAndIsOneBracket)
{
    list->GetParamItem(0)->SetSelected(true);
    list->GetParamItem(3)->SetSelected(true);
    EXPECT_FALSE(form.SetParamValue(402, QStringLiteral("Hromadně")));
    EXPECT_EQ(errors.count, 1);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval WHERE valstr='Hromadně'")), 0);

    list->GetParamItem(3)->SetSelected(false);
    list->GetParamItem(2)->SetSelected(true);
    EXPECT_TRUE(form.SetParamValue(402, QStringLiteral("Hromadně")));
    EXPECT_EQ(Committed(QStringLiteral("SELECT refeid FROM parval WHERE valstr='Hromadně' ORDER BY refeid")),
              (QStringList{"1", "3"}));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parlog")), 2);
    EXPECT_FALSE(m_model->InTransaction());
    EXPECT_EQ(form.GrdMain->model()->index(0, 0).data().toString(), QStringLiteral("Hromadně"));
}

TEST_F(ListFormTest, PickingShowsOznacitAndStoresTheRow)
{
    form.ShowMarkButton();
    EXPECT_FALSE(form.bChoice->isHidden());
    EXPECT_TRUE(form.bSelect->isHidden());
    EXPECT_EQ(form.bChoice->text(), QStringLiteral("Označit"));
    form.GrdMain->SetActiveRow(3);
    form.bChoice->Click();
    EXPECT_EQ(m_context.settings[QStringLiteral("select")], QStringLiteral("2"));
    EXPECT_EQ(form.StoredResult(), TModalResult::Ok);
}

// The text of every table cell of a Word document or template, one a line, read from its XML
// by Python's own zip and XML readers.
QStringList CellTexts(const QString& path)
{
    const coretest::ProgramRun run = coretest::RunProgram(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile, xml.etree.ElementTree as ET\n"
                        "W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
                        "root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))\n"
                        "for cell in root.iter(W + 'tc'):\n"
                        "    print(''.join(t.text or '' for t in cell.iter(W + 't')))\n"),
         path},
        60000);
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.output);
    QString text = run.output;
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

// The record window the linker opens for orders in these tests: OK or Storno as the test says, as
// the base forms end or cancel the edit.
int g_recordWindowResult = ModalResult::Ok;
int g_recordWindowsShown = 0;

class TFrmiWordOrder : public TKOBItemWindow
{
public:
    void SetItem(TSQLItemObject* item) override { m_item = item; }
    void SetOkEnabled(bool) override {}
    void ShowError(const QString& message) override { ADD_FAILURE() << qPrintable(message); }
    int ShowModal() override
    {
        ++g_recordWindowsShown;
        if (g_recordWindowResult == ModalResult::Ok)
            m_item->EndEdit();
        else
            m_item->CancelEdit();
        return g_recordWindowResult;
    }

private:
    TSQLItemObject* m_item = nullptr;
};

// The linker over `cfgcls` for the time of a test, with the orders' window registered.
struct LinkerScope
{
    explicit LinkerScope(TZelDBModel& model)
    {
        static const bool registered = [] {
            RegisterObjectClass<paramtest::TZakazkItem>(QStringLiteral("TWordTestZakazkItem"));
            RegisterFormClass<TFrmiWordOrder>(QStringLiteral("TFrmiWordOrder"));
            return true;
        }();
        (void)registered;
        model.ExecScriptText(QStringLiteral(
            "DELETE FROM cfgcls WHERE typobj=40;\n"
            "INSERT INTO cfgcls (ident, typobj, objitm, frmitm) VALUES (9401, 40, 'TWordTestZakazkItem', 'TFrmiWordOrder');\n"));
        m_previous = SetLinker(std::make_unique<TKOBTarvescoLinker>());
    }
    ~LinkerScope() { SetLinker(std::move(m_previous)); }
    std::unique_ptr<TKOBLinker> m_previous;
};

TEST_F(ListFormTest, AWordTemplateOfTheParametersIsFilledFromTheRecordUnderTheCursor)
{
    QTemporaryDir folder;
    m_context.appDir = folder.path() + u'/';
    const QString templates = QDir(folder.path()).filePath(QStringLiteral("šablony"));
    ASSERT_TRUE(QDir().mkpath(templates));
    const QString templateFile = QDir(templates).filePath(QStringLiteral("zakázka.dotx"));
    form.GrdMain->SetActiveRow(3);

    ui->fileToSave = templateFile;
    form.actWordMakeTemplate->trigger();
    EXPECT_EQ(errors.count, 0) << qPrintable(errors.last.text);
    ASSERT_FALSE(ui->fileDialogs.empty());
    EXPECT_EQ(ui->fileDialogs.back().second.folder, templates);
    EXPECT_EQ(ui->fileDialogs.back().second.filterMask, QStringLiteral("*.dotx"));
    // The table's first row is the empty one a blank document gets; then a row per parameter.
    EXPECT_EQ(CellTexts(templateFile), (QStringList{"", "", "Číslo", "cislo", "Popis", "popis", "Stav", "stav"}));

    // The document: the template's fields take the third record's values; saved where the user
    // said, then handed to the desktop.
    const QString document = folder.filePath(QStringLiteral("zakázka 3.docx"));
    ui->fileToOpen = templateFile;
    ui->fileToSave = document;
    form.actWord->trigger();
    EXPECT_EQ(errors.count, 0) << qPrintable(errors.last.text);
    EXPECT_EQ(ui->fileDialogs.back().second.fileName, QStringLiteral("zakázka.docx"));
    EXPECT_EQ(ui->paths, QStringList{document});
    // An empty value leaves the field's five en spaces, as an empty text form field shows.
    EXPECT_EQ(CellTexts(document),
              (QStringList{"", "", "Číslo", "2", "Popis", "Alfa", "Stav", QString(5, QChar(0x2002))}));

    // A cancelled dialog does nothing.
    ui->fileToOpen.clear();
    form.actWord->trigger();
    EXPECT_EQ(ui->paths.size(), 1);
}

TEST_F(ListFormTest, AFilledWordDocumentBecomesANewRecordOnlyWhenItsWindowSavesIt)
{
    m_context.connection = m_model.get();
    LinkerScope linker(*m_model);
    QTemporaryDir folder;
    m_context.appDir = folder.path() + u'/';
    const QString templateFile = folder.filePath(QStringLiteral("zakázka.dotx"));
    const QString document = folder.filePath(QStringLiteral("vyplněná.docx"));
    form.GrdMain->SetActiveRow(1);
    ui->fileToSave = templateFile;
    form.actWordMakeTemplate->trigger();
    ui->fileToOpen = templateFile;
    ui->fileToSave = document;
    form.actWord->trigger();
    ASSERT_EQ(errors.count, 0) << qPrintable(errors.last.text);

    const struct
    {
        int result;
        int records;
    } cases[] = {{ModalResult::Cancel, 4}, {ModalResult::Ok, 5}};
    for (const auto& c : cases) {
        g_recordWindowResult = c.result;
        const int shown = g_recordWindowsShown;
        ui->fileToOpen = document;
        form.actWordImportExecute();
        EXPECT_EQ(errors.count, 0) << qPrintable(errors.last.text);
        EXPECT_EQ(g_recordWindowsShown, shown + 1);
        EXPECT_EQ(list->Count(), c.records) << "a record not saved leaves the list";
        EXPECT_EQ(form.GrdMain->model()->rowCount(), c.records);
        EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM zakazk")), c.records);
    }
    EXPECT_EQ(ui->fileDialogs.back().second.filterMask, QStringLiteral("*.docx"));
    EXPECT_EQ(Committed(QStringLiteral("SELECT p.syspar, p.valstr, p.valnum FROM parval p JOIN zakazk z ON z.ident=p.refeid "
                                       "WHERE z.ident>4 ORDER BY p.syspar")),
              (QStringList{"401||2", "402|Beta|", "404||"}));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM usrval")), 0) << "the empty state field adds no value";
}

} // namespace
} // namespace beacon
