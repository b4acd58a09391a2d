/*
 * Translates between Qt strings and the bytes of one connection character set. The constructor
 * finds the engine's set name in kCharsets. A UTF-8 set needs nothing more. A single-byte set gets
 * a 256-entry byte-to-UTF-16 table and a reverse map of its non-ASCII characters, both built by
 * asking Qt's decoder about every byte. encode throws an Error naming the field and the character
 * that cannot be stored, encodeInto writes into a fixed buffer or reports -1, and decode maps
 * undefined bytes to U+FFFD.
 */
#include "fbclient.h"

#include <QStringDecoder>

namespace beacon::fb {

// ---------------------------------------------------------------------------------------------
// Character sets

namespace {
struct CharsetName
{
    const char* fb;
    const char* qt;
};
// UTF8 and UNICODE_FSS both map to UTF-8, so both take the UTF-8 paths below.
constexpr CharsetName kCharsets[] = {
    {"WIN1250", "windows-1250"}, {"WIN1252", "windows-1252"}, {"ISO8859_1", "ISO-8859-1"},
    {"ISO8859_2", "ISO-8859-2"}, {"UTF8", "UTF-8"},           {"UNICODE_FSS", "UTF-8"},
};

bool isAscii(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}
} // namespace

// The name is trimmed and upper-cased before matching, so " utf8 " finds the UTF8 entry; the first
// error message still shows the name as given.
Codec::Codec(const QString& fbName) : m_name(fbName.trimmed().toUpper())
{
    QByteArray qtName;
    for (const auto& c : kCharsets)
        if (m_name == QLatin1String(c.fb))
            qtName = c.qt;
    if (qtName.isEmpty())
        throw Error(QStringLiteral("Unsupported connection character set %1").arg(fbName));
    m_utf8 = qtName == "UTF-8";
    if (m_utf8)
        return;
    for (int byte = 0; byte < 256; ++byte) {
        // A fresh decoder per byte: converter state and error flags never leak between bytes.
        QStringDecoder decoder(qtName.constData());
        if (!decoder.isValid())
            throw Error(QStringLiteral("No converter for the character set %1").arg(m_name));
        const char b = char(byte);
        const QString ch = decoder.decode(QByteArrayView(&b, 1));
        // A byte counts as defined only when it decodes to exactly one UTF-16 unit with no error
        // and no replacement character; anything else decodes to U+FFFD.
        const bool defined = ch.size() == 1 && !decoder.hasError() && ch[0] != QChar::ReplacementCharacter;
        m_toUnicode[size_t(byte)] = defined ? ch[0].unicode() : char16_t(QChar::ReplacementCharacter);
        // ASCII bytes stay out of the reverse map because every caller handles code points below
        // 0x80 before looking it up.
        if (defined && byte >= 0x80)
            m_fromUnicode.insert(ch[0].unicode(), uchar(byte));
    }
}

QByteArray Codec::encode(QStringView text, const QString& fieldName) const
{
    if (isAscii(text))
        return text.toLatin1();
    QString bad;
    QByteArray out;
    if (m_utf8) {
        // Lone surrogates are the only thing UTF-8 cannot carry.
        for (qsizetype i = 0; i < text.size() && bad.isEmpty(); ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else if (text[i].isSurrogate())
                bad = text.mid(i, 1).toString();
        }
        if (bad.isEmpty())
            return text.toUtf8();
    } else {
        out.resize(text.size());
        char* p = out.data();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c < 0x80) {
                p[i] = char(c);
                continue;
            }
            const auto it = m_fromUnicode.constFind(c);
            if (it == m_fromUnicode.cend()) {
                // A high surrogate is reported together with the unit after it, so the message
                // shows the whole character rather than half of it.
                const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
                bad = text.mid(i, pair ? 2 : 1).toString();
                break;
            }
            p[i] = char(*it);
        }
        if (bad.isEmpty())
            return out;
    }
    throw Error(QStringLiteral("Pole \"%1\": znak \"%2\" nelze uložit ve znakové sadě %3")
                    .arg(fieldName, bad, m_name));
}

// Returns the number of bytes written, or -1 when the text is longer than room or holds a
// character that needs more than one byte or is missing from the set; after -1 the bytes already
// written to out mean nothing.
qsizetype Codec::encodeInto(QStringView text, char* out, qsizetype room) const
{
    // A single-byte set and ASCII text in UTF-8 take one byte per character.
    if (text.size() > room)
        return -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out[i] = char(c);
            continue;
        }
        if (m_utf8)
            return -1;
        const auto it = m_fromUnicode.constFind(c);
        if (it == m_fromUnicode.cend())
            return -1;
        out[i] = char(*it);
    }
    return text.size();
}

// ASCII bytes read the same in every listed set, so they skip both UTF-8 decoding and the table.
QString Codec::decode(QByteArrayView bytes) const
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes.data(), bytes.size());
    if (m_utf8)
        return QString::fromUtf8(bytes);
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* p = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        p[i] = QChar(m_toUnicode[static_cast<unsigned char>(bytes[i])]);
    return out;
}

} // namespace beacon::fb
