// The organisation windows on embedded Firebird, offscreen with a scripted user interface: the
// contacts grid follows adding, editing and removing a contact; adding correspondence without the
// create right says so and creates nothing; a picture that is no picture is refused; the list
// shows its columns; the two prints read back from their PDF.
#include "formsfixture.h"

#include "modules/organizations/forms/correspondenceforms.h"
#include "modules/organizations/forms/organisationprints.h"
#include "records/storedfiles.h"
#include "shell/controls/paramcontrols.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

using namespace beacon;
using namespace beacon::orgtest;

namespace {

// One saved organisation with one contact, left in edit mode by SetUp so each test can change it.
class OrganisationFormsTest : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        partner = SavedOrganisation(QStringLiteral("Stavebniny Novák s.r.o."),
                                    {{QStringLiteral("Karel Novák"), QStringLiteral("karel@novak.example")}});
        Organisation().BeginEdit();
    }
    TQDMeviorgItem& Organisation() { return *partner->GetOrganisation(0); }

    std::unique_ptr<TQDMeviorgList> partner;
};

TEST_F(OrganisationFormsTest, AddingEditingAndRemovingAContactRefreshTheGrid)
{
    TFrmieviorg_files form;
    form.SetItem(&Organisation());
    form.PC->setCurrentWidget(form.tsKontakty);
    // The grid starts with the single saved contact.
    ASSERT_EQ(form.GrdKon->RowLimit(), 1);

    shelltest::WhenModal<TFrmiEvikon>([](TFrmiEvikon& dialog) {
        dialog.ejmepri->setText(QStringLiteral("Věra Šťastná"));
        dialog.efirtel->setText(QStringLiteral("+420 777 123 456"));
        dialog.actOKExecute();
    });
    form.actAddKonExecute();
    EXPECT_EQ(form.GrdKon->RowLimit(), 2);
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM evikon WHERE eviorg=%1").arg(Organisation().Ident())), QStringLiteral("2"))
        << "a contact of a stored organisation is saved at once, as the organisation's";

    // Row 2 is the contact added just above.
    form.GrdKon->SetActiveRow(2);
    shelltest::WhenModal<TFrmiEvikon>([](TFrmiEvikon& dialog) {
        EXPECT_EQ(dialog.ejmepri->text(), QStringLiteral("Věra Šťastná"));
        dialog.efirmob->setText(QStringLiteral("603 111 222"));
        dialog.actOKExecute();
    });
    form.ActEditKonExecute();
    // The new mobile number is stored exactly once.
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl=8 AND valstr='603 111 222'")), QStringLiteral("1"));

    // Row 1 is the original contact; removing it leaves the added one.
    form.GrdKon->SetActiveRow(1);
    form.actDelKonExecute();
    EXPECT_EQ(form.GrdKon->RowLimit(), 1) << "the removed contact leaves the grid";
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
    EXPECT_TRUE(ui->messages.isEmpty()) << ui->messages.join(u'\n').toStdString();
}

class WithoutCreateRightTest : public OrganisationFormsTest
{
protected:
    void SetUp() override
    {
        // Must be set before the base SetUp, which passes it to GrantAll.
        m_mayCreate = false;
        OrganisationFormsTest::SetUp();
    }
};

TEST_F(WithoutCreateRightTest, CorrespondenceFromTheOrganisationIsRefusedWithTheMessage)
{
    TFrmieviorg_files form;
    form.SetItem(&Organisation());
    form.actAddEviposExecute();
    EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Nemáte oprávnění pro vkládání nových záznamů")});
    // Nothing was added: not in the grid, not in the organisation's list and not in the database.
    EXPECT_EQ(form.GrdPos->RowLimit(), 0);
    EXPECT_EQ(Organisation().GetCorrespondence().Count(), 0);
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM evipos")), QStringLiteral("0"));
}

TEST_F(OrganisationFormsTest, CorrespondenceAddedFromTheOrganisationIsItsAndHandled)
{
    TFrmieviorg_files form;
    form.SetItem(&Organisation());
    shelltest::WhenModal<TFrmiEvipos>([](TFrmiEvipos& dialog) {
        dialog.esubjec->setText(QStringLiteral("Objednávka písku"));
        dialog.actOKExecute();
    });
    form.actAddEviposExecute();
    EXPECT_EQ(form.GrdPos->RowLimit(), 1);
    // Read from the stored rows, so the letter was saved pointing at this organisation.
    EXPECT_EQ(One(QStringLiteral("SELECT valnum FROM parval WHERE reftbl=9 AND syspar=200")), QString::number(Organisation().Ident()));
    EXPECT_EQ(One(QStringLiteral("SELECT valnum FROM parval WHERE reftbl=9 AND syspar=228")), QStringLiteral("8"));
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

TEST_F(OrganisationFormsTest, AFileThatIsNoPictureNeverBecomesTheLogo)
{
    QTemporaryDir folder;
    const QString fake = folder.filePath(QStringLiteral("logo.jpg"));
    QFile file(fake);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file has a picture extension but bytes that are no image, so the check must go by
    // content.
    file.write("MZ this is no picture");
    file.close();
    const QString real = folder.filePath(QStringLiteral("podpis.jpg"));
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(real, "JPEG"));

    TFrmieviorg_files form;
    form.SetItem(&Organisation());
    ui->fileToOpen = fake;
    // RunShowingError routes the thrown error to the error-window scope, which makes the count 1.
    form.RunShowingError([&form] { form.actLogoExecute(); });
    EXPECT_EQ(errors.count, 1);
    EXPECT_TRUE(errors.last.text.contains(QStringLiteral("není obrázek"))) << errors.last.text.toStdString();
    EXPECT_EQ(Organisation().GetFiles().FindByType(Organisation::FileLogo), nullptr);

    // A real JPEG as the signature is accepted, recorded as a file and shown.
    ui->fileToOpen = real;
    form.actSignatureExecute();
    ASSERT_NE(Organisation().GetFiles().FindByType(Organisation::FileSignature), nullptr);
    EXPECT_FALSE(form.iSignature->pixmap().isNull());
}

TEST_F(OrganisationFormsTest, TheListShowsIdentNameAndAddress)
{
    Organisation().ParamByName(QStringLiteral("adrmes"))->SetText(QStringLiteral("Žďár nad Sázavou"));
    Organisation().EndEdit();
    // Saved, so the list loaded below reads the new town.
    Organisation().Save();
    auto list = NewSQLObject<TQDMeviorgList>();
    list->SetModel(m_model.get());
    // The organisation of the test, beside the own firm's row a new database has.
    list->LoadSQL(QStringLiteral("SELECT * FROM eviorg WHERE ident=%1").arg(Organisation().Ident()));
    TFrmleviorg window;
    window.SetList(list.get());
    ASSERT_EQ(window.GrdMain->RowLimit(), 1);
    QStringList cells;
    for (const char* name : {"ident", "nazfir", "adrmes"})
        cells << window.GrdMain->ParamText(list->GetParamItem(0), QString::fromLatin1(name));
    EXPECT_EQ(cells, (QStringList{QString::number(Organisation().Ident()), QStringLiteral("Stavebniny Novák s.r.o."),
                                  QStringLiteral("Žďár nad Sázavou")}));
}

// The text of the report's PDF and its page count.
std::pair<QString, int> PdfOf(TFormReport& report, const QString& path)
{
    report.ExportPDF(path);
    // The page count is the text after the first "Pages:" up to the line end, trimmed; for example
    // "   1" gives 1.
    const QString info = RunTool(QStringLiteral("pdfinfo"), {path});
    const QString pages = info.section(QStringLiteral("Pages:"), 1).section(u'\n', 0, 0).trimmed();
    // pdftotext with "-" writes the text to standard output, which RunTool returns.
    return {RunTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}), pages.toInt()};
}

TEST_F(OrganisationFormsTest, TheEnvelopeAndTheContactSheetReadBackFromTheirPdf)
{
    QTemporaryDir folder;
    TQDMeviorgItem& organisation = Organisation();
    organisation.ParamByName(QStringLiteral("adresa"))->SetText(QStringLiteral("Řemeslnická 12"));
    organisation.ParamByName(QStringLiteral("adrmes"))->SetText(QStringLiteral("Třebíč"));
    organisation.ParamByName(QStringLiteral("adrpsc"))->SetText(QStringLiteral("674 01"));
    organisation.ParamByName(QStringLiteral("firico"))->SetText(QStringLiteral("12345678"));

    // The returned report is a temporary that lives until the end of this statement, long enough
    // for the export.
    const auto [envelopeText, envelopePages] = PdfOf(*PrintLongEnvelope(organisation), folder.filePath(QStringLiteral("o.pdf")));
    // simplified turns line breaks and runs of spaces into single spaces, so text split by the
    // layout still matches.
    const QString envelope = envelopeText.simplified();
    EXPECT_EQ(envelopePages, 1);
    const int name = envelope.indexOf(QStringLiteral("Stavebniny Novák s.r.o."));
    const int street = envelope.indexOf(QStringLiteral("Řemeslnická 12"));
    const int town = envelope.indexOf(QStringLiteral("674 01 Třebíč"));
    // The name, the street and the postcode with the town must appear in this order.
    EXPECT_TRUE(name >= 0 && street > name && town > street) << envelope.toStdString();

    const auto [sheet, sheetPages] = PdfOf(*PrintContactSheet(organisation), folder.filePath(QStringLiteral("k.pdf")));
    EXPECT_EQ(sheetPages, 1);
    const int caption = sheet.indexOf(QStringLiteral("Stavebniny Novák s.r.o."));
    const int ico = sheet.indexOf(QStringLiteral("12345678"));
    // Only firico is set, yet "CZ12345678" is expected; the check needs it only to be present (dic
    // > 0).
    const int dic = sheet.indexOf(QStringLiteral("CZ12345678"));
    const int karel = sheet.indexOf(QStringLiteral("Karel Novák"));
    const int blank = sheet.indexOf(QString(48, u'.'));
    EXPECT_TRUE(caption >= 0 && ico > caption && dic > 0 && karel > ico && blank > karel) << sheet.toStdString();
    // Each blank line prints 48 dots once, so one contact gives four.
    EXPECT_EQ(sheet.count(QString(48, u'.')), 4) << "four lines to fill by hand under the contacts";

    // Without contacts: nine lines.
    auto alone = SavedOrganisation(QStringLiteral("Účetní kancelář Malá"));
    const auto [empty, emptyPages] = PdfOf(*PrintContactSheet(*alone->GetOrganisation(0)), folder.filePath(QStringLiteral("e.pdf")));
    EXPECT_EQ(empty.count(QString(48, u'.')), 9);
    EXPECT_TRUE(empty.contains(QStringLiteral("Účetní kancelář Malá")));
}

} // namespace
