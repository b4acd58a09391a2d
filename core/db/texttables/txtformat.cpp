/*
 * Converts values between their in-memory text and the forms used in text-table files, and
 * converts those files between QString and windows-1250 bytes. EscapeText and the file-local
 * Unescape are inverses: one replaces blanks, line breaks, "." and "|" with escape pairs and ends
 * the value with "\M", the other reverses this. EscapeLines and UnescapeLines wrap the same pair
 * for memos: they add a second "\M", cut the text into fixed-length pieces and check on reading
 * that both end markers survived. GetValue and CountValues split a row or definition line at its
 * separator. EncodeCp1250 and DecodeCp1250 pass the five undefined windows-1250 bytes through
 * unchanged as the control characters with the same codes.
 */
#include "db/texttables/txtformat.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <stdexcept>

namespace beacon {

namespace {

// Every encoder and decoder here is built from this name; if Qt cannot provide it, both converters
// throw std::runtime_error instead of producing bytes.
const char kCodePage[] = "windows-1250";

// Decodes escapes; `lineEnd` is what "\M" becomes. `trailingEnds` receives how many "\M" tokens
// the text ends with, one directly after the other.
QString Unescape(QStringView text, QStringView lineEnd, int* trailingEnds)
{
    QString out;
    out.reserve(text.size());
    // Counts the "\M" tokens that end the output so far; any other character or escape resets it.
    // For example "ab\M\M" leaves 2, and "ab\Mx\M" leaves 1.
    int ends = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\') {
            // A bare "." stands for a blank, because EscapeText writes every blank as ".".
            out += c == u'.' ? QChar(u' ') : c;
            ends = 0;
            continue;
        }
        // A trailing lone backslash also resets the count, so a value cut just after its "\" does
        // not count as ended.
        if (i + 1 >= text.size()) {
            ends = 0;
            break; // a lone backslash at the end stands for nothing
        }
        const QChar next = text[++i];
        // "\M" is handled before the switch because it is the only escape that adds to the run of
        // ends; every other escape resets the run.
        if (next == u'M') {
            out += lineEnd;
            ++ends;
            continue;
        }
        ends = 0;
        // Reverses EscapeText, for example "a\.b.c\/d" becomes "a.b c|d".
        switch (next.unicode()) {
        case u'.': out += u'.'; break;
        case u'/': out += u'|'; break;
        case u'\\': out += u'\\'; break;
        case u'd': out += u'\n'; break;
        case u'n': out += u'\r'; break;
        default: break; // an unknown escape stands for nothing
        }
    }
    if (trailingEnds)
        *trailingEnds = ends;
    return out;
}

} // namespace

// Each character is mapped by itself, so "a b|c" becomes "a.b\/c\M". Even an empty text becomes
// "\M", which means every escaped value has at least one end marker.
QString EscapeText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\n': out += QLatin1String("\\d"); break;
        case u'\r': out += QLatin1String("\\n"); break;
        case u' ': out += u'.'; break;
        case u'.': out += QLatin1String("\\."); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'|': out += QLatin1String("\\/"); break;
        default: out += c;
        }
    }
    out += QLatin1String("\\M");
    return out;
}

// A trailing "\M" becomes CR LF, for example "5\M" reads back as "5\r\n".
QString UnescapeText(QStringView text)
{
    return Unescape(text, u"\r\n", nullptr);
}

// The extra "\M" gives every written memo two end markers. Pieces are cut purely by character
// count, so an escape pair can be split across two pieces; this is harmless because UnescapeLines
// joins the pieces before decoding. For example, 100 escaped characters give pieces of 80 and 20,
// and an empty memo gives the single piece "\M\M".
QStringList EscapeLines(const QString& text)
{
    const QString escaped = EscapeText(text) + QLatin1String("\\M");
    QStringList pieces;
    for (qsizetype at = 0; at < escaped.size(); at += kTxtMemoPieceLength)
        pieces << escaped.mid(at, kTxtMemoPieceLength);
    return pieces;
}

// Here "\M" becomes nothing. The trailing count from Unescape decides completeness: a memo whose
// last piece was lost usually ends with fewer than two "\M".
QString UnescapeLines(const QStringList& pieces, bool* complete)
{
    int ends = 0;
    QString text = Unescape(pieces.join(QString()), u"", &ends);
    if (complete)
        *complete = ends >= 2;
    return text;
}

// Trace for "a|b|c|": n = 2 returns "b" with found = true. n = 4 passes all three separators and
// returns the empty tail with found = false. An n below 1 never matches, so it also returns the
// tail after the last separator.
QString GetValue(QStringView line, int n, QChar separator, bool* found)
{
    qsizetype start = 0;
    for (int index = 1;; ++index) {
        const qsizetype end = line.indexOf(separator, start);
        if (end < 0) {
            if (found)
                *found = false;
            return line.mid(start).toString();
        }
        if (index == n) {
            if (found)
                *found = true;
            return line.mid(start, end - start).toString();
        }
        start = end + 1;
    }
}

// For example, "a|b|" counts 2, and a line with no separator counts 0.
int CountValues(QStringView line, QChar separator)
{
    return int(line.count(separator));
}

namespace {

// The five bytes windows-1250 leaves undefined. Read as the control characters of the same
// numbers (as Windows reads them) and written back as those bytes, they pass through unchanged.
bool IsUndefinedCp1250(uint byte)
{
    return byte == 0x81 || byte == 0x83 || byte == 0x88 || byte == 0x90 || byte == 0x98;
}

} // namespace

// Runs of text between the five undefined characters are encoded by Qt, and each undefined
// character is appended as the single byte of its own code. The extra pass at i == size flushes
// the last run. For example "a", U+0081, "b" gives encode("a"), byte 0x81, encode("b").
QByteArray EncodeCp1250(const QString& text, bool* ok, QString* bad)
{
    QStringEncoder encoder(kCodePage, QStringEncoder::Flag::Stateless);
    if (!encoder.isValid())
        throw std::runtime_error("The windows-1250 code page is not available");
    QByteArray bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsUndefinedCp1250(text[i].unicode()))
            continue;
        bytes += encoder.encode(QStringView(text).mid(start, i - start));
        if (i < text.size())
            bytes += char(text[i].unicode());
        start = i + 1;
    }
    *ok = !encoder.hasError();
    // The first character that cannot be encoded is found by encoding one character at a time with
    // a fresh encoder; a surrogate pair is tested as one unit so that a character outside the BMP
    // is reported whole.
    if (!*ok && bad) {
        bad->clear();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString one = text.mid(i, width);
            QStringEncoder single(kCodePage, QStringEncoder::Flag::Stateless);
            const QByteArray encoded = single.encode(one);
            Q_UNUSED(encoded);
            if (single.hasError()) {
                *bad = one;
                break;
            }
            i += width - 1;
        }
    }
    return bytes;
}

// Mirrors EncodeCp1250: runs of defined bytes go through Qt's decoder, and each undefined byte
// becomes the QChar with the same code, so the result encodes back to the same bytes.
QString DecodeCp1250(const QByteArray& bytes)
{
    QStringDecoder decoder(kCodePage, QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        throw std::runtime_error("The windows-1250 code page is not available");
    QString text;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && !IsUndefinedCp1250(uchar(bytes[i])))
            continue;
        text += decoder.decode(QByteArrayView(bytes.constData() + start, i - start));
        if (i < bytes.size())
            text += QChar(uchar(bytes[i]));
        start = i + 1;
    }
    return text;
}

} // namespace beacon
