/*
 * A push-style XML scanner. feed() appends each piece to m_buffer, and scan() walks it, handing
 * start tags, end tags and text to the XmlHandler. Markup or text that more bytes could still
 * change stays in the buffer for the next feed(), and leftovers longer than m_maxToken fail the
 * scan. m_open holds the names of open elements so that end tags must match them, and m_line
 * counts line feeds for messages. The first failure stays in m_problem and stops every later call.
 * finish() treats the rest as final.
 */
#include "xmlscanner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace beacon::sheets {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// What each byte is to the scanner, looked up rather than compared for each byte of a name or value.
enum ByteClass : unsigned char {
    EndsName = 1, // ends a name in markup
    Plain = 2,    // stands for itself in text and attribute values (ASCII but references and '<')
};

// Printable ASCII from 0x20 to 0x7F is Plain, except '&' and '<', which need a reference or end
// the text. Bytes 0x80 and above are neither Plain nor EndsName, so names run on through UTF-8,
// and text beyond ASCII takes the checked path.
constexpr auto byteClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (int c = 0x20; c < 0x80; ++c)
        classes[std::size_t(c)] = Plain;
    classes['&'] = classes['<'] = 0;
    for (const unsigned char c : {' ', '\n', '\t', '\r', '>', '/', '=', '<', '"', '\'', '&'})
        classes[c] |= EndsName;
    return classes;
}();

bool endsName(char c)
{
    return byteClasses[static_cast<unsigned char>(c)] & EndsName;
}

bool plain(unsigned char c)
{
    return byteClasses[c] & Plain;
}

// This is the XML 1.0 Char set: tab, line feed, carriage return and the Unicode scalar values,
// except 0xFFFE and 0xFFFF.
bool xmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// It expects a code point that xmlCharacter accepted. For example, 0xE9 is below 0x800, so it
// becomes the two bytes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence at p (a byte of 0x80 or above), 0 when it is none.
std::size_t utf8Length(const char* p, const char* end)
{
    // Bytes past end read as 0, which no range accepts, so a sequence cut off by the end of the
    // buffer counts as invalid.
    const auto at = [&](std::size_t i) { return p + i < end ? static_cast<unsigned char>(p[i]) : 0u; };
    const unsigned lead = at(0);
    const auto follows = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        return at(i) >= low && at(i) <= high;
    };
    // The ranges refuse overlong forms: 0xC0 and 0xC1 never lead, after 0xE0 the second byte must
    // be 0xA0 or above, and after 0xF0 it must be 0x90 or above. After 0xF4 it may be at most
    // 0x8F, which keeps every code point at or below 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
        return follows(1) ? 2 : 0;
    if (lead == 0xE0)
        return follows(1, 0xA0) && follows(2) ? 3 : 0;
    if (lead == 0xED) // no surrogates
        return follows(1, 0x80, 0x9F) && follows(2) ? 3 : 0;
    if (lead >= 0xE1 && lead <= 0xEF)
        return follows(1) && follows(2) ? 3 : 0;
    if (lead == 0xF0)
        return follows(1, 0x90) && follows(2) && follows(3) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3)
        return follows(1) && follows(2) && follows(3) ? 4 : 0;
    if (lead == 0xF4)
        return follows(1, 0x80, 0x8F) && follows(2) && follows(3) ? 4 : 0;
    return 0;
}

std::string_view localName(std::string_view name)
{
    // Names are short and mostly without a prefix: a plain loop beats a search call.
    for (std::size_t i = name.size(); i > 0; --i)
        if (name[i - 1] == ':')
            return name.substr(i);
    return name;
}

bool startsWith(const char* p, const char* end, std::string_view prefix)
{
    return std::size_t(end - p) >= prefix.size() && std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

// Whether what remains could still become `prefix` when more arrives.
bool couldBecome(const char* p, const char* end, std::string_view prefix)
{
    // For example, "<!-" checked against "<!--" gives true: three bytes remain, fewer than four,
    // and they match.
    return std::size_t(end - p) < prefix.size() && std::memcmp(p, prefix.data(), std::size_t(end - p)) == 0;
}

// Line feeds between p and end. Parts are mostly one long line: a search for each beats a look at
// every byte.
qint64 lineFeeds(const char* p, const char* end)
{
    qint64 count = 0;
    while (p < end && (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p))))) {
        ++count;
        ++p;
    }
    return count;
}

// Up to 40 bytes of the input, to quote in an error message.
QString shown(const char* p, const char* end)
{
    return QString::fromUtf8(p, qsizetype(std::min<std::ptrdiff_t>(end - p, 40)));
}

} // namespace

// startTag refuses duplicate attributes, so the first match is the only one.
const std::string_view* findAttribute(const std::vector<XmlAttribute>& attributes, std::string_view name)
{
    for (const XmlAttribute& attribute : attributes)
        if (attribute.name == name)
            return &attribute.value;
    return nullptr;
}

XmlScanner::XmlScanner(XmlHandler& handler, std::size_t maxToken)
    : m_handler(handler)
    , m_maxToken(maxToken)
{
}

// The piece is appended before scanning, so a tag split across pieces is read whole. A false
// result tells the caller to stop feeding.
bool XmlScanner::feed(const char* data, std::size_t size)
{
    if (m_problem != Problem::None || m_handler.done)
        return false;
    m_buffer.append(data, size);
    return scan(false);
}

// A handler that stopped early by setting done counts as success. Otherwise the last scan takes
// trailing text up to the end, and only then is whatever is left judged.
bool XmlScanner::finish()
{
    if (m_problem != Problem::None)
        return false;
    if (m_handler.done)
        return true;
    // scan() also returns false when the handler sets done during this last scan, which counts as
    // success as long as no problem was recorded.
    if (!scan(true))
        return m_handler.done && m_problem == Problem::None;
    if (!m_buffer.empty())
        fail(m_buffer.data(), QStringLiteral("nedokončená značka „%1“").arg(shown(m_buffer.data(), m_buffer.data() + m_buffer.size())));
    else if (m_depth > 0)
        fail(m_buffer.data(), QStringLiteral("neuzavřený prvek <%1>").arg(QString::fromUtf8(m_open[m_depth - 1])));
    else if (!m_rootClosed)
        fail(m_buffer.data(), QStringLiteral("dokument nemá žádný prvek"));
    return m_problem == Problem::None;
}

// m_line already counts the line feeds of input removed from the buffer. Adding those before `at`
// gives the line of the fault, but only when `at` points into the buffer now being scanned.
void XmlScanner::fail(const char* at, const QString& description, Problem problem)
{
    if (m_problem != Problem::None)
        return;
    m_problem = problem;
    m_description = description;
    if (m_bufferBegin && at >= m_bufferBegin)
        m_line += lineFeeds(m_bufferBegin, at);
}

// Views handed to the handler point into m_buffer, which is erased at the end of each scan, so a
// handler must copy whatever it keeps.
bool XmlScanner::scan(bool last)
{
    const char* const begin = m_buffer.data();
    const char* const end = begin + m_buffer.size();
    m_bufferBegin = begin;
    const char* p = begin;
    while (p < end && !m_handler.done) {
        if (*p != '<') {
            const char* stop = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
            if (!stop)
                stop = last ? end : safeTextEnd(p, end);
            // Nothing can be handed over yet, so the scan waits for more input.
            if (stop == p)
                break;
            if (!text(p, stop, true))
                return false;
            p = stop;
            continue;
        }
        const char* next = markup(p, end);
        if (m_problem != Problem::None)
            return false;
        if (!next)
            break; // the markup goes on in the next piece
        p = next;
    }
    // Line feeds are counted only for the bytes consumed, and before they are erased.
    m_line += lineFeeds(begin, p);
    m_bufferBegin = nullptr;
    m_buffer.erase(0, std::size_t(p - begin));
    // What remains is unfinished markup or text. Past m_maxToken it could keep growing without
    // end.
    if (m_buffer.size() > m_maxToken) {
        fail(nullptr, QStringLiteral("příliš dlouhý prvek"), Problem::TooLong);
        return false;
    }
    return !m_handler.done;
}

// The last 16 bytes always wait for the next piece. The cut then steps back over UTF-8
// continuation bytes to a lead byte. It also steps back to a '&' found within 12 bytes before it
// with no ';' in between. For example, if "&#233;" starts three bytes before the cut, the cut
// moves onto its '&'.
const char* XmlScanner::safeTextEnd(const char* p, const char* end) const
{
    // A reference is read only within 12 bytes ("&#x0010FFFF;"), a character is at most 4 bytes,
    // a line end 2.
    const char* cut = end - 16;
    // At most 16 bytes are available, so nothing is handed over yet.
    if (cut <= p)
        return p;
    while (cut > p && (static_cast<unsigned char>(*cut) & 0xC0) == 0x80)
        --cut;
    const char* window = std::max(p, cut - 12);
    for (const char* amp = cut; amp > window;) {
        --amp;
        if (*amp == ';')
            break;
        if (*amp == '&') {
            cut = amp;
            break;
        }
    }
    // A final '\r' waits, so that text() sees a following '\n' and reads the pair as one line end.
    if (cut > p && cut[-1] == '\r')
        --cut;
    return cut;
}

// Returns the position after the markup. It returns null both when the markup is unfinished and
// after fail(), and scan() tells the two apart by m_problem.
const char* XmlScanner::markup(const char* p, const char* end)
{
    if (end - p < 2)
        return nullptr;
    switch (p[1]) {
    case '/':
        return endTag(p, end);
    // Processing instructions, the XML declaration among them, are skipped without being read.
    case '?': {
        const std::string_view rest(p + 2, std::size_t(end - p - 2));
        const std::size_t close = rest.find("?>");
        return close == std::string_view::npos ? nullptr : p + 2 + close + 2;
    }
    case '!':
        if (startsWith(p, end, "<!--")) {
            const std::string_view rest(p + 4, std::size_t(end - p - 4));
            const std::size_t close = rest.find("-->");
            return close == std::string_view::npos ? nullptr : p + 4 + close + 3;
        }
        if (startsWith(p, end, "<![CDATA[")) {
            const std::string_view rest(p + 9, std::size_t(end - p - 9));
            const std::size_t close = rest.find("]]>");
            if (close == std::string_view::npos)
                return nullptr;
            // CDATA is handed to text() with references off, so '&' and '<' stay literal.
            if (m_depth == 0) {
                fail(p, QStringLiteral("text mimo kořenový prvek"));
                return nullptr;
            }
            return text(p + 9, p + 9 + close, false) ? p + 9 + close + 3 : nullptr;
        }
        // The document is refused before anything is expanded, so only the five predefined
        // entities can ever appear.
        if (startsWith(p, end, "<!DOCTYPE")) {
            fail(p, QStringLiteral("dokument obsahuje DTD"), Problem::DocumentType);
            return nullptr;
        }
        // A short tail such as "<!D" may still become one of these, so it waits instead of
        // failing.
        if (couldBecome(p, end, "<!--") || couldBecome(p, end, "<![CDATA[") || couldBecome(p, end, "<!DOCTYPE"))
            return nullptr;
        fail(p, QStringLiteral("neznámá značka „%1“").arg(shown(p, end)));
        return nullptr;
    default:
        return startTag(p, end);
    }
}

// An unfinished tag returns null and hands nothing over, and it is read again from its '<' once
// more bytes arrive. m_attributes and m_changedSlots are rebuilt for each tag.
const char* XmlScanner::startTag(const char* p, const char* end)
{
    const char* q = p + 1;
    while (q < end && !endsName(*q))
        ++q;
    if (q == end)
        return nullptr;
    const std::string_view name(p + 1, std::size_t(q - p - 1));
    if (name.empty()) {
        fail(p, QStringLiteral("značka bez názvu"));
        return nullptr;
    }
    m_attributes.clear();
    m_changedSlots.clear();
    bool empty = false;
    for (;;) {
        const char* blank = q;
        while (q < end && isBlank(*q))
            ++q;
        if (q == end)
            return nullptr;
        if (*q == '>') {
            ++q;
            break;
        }
        if (*q == '/') {
            if (q + 1 == end)
                return nullptr;
            if (q[1] != '>') {
                fail(q, QStringLiteral("chybná značka <%1>").arg(QString::fromUtf8(name)));
                return nullptr;
            }
            q += 2;
            empty = true;
            break;
        }
        const char* nameStart = q;
        while (q < end && !endsName(*q))
            ++q;
        if (q == end)
            return nullptr;
        // An attribute name must follow a blank. In <a b="1"c="2">, the name c starts where the
        // run of blanks began, so blank == nameStart and the tag fails.
        if (q == nameStart || blank == nameStart) {
            fail(q, QStringLiteral("chybný atribut ve značce <%1>").arg(QString::fromUtf8(name)));
            return nullptr;
        }
        const std::string_view attributeName(nameStart, std::size_t(q - nameStart));
        while (q < end && isBlank(*q))
            ++q;
        if (q < end && *q == '=')
            ++q;
        else if (q < end) {
            fail(q, QStringLiteral("atribut %1 bez hodnoty").arg(QString::fromUtf8(attributeName)));
            return nullptr;
        }
        while (q < end && isBlank(*q))
            ++q;
        if (q == end)
            return nullptr;
        if (*q != '"' && *q != '\'') {
            fail(q, QStringLiteral("hodnota atributu %1 bez uvozovek").arg(QString::fromUtf8(attributeName)));
            return nullptr;
        }
        // The value runs to the same kind of quote that opened it, so the other kind may appear
        // inside it.
        const char* valueEnd = static_cast<const char*>(std::memchr(q + 1, *q, std::size_t(end - q - 1)));
        if (!valueEnd)
            return nullptr;
        // Duplicates are judged only after the closing quote is in the buffer.
        for (const XmlAttribute& earlier : m_attributes)
            if (earlier.name == attributeName) {
                fail(q, QStringLiteral("atribut %1 je uveden dvakrát").arg(QString::fromUtf8(attributeName)));
                return nullptr;
            }
        // Most values stand for themselves and are handed over where they are.
        const char* v = q + 1;
        while (v < valueEnd && plain(static_cast<unsigned char>(*v)))
            ++v;
        std::string_view value(q + 1, std::size_t(valueEnd - q - 1));
        // attributeValue starts copying at the first byte that needs work, taking the plain prefix
        // as it is.
        if (v != valueEnd && !attributeValue(q + 1, v, valueEnd, m_attributes.size(), value))
            return nullptr;
        m_attributes.push_back({attributeName, value});
        q = valueEnd + 1;
    }
    // A value that had to change lives in its scratch entry, which a later one may have moved.
    for (const std::size_t slot : m_changedSlots)
        m_attributes[slot].value = m_scratch[slot];
    if (m_depth == 0 && m_rootClosed) {
        fail(p, QStringLiteral("druhý kořenový prvek <%1>").arg(QString::fromUtf8(name)));
        return nullptr;
    }
    // m_open grows to the deepest nesting seen, and its strings are reused, so allocation stops
    // once that depth has been reached.
    if (m_depth == m_open.size())
        m_open.emplace_back();
    // The slot mostly holds the name already: the elements at one depth of a sheet are alike.
    if (std::string& open = m_open[m_depth++]; open != name)
        open.assign(name);
    const std::string_view local = localName(name);
    // The handler gets the local name without its prefix. The full name stays in m_open, so an end
    // tag must repeat the prefix.
    m_handler.start(local, m_attributes);
    // An empty-element tag is both a start and an end, but the end is not sent if the start set
    // done.
    if (empty) {
        --m_depth;
        m_rootClosed = m_depth == 0;
        if (!m_handler.done)
            m_handler.end(local);
    }
    return q;
}

const char* XmlScanner::endTag(const char* p, const char* end)
{
    const char* q = p + 2;
    while (q < end && !endsName(*q))
        ++q;
    const std::string_view name(p + 2, std::size_t(q - p - 2));
    while (q < end && isBlank(*q))
        ++q;
    if (q == end)
        return nullptr;
    if (*q != '>') {
        fail(q, QStringLiteral("chybná koncová značka </%1>").arg(QString::fromUtf8(name)));
        return nullptr;
    }
    // The name must match the innermost open element byte for byte.
    if (m_depth == 0 || m_open[m_depth - 1] != name) {
        fail(p, m_depth == 0 ? QStringLiteral("koncová značka </%1> bez začátku").arg(QString::fromUtf8(name))
                             : QStringLiteral("koncová značka </%1> neodpovídá <%2>")
                                   .arg(QString::fromUtf8(name), QString::fromUtf8(m_open[m_depth - 1])));
        return nullptr;
    }
    --m_depth;
    m_rootClosed = m_depth == 0;
    m_handler.end(localName(name));
    return q + 1;
}

// A run of plain bytes, tabs and line feeds goes to the handler as a view into the buffer. The
// first byte that needs replacing or checking switches to building m_text. `references` is false
// for CDATA, where '&' and '<' are literal.
bool XmlScanner::text(const char* p, const char* end, bool references)
{
    const char* q = p;
    while (q < end && (plain(static_cast<unsigned char>(*q)) || *q == '\n' || *q == '\t'))
        ++q;
    // Text outside the root, such as blanks between the declaration and the root, is checked and
    // dropped.
    if (m_depth == 0) {
        // Outside the root only blanks may stand.
        for (const char* c = p; c < end; ++c)
            if (!isBlank(*c)) {
                fail(c, QStringLiteral("text mimo kořenový prvek"));
                return false;
            }
        return true;
    }
    if (q == end) {
        m_handler.text(std::string_view(p, std::size_t(end - p)));
        return true;
    }
    // Something to replace or to check: a reference, a line end, a character beyond ASCII.
    m_text.assign(p, q);
    while (q < end) {
        const unsigned char c = static_cast<unsigned char>(*q);
        if (plain(c) || c == '\n' || c == '\t' || (c == '<' && !references)) {
            m_text += char(c);
            ++q;
        } else if (c == '\r') {
            m_text += '\n'; // a line end "\r\n" or "\r" reads as "\n"
            // For example, "a\r\nb" gives "a\nb". safeTextEnd holds back a trailing '\r', so the
            // pair is never split across pieces.
            q += q + 1 < end && q[1] == '\n' ? 2 : 1;
        } else if (c == '&' && references) {
            const char* after = reference(q, end, m_text);
            if (!after) {
                fail(q, QStringLiteral("neplatný odkaz na znak „%1“").arg(shown(q, std::min(end, q + 12))));
                return false;
            }
            q = after;
        } else if (c == '&') {
            m_text += char(c);
            ++q;
        } else if (const std::size_t length = c >= 0x80 ? utf8Length(q, end) : 0) {
            m_text.append(q, length);
            q += length;
        } else {
            fail(q, c >= 0x80 ? QStringLiteral("bajt 0x%1 není znak v kódování UTF-8").arg(c, 2, 16, QLatin1Char('0'))
                              : QStringLiteral("nepřípustný znak 0x%1").arg(c, 2, 16, QLatin1Char('0')));
            return false;
        }
    }
    m_handler.text(m_text);
    return true;
}

// Each tab, line feed or lone carriage return becomes one space, and references are expanded.
// `slot` is the attribute's index, so each attribute of a tag gets its own scratch string.
bool XmlScanner::attributeValue(const char* p, const char* q, const char* end, std::size_t slot, std::string_view& value)
{
    if (m_scratch.size() <= slot)
        m_scratch.resize(slot + 1);
    m_changedSlots.push_back(slot);
    std::string& out = m_scratch[slot];
    out.assign(p, q);
    while (q < end) {
        const unsigned char c = static_cast<unsigned char>(*q);
        if (plain(c)) {
            out += char(c);
            ++q;
        } else if (c == '\r' && q + 1 < end && q[1] == '\n') {
            ++q; // "\r\n" is one line end, and so one blank
        } else if (c == '\t' || c == '\n' || c == '\r') {
            out += ' ';
            ++q;
        } else if (c == '&') {
            const char* after = reference(q, end, out);
            if (!after) {
                fail(q, QStringLiteral("neplatný odkaz na znak „%1“").arg(shown(q, std::min(end, q + 12))));
                return false;
            }
            q = after;
        } else if (const std::size_t length = c >= 0x80 ? utf8Length(q, end) : 0) {
            out.append(q, length);
            q += length;
        } else {
            fail(q, c == '<' ? QStringLiteral("znak < v hodnotě atributu")
                    : c >= 0x80 ? QStringLiteral("bajt 0x%1 není znak v kódování UTF-8").arg(c, 2, 16, QLatin1Char('0'))
                                : QStringLiteral("nepřípustný znak 0x%1").arg(c, 2, 16, QLatin1Char('0')));
            return false;
        }
    }
    // The view points into m_scratch[slot]; startTag reassigns it after the tag, once m_scratch
    // can no longer grow.
    value = out;
    return true;
}

// Reads one reference starting at '&' and appends its character. The ';' must come within 12
// bytes, the longest form accepted. For example, "&#x41;" has the hex digits "41", so code is 0x41
// and 'A' is appended.
const char* XmlScanner::reference(const char* p, const char* end, std::string& out)
{
    const char* semicolon = static_cast<const char*>(std::memchr(p, ';', std::size_t(std::min<std::ptrdiff_t>(end - p, 12))));
    if (!semicolon)
        return nullptr;
    const std::string_view name(p + 1, std::size_t(semicolon - p - 1));
    static constexpr std::pair<std::string_view, char> named[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, character] : named)
        if (name == entity) {
            out += character;
            return semicolon + 1;
        }
    // Any other name, and any bare '&' with no name, returns null.
    if (name.size() < 2 || name[0] != '#')
        return nullptr; // no other entity exists without a document type
    // Only a lowercase 'x' marks hex. "&#X41;" is read as decimal and fails at the 'X'.
    const bool hex = name[1] == 'x';
    const char* digits = name.data() + (hex ? 2 : 1);
    std::uint32_t code = 0;
    const auto [stop, ec] = std::from_chars(digits, semicolon, code, hex ? 16 : 10);
    // from_chars must take at least one digit and every byte up to ';'. A sign, a value too large
    // for 32 bits, or a code outside the XML Char set all fail.
    if (ec != std::errc() || stop != semicolon || digits == semicolon || !xmlCharacter(code))
        return nullptr;
    appendUtf8(out, code);
    return semicolon + 1;
}

} // namespace beacon::sheets
