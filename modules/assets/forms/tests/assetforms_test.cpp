// The windows of the register of small assets on an embedded copy of the shipped schema: the
// supplier's "přidat..." keeps the choice on Storno and chooses a stored new organisation, the
// revision window leaves out the purchase fields, and the revision print reads back in date order.
#include "modules/assets/forms/assetforms.h"

#include "base/formatsettings.h"
#include "linker/objectlinker.h"
#include "modules/assets/records/assets.h"
#include "modules/organizations/records/organisations.h"
#include "modules/organizations/records/registration.h"
#include "shell/controls/paramcontrols.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/frmreport.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/modaldialogs.h"
#include "shell/testing/scriptedui.h"
#include "testing/embeddeddatabase.h"
#include "testing/testcontext.h"

#include <QFormLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

namespace beacon {
namespace {

// Each test runs on an embedded database. The fixture registers the record and window classes,
// swaps in the linker and stores one organisation to act as the supplier.
class AssetFormsTest : public coretest::EmbeddedDatabaseTest
{
protected:
    void SetUp() override
    {
        EmbeddedDatabaseTest::SetUp();
        m_context.connection = m_model.get();
        m_context.appDir = QStringLiteral(BEACON_DATA_DIR "/");
        m_context.settings[QStringLiteral("filedir")] = QString();
        RegisterOrganizationClasses();
        RegisterParamFormClasses();
        RegisterAssetClasses();
        RegisterAssetFormClasses();
        // SetLinker hands back the linker it replaces; TearDown puts it back so that later tests
        // see the previous one.
        m_previousLinker = SetLinker(std::make_unique<TKOBTarvescoLinker>());
        m_list.SetModel(m_model.get());
        // This organisation has only a name and a town, so the window's town label shows "Žďár nad
        // Sázavou".
        m_supplier = Organisation(QStringLiteral("Nářadí Horák s.r.o."));
    }
    void TearDown() override
    {
        SetLinker(std::move(m_previousLinker));
        EmbeddedDatabaseTest::TearDown();
    }

    int Organisation(const QString& name)
    {
        auto organisation = NewRecordOn<TQDMeviorgItem>(*m_model);
        organisation->BeginEdit();
        organisation->ParamByName(QStringLiteral("nazfir"))->SetText(name);
        organisation->ParamByName(QStringLiteral("adrmes"))->SetText(QStringLiteral("Žďár nad Sázavou"));
        organisation->EndEdit();
        SaveInBracket(*m_model, *organisation);
        return organisation->Ident();
    }

    // The card is created through m_list, so FillRevisionReport sees it. It is stored, then
    // reopened for editing as the windows receive it.
    TQDMevihimItem& NewCard(const QString& product, double nextRevision)
    {
        auto* card = static_cast<TQDMevihimItem*>(m_list.NewItem());
        card->SetModel(m_model.get());
        card->SetNew(true);
        card->InitNew();
        card->BeginEdit();
        card->ParamByName(QStringLiteral("nazvyr"))->SetText(product);
        card->ParamByName(QStringLiteral("eviorg"))->GetValueField()->SetAsInteger(m_supplier);
        card->ParamByName(QStringLiteral("datkon"))->GetValueField()->SetAsDate(nextRevision);
        card->EndEdit();
        SaveInBracket(*m_model, *card);
        card->BeginEdit();
        return *card;
    }

    static int Supplier(TQDMevihimItem& card)
    {
        return RoundedIntegerOrZero(card.ParamByName(QStringLiteral("eviorg"))->GetValueField());
    }

    coretest::TestContext m_context;
    AppContextScope m_scope{&m_context};
    coretest::UiServicesScope<shelltest::ScriptedUi> m_ui;
    shelltest::ErrorWindowsScope m_errors;
    std::unique_ptr<TKOBLinker> m_previousLinker;
    TQDMevihimList m_list;
    int m_supplier = 0;
};

TEST_F(AssetFormsTest, AddingASupplierKeepsTheChoiceUnlessOneIsStored)
{
    TQDMevihimItem& card = NewCard(QStringLiteral("Vrtačka"), FormatSettings::Today());
    TFrmiEvihimItem window;
    window.SetItem(&card);
    ASSERT_TRUE(window.eeviorg);
    EXPECT_EQ(window.eeviorg->currentText(), QStringLiteral("Nářadí Horák s.r.o."));
    EXPECT_EQ(window.lMesto->text(), QStringLiteral("Žďár nad Sázavou"));

    // Storno in the new organisation's window: the card keeps its supplier.
    const int organisations = CountRows(QStringLiteral("SELECT COUNT(*) FROM eviorg"));
    // The handler is registered before the action that opens the dialog. It cancels without
    // filling anything in.
    shelltest::WhenModal<TFrmiparamsSheets>([](TFrmiparamsSheets& dialog) { dialog.actCancel->trigger(); });
    window.actAddSupplierExecute();
    EXPECT_EQ(Supplier(card), m_supplier);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM eviorg")), organisations) << "nothing stored";

    // A stored organisation becomes the supplier and shows in the combo.
    shelltest::WhenModal<TFrmiparamsSheets>([](TFrmiparamsSheets& dialog) {
        // Only the name control of the main sheet is filled before OK.
        auto* name = dialog.tsMain->findChild<TQDMEdit*>(QStringLiteral("enazfir"));
        ASSERT_TRUE(name);
        name->setText(QStringLiteral("Kancelářská technika Čech"));
        dialog.actOK->trigger();
    });
    window.actAddSupplierExecute();
    // Any error window counts as a failure; the message of the last one is printed.
    EXPECT_EQ(m_errors.count, 0) << m_errors.last.text.toStdString();
    ASSERT_NE(Supplier(card), m_supplier);
    // The new organisation's name is found in `apvorg` under the ident the card now holds.
    EXPECT_EQ(Committed(QStringLiteral("SELECT valstr FROM apvorg WHERE refeid=%1").arg(Supplier(card))),
              QStringList{QStringLiteral("Kancelářská technika Čech")});
    EXPECT_EQ(window.eeviorg->currentText(), QStringLiteral("Kancelářská technika Čech"));
    // The town label is empty because the new organisation has only a name, unlike the fixture's.
    EXPECT_EQ(window.lMesto->text(), QString());
}

TEST_F(AssetFormsTest, RevisionWindowLeavesOutThePurchase)
{
    TQDMevihimItem& card = NewCard(QStringLiteral("Panel"), FormatSettings::Today());
    // Object names of the purchase controls, which only the plain card window shows.
    const QStringList purchase{"edatpor", "enazvyr", "ecisdok", "ecenvyr", "edatzar", "evyrcis"};
    // Finds a control's caption through the form layout of its parent. Gives an empty string when
    // the control is missing, the layout is not a QFormLayout, or there is no label.
    const auto captionOf = [](QWidget& window, const char* control) {
        auto* field = window.findChild<QWidget*>(QLatin1String(control));
        auto* form = field ? qobject_cast<QFormLayout*>(field->parentWidget()->layout()) : nullptr;
        auto* label = form ? qobject_cast<QLabel*>(form->labelForField(field)) : nullptr;
        return label ? label->text() : QString();
    };
    {
        // The plain window lives only in this block, so it is gone before the revision window
        // takes the same card.
        TFrmiEvihimItem window;
        window.SetItem(&card);
        for (const QString& name : purchase)
            EXPECT_TRUE(window.tsMain->findChild<QWidget*>(name)) << name.toStdString();
        // The plain window hides `datfak` by default; the revision window shows it instead.
        EXPECT_FALSE(window.tsMain->findChild<QWidget*>(QStringLiteral("edatfak")));
        EXPECT_EQ(captionOf(window, "eciskar"), QStringLiteral("Inventární číslo:"));
    }
    TFrmiQDMEvihimItem revision;
    revision.SetItem(&card);
    for (const QString& name : purchase)
        EXPECT_FALSE(revision.tsMain->findChild<QWidget*>(name)) << name.toStdString();
    EXPECT_TRUE(revision.tsMain->findChild<QWidget*>(QStringLiteral("edatfak")));
    EXPECT_EQ(captionOf(revision, "eciskar"), QStringLiteral("Číslo panelu:"));
}

TEST_F(AssetFormsTest, RevisionPrintListsTheCardsByTheNextRevision)
{
    // The cards are made out of date order. The print must list Kopírka (March), Žehlička (June),
    // Svářečka (September).
    NewCard(QStringLiteral("Svářečka"), FormatSettings::FromQDate(QDate(2024, 9, 1)));
    NewCard(QStringLiteral("Kopírka"), FormatSettings::FromQDate(QDate(2024, 3, 1)));
    NewCard(QStringLiteral("Žehlička"), FormatSettings::FromQDate(QDate(2024, 6, 1)));
    TFormReport report;
    FillRevisionReport(report, m_list);
    const QString file = ScratchPath() + QStringLiteral("/revize.pdf");
    report.ExportPDF(file);
    QProcess process;
    // Needs pdftotext on the path. "-layout" keeps the rows in page order, and "-" writes the text
    // to standard output.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Seznam zařízení na revizi"))) << text.toStdString();
    const qsizetype first = text.indexOf(QStringLiteral("Kopírka"));
    const qsizetype second = text.indexOf(QStringLiteral("Žehlička"));
    const qsizetype third = text.indexOf(QStringLiteral("Svářečka"));
    // indexOf gives -1 for a missing name. Requiring first >= 0 together with the ascending chain
    // proves that all three names are present and in order.
    EXPECT_TRUE(first >= 0 && first < second && second < third) << text.toStdString();
    // The supplier's name is printed with each card from its `eviorg`.
    EXPECT_TRUE(text.contains(QStringLiteral("Nářadí Horák s.r.o."))) << text.toStdString();
}

} // namespace
} // namespace beacon
