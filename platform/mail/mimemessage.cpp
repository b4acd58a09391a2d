#include "mimemessage.h"

// GLib names a structure member "signals", which Qt's keywords would turn into a macro.
#undef signals
#include <gmime/gmime.h>

#include <QStringDecoder>
#include <QUuid>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace beacon::mail {

namespace {

void EnsureGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// How received messages are read: raw 8-bit header text that is not UTF-8 is read as windows-1250,
// the code page of the firm's Czech correspondents, rather than as Latin-1. Made once, never
// changed, read by every thread that reads mail.
GMimeParserOptions* ReadingOptions()
{
    static GMimeParserOptions* const options = [] {
        EnsureGMime();
        GMimeParserOptions* made = g_mime_parser_options_new();
        const char* fallback[] = {"UTF-8", "windows-1250", nullptr};
        g_mime_parser_options_set_fallback_charsets(made, fallback);
        return made;
    }();
    return options;
}

struct GObjectFree
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectFree>;

struct GFreeText
{
    void operator()(char* text) const { g_free(text); }
};
using GText = std::unique_ptr<char, GFreeText>;

QString Utf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString Utf8(const GText& text)
{
    return Utf8(text.get());
}

QString AddressText(InternetAddress* address)
{
    return Utf8(GText(internet_address_to_string(address, nullptr, FALSE)));
}

QByteArray StreamBytes(GMimeStream* stream)
{
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
}

// The decoded contents of a leaf part (transfer encoding undone, character set kept).
QByteArray PartBytes(GMimePart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return {};
    GPtr<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, stream.get());
    return StreamBytes(stream.get());
}

QByteArray ObjectBytes(GMimeObject* object)
{
    GPtr<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, nullptr, stream.get());
    return StreamBytes(stream.get());
}

// The text of bytes in the character set, or a null string when the set is unknown or the bytes
// do not fit it: a sequence it cannot read, or C1 control characters (U+0080 to U+009F), which no
// text holds and which a single-byte set gives for bytes of another.
QString DecodeStrictly(const QByteArray& bytes, const QString& charset)
{
    QStringDecoder decoder(charset.toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) {
        // GMime knows more names for some sets ("x-cp1250", "latin2" ...).
        const char* iconvName = g_mime_charset_iconv_name(charset.toLatin1().constData());
        decoder = QStringDecoder(iconvName ? iconvName : "", QStringConverter::Flag::Stateless);
        if (!decoder.isValid())
            return QString();
    }
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString();
    for (const QChar c : std::as_const(text))
        if (c.unicode() >= 0x80 && c.unicode() <= 0x9f)
            return QString();
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

// How Czech the text reads: its letters with diacritics.
int CzechLetters(const QString& text)
{
    static const QString letters = QStringLiteral("áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ");
    int count = 0;
    for (const QChar c : text)
        count += letters.contains(c) ? 1 : 0;
    return count;
}

// The text of a part's bytes. The declared character set (US-ASCII when none is declared) is used
// when the bytes fit it; otherwise the set is detected: UTF-8 when they are UTF-8, else the Czech
// single-byte set that reads more Czech letters (windows-1250 when both read alike). NUL characters,
// which would cut the text wherever it is kept, are dropped. `altered` is set when either happened.
QString DecodeText(const QByteArray& bytes, const QString& declared, bool& altered)
{
    const QString charset = declared.trimmed().isEmpty() ? QStringLiteral("us-ascii") : declared.trimmed();
    QString text = DecodeStrictly(bytes, charset);
    if (text.isNull()) {
        altered = true;
        text = DecodeStrictly(bytes, QStringLiteral("utf-8"));
        if (text.isNull()) {
            const QString cp1250 = QStringDecoder("windows-1250").decode(bytes);
            const QString latin2 = QStringDecoder("iso-8859-2").decode(bytes);
            text = CzechLetters(latin2) > CzechLetters(cp1250) ? latin2 : cp1250;
        }
    }
    if (text.contains(QChar(0))) {
        text.remove(QChar(0));
        altered = true;
    }
    return text;
}

// The file name a leaf gives: the standard parameters first (GMime reads "filename" of the
// disposition, then "name" of the type), else any parameter of either header whose name holds
// "name" ("filename" on the type, "name" on the disposition, "x-mac-name" ...). Empty when none.
QString FileNameOf(GMimeObject* object)
{
    if (GMIME_IS_PART(object))
        if (const char* name = g_mime_part_get_filename(GMIME_PART(object)); name && *name)
            return QString::fromUtf8(name);
    QList<GMimeParamList*> lists;
    if (GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object))
        lists << g_mime_content_disposition_get_parameters(disposition);
    if (GMimeContentType* type = g_mime_object_get_content_type(object))
        lists << g_mime_content_type_get_parameters(type);
    for (GMimeParamList* list : std::as_const(lists)) {
        for (int i = 0, n = list ? g_mime_param_list_length(list) : 0; i < n; ++i) {
            GMimeParam* param = g_mime_param_list_get_parameter_at(list, i);
            const QString name = QString::fromUtf8(g_mime_param_get_name(param));
            const QString value = QString::fromUtf8(g_mime_param_get_value(param)).trimmed();
            if (name.contains(QLatin1String("name"), Qt::CaseInsensitive) && !value.isEmpty())
                return value;
        }
    }
    return QString();
}

QString MediaType(GMimeObject* object)
{
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (!type)
        return QStringLiteral("text/plain");
    return (Utf8(g_mime_content_type_get_media_type(type)) + u'/' + Utf8(g_mime_content_type_get_media_subtype(type)))
        .toLower();
}

// The type a leaf declares, as Python's e-mail package reads it: a declared type that is not one
// "type/subtype" pair ("text" alone, which real mail holds) is text/plain. Null when the leaf
// declares none (GMime's default stands then).
QString DeclaredTypeOrPlain(GMimeObject* object)
{
    const char* header = g_mime_object_get_header(object, "Content-Type");
    if (!header)
        return {};
    const QString type = QString::fromUtf8(header).section(u';', 0, 0).trimmed().toLower();
    return type.count(u'/') == 1 ? type : QStringLiteral("text/plain");
}

// The character set a leaf declares in its Content-Type, read from the header as it stands (GMime
// may have given the leaf another type when the declared one was no "type/subtype" pair).
QString DeclaredCharset(GMimeObject* object)
{
    const QString header = QString::fromUtf8(g_mime_object_get_header(object, "Content-Type"));
    const qsizetype semicolon = header.indexOf(u';');
    if (semicolon < 0)
        return QString();
    const QByteArray declared = "text/plain" + header.mid(semicolon).toUtf8();
    GPtr<GMimeContentType> type(g_mime_content_type_parse(nullptr, declared.constData()));
    return type ? Utf8(g_mime_content_type_get_parameter(type.get(), "charset")) : QString();
}

bool IsAttachmentDisposition(GMimeObject* object)
{
    return QString::fromUtf8(g_mime_object_get_disposition(object)).compare(QLatin1String("attachment"), Qt::CaseInsensitive) == 0;
}

void CollectParts(GMimeObject* object, QList<MailPart>& parts, bool& altered)
{
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i)
            CollectParts(g_mime_multipart_get_part(multipart, i), parts, altered);
        return;
    }
    MailPart part;
    part.contentType = MediaType(object);
    part.contentId = Utf8(g_mime_object_get_content_id(object));
    part.name = FileNameOf(object);
    if (GMIME_IS_MESSAGE_PART(object)) {
        // An attached message is kept whole as a file of its own.
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (!inner)
            return;
        part.kind = MailPart::Attachment;
        part.bytes = ObjectBytes(GMIME_OBJECT(inner));
        parts << part;
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    GMimePart* leaf = GMIME_PART(object);
    const bool attached = IsAttachmentDisposition(object);
    const QString declared = DeclaredTypeOrPlain(object);
    if (!declared.isNull() && declared != part.contentType && declared == QLatin1String("text/plain") && !attached) {
        part.kind = MailPart::PlainText;
        part.contentType = declared;
        part.text = DecodeText(PartBytes(leaf), DeclaredCharset(object), altered);
        parts << part;
        return;
    }
    if (!attached && (part.contentType == QLatin1String("text/plain") || part.contentType == QLatin1String("text/html"))) {
        part.kind = part.contentType == QLatin1String("text/plain") ? MailPart::PlainText : MailPart::HtmlText;
        part.text = DecodeText(PartBytes(leaf), Utf8(g_mime_object_get_content_type_parameter(object, "charset")), altered);
        parts << part;
        return;
    }
    // Anything else is a file of its own, whether the message names it or not (a delivery report,
    // returned headers, a text of another kind, unnamed data): nothing of a message is dropped.
    part.kind = MailPart::Attachment;
    part.bytes = PartBytes(leaf);
    parts << part;
}

QDateTime DateOf(GMimeMessage* message)
{
    GDateTime* date = g_mime_message_get_date(message);
    if (!date)
        return {};
    const qint64 seconds = g_date_time_to_unix(date);
    const int offset = static_cast<int>(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, offset);
}

InternetAddressList* ParseAddresses(const QString& text)
{
    return internet_address_list_parse(nullptr, text.toUtf8().constData());
}

// The first mailbox of a list, looking inside groups.
InternetAddressMailbox* FirstMailboxOf(InternetAddressList* list)
{
    if (!list)
        return nullptr;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(address))
            return INTERNET_ADDRESS_MAILBOX(address);
        if (INTERNET_ADDRESS_IS_GROUP(address))
            if (InternetAddressMailbox* inner = FirstMailboxOf(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address))))
                return inner;
    }
    return nullptr;
}

QString OneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// A header line as Python's e-mail parser knows one: a field name of printable characters other
// than the colon, then a colon; a folded line (a blank or a tab first); or an mbox "From " line.
bool IsHeaderLine(QByteArrayView line)
{
    if (line.isEmpty())
        return false;
    if (line.front() == ' ' || line.front() == '\t' || line.startsWith("From "))
        return true;
    for (const char c : line) {
        if (c == ':')
            return true;
        if (c < '\x21' || c > '\x7e')
            return false;
    }
    return false;
}

QByteArrayView WithoutTrailingBlanks(QByteArrayView line)
{
    while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t'))
        line.chop(1);
    return line;
}

// The boundary line ("--" + boundary) of a Content-Type value that names a multipart type.
QByteArray BoundaryLineOf(const QByteArray& contentType)
{
    GPtr<GMimeContentType> type(g_mime_content_type_parse(nullptr, contentType.trimmed().constData()));
    if (!type || !g_mime_content_type_is_type(type.get(), "multipart", "*"))
        return {};
    const char* boundary = g_mime_content_type_get_parameter(type.get(), "boundary");
    return boundary && *boundary ? QByteArray("--") + boundary : QByteArray();
}

// The message with a blank line wherever Python's e-mail parser ends a block of headers without
// one: headers followed at once by a line that is no header, damaged header lines, a message (or
// a part) with no headers at all. GMime would take such lines for headers and drop them, or give
// up on the message, and their text would never reach the body. Parts start after a line that is
// one of the message's boundaries. A message without such places comes back as it is.
QByteArray WithHeaderEnds(const QByteArray& message)
{
    QList<qsizetype> blanks;
    QList<QByteArray> boundaries;
    QByteArray contentType;
    bool inHeaders = true;
    bool inContentType = false;
    const auto endHeaders = [&] {
        const QByteArray boundary = BoundaryLineOf(contentType);
        if (!boundary.isEmpty() && !boundaries.contains(boundary))
            boundaries << boundary;
        contentType.clear();
        inContentType = false;
        inHeaders = false;
    };
    const qsizetype size = message.size();
    for (qsizetype pos = 0; pos < size;) {
        const qsizetype newline = message.indexOf('\n', pos);
        const qsizetype next = newline < 0 ? size : newline + 1;
        qsizetype end = newline < 0 ? size : newline;
        if (end > pos && message.at(end - 1) == '\r')
            --end;
        const QByteArrayView line(message.constData() + pos, end - pos);
        if (inHeaders) {
            if (line.isEmpty()) {
                endHeaders();
                pos = next;
                continue;
            }
            if (IsHeaderLine(line)) {
                if (line.front() == ' ' || line.front() == '\t') {
                    if (inContentType)
                        contentType += line.toByteArray();
                } else {
                    inContentType = line.size() > 13 && qstrnicmp(line.data(), "content-type:", 13) == 0;
                    if (inContentType)
                        contentType = line.sliced(13).toByteArray();
                }
                pos = next;
                continue;
            }
            blanks << pos;
            endHeaders();
        }
        if (!boundaries.isEmpty() && line.startsWith("--") && boundaries.contains(WithoutTrailingBlanks(line).toByteArray()))
            inHeaders = true;
        pos = next;
    }
    if (blanks.isEmpty())
        return message;
    QByteArray mended;
    mended.reserve(size + 2 * blanks.size());
    qsizetype from = 0;
    for (const qsizetype at : blanks) {
        mended.append(message.constData() + from, at - from);
        mended.append("\r\n");
        from = at;
    }
    mended.append(message.constData() + from, size - from);
    return mended;
}

// The raw value of a header as encoded words (RFC 2047, base64 of UTF-8), each at most 75
// characters and on a line of its own, never splitting a character.
QByteArray EncodedWordsHeader(const QString& text)
{
    constexpr qsizetype kBytesPerWord = 45; // 60 base64 characters between "=?UTF-8?B?" and "?="
    QList<QByteArray> words;
    QByteArray chunk;
    for (const uint code : text.toUcs4()) {
        const char32_t c = code;
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
        if (chunk.size() + bytes.size() > kBytesPerWord) {
            words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty() || words.isEmpty())
        words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
    return ' ' + words.join("\n ") + '\n';
}

} // namespace

ParsedMail ParseMail(const QByteArray& original)
{
    EnsureGMime();
    ParsedMail mail;
    const QByteArray message = WithHeaderEnds(original);
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(message.constData(), static_cast<size_t>(message.size())));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeMessage> parsed(g_mime_parser_construct_message(parser.get(), ReadingOptions()));
    if (!parsed)
        return mail;
    GMimeMessage* m = parsed.get();
    mail.subject = Utf8(g_mime_message_get_subject(m));
    mail.from = Utf8(GText(internet_address_list_to_string(g_mime_message_get_from(m), nullptr, FALSE)));
    InternetAddressList* to = g_mime_message_get_to(m);
    for (int i = 0, n = internet_address_list_length(to); i < n; ++i)
        mail.to << AddressText(internet_address_list_get_address(to, i));
    mail.date = DateOf(m);
    mail.messageId = Utf8(g_mime_message_get_message_id(m));
    if (GMimeObject* body = g_mime_message_get_mime_part(m))
        CollectParts(body, mail.parts, mail.altered);
    return mail;
}

QString FirstMailbox(const QString& addressText)
{
    EnsureGMime();
    GPtr<InternetAddressList> list(ParseAddresses(addressText));
    InternetAddressMailbox* mailbox = FirstMailboxOf(list.get());
    const QString address = mailbox ? Utf8(internet_address_mailbox_get_addr(mailbox)).trimmed() : QString();
    // A name without a domain is no address anyone can be reached at.
    return address.contains(u'@') ? address : QString();
}

QByteArray ComposeMail(const OutgoingMail& mail)
{
    EnsureGMime();
    GPtr<InternetAddressList> from(ParseAddresses(OneLine(mail.from)));
    GPtr<InternetAddressList> to(ParseAddresses(OneLine(mail.to)));
    if (FirstMailbox(mail.from).isEmpty())
        throw std::invalid_argument("the sender holds no mail address");
    if (FirstMailbox(mail.to).isEmpty())
        throw std::invalid_argument("the recipient holds no mail address");

    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    internet_address_list_append(g_mime_message_get_from(message.get()), from.get());
    internet_address_list_append(g_mime_message_get_to(message.get()), to.get());
    const QString subject = OneLine(mail.subject);
    g_mime_message_set_subject(message.get(), subject.toUtf8().constData(), "utf-8");
    // GMime leaves ASCII text as it is, and a subject holding what reads as an encoded word
    // ("=?utf-8?q?...?=") would reach the recipient decoded, changed: such a subject goes out
    // encoded whole.
    if (subject.contains(QLatin1String("=?"))) {
        GMimeHeader* header = g_mime_header_list_get_header(g_mime_object_get_header_list(GMIME_OBJECT(message.get())), "Subject");
        if (header)
            g_mime_header_set_raw_value(header, EncodedWordsHeader(subject).constData());
    }
    const QDateTime when = mail.date.isValid() ? mail.date : QDateTime::currentDateTime();
    GTimeZone* zone = g_time_zone_new_offset(when.offsetFromUtc());
    GDateTime* date = g_date_time_new_from_unix_utc(when.toSecsSinceEpoch());
    GDateTime* local = g_date_time_to_timezone(date, zone);
    g_mime_message_set_date(message.get(), local);
    g_date_time_unref(local);
    g_date_time_unref(date);
    g_time_zone_unref(zone);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces) + u'@' + OneLine(mail.messageIdDomain);
    g_mime_message_set_message_id(message.get(), id.toUtf8().constData());

    GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    {
        GPtr<GMimeTextPart> text(g_mime_text_part_new_with_subtype("plain"));
        g_mime_text_part_set_text(text.get(), mail.body.toUtf8().constData());
        g_mime_part_set_content_encoding(GMIME_PART(text.get()), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
        g_mime_object_set_disposition(GMIME_OBJECT(text.get()), "inline");
        g_mime_part_set_content_description(GMIME_PART(text.get()), "Message text");
        g_mime_multipart_add(mixed.get(), GMIME_OBJECT(text.get()));
    }
    for (const OutgoingAttachment& attachment : mail.attachments) {
        GPtr<GMimePart> part(g_mime_part_new_with_type("application", "octet-stream"));
        GPtr<GMimeStream> bytes(g_mime_stream_mem_new_with_buffer(attachment.bytes.constData(), static_cast<size_t>(attachment.bytes.size())));
        GPtr<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(bytes.get(), GMIME_CONTENT_ENCODING_DEFAULT));
        g_mime_part_set_content(part.get(), content.get());
        g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
        g_mime_object_set_disposition(GMIME_OBJECT(part.get()), "attachment");
        const QByteArray name = OneLine(attachment.name).toUtf8();
        g_mime_part_set_filename(part.get(), name.constData());
        g_mime_part_set_content_description(part.get(), ("Attached file: " + name).constData());
        g_mime_multipart_add(mixed.get(), GMIME_OBJECT(part.get()));
    }
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));

    GMimeFormatOptions* format = g_mime_format_options_clone(nullptr);
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), format, out.get());
    g_mime_format_options_free(format);
    return StreamBytes(out.get());
}

} // namespace beacon::mail
