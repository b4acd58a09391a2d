// MIME without a server: an outgoing message read back part by part (names and bytes of the
// attachments, a subject whose line break cannot start a header), the address rules, and a
// received message whose text parts, attachment and missing date come out as written.
#include "mimemessage.h"

#include <gtest/gtest.h>

using namespace beacon::mail;

TEST(MimeMessage, AComposedMessageReadsBackWhole)
{
    OutgoingMail out;
    out.from = QStringLiteral("Jana Dvořáková <jana@firma.test>");
    out.to = QStringLiteral("\"Novák, Jan\" <jan@zakaznik.test>");
    out.subject = QStringLiteral("Nabídka\r\nBcc: x@evil.test");
    out.body = QStringLiteral("Dobrý den,\r\n.\r\nposílám nabídku.");
    const QByteArray binary = QByteArray("\x00\x01\xff\r\n.\r\n", 8) + QByteArray(3000, 'a');
    out.attachments = {{QStringLiteral("Nabídka č. 1.pdf"), binary}, {QStringLiteral("a.txt"), QByteArray("text")}};
    const QByteArray composed = ComposeMail(out);
    EXPECT_FALSE(composed.contains("\nBcc:"));
    EXPECT_TRUE(composed.contains("Content-Description: Message text"));

    const ParsedMail in = ParseMail(composed);
    EXPECT_EQ(in.subject, QStringLiteral("Nabídka Bcc: x@evil.test"));
    EXPECT_EQ(FirstMailbox(in.from), QStringLiteral("jana@firma.test"));
    ASSERT_EQ(in.to.size(), 1);
    EXPECT_EQ(FirstMailbox(in.to.front()), QStringLiteral("jan@zakaznik.test"));
    EXPECT_TRUE(in.date.isValid());
    EXPECT_FALSE(in.messageId.isEmpty());
    ASSERT_EQ(in.parts.size(), 3);
    EXPECT_EQ(in.parts[0].kind, MailPart::PlainText);
    EXPECT_EQ(QString(in.parts[0].text).replace(QLatin1String("\r\n"), QLatin1String("\n")).trimmed(),
              QStringLiteral("Dobrý den,\n.\nposílám nabídku."));
    EXPECT_EQ(in.parts[1].kind, MailPart::Attachment);
    EXPECT_EQ(in.parts[1].name, QStringLiteral("Nabídka č. 1.pdf"));
    EXPECT_EQ(in.parts[1].bytes, binary);
    EXPECT_EQ(in.parts[2].name, QStringLiteral("a.txt"));
    EXPECT_EQ(in.parts[2].bytes, QByteArray("text")); // an attached text stays a file
}

TEST(MimeMessage, ComposingNeedsAddresses)
{
    OutgoingMail out;
    out.from = QStringLiteral("jana@firma.test");
    out.to = QStringLiteral("Karel bez adresy");
    EXPECT_THROW(ComposeMail(out), std::invalid_argument);
}

TEST(MimeMessage, FirstMailbox)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("jan@x.cz"), QStringLiteral("jan@x.cz")},
        {QStringLiteral("Jan Novák <Jan@X.cz>"), QStringLiteral("Jan@X.cz")},
        {QStringLiteral("\"Novák, Jan\" <jan@x.cz>, eva@y.cz"), QStringLiteral("jan@x.cz")},
        {QStringLiteral("Tým: eva@y.cz, jan@x.cz;"), QStringLiteral("eva@y.cz")},
        {QStringLiteral("Karel bez adresy"), QString()},
        {QString(), QString()},
    };
    for (const auto& [text, address] : cases)
        EXPECT_EQ(FirstMailbox(text), address) << text.toStdString();
}

TEST(MimeMessage, AReceivedMessageWithoutDate)
{
    const QByteArray message = "From: a@b.cz\r\nTo: c@d.cz\r\nSubject: =?utf-8?q?P=C5=99=C3=ADli?=\r\n"
                               "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=x\r\n\r\n"
                               "--x\r\nContent-Type: text/plain; charset=windows-1250\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                               "\x9e\x9d\r\n--x\r\nContent-Type: text/html; charset=utf-8\r\nContent-ID: <h1>\r\n\r\n<b>x</b>\r\n--x--\r\n";
    const ParsedMail mail = ParseMail(message);
    EXPECT_FALSE(mail.date.isValid());
    ASSERT_EQ(mail.parts.size(), 2);
    EXPECT_EQ(mail.parts[0].text.trimmed(), QStringLiteral("žť"));
    EXPECT_EQ(mail.parts[1].kind, MailPart::HtmlText);
    EXPECT_EQ(mail.parts[1].contentId, QStringLiteral("h1"));
}

// A damaged message cut at every byte, and with line ends of every kind: reading never fails, and
// once the first part's text has arrived whole it is read as text.
TEST(MimeMessage, EveryCutOfADamagedMessageIsRead)
{
    const QByteArray message = "From: a@b.cz\r\nSubject: x\r\nX-Broken header\r\nContent-Type: multipart/mixed; boundary=\"q\"\r\n\r\n"
                               "--q\r\nContent-Type: text\r\nfirst line of text\r\n--q-x\r\n--q\r\n"
                               "Content-Type: text/plain; charset=utf-8\r\n\r\nP\xc5\x99\xc3\xadli\xc5\xa1\r\n--q--\r\n";
    for (const QByteArray& whole : {message, QByteArray(message).replace("\r\n", "\n"), QByteArray(message).replace("\r\n", "\r")}) {
        for (qsizetype cut = 0; cut <= whole.size(); ++cut) {
            const ParsedMail mail = ParseMail(whole.left(cut));
            for (const MailPart& part : mail.parts)
                EXPECT_LE(part.text.size(), whole.size());
        }
    }
    // Headers end at the damaged line, as Python's parser ends them: the rest is the text.
    const ParsedMail mail = ParseMail(message);
    ASSERT_EQ(mail.parts.size(), 1);
    EXPECT_EQ(mail.parts[0].kind, MailPart::PlainText);
    EXPECT_TRUE(mail.parts[0].text.startsWith(QLatin1String("X-Broken header"))) << mail.parts[0].text.toStdString();
}
