// The send queue against aiosmtpd on loopback: a queued letter arrives with the right headers,
// body and attachments (read back by Python's email package) and is labelled sent; a refusal
// labels it failed, keeps it in the queue and stores and logs the server's whole reply; a row
// without a recipient address is never sent.
#include "mailfixture.h"

#include "modules/mail/records/mailsend.h"

#include <QDirIterator>
#include <QJsonArray>

using namespace beacon;
using namespace beacon::mailtest;

namespace {

class MailSendTest : public MailFixture
{
protected:
    void SetUp() override
    {
        MailFixture::SetUp();
        auto organisation = NewRecordOn<TQDMeviorgItem>(*m_model);
        organisation->BeginEdit();
        organisation->ParamByName(QStringLiteral("nazfir"))->SetText(QStringLiteral("Zákazník a.s."));
        organisation->EndEdit();
        organisation->Save();
        m_customer = organisation->Ident();
    }

    // A queued e-mail of Jana's to a new contact of the customer with that address.
    std::unique_ptr<TQDMeviposItem> Queue(const QString& recipient, const QString& subject, const QString& body,
                                          const QList<std::pair<QString, QByteArray>>& files = {})
    {
        const int contact = AddContact(m_customer, QStringLiteral("Karel Zákazník"), recipient);
        return QueueEmail(contact, m_customer, subject, body, files);
    }

    TMailSendResult Send()
    {
        auto connector = SaveConnector();
        TKOBSmtpThread send(*connector, *m_model);
        send.Log = LogTo();
        return send.Execute();
    }

    int Label(int row)
    {
        return CountRows(QStringLiteral("SELECT valnum FROM parval WHERE reftbl=9 AND syspar=228 AND refeid=%1").arg(row));
    }

    // The server's refusal stored on the row, as the row reads it from the database.
    QString StoredReply(int ident)
    {
        auto row = NewSQLObject<TQDMeviposItem>();
        row->SetModel(m_model.get());
        row->LoadById(ident);
        return row->ParamByName(QStringLiteral("smtrep"))->GetText();
    }

    // The messages the SMTP server took for the recipient.
    QStringList Received(const QString& recipient)
    {
        QStringList files;
        QDirIterator it(Env("BEACON_SMTP_SPOOL") + u'/' + recipient.toLower(), {QStringLiteral("*.eml")}, QDir::Files);
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    }

    int m_customer = 0;
};

TEST_F(MailSendTest, AQueuedLetterArrivesWithItsHeadersAndAttachments)
{
    const QString recipient = QStringLiteral("karel.%1@customer.test").arg(m_user);
    const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(5000, '\x01') + QByteArray("\xff\xfe\r\n.\r\n", 7);
    const QByteArray text = "řádek 1\r\n.začíná tečkou\r\n";
    auto row = Queue(QStringLiteral("Karel Zákazník <%1>").arg(recipient), QStringLiteral("Nabídka č. 7\r\nBcc: x@evil.test"),
                     QStringLiteral("Dobrý den,\r\nposílám nabídku.\r\n.\r\nJana"),
                     {{QStringLiteral("Nabídka č. 7.pdf"), pdf}, {QStringLiteral("poznámky.txt"), text}});

    const TMailSendResult result = Send();
    EXPECT_EQ(result.Queued, 1);
    EXPECT_EQ(result.Sent, 1) << LogLines().join(u'\n').toStdString();
    EXPECT_EQ(Label(row->Ident()), Correspondence::LabelHandled);

    const QStringList received = Received(recipient);
    ASSERT_EQ(received.size(), 1);
    QFile envelope(QString(received.front()).replace(QLatin1String(".eml"), QLatin1String(".env")));
    ASSERT_TRUE(envelope.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(envelope.readAll()).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("jana.dvorakova@beacon-demo.example"), recipient}));

    const auto read = coretest::RunProgram(Python(), {TestScript("read_mail.py"), received.front()});
    ASSERT_EQ(read.exitCode, 0) << read.output.toStdString();
    const QJsonObject mail = ReadJson(read.output.toUtf8());
    EXPECT_EQ(mail[QStringLiteral("subject")].toString(), QStringLiteral("Nabídka č. 7 Bcc: x@evil.test")); // no header injected
    EXPECT_EQ(mail[QStringLiteral("from")].toString(), QStringLiteral("Jana Dvořáková <jana.dvorakova@beacon-demo.example>"));
    EXPECT_EQ(mail[QStringLiteral("to")].toString(), QStringLiteral("Karel Zákazník <%1>").arg(recipient));
    EXPECT_TRUE(mail[QStringLiteral("date")].toBool());
    EXPECT_FALSE(mail[QStringLiteral("message_id")].toString().isEmpty());
    EXPECT_EQ(mail[QStringLiteral("body")].toString(), QStringLiteral("Dobrý den,\nposílám nabídku.\n.\nJana"));
    QMap<QString, QString> attachments;
    for (const QJsonValue attachment : mail[QStringLiteral("attachments")].toArray())
        attachments.insert(attachment[QStringLiteral("name")].toString(), attachment[QStringLiteral("sha256")].toString());
    EXPECT_EQ(attachments, (QMap<QString, QString>{{QStringLiteral("Nabídka č. 7.pdf"), Sha256Hex(pdf)},
                                                   {QStringLiteral("poznámky.txt"), Sha256Hex(text)}}));

    // Sent rows leave the queue.
    EXPECT_EQ(Send().Queued, 0);
}

TEST_F(MailSendTest, ARefusalKeepsTheLetterQueuedWithTheServersReply)
{
    auto refused = Queue(QStringLiteral("nobody@refuse.test"), QStringLiteral("refused"), QStringLiteral("Text"));
    const TMailSendResult first = Send();
    EXPECT_EQ(first.Sent, 0);
    EXPECT_EQ(first.Refused, 1);
    EXPECT_EQ(Label(refused->Ident()), Correspondence::LabelSendFailed);
    EXPECT_EQ(StoredReply(refused->Ident()), QStringLiteral("550 5.1.1 Recipient refused by the test server"));
    EXPECT_FALSE(LogLines().filter(QStringLiteral("***SMTP*** ERROR: 550")).isEmpty()) << LogLines().join(u'\n').toStdString();

    // Failed rows are taken again together with new ones.
    const QString recipient = QStringLiteral("ok.%1@customer.test").arg(m_user);
    auto fresh = Queue(recipient, QStringLiteral("fresh"), QStringLiteral("Text"));
    const TMailSendResult second = Send();
    EXPECT_EQ(second.Queued, 2);
    EXPECT_EQ(second.Sent, 1);
    EXPECT_EQ(Label(fresh->Ident()), Correspondence::LabelHandled);
    EXPECT_EQ(Label(refused->Ident()), Correspondence::LabelSendFailed);
    EXPECT_EQ(Received(recipient).size(), 1);
}

// A subject holding what a reader could take for an encoded word goes out encoded, so the
// recipient (Python's email package) reads exactly the subject that was written.
TEST_F(MailSendTest, SubjectsThatLookEncodedArriveAsWritten)
{
    const QStringList subjects = {
        QStringLiteral("=?utf-8?q?hi?="),
        QStringLiteral("Re: =?UTF-8?B?w6E=?= faktura"),
        QStringLiteral("a =?x?= b =? c ?="),
        QStringLiteral("Cena =?iso-8859-2?Q?=E8?= a ") + QString(90, u'ž') + QStringLiteral(" konec"),
        QStringLiteral("Objednávka bez kódování"),
    };
    QStringList recipients;
    for (int i = 0; i < subjects.size(); ++i) {
        recipients << QStringLiteral("subject%1.%2@customer.test").arg(i).arg(m_user);
        Queue(recipients.back(), subjects[i], QStringLiteral("Text"));
    }
    ASSERT_EQ(Send().Sent, subjects.size()) << LogLines().join(u'\n').toStdString();
    for (int i = 0; i < subjects.size(); ++i) {
        SCOPED_TRACE(subjects[i].toStdString());
        const QStringList received = Received(recipients[i]);
        ASSERT_EQ(received.size(), 1);
        const auto read = coretest::RunProgram(Python(), {TestScript("read_mail.py"), received.front()});
        ASSERT_EQ(read.exitCode, 0) << read.output.toStdString();
        EXPECT_EQ(ReadJson(read.output.toUtf8())[QStringLiteral("subject")].toString(), subjects[i]);
    }
}

// The server refuses the message itself with a reply of two lines: the row keeps both; once the
// text is mended, the next run sends it and the refusal is gone from the row.
TEST_F(MailSendTest, ARefusedMessageBodyIsNotMarkedSentAndKeepsTheWholeReply)
{
    const QString recipient = QStringLiteral("data.%1@customer.test").arg(m_user);
    auto row = Queue(recipient, QStringLiteral("body refused"), QStringLiteral("X-Test-Refuse-Data"));
    const TMailSendResult result = Send();
    EXPECT_EQ(result.Refused, 1);
    EXPECT_EQ(Label(row->Ident()), Correspondence::LabelSendFailed);
    const QString reply = QStringLiteral("554-5.6.0 Message refused by the test server:\r\n554 5.6.0 its text holds the refusing mark");
    EXPECT_EQ(StoredReply(row->Ident()), reply);
    // In the log the reply stays one line, its line break shown escaped.
    EXPECT_EQ(LogLines().filter(QStringLiteral("***SMTP*** ERROR: ") + QString(reply).replace(QLatin1String("\r\n"), QLatin1String("\\x0d\\x0a"))).size(), 1)
        << LogLines().join(u'\n').toStdString();
    EXPECT_TRUE(Received(recipient).isEmpty());

    row->BeginEdit();
    row->ParamByName(QStringLiteral("descpt"))->SetText(QStringLiteral("Opravený text"));
    row->EndEdit();
    row->Save();
    EXPECT_EQ(Send().Sent, 1);
    EXPECT_EQ(Label(row->Ident()), Correspondence::LabelHandled);
    EXPECT_EQ(StoredReply(row->Ident()), QString());
    EXPECT_EQ(Received(recipient).size(), 1);
}

TEST_F(MailSendTest, ALetterWithoutARecipientAddressFailsWithoutBeingSent)
{
    auto row = Queue(QStringLiteral("Karel bez adresy"), QStringLiteral("no address"), QStringLiteral("Text"));
    const TMailSendResult result = Send();
    EXPECT_EQ(result.Sent, 0);
    EXPECT_EQ(Label(row->Ident()), Correspondence::LabelSendFailed);
}

} // namespace
