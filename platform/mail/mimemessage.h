#pragma once
// Mail messages as the record layer needs them, read and written by GMime: the headers of a
// received message decoded to text (encoded words, any character set), its parts walked in order
// into body texts and attachments held in memory, and an outgoing message composed from a body
// text and attachments.
//
// Everything here comes from outside and stays data: names of attachments are returned as the
// sender wrote them (the caller makes them safe before storing), header values never carry line
// breaks into a composed message, and nothing is written to disk.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace beacon::mail {

// One part of a received message that the import keeps, in the order of the message's tree.
struct MailPart
{
    enum Kind {
        PlainText, // text/plain shown in the message: Text is the decoded body
        HtmlText,  // text/html shown in the message: Text is the decoded HTML
        Attachment // any other part: a file, an attached text or message, a report, unnamed data
    };
    Kind kind = PlainText;
    QString text;        // PlainText and HtmlText
    QString name;        // the file name as given in the message (decoded), empty when it gives none
    QString contentId;   // without angle brackets
    QString contentType; // "type/subtype", lower case
    QByteArray bytes;    // Attachment: the decoded contents
};

struct ParsedMail
{
    QString subject;     // decoded, unfolded
    QString from;        // decoded: "Name <address>" or the address alone
    QStringList to;      // decoded entries of To, in order, each "Name <address>" or the address
    QDateTime date;      // invalid when the message has no Date or an unreadable one
    QString messageId;   // without angle brackets
    QList<MailPart> parts;
    // A text was not read as the message declares it: its character set did not fit its bytes
    // (and was detected), or it held NUL characters (dropped).
    bool altered = false;
};

// Reads a message (headers and body): every leaf of its tree becomes a part, a text shown in the
// message (text/plain or text/html, not attached) or a file. Texts are decoded from their declared
// character set when their bytes fit it, else from the set detected (see `altered`). Headers only
// (a TOP reply) give an empty part list or a single empty body. Never throws on malformed mail: GMime reads what it can, with two mends so
// that no text is dropped where Python's email package reads it: a block of headers ends where
// Python ends it (at the first line that is no header, with or without a blank line; a message
// or part may have no headers at all), and a leaf whose declared type is no "type/subtype" pair
// ("text" alone) is text/plain with the parameters it declared.
ParsedMail ParseMail(const QByteArray& message);

// The bare address of the first mailbox in an address text ("Jan <jan@x.cz>" -> "jan@x.cz"), as
// given (letter case kept); empty when the text holds none (or one without a domain).
QString FirstMailbox(const QString& addressText);

struct OutgoingAttachment
{
    QString name;
    QByteArray bytes;
};

struct OutgoingMail
{
    QString from;    // an address text; its first mailbox is the sender
    QString to;      // an address text with one or more mailboxes
    QString subject; // line breaks become spaces
    QString body;    // plain text
    QList<OutgoingAttachment> attachments;
    QDateTime date;  // now when invalid
    QString messageIdDomain = QStringLiteral("localhost");
};

// A multipart/mixed message: the body as text/plain (quoted-printable, charset chosen from the
// text, description "Message text"), then one base64 part per attachment (disposition attachment,
// its name, description "Attached file: " + name); headers From, To, Subject, Date, Message-ID,
// MIME-Version encoded and folded by GMime; lines end with CR LF. Throws std::invalid_argument
// when From or To holds no mailbox.
QByteArray ComposeMail(const OutgoingMail& mail);

} // namespace beacon::mail
