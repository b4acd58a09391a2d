// The import of a dovecot mailbox on loopback into correspondence: a corpus of real-world message
// shapes is imported once, decoded as Python's email package decodes it, with byte-identical
// attachments under safe names; mail left on the server is never imported twice; a connection cut
// in the middle of a message imports nothing of it and the next run takes it; senders are filed
// by the import's rules; passwords stay out of the value history and the log.
#include "mailfixture.h"

#include "modules/mail/records/mailimport.h"

#include "base/utilities.h"
#include "db/statements.h"
#include "testfiles.h"

#include <QJsonArray>
#include <QSet>

using namespace beacon;
using namespace beacon::mailtest;

namespace {

class MailImportTest : public MailFixture
{
protected:
    TMailImportResult Import(TQDMconpopItem& connector)
    {
        TMailImport import(connector, *m_model);
        import.Log = LogTo();
        return import.Run();
    }

    // The correspondence row whose subject is the text.
    std::unique_ptr<TQDMeviposItem> RowBySubject(const QString& subject)
    {
        TZelSelector s(m_model.get());
        s.SQL << QStringLiteral("SELECT refeid FROM parval WHERE reftbl=9 AND syspar=204 AND valstr=:subject");
        s.GetParams().AddField(QStringLiteral("subject"), zft_string)->SetAsString(subject);
        s.Execute();
        if (s.Rows.Count() != 1) {
            ADD_FAILURE() << s.Rows.Count() << " rows with the subject " << subject.toStdString();
            return nullptr;
        }
        auto row = NewSQLObject<TQDMeviposItem>();
        row->SetModel(m_model.get());
        row->LoadById(s.Rows.GetRow(0)->GetField(0)->GetAsInteger());
        return row;
    }

    static int Number(TQDMeviposItem& row, const char* name)
    {
        return IntegerOrZero(row.ParamByName(QLatin1String(name))->GetValueField());
    }

    static QByteArray Message(const QString& from, const QString& to, const QString& subject, const QByteArray& body = "Text.")
    {
        return "From: " + from.toUtf8() + "\r\nTo: " + to.toUtf8() + "\r\nSubject: " + subject.toUtf8()
               + "\r\nDate: Mon, 07 Dec 2026 10:15:00 +0100\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
    }

    int Rows(const char* table) { return CountRows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))); }
};

TEST_F(MailImportTest, TheCorpusIsImportedOnceAsPythonReadsIt)
{
    const QString corpus = ScratchPath() + QStringLiteral("/corpus");
    const auto made = coretest::RunProgram(Python(), {TestScript("make_corpus.py"), corpus});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    QFile expectedFile(corpus + QStringLiteral("/expected.json"));
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
    const QJsonObject expected = ReadJson(expectedFile.readAll());
    for (const QString& name : expected.keys()) {
        QFile eml(corpus + u'/' + name);
        ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
        Deliver(name, eml.readAll());
    }
    auto connector = SaveConnector();

    const TMailImportResult first = Import(*connector);
    EXPECT_TRUE(first.Error.isEmpty()) << first.Error.toStdString() << "\n" << LogLines().join(u'\n').toStdString();
    EXPECT_EQ(first.Imported, expected.size());
    EXPECT_EQ(Rows("evipos"), expected.size());

    for (const QString& name : expected.keys()) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject message = expected[name].toObject();
        auto row = RowBySubject(message[QStringLiteral("subject")].toString().trimmed().left(128));
        ASSERT_TRUE(row);
        QStringList shown;
        int htmlParts = 0;
        for (const QJsonValue part : message[QStringLiteral("shown")].toArray()) {
            const QString text = part[QStringLiteral("text")].toString();
            const bool html = part[QStringLiteral("kind")].toString() == QLatin1String("text/html");
            htmlParts += html ? 1 : 0;
            shown << (html ? StripTags(text) : text);
        }
        QString body = row->ParamByName(QStringLiteral("descpt"))->GetText();
        body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        EXPECT_EQ(body, shown.join(u'\n').trimmed());
        EXPECT_EQ(Number(*row, "drupos"), Correspondence::KindEmail);
        EXPECT_EQ(Number(*row, "owner"), m_jana);
        EXPECT_EQ(Number(*row, "stitek"), Correspondence::LabelNewSender); // no sender is a contact yet
        EXPECT_EQ(Number(*row, "prijem"), m_jana);                         // Jana is among the recipients
        EXPECT_EQ(row->GetOdeslaContact().ParamByName(QStringLiteral("firema"))->GetText(),
                  message[QStringLiteral("from")].toString());

        // Attachments byte for byte under safe names, and the original of every HTML part.
        QMap<QString, QString> files;
        int htmlOriginals = 0;
        TQDMstoragList& stored = row->GetFiles();
        for (int i = 0; i < stored.Count(); ++i) {
            const QString fileName = stored.GetFile(i)->FieldByName(QStringLiteral("filena"))->GetText();
            if (fileName.endsWith(QLatin1String("_original_html_part.html")))
                ++htmlOriginals;
            else
                files.insert(fileName, Sha256Hex(stored.GetFile(i)->GetData().Bytes()));
        }
        QMap<QString, QString> wanted;
        for (const QJsonValue attachment : message[QStringLiteral("attachments")].toArray())
            wanted.insert(SafeBaseName(attachment[QStringLiteral("name")].toString()), attachment[QStringLiteral("sha256")].toString());
        EXPECT_EQ(files, wanted);
        EXPECT_EQ(htmlOriginals, htmlParts);
        for (const QString& fileName : files.keys()) {
            EXPECT_FALSE(fileName.contains(u'/')) << fileName.toStdString();
            EXPECT_FALSE(fileName.contains(u'\n') || fileName.contains(u'\r') || fileName.contains(QChar(7)));
        }
    }

    // Everything stays on the server (recdel off) and a second run imports none of it again.
    EXPECT_EQ(MailboxCount(), expected.size());
    const TMailImportResult second = Import(*connector);
    EXPECT_EQ(second.Imported, 0);
    EXPECT_EQ(second.Skipped, expected.size());
    EXPECT_EQ(Rows("evipos"), expected.size());
    EXPECT_EQ(Rows("popuid"), expected.size());
}

TEST_F(MailImportTest, SendersAreFiledByTheRules)
{
    const int customer = [this] {
        auto organisation = NewRecordOn<TQDMeviorgItem>(*m_model);
        organisation->BeginEdit();
        organisation->ParamByName(QStringLiteral("nazfir"))->SetText(QStringLiteral("Stavebniny Novák"));
        organisation->EndEdit();
        organisation->Save();
        return organisation->Ident();
    }();
    const int novak = AddContact(customer, QStringLiteral("Jan Novák"), QStringLiteral("jan.novak@stavebniny.test"));
    Deliver(QStringLiteral("1.eml"), Message(QStringLiteral("Jan Novak <JAN.NOVAK@stavebniny.test>"),
                                             QStringLiteral("jana.dvorakova@beacon-demo.example"), QStringLiteral("known")));
    Deliver(QStringLiteral("2.eml"), Message(QStringLiteral("Jana <jana.dvorakova@beacon-demo.example>"),
                                             QStringLiteral("Karel Nový <karel@new.test>"), QStringLiteral("from staff")));
    Deliver(QStringLiteral("3.eml"), Message(QStringLiteral("Karel <KAREL@new.test>"),
                                             QStringLiteral("jana.dvorakova@beacon-demo.example"), QStringLiteral("again")));
    auto connector = SaveConnector({{QStringLiteral("recdel"), QStringLiteral("ano")}});
    LogStatements();
    const TMailImportResult result = Import(*connector);
    ASSERT_EQ(result.Imported, 3) << LogLines().join(u'\n').toStdString();
    EXPECT_EQ(MailboxCount(), 0); // deleted after the commit
    // The contacts and the organisation of e-mail contacts are read once in the run, not for each
    // message, sender and recipient.
    const QStringList statements = QString::fromUtf8(testfiles::ReadBytesOrEmpty(m_log->FileName())).split(u'\n');
    EXPECT_EQ(statements.filter(QStringLiteral("FROM evikon")).size(), 1) << statements.filter(QStringLiteral("evikon")).join(u'\n').toStdString();
    EXPECT_EQ(statements.filter(QStringLiteral("FROM apvorg")).size(), 1);

    auto known = RowBySubject(QStringLiteral("known"));
    ASSERT_TRUE(known);
    EXPECT_EQ(Number(*known, "evifir"), customer);
    EXPECT_EQ(Number(*known, "odesla"), novak);
    EXPECT_EQ(Number(*known, "prijem"), m_jana);

    // Mail of the own staff: handled, Jana as the one who deals with it, the recipient filed under
    // the organisation of e-mail contacts.
    auto staff = RowBySubject(QStringLiteral("from staff"));
    ASSERT_TRUE(staff);
    EXPECT_EQ(Number(*staff, "stitek"), Correspondence::LabelHandled);
    EXPECT_EQ(Number(*staff, "prijem"), m_jana);
    const int emailContacts = Number(*staff, "evifir");
    EXPECT_EQ(CountRows(QStringLiteral("SELECT p.valnum FROM parval p WHERE p.reftbl=7 AND p.syspar=168 AND p.refeid=%1").arg(emailContacts)),
              Organisation::KindEmailContacts);
    EXPECT_EQ(staff->GetOdeslaContact().ParamByName(QStringLiteral("firema"))->GetText(), QStringLiteral("Karel Nový <karel@new.test>"));
    EXPECT_EQ(staff->GetOdeslaContact().ParamByName(QStringLiteral("jmepri"))->GetText(), QStringLiteral("Karel Nový"));

    // Karel writes back under another display name and letter case: the same contact.
    auto again = RowBySubject(QStringLiteral("again"));
    ASSERT_TRUE(again);
    EXPECT_EQ(Number(*again, "odesla"), Number(*staff, "odesla"));
    EXPECT_EQ(Number(*again, "evifir"), emailContacts);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval WHERE reftbl=7 AND syspar=168 AND valnum=12")), 1);
}

TEST_F(MailImportTest, OnlyKnownSendersLeavesOtherMailOnTheServer)
{
    Deliver(QStringLiteral("1.eml"), Message(QStringLiteral("stranger@spam.test"), QStringLiteral("jana.dvorakova@beacon-demo.example"),
                                             QStringLiteral("buy now")));
    auto connector = SaveConnector({{QStringLiteral("onlfir"), QStringLiteral("ano")}, {QStringLiteral("recdel"), QStringLiteral("ano")}});
    const TMailImportResult result = Import(*connector);
    EXPECT_EQ(result.Imported, 0);
    EXPECT_EQ(result.Skipped, 1);
    EXPECT_EQ(Rows("evipos"), 0);
    EXPECT_EQ(Rows("popuid"), 0);
    EXPECT_EQ(MailboxCount(), 1);
    EXPECT_EQ(LogLines().filter(QStringLiteral("***POP3*** přeskočeno [firma nebo kontakt \"stranger@spam.test\"se nenachází v kontaktech]")).size(), 1);
}

// A run that ended after its commits but before DELE took effect (a crash, a lost QUIT) leaves
// imported mail on the server: the next run deletes it without importing it again.
TEST_F(MailImportTest, ARunAfterACrashBeforeDeleNeitherLosesNorDuplicates)
{
    for (int i = 1; i <= 3; ++i)
        Deliver(QStringLiteral("%1.eml").arg(i), Message(QStringLiteral("a@b.test"), QStringLiteral("jana.dvorakova@beacon-demo.example"),
                                                         QStringLiteral("message %1").arg(i)));
    auto connector = SaveConnector();
    ASSERT_EQ(Import(*connector).Imported, 3);
    EXPECT_EQ(MailboxCount(), 3);

    Set(*connector, QStringLiteral("recdel"), QStringLiteral("ano"));
    const TMailImportResult again = Import(*connector);
    EXPECT_EQ(again.Imported, 0);
    EXPECT_EQ(again.Skipped, 3);
    EXPECT_EQ(MailboxCount(), 0);
    EXPECT_EQ(Rows("evipos"), 3);
}

TEST_F(MailImportTest, AConnectionCutInsideAMessageImportsNothingOfItAndTheNextRunTakesIt)
{
    Deliver(QStringLiteral("1.eml"), Message(QStringLiteral("first@a.test"), QStringLiteral("x@y.test"), QStringLiteral("first")));
    Deliver(QStringLiteral("2.eml"), Message(QStringLiteral("Big Sender <big@cut.test>"), QStringLiteral("x@y.test"), QStringLiteral("big"),
                                             QByteArray(300000, 'x')));
    Deliver(QStringLiteral("3.eml"), Message(QStringLiteral("third@a.test"), QStringLiteral("x@y.test"), QStringLiteral("third")));
    CutProxy proxy(Env("BEACON_POP3_PORT"), 60000);
    auto connector = SaveConnector({{QStringLiteral("srvprt"), proxy.Port()}, {QStringLiteral("recdel"), QStringLiteral("ano")}});

    const TMailImportResult cut = Import(*connector);
    EXPECT_FALSE(cut.Error.isEmpty());
    EXPECT_EQ(cut.Imported, 1);
    EXPECT_EQ(Rows("evipos"), 1);
    // Nothing of the cut message: no row, no contact of its sender, no UIDL.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM parval WHERE syspar=171 AND valstr CONTAINING 'big@cut.test'")), 0);
    EXPECT_EQ(Rows("popuid"), 1);
    EXPECT_EQ(MailboxCount(), 3); // the broken session never said QUIT: nothing was deleted

    const TMailImportResult next = Import(*connector);
    EXPECT_TRUE(next.Error.isEmpty()) << next.Error.toStdString();
    EXPECT_EQ(next.Imported, 2);
    EXPECT_EQ(Rows("evipos"), 3);
    EXPECT_EQ(MailboxCount(), 0);
    auto big = RowBySubject(QStringLiteral("big"));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->ParamByName(QStringLiteral("descpt"))->GetText(), QString(300000, u'x'));
}

TEST_F(MailImportTest, LoginsAreCheckedAndCertificatesVerified)
{
    struct Case
    {
        const char* what;
        std::map<QString, QString> changes;
        bool loggedIn;
    };
    const QString tlsPort = Env("BEACON_POP3_TLS_PORT");
    const std::vector<Case> cases = {
        {"plain port, STLS offered", {}, true},
        {"wrong password", {{QStringLiteral("passwd"), QStringLiteral("wrong")}}, false},
        {"TLS, self-signed allowed", {{QStringLiteral("srvprt"), tlsPort}, {QStringLiteral("usessl"), QStringLiteral("ano")}}, true},
        {"TLS, certificate verified",
         {{QStringLiteral("srvprt"), tlsPort}, {QStringLiteral("usessl"), QStringLiteral("ano")}, {QStringLiteral("selfsg"), QStringLiteral("ne")}},
         false},
        {"STLS, certificate verified", {{QStringLiteral("selfsg"), QStringLiteral("ne")}}, false},
        {"a host that is not a name", {{QStringLiteral("srvnam"), QStringLiteral("127.0.0.1/x?y")}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_context.log.clear();
        auto connector = SaveConnector(c.changes);
        TMailImport import(*connector, *m_model);
        import.Log = LogTo();
        EXPECT_EQ(import.TestLogin(), c.loggedIn) << LogLines().join(u'\n').toStdString();
        EXPECT_EQ(LogLines().filter(QStringLiteral("nepodařilo se připojit")).isEmpty(), c.loggedIn);
    }
}

TEST_F(MailImportTest, PasswordsStayOutOfTheHistoryAndTheLog)
{
    Deliver(QStringLiteral("1.eml"), Message(QStringLiteral("a@b.test"), QStringLiteral("c@d.test"), QStringLiteral("one")));
    auto connector = SaveConnector({{QStringLiteral("passwd"), QStringLiteral("wrong-Secret-1")}});
    Set(*connector, QStringLiteral("passwd"), Env("BEACON_POP3_PASSWORD"));
    Import(*connector);
    const QStringList history = Committed(QStringLiteral("SELECT l.newval FROM parlog l JOIN parval v ON v.ident=l.parval"
                                                         " WHERE v.reftbl=10 AND v.syspar IN (264, 276)"));
    EXPECT_EQ(history.size(), 3); // passwd twice, smtpwd once
    for (const QString& value : history)
        EXPECT_EQ(value, QStringLiteral("***"));
    const QString log = LogLines().join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("***POP3*** připojeno")));
    EXPECT_FALSE(log.contains(Env("BEACON_POP3_PASSWORD")));
    EXPECT_FALSE(log.contains(QStringLiteral("wrong-Secret-1")));
}

} // namespace
