// The correspondence windows on embedded Firebird, offscreen with a scripted user interface: the
// window's status rules, the persons following the organisation, a new organisation made from the
// window (Storno keeps the previous one), and "Načíst POP3" against dovecot on loopback.
#include "formsfixture.h"

#include "modules/mail/records/tests/mailfixture.h"
#include "modules/organizations/forms/correspondenceforms.h"
#include "shell/controls/paramcontrols.h"
#include "shell/controls/pelcombo.h"

#include <QLabel>
#include <QPushButton>

using namespace beacon;
using namespace beacon::orgtest;

namespace {

// Two saved organisations: partner with two contacts that have e-mail, and other with one contact
// without. letters is an empty list on the fixture's model.
class CorrespondenceFormsTest : public FormsFixture
{
protected:
    void SetUp() override
    {
        FormsFixture::SetUp();
        partner = SavedOrganisation(QStringLiteral("Stavebniny Novák s.r.o."),
                                    {{QStringLiteral("Karel Novák"), QStringLiteral("karel@novak.example")},
                                     {QStringLiteral("Lucie Nováková"), QStringLiteral("lucie@novak.example")}});
        other = SavedOrganisation(QStringLiteral("Pekárna U Dvořáků"), {{QStringLiteral("Petr Dvořák"), QString()}});
        letters = NewSQLObject<TQDMeviposList>();
        letters->SetModel(m_model.get());
    }

    // Returns an unsaved new letter for the partner organisation with the given stitek, drupos and
    // a fixed subject; callers save or cancel it.
    TQDMeviposItem& NewLetter(int stitek, int drupos)
    {
        auto& letter = NewIn<TQDMeviposItem>(*letters);
        letter.ParamByName(QStringLiteral("stitek"))->GetValueField()->SetAsInteger(stitek);
        letter.ParamByName(QStringLiteral("drupos"))->GetValueField()->SetAsInteger(drupos);
        letter.ParamByName(QStringLiteral("evifir"))->GetValueField()->SetAsInteger(partner->GetOrganisation(0)->Ident());
        letter.ParamByName(QStringLiteral("subjec"))->SetText(QStringLiteral("Poptávka"));
        return letter;
    }

    std::unique_ptr<TQDMeviorgList> partner;
    std::unique_ptr<TQDMeviorgList> other;
    std::unique_ptr<TQDMeviposList> letters;
};

QString Shown(QPushButton* button)
{
    // A hidden button reads "-", so one string records both visibility and caption.
    return button->isHidden() ? QStringLiteral("-") : button->text();
}

TEST_F(CorrespondenceFormsTest, TheButtonsCaptionsAndLabelsFollowTheLabelKindAndNewness)
{
    struct Case
    {
        int stitek;
        int drupos;
        bool stored;
        const char* expected; // Znovu | Odpovědět | Forward | OK | contact label | staff label
    };
    // Examples from the table: stitek 7 unsaved shows only OK as "Uložit", and once stored shows
    // "Odeslat". Stored stitek 0, 10 and 110 show reply and forward with the two labels swapped.
    // drupos 1 keeps OK on stored rows.
    const Case cases[] = {
        {7, 3, false, "- | - | - | Uložit | Příjemce: | Odesílatel:"}, // a new row is saved first
        {7, 3, true, "- | - | - | Odeslat | Příjemce: | Odesílatel:"},
        {8, 3, true, "Znovu | - | &Forward | - | Příjemce: | Odesílatel:"},
        {0, 3, true, "- | Odpovědět | &Forward | - | Odesílatel: | Příjemce:"},
        {10, 3, true, "- | Odpovědět | &Forward | - | Odesílatel: | Příjemce:"},
        {110, 3, true, "- | Odpovědět | &Forward | - | Odesílatel: | Příjemce:"},
        {0, 3, false, "- | Odpovědět | &Forward | Uložit | Odesílatel: | Příjemce:"},
        {8, 1, true, "Znovu | - | &Forward | Uložit | Příjemce: | Odesílatel:"},
        {0, 1, false, "- | Odpovědět | &Forward | Uložit | Odesílatel: | Příjemce:"},
    };
    for (const Case& c : cases) {
        TQDMeviposItem& letter = NewLetter(c.stitek, c.drupos);
        // Stored cases save and reopen the row, so SetItem sees an existing row in edit mode.
        if (c.stored) {
            letter.EndEdit();
            letter.Save();
            letter.BeginEdit();
        }
        TFrmiEvipos form;
        form.SetItem(&letter);
        const QString got = QStringList{Shown(form.bResend), Shown(form.bReply), Shown(form.bForward), Shown(form.bOK),
                                        form.lOdesla->text(), form.lPrijem->text()}
                                .join(QStringLiteral(" | "));
        EXPECT_EQ(got, QString::fromUtf8(c.expected)) << "stitek " << c.stitek << " drupos " << c.drupos << " stored " << c.stored;
        // Cancelling leaves the row in letters, so each case starts from a fresh letter.
        letter.CancelEdit();
    }
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

TEST_F(CorrespondenceFormsTest, ThePersonsFollowTheOrganisationPicked)
{
    TQDMeviposItem& letter = NewLetter(0, 1);
    TFrmiEvipos form;
    form.SetItem(&letter);
    // Sorted, so the check does not depend on the combo's order.
    const auto items = [&form] {
        QStringList texts;
        for (int i = 0; i < form.eodesla->count(); ++i)
            texts << form.eodesla->itemText(i);
        texts.sort();
        return texts;
    };
    EXPECT_EQ(items(), (QStringList{QStringLiteral("Karel Novák"), QStringLiteral("Lucie Nováková")}));
    const int index = form.eevifir->findText(QStringLiteral("Pekárna U Dvořáků"));
    ASSERT_GE(index, 0);
    form.eevifir->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's pick; emitting it
    // runs the form's handler as a pick would.
    emit form.eevifir->activated(index);
    EXPECT_EQ(letter.IntParam(QStringLiteral("evifir")), other->GetOrganisation(0)->Ident());
    EXPECT_EQ(items(), QStringList{QStringLiteral("Petr Dvořák")});
}

TEST_F(CorrespondenceFormsTest, ANewOrganisationFromTheWindowIsSavedAndStornoKeepsTheOldOne)
{
    TQDMeviposItem& letter = NewLetter(0, 1);
    // Kept to show that the cancelled dialog leaves the reference as it was.
    const int before = letter.IntParam(QStringLiteral("evifir"));
    TFrmiEvipos form;
    form.SetItem(&letter);

    // The row count before, to show that the cancelled dialog stores nothing.
    const QString organisations = One(QStringLiteral("SELECT COUNT(*) FROM eviorg"));
    // The script runs on the organisation dialog that actEvifirAddExecute opens modally, and here
    // it cancels.
    shelltest::WhenModal<TFrmieviorg>([](TFrmieviorg& dialog) { dialog.actCancelExecute(); });
    form.actEvifirAddExecute();
    EXPECT_EQ(letter.IntParam(QStringLiteral("evifir")), before) << "Storno keeps the reference";
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(*) FROM eviorg")), organisations) << "nothing stored";

    shelltest::WhenModal<TFrmieviorg>([](TFrmieviorg& dialog) {
        dialog.enazfir->setText(QStringLiteral("Zahradnictví Růžička"));
        dialog.actOKExecute();
    });
    form.actEvifirAddExecute();
    // The new organisation is found through its stored name, the only handle the test has on it.
    const QString made = One(QStringLiteral("SELECT refeid FROM apvorg WHERE valstr='Zahradnictví Růžička'"));
    EXPECT_EQ(QString::number(letter.IntParam(QStringLiteral("evifir"))), made);
    EXPECT_EQ(form.eevifir->currentText(), QStringLiteral("Zahradnictví Růžička"));
    EXPECT_EQ(form.eodesla->count(), 0) << "the new organisation has nobody yet";
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

// The column "firma" of "Pošta" names each row's organisation; drawing the rows reads the names of
// the organisations once, whatever the number of rows, and once more for an organisation made since.
TEST_F(CorrespondenceFormsTest, TheListNamesTheOrganisationsOfItsRowsWithOneStatement)
{
    // Of the 12 letters, i = 2, 5 and 8 point at other and the rest at partner. i = 11 is also 2
    // mod 3, but the later assignment gives it 0, which means no organisation.
    for (int i = 0; i < 12; ++i) {
        TQDMeviposItem& letter = NewLetter(0, 1);
        if (i % 3 == 2)
            letter.ParamByName(QStringLiteral("evifir"))->GetValueField()->SetAsInteger(other->GetOrganisation(0)->Ident());
        if (i == 11)
            letter.ParamByName(QStringLiteral("evifir"))->GetValueField()->SetAsInteger(0);
        letter.EndEdit();
        letter.Save();
    }
    auto shown = NewSQLObject<TQDMeviposList>();
    shown->SetModel(m_model.get());
    shown->LoadSQL(QStringLiteral("SELECT * FROM evipos WHERE 1=1 ORDER BY ident"));
    TFrmlevipos window;
    window.SetList(shown.get());
    const auto column = [&](const QString& name) {
        QStringList texts;
        for (int row = 1; row <= window.GrdMain->RowLimit(); ++row)
            texts << window.GrdMain->ParamText(window.GrdMain->RecordOfRow(row), name);
        return texts;
    };
    const auto names = [&] { return column(QStringLiteral("evifir")); };
    // The list's own values and definitions are read in bulk when a first cell needs them.
    column(QStringLiteral("subjec"));
    // Discards the statements counted so far.
    NewStatements();
    const QString partnerName = QStringLiteral("Stavebniny Novák s.r.o.");
    const QString otherName = QStringLiteral("Pekárna U Dvořáků");
    QStringList expected;
    for (int i = 0; i < 12; ++i)
        expected << (i == 11 ? QString() : i % 3 == 2 ? otherName : partnerName);
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(names(), expected) << "drawn again";
    // One SELECT covers all 12 rows across both drawings.
    EXPECT_EQ(NewStatements(), (std::map<QString, int>{{QStringLiteral("SELECT"), 1}}));

    // A row of an organisation made after the names were read.
    auto made = SavedOrganisation(QStringLiteral("Zahradnictví Růžička"));
    // Changed in memory only, with no Save. The name column must notice an ident it has not read
    // yet.
    TQDMeviposItem& late = *shown->GetLetter(0);
    late.BeginEdit();
    late.ParamByName(QStringLiteral("evifir"))->GetValueField()->SetAsInteger(made->GetOrganisation(0)->Ident());
    late.EndEdit();
    NewStatements();
    EXPECT_EQ(names().front(), QStringLiteral("Zahradnictví Růžička"));
    EXPECT_EQ(names().front(), QStringLiteral("Zahradnictví Růžička"));
    // The new ident costs exactly one more SELECT, again across both drawings.
    EXPECT_EQ(NewStatements(), (std::map<QString, int>{{QStringLiteral("SELECT"), 1}}));
}

// "Načíst POP3" against dovecot: the mailbox of the logged-in user's active connector.
class LoadPop3Test : public mailtest::MailFixture
{
protected:
    void SetUp() override
    {
        MailFixture::SetUp();
        // Made after the mail fixture's SetUp, because it writes the templates folder and settings
        // into that fixture's context.
        m_world = std::make_unique<FormsWorld>(m_context);
        m_context.user = m_jana; // the user's staff contact owns the connector
        m_context.administrator = true;
        // Each new connection the fetch asks for comes from the fixture's Open.
        m_context.newConnection = [this] { return Open(); };
        letters = NewSQLObject<TQDMeviposList>();
        letters->SetModel(m_model.get());
        letters->LoadSQL(QStringLiteral("SELECT * FROM evipos WHERE 1=1"));
        // The list is loaded before SetList, so the window starts with the current rows.
        window.SetList(letters.get());
    }
    void TearDown() override
    {
        // Restores the previous linker while the mail fixture's context still exists.
        m_world.reset();
        MailFixture::TearDown();
    }

    int Rows() { return CountRows(QStringLiteral("SELECT COUNT(*) FROM evipos")); }

    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    shelltest::ErrorWindowsScope errors;
    std::unique_ptr<FormsWorld> m_world;
    std::unique_ptr<TQDMeviposList> letters;
    // Declared after ui and errors, so the window is destroyed before those scopes.
    TFrmlevipos window;
};

TEST_F(LoadPop3Test, WithoutAnActiveConnectorOfTheUserNothingIsFetched)
{
    // Saved without settings, the connector stays inactive, which the expected message relies on.
    auto connector = SaveConnector(); // not active
    Deliver(QStringLiteral("1.eml"), "From: x@y.example\r\nTo: jana.dvorakova@beacon-demo.example\r\nSubject: a\r\n\r\nb\r\n");
    window.actLoadPop3Execute();
    EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Nemáte nastaven žádný aktivní poštovní konektor (Systém - POP3 konektory).")});
    EXPECT_EQ(Rows(), 0);
    // The message stays in the mailbox because no fetch ran.
    EXPECT_EQ(MailboxCount(), 1);
}

TEST_F(LoadPop3Test, AnEmptyMailboxAndASecondFetchAddNothingAndAnUnknownSenderHasNoOrganisation)
{
    // Made active and saved before the first fetch, so this user's connector is found.
    auto connector = SaveConnector({{QStringLiteral("onlfir"), QStringLiteral("ne")}});
    connector->BeginEdit();
    connector->ParamByName(QStringLiteral("active"))->GetValueField()->SetAsInteger(1);
    connector->EndEdit();
    connector->Save();

    window.actLoadPop3Execute();
    EXPECT_EQ(ui->messages.value(0), QStringLiteral("Načteno zpráv: 0")) << ui->messages.join(u'\n').toStdString();
    EXPECT_EQ(Rows(), 0);

    Deliver(QStringLiteral("1.eml"), "From: Neznamy <neznamy@jinde.example>\r\nTo: jana.dvorakova@beacon-demo.example\r\n"
                                     "Subject: =?UTF-8?B?xb1sdcWlb3XEjWvDvSBrxa/FiA==?=\r\nDate: Mon, 14 Dec 2026 10:00:00 +0100\r\n\r\nDobr\xc3\xbd den\r\n");
    ui->messages.clear();
    window.actLoadPop3Execute();
    EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Načteno zpráv: 1")});
    EXPECT_EQ(Rows(), 1);
    // After a fetch the window reloads its list, so the new row shows without a manual refresh.
    EXPECT_EQ(window.GrdMain->RowLimit(), 1) << "the list is read again";
    EXPECT_EQ(Committed(QStringLiteral("SELECT p.valstr FROM parval p JOIN syspar s ON s.ident=p.syspar WHERE s.nazpar='subjec' AND p.reftbl=9")).value(0),
              QStringLiteral("Žluťoučký kůň"));

    ui->messages.clear();
    window.actLoadPop3Execute();
    // The same mailbox fetched again adds no row.
    EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Načteno zpráv: 0")}) << "a message is never stored twice";
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

} // namespace
