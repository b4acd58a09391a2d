// Correspondence on embedded Firebird: a new row's defaults and salutation, reply, forward and
// resend of a received letter, the cached organisation and contacts, and the window rules.
#include "organisationsfixture.h"

#include "base/formatsettings.h"
#include "records/storedfiles.h"

#include <QFile>

using namespace beacon;
using namespace beacon::orgtest;

namespace {

// Fixture with a usride row for user 7 (nickname, salutation and signature), a saved partner
// organisation with one contact, and an empty letter list on the test model.
class CorrespondenceTest : public OrganisationsFixture
{
protected:
    void SetUp() override
    {
        OrganisationsFixture::SetUp();
        TZelFields user;
        user.AddField(QStringLiteral("ident"), zft_integer)->SetAsInteger(7);
        user.AddField(QStringLiteral("ncknam"), zft_string)->SetText(QStringLiteral("jana"));
        user.AddField(QStringLiteral("vocati"), zft_memo)->SetText(QStringLiteral("Dobrý den,"));
        user.AddField(QStringLiteral("signat"), zft_memo)->SetText(QStringLiteral("S pozdravem\r\nJana Dvořáková"));
        // SalutationTemplate and new letters take the salutation and signature from this row, as
        // the tests below show.
        m_model->Insert(user, QStringLiteral("usride"));
        partner = SavedOrganisation(QStringLiteral("Stavebniny Novák s.r.o."),
                                    {{QStringLiteral("Karel Novák"), QStringLiteral("karel@novak.example")}});
        letters = NewSQLObject<TQDMeviposList>();
        letters->SetModel(m_model.get());
    }

    // Both helpers read through the partner list each time. Karel is the first contact of the
    // first organisation.
    TQDMeviorgItem& Partner() { return *partner->GetOrganisation(0); }
    int Karel() { return Partner().GetContacts().GetContact(0)->Ident(); }

    // A received e-mail from Karel, saved.
    TQDMeviposItem& Received(const QString& subject, const QString& body)
    {
        // An incoming letter from Karel to the partner, with prijem 31, which the replies and
        // forwards below must replace with user 7. It is saved without a bracket.
        auto& letter = NewIn<TQDMeviposItem>(*letters);
        letter.ParamByName(QStringLiteral("evifir"))->GetValueField()->SetAsInteger(Partner().Ident());
        letter.ParamByName(QStringLiteral("odesla"))->GetValueField()->SetAsInteger(Karel());
        letter.ParamByName(QStringLiteral("prijem"))->GetValueField()->SetAsInteger(31);
        Set(letter, QStringLiteral("drupos"), QStringLiteral("eMail"));
        Set(letter, QStringLiteral("priode"), QStringLiteral("přijatá"));
        Set(letter, QStringLiteral("stitek"), QStringLiteral("bez štítku"));
        Set(letter, QStringLiteral("subjec"), subject);
        Set(letter, QStringLiteral("descpt"), body);
        letter.EndEdit();
        letter.Save();
        return letter;
    }

    std::unique_ptr<TQDMeviorgList> partner;
    std::unique_ptr<TQDMeviposList> letters;
};

// The salutation, three empty lines and the signature: SalutationTemplate for user 7 without its
// two trailing CRLFs.
const QString kTemplate = QStringLiteral("Dobrý den,\r\n\r\n\r\n\r\nS pozdravem\r\nJana Dvořáková");

} // namespace

TEST_F(CorrespondenceTest, ANewRowStartsWithTheUsersSalutation)
{
    // User 0, and a user id with no row, both give six CRLFs only, which is the same frame with
    // both texts empty.
    EXPECT_EQ(SalutationTemplate(*m_model, 7), kTemplate + QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(SalutationTemplate(*m_model, 0), QStringLiteral("\r\n\r\n\r\n\r\n\r\n\r\n"));
    EXPECT_EQ(SalutationTemplate(*m_model, 99), QStringLiteral("\r\n\r\n\r\n\r\n\r\n\r\n"));

    // The creation time must fall within one second of the test's own clock readings. One second
    // is 1/86400 of the day unit that GetAsDateTime returns.
    const double before = FormatSettings::Now();
    auto& letter = NewIn<TQDMeviposItem>(*letters);
    // A new row's body is the template without the two trailing CRLFs.
    EXPECT_EQ(Text(letter, QStringLiteral("descpt")), kTemplate);
    EXPECT_EQ(Raw(letter, QStringLiteral("owner")), QStringLiteral("7"));
    EXPECT_EQ(Raw(letter, QStringLiteral("replym")), QStringLiteral("0"));
    const double added = letter.ParamByName(QStringLiteral("datadd"))->GetValueField()->GetAsDateTime();
    EXPECT_GE(added, before - 1.0 / 86400);
    EXPECT_LE(added, FormatSettings::Now() + 1.0 / 86400);
    EXPECT_EQ(letter.ObjectType(), Correspondence::ObjectType);
    letter.EndEdit();
    letter.Save();
    EXPECT_EQ(One(QStringLiteral("SELECT typobj, sysgrp, usride FROM evipos WHERE ident=%1").arg(letter.Ident())),
              QStringLiteral("90|90|7"));
}

TEST_F(CorrespondenceTest, AReplyToAReceivedLetter)
{
    // The body mixes CRLF and a lone LF, so the quoted reply below shows both turned into CRLF.
    TQDMeviposItem& source = Received(QStringLiteral("Poptávka cihel"), QStringLiteral("Dobrý den,\r\npošlete nabídku.\nKarel"));
    TNewCorrespondence reply = CreateReply(source);
    ASSERT_NE(reply.Record, nullptr);
    EXPECT_EQ(reply.Owned, nullptr); // held by the source's list
    TQDMeviposItem& row = *reply.Record;
    EXPECT_TRUE(row.IsNew());
    // Label 7 is the one the window-rules test shows as a row to send ("Odeslat").
    EXPECT_EQ(Raw(row, QStringLiteral("stitek")), QStringLiteral("7"));
    EXPECT_EQ(Raw(row, QStringLiteral("replym")), QString::number(source.Ident()));
    EXPECT_EQ(Raw(row, QStringLiteral("evifir")), QString::number(Partner().Ident()));
    EXPECT_EQ(Text(row, QStringLiteral("drupos")), QStringLiteral("eMail"));
    EXPECT_EQ(Raw(row, QStringLiteral("odesla")), QString::number(Karel()));
    // odesla keeps Karel while prijem becomes the current user 7.
    EXPECT_EQ(Raw(row, QStringLiteral("prijem")), QStringLiteral("7"));
    EXPECT_EQ(Raw(row, QStringLiteral("owner")), QStringLiteral("7"));
    EXPECT_EQ(Text(row, QStringLiteral("subjec")), QStringLiteral("RE: Poptávka cihel"));
    // The quote follows the template after three CRLFs, and each source line is prefixed with ">
    // ".
    EXPECT_EQ(Text(row, QStringLiteral("descpt")),
              kTemplate + QStringLiteral("\r\n\r\n\r\n> Dobrý den,\r\n> pošlete nabídku.\r\n> Karel"));
    // The reply is sent to the person who wrote.
    EXPECT_EQ(row.GetOdeslaContact().Ident(), Karel());
    EXPECT_EQ(Text(row.GetOdeslaContact(), QStringLiteral("firema")), QStringLiteral("karel@novak.example"));

    // Counting before and after EndEdit shows that EndEdit is the step that adds the reply to the
    // source's list.
    const int count = letters->Count();
    row.EndEdit();
    EXPECT_EQ(letters->Count(), count + 1);
    m_model->BeginWork();
    row.Save();
    m_model->CommitWork();
    // The subject is checked in parval, keyed by the letter's ident, not in a column of evipos.
    EXPECT_EQ(One(QStringLiteral("SELECT valstr FROM parval WHERE reftbl=9 AND syspar=204 AND refeid=%1").arg(row.Ident())),
              QStringLiteral("RE: Poptávka cihel"));

    // A reply to an empty body holds the salutation only; a row of no list is handed over owned.
    auto alone = NewSQLObject<TQDMeviposItem>();
    alone->SetModel(m_model.get());
    // A row made by hand is new and initialised but in no list, so CreateReply hands the reply
    // back in Owned.
    alone->SetNew(true);
    alone->InitNew();
    Set(*alone, QStringLiteral("descpt"), QString());
    TNewCorrespondence toEmpty = CreateReply(*alone);
    ASSERT_NE(toEmpty.Owned, nullptr);
    EXPECT_EQ(toEmpty.Record, toEmpty.Owned.get());
    // With nothing to quote, the body is the template alone.
    EXPECT_EQ(Text(*toEmpty.Record, QStringLiteral("descpt")), kTemplate);
    EXPECT_EQ(Text(*toEmpty.Record, QStringLiteral("subjec")), QStringLiteral("RE:"));
}

TEST_F(CorrespondenceTest, AForwardKeepsTheFilesAndValuesAndHasNoRecipient)
{
    TQDMeviposItem& source = Received(QStringLiteral("Nabídka"), QStringLiteral("Viz příloha."));
    // The attachment is a small file in the fixture's temporary directory; only its existence and
    // name matter here.
    const QString path = m_tmp.filePath(QStringLiteral("nabidka.pdf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 nabídka");
    }
    source.AttachFile(path);
    source.Save();
    // A fresh copy of the source, whose files are not loaded yet: the forward must load them.
    auto list = NewSQLObject<TQDMeviposList>();
    list->SetModel(m_model.get());
    list->LoadSQL(QStringLiteral("SELECT * FROM evipos WHERE ident=%1").arg(source.Ident()));
    ASSERT_EQ(list->Count(), 1);
    TQDMeviposItem& shown = *list->GetLetter(0);
    ASSERT_FALSE(shown.FilesLoaded());

    TNewCorrespondence forward = CreateForward(shown);
    TQDMeviposItem& row = *forward.Record;
    EXPECT_EQ(Text(row, QStringLiteral("subjec")), QStringLiteral("fwd: Nabídka"));
    // Unlike a reply, a forward clears odesla to 0. priode is copied from the source, while prijem
    // becomes user 7.
    EXPECT_EQ(Raw(row, QStringLiteral("odesla")), QStringLiteral("0"));
    EXPECT_EQ(Raw(row, QStringLiteral("stitek")), QStringLiteral("7"));
    EXPECT_EQ(Raw(row, QStringLiteral("replym")), QString::number(source.Ident()));
    EXPECT_EQ(Raw(row, QStringLiteral("evifir")), QString::number(Partner().Ident()));
    EXPECT_EQ(Text(row, QStringLiteral("priode")), QStringLiteral("přijatá")); // copied
    EXPECT_EQ(Raw(row, QStringLiteral("prijem")), QStringLiteral("7"));
    EXPECT_EQ(Text(row, QStringLiteral("descpt")), kTemplate + QStringLiteral("\r\n\r\n\r\n> Viz příloha."));
    // The forward carries the source's one file, although the copy it was made from had no files
    // read.
    ASSERT_EQ(row.GetFiles().Count(), 1);
    row.EndEdit();
    m_model->BeginWork();
    row.Save();
    m_model->CommitWork();
    // The forward is a new row, not an update of the source.
    ASSERT_NE(row.Ident(), source.Ident());
    // Two attachments, one stored content.
    EXPECT_EQ(Committed(QStringLiteral("SELECT filena FROM storag WHERE reftbl=9 AND refeid IN (%1, %2)")
                            .arg(source.Ident())
                            .arg(row.Ident())),
              (QStringList{QStringLiteral("nabidka.pdf"), QStringLiteral("nabidka.pdf")}));
    EXPECT_EQ(One(QStringLiteral("SELECT COUNT(DISTINCT stodat) FROM storag WHERE reftbl=9")), QStringLiteral("1"));
    // The source is unchanged.
    EXPECT_EQ(One(QStringLiteral("SELECT valnum FROM parval WHERE reftbl=9 AND syspar=207 AND refeid=%1").arg(source.Ident())),
              QString::number(Karel()));
}

TEST_F(CorrespondenceTest, SendingAgainChangesOnlyTheLabel)
{
    // The source is relabelled first, so the test shows that a resend replaces `stitek` instead of
    // copying it.
    TQDMeviposItem& source = Received(QStringLiteral("Faktura 2024-001"), QStringLiteral("Faktura v příloze"));
    source.BeginEdit();
    Set(source, QStringLiteral("stitek"), QStringLiteral("chyba odeslání"));
    source.EndEdit();
    source.Save();
    TNewCorrespondence again = CreateResend(source);
    TQDMeviposItem& row = *again.Record;
    // Every other parameter, datadd and replym included, must match the source's raw value; the
    // name is printed with any mismatch.
    for (const char* name : {"subjec", "descpt", "evifir", "odesla", "prijem", "drupos", "priode", "owner", "replym", "datadd"})
        EXPECT_EQ(Raw(row, QLatin1String(name)), Raw(source, QLatin1String(name))) << name;
    EXPECT_EQ(Raw(row, QStringLiteral("stitek")), QStringLiteral("7"));
    EXPECT_TRUE(row.IsNew());
    row.EndEdit();
    row.Save();
    EXPECT_NE(row.Ident(), source.Ident());
    // The source's own label in parval is still the one set above, so creating the resend wrote
    // nothing to it.
    EXPECT_EQ(One(QStringLiteral("SELECT valnum FROM parval WHERE reftbl=9 AND syspar=228 AND refeid=%1").arg(source.Ident())),
              QStringLiteral("110"));
}

TEST_F(CorrespondenceTest, SubjectsOfRepliesAndForwards)
{
    struct Case
    {
        const char* subject;
        const char* reply;
        const char* forward;
    };
    // Each row is a subject, its reply subject and its forward subject. A reply keeps any leading
    // re: in any case or spacing, even after blanks, and puts "RE: " before forward markers. A
    // forward keeps Fwd: or FW:, and otherwise puts "fwd: " before anything, replies included. A
    // marker needs its colon: "Prezentace" and "Forwarding" get the prefix.
    const Case cases[] = {
        {"Nabídka", "RE: Nabídka", "fwd: Nabídka"},
        {"Prezentace", "RE: Prezentace", "fwd: Prezentace"},       // "re" inside a word is no answer
        {"Order received", "RE: Order received", "fwd: Order received"},
        {"Re: Nabídka", "Re: Nabídka", "fwd: Re: Nabídka"},
        {"RE:Nabídka", "RE:Nabídka", "fwd: RE:Nabídka"},
        {"  re: mezera", "  re: mezera", "fwd:   re: mezera"},
        {"Fwd: Tabulka", "RE: Fwd: Tabulka", "Fwd: Tabulka"},
        {"FW: Tabulka", "RE: FW: Tabulka", "FW: Tabulka"},
        {"Forwarding", "RE: Forwarding", "fwd: Forwarding"},
        {"", "RE: ", "fwd: "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplySubject(QString::fromUtf8(c.subject)), QString::fromUtf8(c.reply)) << c.subject;
        EXPECT_EQ(ForwardSubject(QString::fromUtf8(c.subject)), QString::fromUtf8(c.forward)) << c.subject;
    }
    // A subject at the column's length stays within it.
    EXPECT_EQ(ReplySubject(QString(255, u'x')).size(), 255);
    // QuotedBody keeps the template as given, adds one CRLF and quotes every line; an empty line
    // becomes "> " with its trailing space.
    EXPECT_EQ(QuotedBody(QStringLiteral("A\r\n\r\nB\r\n"), QStringLiteral("x\r\n\r\ny")),
              QStringLiteral("A\r\n\r\nB\r\n\r\n> x\r\n> \r\n> y"));
}

TEST_F(CorrespondenceTest, TheCachedOrganisationAndContactsFollowTheirParameters)
{
    TQDMeviposItem& letter = Received(QStringLiteral("Dotaz"), QStringLiteral("?"));
    auto other = SavedOrganisation(QStringLiteral("Druhá firma"), {{QStringLiteral("Eva"), QStringLiteral("eva@druha.example")}});
    // NewStatements is called here to count statements since its previous call, so each call
    // starts a new interval.
    NewStatements();
    TQDMeviorgItem& organisation = GetRecordOrganisation(letter);
    EXPECT_EQ(organisation.GetName(), QStringLiteral("Stavebniny Novák s.r.o."));
    const int loads = NewStatements()[QStringLiteral("SELECT")];
    EXPECT_GT(loads, 0);
    // The second call returns the same object and issues no SELECT, so the organisation is cached
    // on the letter.
    EXPECT_EQ(&GetRecordOrganisation(letter), &organisation);
    EXPECT_EQ(NewStatements()[QStringLiteral("SELECT")], 0); // loaded once

    // A new organisation in the row: the next call loads it.
    letter.ParamByName(QStringLiteral("evifir"))->GetValueField()->SetAsInteger(other->GetOrganisation(0)->Ident());
    // Changing `evifir` is enough for the next call to load the other organisation.
    EXPECT_EQ(GetRecordOrganisation(letter).GetName(), QStringLiteral("Druhá firma"));
    letter.ParamByName(QStringLiteral("odesla"))->GetValueField()->SetAsInteger(
        other->GetOrganisation(0)->GetContacts().GetContact(0)->Ident());
    // The sender contact follows `odesla` in the same way.
    EXPECT_EQ(letter.GetOdeslaContact().GetCaption(), QStringLiteral("Eva"));

    // An organisation that is not there: ident -1, and no second attempt.
    letter.ParamByName(QStringLiteral("evifir"))->GetValueField()->SetAsInteger(987654);
    NewStatements();
    // An ident with no row costs one round of SELECTs and gives ident -1. The failure is kept, so
    // the next call reads nothing.
    EXPECT_EQ(GetRecordOrganisation(letter).Ident(), -1);
    EXPECT_GT(NewStatements()[QStringLiteral("SELECT")], 0);
    EXPECT_EQ(GetRecordOrganisation(letter).Ident(), -1);
    EXPECT_EQ(NewStatements()[QStringLiteral("SELECT")], 0);
    // None named: ident 0, nothing read.
    letter.ParamByName(QStringLiteral("prijem"))->GetValueField()->SetAsInteger(0);
    // prijem 0 names no contact: the result has ident 0 and no query runs.
    EXPECT_EQ(letter.GetPrijemContact().Ident(), 0);
    EXPECT_EQ(NewStatements()[QStringLiteral("SELECT")], 0);
}

TEST_F(CorrespondenceTest, TheWindowRulesOfEveryLabel)
{
    // Each case feeds label, kind, newness and an optional direction into EviposWindowState. It
    // checks the four buttons, the OK caption and both person labels.
    struct Case
    {
        int stitek;
        int drupos;
        bool isNew;
        const char* buttons; // R resend, A reply, F forward, O OK; "-" hidden
        const char* ok;
        const char* contact;
        const char* staff;
        int priode = 0;
    };
    // Label 7 shows only OK, captioned "Odeslat" for a stored kind-3 row and "Uložit" otherwise.
    // Label 8 adds resend and forward; labels 0, 10 and 110 show reply and forward. For those
    // other labels, OK is hidden on stored kind-3 rows, where the caption is "OK". Labels 7 and 8
    // name the contact "Příjemce:", and the others "Odesílatel:".
    const Case cases[] = {
        {7, 3, false, "---O", "Odeslat", "Příjemce:", "Odesílatel:"},
        {7, 3, true, "---O", "Uložit", "Příjemce:", "Odesílatel:"},
        {7, 1, false, "---O", "Uložit", "Příjemce:", "Odesílatel:"},
        {8, 3, false, "R-F-", "OK", "Příjemce:", "Odesílatel:"},
        {8, 1, false, "R-FO", "Uložit", "Příjemce:", "Odesílatel:"},
        {0, 3, false, "-AF-", "OK", "Odesílatel:", "Příjemce:"},
        {0, 3, true, "-AFO", "Uložit", "Odesílatel:", "Příjemce:"},
        {0, 1, false, "-AFO", "Uložit", "Odesílatel:", "Příjemce:"},
        {10, 3, false, "-AF-", "OK", "Odesílatel:", "Příjemce:"},
        {110, 3, false, "-AF-", "OK", "Odesílatel:", "Příjemce:"},
        // A direction marked decides which way round the persons are (but for a row to send); the
        // buttons stay the label's.
        {0, 1, true, "-AFO", "Uložit", "Příjemce:", "Odesílatel:", 2},
        {0, 1, false, "-AFO", "Uložit", "Příjemce:", "Odesílatel:", 3},
        {8, 1, false, "R-FO", "Uložit", "Odesílatel:", "Příjemce:", 1},
        {0, 1, false, "-AFO", "Uložit", "Odesílatel:", "Příjemce:", 1},
        {7, 3, false, "---O", "Odeslat", "Příjemce:", "Odesílatel:", 1}, // a forward of a received e-mail
    };
    for (const Case& c : cases) {
        const TEviposWindowState state = EviposWindowState(c.stitek, c.drupos, c.isNew, c.priode);
        // The visible buttons become a four-letter string with one position per button, so a
        // failing case prints in one line.
        const QString buttons = QString(state.ResendVisible ? u'R' : u'-') + (state.ReplyVisible ? u'A' : u'-')
                                + (state.ForwardVisible ? u'F' : u'-') + (state.OkVisible ? u'O' : u'-');
        // The failing case is named by label/kind/direction, plus " new" for a new row.
        const std::string where = std::to_string(c.stitek) + "/" + std::to_string(c.drupos) + "/" + std::to_string(c.priode)
                                  + (c.isNew ? " new" : "");
        EXPECT_EQ(buttons, QLatin1String(c.buttons)) << where;
        EXPECT_EQ(state.OkCaption, QString::fromUtf8(c.ok)) << where;
        EXPECT_EQ(state.ContactLabel, QString::fromUtf8(c.contact)) << where;
        EXPECT_EQ(state.StaffLabel, QString::fromUtf8(c.staff)) << where;
    }
}

TEST_F(CorrespondenceTest, LettersAddedToANewOrganisationTakeItsIdent)
{
    // The organisation is new and unsaved when the letter is added to its correspondence, so it
    // has no ident the letter could take yet.
    auto list = NewSQLObject<TQDMeviorgList>();
    list->SetModel(m_model.get());
    auto& organisation = NewIn<TQDMeviorgItem>(*list);
    Set(organisation, QStringLiteral("nazfir"), QStringLiteral("Nová"));
    organisation.EndEdit();
    auto& letter = NewIn<TQDMeviposItem>(organisation.GetCorrespondence());
    Set(letter, QStringLiteral("subjec"), QStringLiteral("Úvodní dopis"));
    letter.EndEdit();
    m_model->BeginWork();
    // Saving only the organisation, in one bracket, also stores the letter; the parval check then
    // reads the organisation's new ident back for it.
    organisation.Save();
    m_model->CommitWork();
    EXPECT_EQ(One(QStringLiteral("SELECT valnum FROM parval WHERE reftbl=9 AND syspar=200 AND refeid=%1").arg(letter.Ident())),
              QString::number(organisation.Ident()));
}
