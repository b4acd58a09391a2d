// Correspondence as a user enters and answers it: the four new letters and e-mails of "Moduly" >
// "Nová korespondence", the list "Pošta" with its buttons, and in the letter's window the answers
// ("Odpovědět", "&Forward", "Znovu") and the organisation and person made or edited from it; each
// walked to the window's OK, the stored rows read back and the letter opened anew.
#include "programpathfixture.h"

#include "mailtestservers.h"
#include "modules/mail/records/mailconnectors.h"
#include "modules/organizations/forms/correspondenceforms.h"
#include "modules/organizations/forms/organisationforms.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/correspondence.h"
#include "paramrecords/paramrecord.h"
#include "shell/controls/paramcontrols.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/filterdialogs.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

using namespace beacon;
using namespace beacon::pathtest;

namespace {

const QString kPartner = QStringLiteral("Stavebniny Novák s.r.o.");

class CorrespondencePaths : public FirmPathTest
{
protected:
    void BeforeLogin(TLNVGlobal& global) override
    {
        FirmPathTest::BeforeLogin(global);
        // A partner with one person, as the organisation window makes them.
        TZelDBModel& connection = global.GetConnection();
        auto partners = NewSQLObject<TQDMeviorgList>();
        partners->SetModel(&connection);
        auto& partner = NewDemoRecord<TQDMeviorgItem>(*partners, 0);
        partner.ParamByName(QStringLiteral("nazfir"))->SetText(kPartner);
        partner.EndEdit();
        auto& person = NewDemoRecord<TQDMevikonItem>(partner.GetContacts(), 0);
        person.ParamByName(QStringLiteral("jmepri"))->SetText(QStringLiteral("Karel Novák"));
        person.ParamByName(QStringLiteral("firema"))->SetText(QStringLiteral("karel@novak.example"));
        person.EndEdit();
        SaveInBracket(connection, partner);
        m_partner = partner.Ident();
        m_person = person.Ident();
    }

    // A stored letter of the partner's person as the mail service or a user leaves it.
    int StoreLetter(int stitek, int drupos, const QString& subject, const QString& body, const QString& file = {})
    {
        auto letters = NewSQLObject<TQDMeviposList>();
        letters->SetModel(m_model.get());
        auto& letter = NewDemoRecord<TQDMeviposItem>(*letters, admin);
        const auto set = [&letter](const char* name, const QString& text) {
            letter.ParamByName(QString::fromLatin1(name))->GetValueField()->SetText(text);
        };
        set("stitek", QString::number(stitek));
        set("drupos", QString::number(drupos));
        set("priode", QString::number(stitek == Correspondence::LabelHandled ? Correspondence::DirectionSent
                                                                              : Correspondence::DirectionReceived));
        set("evifir", QString::number(m_partner));
        set("odesla", QString::number(m_person));
        set("subjec", subject);
        set("descpt", body);
        letter.AttachFile(file);
        letter.EndEdit();
        SaveInBracket(*m_model, letter);
        return letter.Ident();
    }

    // "Moduly" > "Korespondence" with the filter confirmed: the list "Pošta".
    TFrmlevipos& OpenPost()
    {
        path->Expect<TFrmlParqry>(UserPath::PressOk);
        path->Menu({QStringLiteral("Moduly"), QStringLiteral("Korespondence")});
        return path->Child<TFrmlevipos>();
    }

    static void PutCursorOn(TFrmlParams& list, int ident)
    {
        list.GrdMain->SetActiveRow(list.GetList()->IndexOf(list.GetList()->FindById(ident)) + 1);
    }

    int LastLetter() const { return Number(QStringLiteral("SELECT MAX(ident) FROM evipos")); }

    // The kind, direction and label of a stored letter: "drupos priode stitek".
    QString Codes(int letter) const
    {
        return QStringLiteral("%1 %2 %3")
            .arg(StoredNumber(kLetterCode, letter, QStringLiteral("drupos")))
            .arg(StoredNumber(kLetterCode, letter, QStringLiteral("priode")))
            .arg(StoredNumber(kLetterCode, letter, QStringLiteral("stitek")));
    }

    // What the window shows of a letter: the labels of the two persons and OK's caption.
    static QString Layout(TFrmiEvipos& window)
    {
        return QStringLiteral("%1 %2 %3").arg(window.lOdesla->text(), window.lPrijem->text(),
                                              window.bOK->isHidden() ? QStringLiteral("-") : window.bOK->text());
    }

    int m_partner = 0;
    int m_person = 0;
};

// Each new letter or e-mail of the main window's menu is stored with its kind, direction and
// label, for the organisation and person picked; the window shows the persons the right way round
// for what the letter is, when it is new and when it is opened again.
TEST_F(CorrespondencePaths, EachNewLetterOfTheMenuIsStoredAsWhatItIs)
{
    struct Case
    {
        const char* action;
        const char* codes;  // drupos priode stitek
        const char* layout; // person label, staff label, OK
    };
    const Case cases[] = {
        {"Nová přijatá písemná korespondence", "1 1 0", "Odesílatel: Příjemce: Uložit"},
        {"Nová odeslaná písemná korespondence", "1 2 8", "Příjemce: Odesílatel: Uložit"},
        {"Nový přijatý eMail", "3 1 0", "Odesílatel: Příjemce: Uložit"},
        {"Nový email k odeslání", "3 3 7", "Příjemce: Odesílatel: Uložit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const QString subject = QStringLiteral("Dopis: ") + QString::fromUtf8(c.action);
        path->Expect<TFrmiEvipos>([&](TFrmiEvipos& window) {
            EXPECT_EQ(Layout(window), QString::fromUtf8(c.layout));
            UserPath::Choose(*window.eevifir, kPartner);
            UserPath::Choose(*window.eodesla, QStringLiteral("Karel Novák"));
            UserPath::Type(*window.esubjec, subject);
            UserPath::PressOk(window);
        });
        path->Menu({QStringLiteral("Moduly"), QStringLiteral("Nová korespondence"), QString::fromUtf8(c.action)});

        const int letter = LastLetter();
        EXPECT_EQ(Codes(letter), QString::fromUtf8(c.codes));
        EXPECT_EQ(Stored(kLetterCode, letter, QStringLiteral("subjec")), subject);
        EXPECT_EQ(StoredNumber(kLetterCode, letter, QStringLiteral("evifir")), m_partner);
        EXPECT_EQ(StoredNumber(kLetterCode, letter, QStringLiteral("odesla")), m_person);
        EXPECT_EQ(StoredNumber(kLetterCode, letter, QStringLiteral("owner")), admin);
        path->Reopen<TFrmiEvipos>(Correspondence::ObjectType, letter, [&](TFrmiEvipos& window) {
            EXPECT_EQ(window.esubjec->text(), subject);
            EXPECT_EQ(window.eodesla->currentText(), QStringLiteral("Karel Novák"));
            EXPECT_EQ(Layout(window).section(u' ', 0, 1), QString::fromUtf8(c.layout).section(u' ', 0, 1));
        });
    }
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

// "přidat" of the list makes a letter with nothing preset: the user marks it sent with "Zpráva:"
// and the window names its person the recipient; "upravit" changes it, "odstranit" recycles it.
TEST_F(CorrespondencePaths, ThePostListAddsALetterMarkedSentEditsAndDeletesIt)
{
    TFrmlevipos& post = OpenPost();
    path->Expect<TFrmiEvipos>([](TFrmiEvipos& window) {
        EXPECT_EQ(Layout(window), QStringLiteral("Odesílatel: Příjemce: Uložit"));
        UserPath::Choose(*window.epriode, QStringLiteral("odeslaná"));
        EXPECT_EQ(Layout(window), QStringLiteral("Příjemce: Odesílatel: Uložit"));
        UserPath::Choose(*window.edrupos, QStringLiteral("dopis"));
        UserPath::Choose(*window.eevifir, kPartner);
        UserPath::Choose(*window.eodesla, QStringLiteral("Karel Novák"));
        UserPath::Type(*window.esubjec, QStringLiteral("Objednávka cihel"));
        UserPath::Type(*window.edescpt, QStringLiteral("Dobrý den,\nobjednáváme 2 palety."));
        UserPath::PressOk(window);
    });
    path->Click(post.bAdd);
    const int letter = LastLetter();
    EXPECT_EQ(Codes(letter), QStringLiteral("1 2 -1")) << "a letter, sent, without a label";
    EXPECT_EQ(StoredNumber(kLetterCode, letter, QStringLiteral("odesla")), m_person);
    EXPECT_EQ(Stored(kLetterCode, letter, QStringLiteral("descpt"), "valtxt").section(u'\n', -2),
              QStringLiteral("Dobrý den,\nobjednáváme 2 palety."));
    EXPECT_EQ(post.GrdMain->RowLimit(), 1);
    EXPECT_EQ(post.GrdMain->ParamText(post.ActiveRecord(), QStringLiteral("evifir")), kPartner) << "the column \"firma\"";

    PutCursorOn(post, letter);
    path->Expect<TFrmiEvipos>([](TFrmiEvipos& window) {
        EXPECT_EQ(Layout(window), QStringLiteral("Příjemce: Odesílatel: Uložit"));
        UserPath::Type(*window.esubjec, QStringLiteral("Objednávka cihel a malty"));
        UserPath::Choose(*window.estitek, QStringLiteral("vyřízeno"));
        UserPath::PressOk(window);
    });
    path->Click(post.bEdit);
    EXPECT_EQ(Stored(kLetterCode, letter, QStringLiteral("subjec")), QStringLiteral("Objednávka cihel a malty"));
    EXPECT_EQ(Codes(letter), QStringLiteral("1 2 8"));
    path->Reopen<TFrmiEvipos>(Correspondence::ObjectType, letter, [](TFrmiEvipos& window) {
        EXPECT_EQ(window.epriode->currentText(), QStringLiteral("odeslaná"));
        EXPECT_EQ(Layout(window), QStringLiteral("Příjemce: Odesílatel: Uložit"));
    });

    PutCursorOn(post, letter);
    path->Click(post.bDelete);
    EXPECT_EQ(path->Value(QStringLiteral("SELECT sysgrp FROM evipos WHERE ident=%1").arg(letter)), QStringLiteral("1"));
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

// "Odpovědět", "&Forward" and "Znovu" in the window of a stored e-mail: the new e-mail is shown in a
// window of its own and stored to be sent when that window ends with "Odeslat"; Storno stores
// nothing. The e-mail answered stays as it was.
TEST_F(CorrespondencePaths, AnAnswerForwardOrCopyIsStoredToBeSentOnlyWhenItsWindowSendsIt)
{
    struct Case
    {
        const char* button;
        int sourceLabel;
        bool send;
        const char* subject; // of the stored answer
        bool toPerson;       // the answer goes to the person of the e-mail answered
        int files;           // the stored files the answer carries
    };
    const Case cases[] = {
        {"bReply", Correspondence::LabelNone, true, "RE: Poptávka cihel", true, 0},
        {"bForward", Correspondence::LabelNone, true, "fwd: Poptávka cihel", false, 1},
        {"bResend", Correspondence::LabelHandled, true, "Poptávka cihel", true, 1},
        {"bReply", Correspondence::LabelNone, false, nullptr, true, 0},
    };
    QTemporaryDir folder;
    const QString attachment = folder.filePath(QStringLiteral("výkres.txt"));
    {
        QFile file(attachment);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("rozměry 30 x 20 cm\n");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.send ? " sent" : " cancelled"));
        const int source = StoreLetter(c.sourceLabel, Correspondence::KindEmail, QStringLiteral("Poptávka cihel"),
                                       QStringLiteral("Dobrý den,\nprosíme o nabídku."), attachment);
        const int letters = Number(QStringLiteral("SELECT COUNT(*) FROM evipos"));
        TFrmlevipos& post = OpenPost();
        PutCursorOn(post, source);
        path->Expect<TFrmiEvipos>([&](TFrmiEvipos& window) {
            path->Click(Named(window, c.button));
            UserPath::PressCancel(window);
        });
        path->Expect<TFrmiEvipos>([&](TFrmiEvipos& answer) {
            // New, it is saved ("Uložit"), which puts it in the queue of the mail service.
            EXPECT_EQ(Layout(answer), QStringLiteral("Příjemce: Odesílatel: Uložit"));
            if (c.send) {
                UserPath::PressOk(answer);
            } else {
                UserPath::PressCancel(answer);
            }
        });
        path->Click(post.bEdit);
        path->CloseChild();

        if (!c.send) {
            EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM evipos")), letters);
            continue;
        }
        ASSERT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM evipos")), letters + 1);
        const int answer = LastLetter();
        EXPECT_EQ(StoredNumber(kLetterCode, answer, QStringLiteral("stitek")), Correspondence::LabelToSend);
        EXPECT_EQ(StoredNumber(kLetterCode, answer, QStringLiteral("drupos")), Correspondence::KindEmail);
        EXPECT_EQ(Stored(kLetterCode, answer, QStringLiteral("subjec")), QString::fromUtf8(c.subject));
        EXPECT_EQ(StoredNumber(kLetterCode, answer, QStringLiteral("evifir")), m_partner);
        EXPECT_EQ(StoredNumber(kLetterCode, answer, QStringLiteral("odesla")), c.toPerson ? m_person : 0);
        if (QLatin1String(c.button) != QLatin1String("bResend")) {
            EXPECT_EQ(StoredNumber(kLetterCode, answer, QStringLiteral("replym")), source);
        }
        EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM storag WHERE reftbl=9 AND refeid=%1").arg(answer)), c.files);
        EXPECT_EQ(StoredNumber(kLetterCode, source, QStringLiteral("stitek")), c.sourceLabel) << "the source as it was";
        path->Reopen<TFrmiEvipos>(Correspondence::ObjectType, answer, [&](TFrmiEvipos& window) {
            EXPECT_EQ(window.esubjec->text(), QString::fromUtf8(c.subject));
            EXPECT_EQ(window.bOK->text(), QStringLiteral("Odeslat"));
        });
    }
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

// The organisation and the person of a letter made and edited from its window ("Přidat..." and
// "Upravit" beside "Firma:" and "Osoba:"): each is stored when its dialog ends with OK, and the
// letter names them.
TEST_F(CorrespondencePaths, AnOrganisationAndAPersonMadeAndEditedFromTheLetterAreStoredAndNamed)
{
    path->Expect<TFrmiEvipos>([this](TFrmiEvipos& window) {
        path->Click(window.bEvifirAdd);
        EXPECT_EQ(window.eevifir->currentText(), QStringLiteral("Pila Horní Mlýn"));
        EXPECT_EQ(window.eodesla->count(), 0);
        path->Click(window.bEvikonAdd);
        EXPECT_EQ(window.eodesla->currentText(), QStringLiteral("Marie Horáková"));
        path->Click(window.bEvikonEdit);
        path->Click(window.bEvifirEdit);
        UserPath::Type(*window.esubjec, QStringLiteral("Nabídka řeziva"));
        UserPath::PressOk(window);
    });
    path->Expect<TFrmieviorg_files>([](TFrmieviorg_files& organisation) {
        UserPath::Type(*organisation.enazfir, QStringLiteral("Pila Horní Mlýn"));
        UserPath::PressOk(organisation);
    });
    path->Expect<TFrmiEvikon>([](TFrmiEvikon& person) {
        UserPath::Type(*person.ejmepri, QStringLiteral("Marie Horáková"));
        UserPath::PressOk(person);
    });
    path->Expect<TFrmiEvikon>([](TFrmiEvikon& person) {
        EXPECT_EQ(person.ejmepri->text(), QStringLiteral("Marie Horáková"));
        UserPath::Type(*person.efirema, QStringLiteral("marie@pila.example"));
        UserPath::PressOk(person);
    });
    path->Expect<TFrmieviorg_files>([](TFrmieviorg_files& organisation) {
        EXPECT_EQ(organisation.enazfir->text(), QStringLiteral("Pila Horní Mlýn"));
        UserPath::Type(*organisation.eadrmes, QStringLiteral("Horní Mlýn"));
        UserPath::PressOk(organisation);
    });
    path->Menu({QStringLiteral("Moduly"), QStringLiteral("Nová korespondence"), QStringLiteral("Nová přijatá písemná korespondence")});

    const int organisation = Number(QStringLiteral("SELECT refeid FROM apvorg WHERE valstr='Pila Horní Mlýn'"));
    ASSERT_GT(organisation, 0);
    EXPECT_EQ(Stored(kOrganisationCode, organisation, QStringLiteral("adrmes")), QStringLiteral("Horní Mlýn"));
    EXPECT_EQ(StoredNumber(kOrganisationCode, organisation, QStringLiteral("typfir")), 7);
    const int person = Number(QStringLiteral("SELECT ident FROM evikon WHERE eviorg=%1").arg(organisation));
    ASSERT_GT(person, 0);
    EXPECT_EQ(Stored(kContactCode, person, QStringLiteral("firema")), QStringLiteral("marie@pila.example"));
    const int letter = LastLetter();
    EXPECT_EQ(StoredNumber(kLetterCode, letter, QStringLiteral("evifir")), organisation);
    EXPECT_EQ(StoredNumber(kLetterCode, letter, QStringLiteral("odesla")), person);
    path->Reopen<TFrmiEvipos>(Correspondence::ObjectType, letter, [](TFrmiEvipos& window) {
        EXPECT_EQ(window.eevifir->currentText(), QStringLiteral("Pila Horní Mlýn"));
        EXPECT_EQ(window.eodesla->currentText(), QStringLiteral("Marie Horáková"));
    });
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

// "Načíst POP3" of the list imports the mailbox of the user's active connector (dovecot of the test
// services): the message is stored as a received e-mail of the partner whose person sent it, the
// list shows it, and a second fetch stores nothing twice.
TEST_F(CorrespondencePaths, LoadingTheMailboxStoresEachMessageOnce)
{
    mailtest::TestMailbox mailbox(QStringLiteral("p"));
    // The user's connector, as the connector window stores it (its owner the user's staff contact).
    auto connectors = NewSQLObject<TQDMconpopList>();
    connectors->SetModel(m_model.get());
    auto& connector = NewDemoRecord<TQDMconpopItem>(*connectors, admin);
    const std::map<QString, QString> values = {
        {QStringLiteral("nazcon"), QStringLiteral("Pošta správce")},
        {QStringLiteral("srvnam"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("srvprt"), mailtest::ServiceVariable("BEACON_POP3_PORT")},
        {QStringLiteral("usrnam"), mailbox.User()},
        {QStringLiteral("passwd"), mailtest::ServiceVariable("BEACON_POP3_PASSWORD")},
        {QStringLiteral("active"), QStringLiteral("ano")},
        {QStringLiteral("onlfir"), QStringLiteral("ne")},
        {QStringLiteral("selfsg"), QStringLiteral("ano")}, // the test server's certificate is self-signed
    };
    for (const auto& [name, text] : values)
        connector.ParamByName(name)->SetText(text);
    connector.ParamByName(QStringLiteral("evikon"))->GetValueField()->SetAsInteger(admin);
    connector.EndEdit();
    SaveInBracket(*m_model, connector);
    mailbox.Deliver(QStringLiteral("1.eml"), "From: =?UTF-8?B?S2FyZWwgTm92w6Fr?= <karel@novak.example>\r\n"
                                             "To: spravce@beacon-demo.example\r\n"
                                             "Subject: =?UTF-8?B?UG9wdMOhdmthIGNpaGVs?=\r\n"
                                             "Date: Mon, 4 Mar 2024 10:00:00 +0100\r\n\r\n"
                                             "Dobr\xc3\xbd den,\r\npros\xc3\xadme o nab\xc3\xad" "dku.\r\n");

    TFrmlevipos& post = OpenPost();
    path->Trigger(post.actLoadPop3);
    EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Načteno zpráv: 1")});
    const int letter = LastLetter();
    ASSERT_GT(letter, 0);
    EXPECT_EQ(Stored(kLetterCode, letter, QStringLiteral("subjec")), QStringLiteral("Poptávka cihel"));
    EXPECT_EQ(StoredNumber(kLetterCode, letter, QStringLiteral("drupos")), Correspondence::KindEmail);
    EXPECT_EQ(StoredNumber(kLetterCode, letter, QStringLiteral("evifir")), m_partner);
    EXPECT_EQ(StoredNumber(kLetterCode, letter, QStringLiteral("odesla")), m_person);
    EXPECT_EQ(post.GrdMain->RowLimit(), 1) << "the list is read again";
    EXPECT_EQ(post.GrdMain->ParamText(post.GrdMain->RecordOfRow(1), QStringLiteral("evifir")), kPartner);
    path->Reopen<TFrmiEvipos>(Correspondence::ObjectType, letter, [](TFrmiEvipos& window) {
        EXPECT_EQ(window.esubjec->text(), QStringLiteral("Poptávka cihel"));
        EXPECT_EQ(window.eodesla->currentText(), QStringLiteral("Karel Novák"));
        EXPECT_FALSE(window.bReply->isHidden());
    });

    ui->messages.clear();
    path->Trigger(post.actLoadPop3);
    EXPECT_EQ(ui->messages, QStringList{QStringLiteral("Načteno zpráv: 0")});
    EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM evipos")), 1);
    mailbox.Remove();
    EXPECT_EQ(errors.count, 0) << errors.last.text.toStdString();
}

} // namespace
