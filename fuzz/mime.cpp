// Fuzz target: received mail messages (the POP3 import reads whatever a sender wrote). The input
// is a message. It is read into headers, texts and attachments, and the addresses into mailboxes;
// then a message composed with its subject and attachments must read back with the same
// attachments, byte for byte, and the same sender.
#include "fuzzfiles.h"
#include "mimemessage.h"

#include <stdexcept>

using namespace beacon::mail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ParsedMail mail = ParseMail(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    (void)FirstMailbox(mail.from);
    for (const QString& to : mail.to)
        (void)FirstMailbox(to);

    OutgoingMail out;
    out.from = QStringLiteral("Odesílatel <odesilatel@firma.test>");
    out.to = QStringLiteral("prijemce@firma.test");
    out.subject = mail.subject;
    out.date = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    QList<QByteArray> attached;
    for (const MailPart& part : mail.parts) {
        if (part.kind == MailPart::Attachment) {
            out.attachments.append({part.name.isEmpty() ? QStringLiteral("příloha.bin") : part.name, part.bytes});
            attached.append(part.bytes);
        } else if (out.body.isEmpty()) {
            out.body = part.text;
        }
    }
    const ParsedMail again = ParseMail(ComposeMail(out));
    FUZZ_CHECK(FirstMailbox(again.from) == QStringLiteral("odesilatel@firma.test"));
    QList<QByteArray> readBack;
    for (const MailPart& part : again.parts) {
        if (part.kind == MailPart::Attachment)
            readBack.append(part.bytes);
    }
    FUZZ_CHECK(readBack == attached);
    return 0;
}
