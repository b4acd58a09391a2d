/*
 * Wraps a Qt DOM document in a tree of item and list objects, and handles loading, path look-up
 * and saving. TWRMainXML owns the QDomDocument and a root item for the document element. Each
 * TWRXMLItem builds its child and attribute TWRXMLList on first use, and each list owns one
 * wrapper per DOM node it shows. FindPath walks a slash path one list level per segment and can
 * create missing elements through AddNode, which marks the document modified. Loads replace the
 * DOM only after a successful parse. Save checks, serialises, encodes and test-loads the bytes
 * before QSaveFile writes them.
 */
#include "xml/xmldocument.h"

#include "xml/domreader.h"

#include "base/asciitext.h"

#include "base/errors.h"

#include <stdexcept>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringEncoder>
#include <QUrl>

namespace beacon {

namespace {

// Paths longer than this behind a segment are cut, so a runaway path cannot recurse without end.
constexpr int MaxPathRest = 512;


// Whether name equals lowerSegment once its ASCII letters are lower-cased; no copy is made, as
// every dictionary look-up compares against each key of a level.
bool SameAsciiLower(const QString& name, const QString& lowerSegment)
{
    // Lower-casing ASCII letters keeps the length, so strings of different lengths can never
    // match, and the loop below needs no bounds check on lowerSegment.
    if (name.size() != lowerSegment.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char16_t c = name.at(i).unicode();
        // Only A–Z are folded, so "Caption" matches "caption" ('C' 0x43 becomes 0x63), while
        // non-ASCII letters such as "Č" and "č" stay distinct.
        if (c >= 'A' && c <= 'Z')
            c = char16_t(c + ('a' - 'A'));
        if (c != lowerSegment.at(i).unicode())
            return false;
    }
    return true;
}

// Takes a whole code point, so characters from U+10000 upward must arrive already combined from
// their surrogate pair; IsValidXMLName does this through toUcs4.
bool IsNameStartChar(char32_t c)
{
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z')
        || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
        || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D)
        || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF)
        || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
        || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c)
{
    // Adds the characters allowed only after the first one: "a-1" and "a.b" pass, while "-a" and
    // "1a" fail at their first character.
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
        || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Only an xml declaration that is the document's first child counts; without one the result is
// empty and Save falls back to UTF-8.
QString DeclaredEncoding(const QDomDocument& dom)
{
    const QDomNode first = dom.firstChild();
    if (!first.isProcessingInstruction() || first.nodeName() != QLatin1String("xml"))
        return QString();
    // The back-reference \1 requires the same closing quote as the opening one; capture 2 is the
    // name, so encoding='windows-1250' gives windows-1250.
    static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*([\"'])([^\"']*)\\1"));
    const QRegularExpressionMatch m = re.match(first.toProcessingInstruction().data());
    return m.hasMatch() ? m.captured(2) : QString();
}

QStringConverter::Flags EncoderFlags(const QString& encoding)
{
    // A UTF-16 or UTF-32 file needs its byte-order mark to be read back.
    return encoding.startsWith(QLatin1String("utf-16"), Qt::CaseInsensitive)
            || encoding.startsWith(QLatin1String("utf-32"), Qt::CaseInsensitive)
        ? QStringConverter::Flag::WriteBom
        : QStringConverter::Flag::Default;
}

// Encodes a serialised document. Characters the encoding cannot hold become character references
// where XML allows them (text and attribute values); anywhere else (a name, a comment) the
// document cannot be written in that encoding and AbortError is raised.
QByteArray EncodeDocument(const QString& text, const QString& encoding)
{
    // QStringEncoder takes a char name, so the Latin-1 bytes are kept in a local that lives as
    // long as every encoder made from its constData below.
    const QByteArray encodingName = encoding.toLatin1();
    QStringEncoder encoder(encodingName.constData(), EncoderFlags(encoding));
    if (!encoder.isValid())
        throw AbortError(QStringLiteral("Kódování %1 není podporováno.").arg(encoding));
    // Fast path: the whole text in one pass. The character-by-character pass below runs only when
    // some character failed.
    QByteArray bytes = encoder.encode(text);
    if (!encoder.hasError())
        return bytes;

    // Tracks just enough markup to tell whether each character lies in text or an attribute value,
    // where a reference may stand in for it, or anywhere else. quote remembers which quote opened
    // the value, and doctypeDepth counts brackets of an internal subset.
    enum class State { Text, Tag, AttrValue, Comment, CData, PI, Doctype };
    State state = State::Text;
    QChar quote;
    int doctypeDepth = 0;
    // The bytes of the failed pass are dropped. The per-character encoders below are stateless and
    // write no byte-order mark, so a needed mark is written once here.
    bytes.clear();
    if (EncoderFlags(encoding) & QStringConverter::Flag::WriteBom) {
        QStringEncoder bom(encodingName.constData(), QStringConverter::Flag::WriteBom);
        bytes += bom.encode(QString());
    }
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QStringView rest = QStringView(text).mid(i);
        const QChar ch = text.at(i);
        switch (state) {
        case State::Text:
            // The state changes on the "<" itself. "<!--" and "<![CDATA[" are tested before the
            // plain "<!" they also start with.
            if (ch == u'<') {
                if (rest.startsWith(u"<!--"))
                    state = State::Comment;
                else if (rest.startsWith(u"<![CDATA["))
                    state = State::CData;
                else if (rest.startsWith(u"<?"))
                    state = State::PI;
                else if (rest.startsWith(u"<!"))
                    state = State::Doctype;
                else
                    state = State::Tag;
            }
            break;
        case State::Tag:
            // Inside a tag any quote opens a value, and only the same quote closes it, so the ' in
            // title="it's" stays value text.
            if (ch == u'"' || ch == u'\'') {
                state = State::AttrValue;
                quote = ch;
            } else if (ch == u'>') {
                state = State::Text;
            }
            break;
        case State::AttrValue:
            if (ch == quote)
                state = State::Tag;
            break;
        case State::Comment:
            if (rest.startsWith(u"-->"))
                state = State::Text;
            break;
        case State::CData:
            if (rest.startsWith(u"]]>"))
                state = State::Text;
            break;
        case State::PI:
            if (rest.startsWith(u"?>"))
                state = State::Text;
            break;
        case State::Doctype:
            // Brackets are counted so that a ">" ending a declaration inside the internal subset
            // "[ ... ]" does not end the doctype.
            if (ch == u'[')
                ++doctypeDepth;
            else if (ch == u']')
                --doctypeDepth;
            else if (ch == u'>' && doctypeDepth <= 0)
                state = State::Text;
            break;
        }
        // A surrogate pair is handled as one unit, so a character above U+FFFF becomes either its
        // bytes or a single reference.
        const qsizetype len = (ch.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QStringView unit = QStringView(text).mid(i, len);
        // A fresh encoder per character: an encoder remembers that it once failed.
        QStringEncoder single(encodingName.constData(), QStringConverter::Flag::Stateless);
        const QByteArray encoded = single.encode(unit);
        if (!single.hasError()) {
            bytes += encoded;
        } else if (state == State::Text || state == State::AttrValue) {
            // A pair is combined first, so U+1F600 gives "&#128512;" rather than two references to
            // its halves.
            const char32_t code = len == 2 ? QChar::surrogateToUcs4(unit.at(0), unit.at(1)) : ch.unicode();
            bytes += QStringEncoder(encodingName.constData(), QStringConverter::Flag::Stateless)
                         .encode(QStringLiteral("&#%1;").arg(uint(code)));
        } else {
            throw AbortError(QStringLiteral("Znak %1 nelze zapsat v kódování %2 mimo text dokumentu XML.")
                                 .arg(unit.toString(), encoding));
        }
        i += len;
    }
    return bytes;
}

// Refuses a serialised document holding a character XML 1.0 cannot carry in any form, raw or as a
// reference: control characters other than tab, line feed and carriage return, U+FFFE, U+FFFF and
// halves of surrogate pairs. The parser lets some of them through where it does not look (a
// processing instruction's data), but a file written with one does not load again.
void CheckXmlCharacters(const QString& text)
{
    // Counts line feeds only to name the line in the message; lines start at 1 and refer to the
    // serialised text.
    int line = 1;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\n')
            ++line;
        // From 0x20 upward everything is allowed except surrogate halves and U+FFFE/U+FFFF. Below
        // 0x20 only tab, line feed and carriage return are allowed, so U+0001 on the third line
        // raises "U+0001 (řádek 3)".
        bool allowed = c >= 0x20 ? c < 0xD800 || (c >= 0xE000 && c <= 0xFFFD) : c == u'\t' || c == u'\n' || c == u'\r';
        // A well-formed pair is accepted and its low half skipped. A lone low half, or a high half
        // at the very end, stays refused.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            allowed = true;
            ++i;
        }
        if (!allowed)
            throw AbortError(QStringLiteral("Dokument XML obsahuje znak U+%1 (řádek %2), který XML nemůže uložit; dokument se neuložil.")
                                 .arg(QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')))
                                 .arg(line));
    }
}

// Refuses a document whose nodes XML cannot write back as they are: a name that is no XML name
// (the parser lets some through in processing instructions), a comment holding "--" or ending in
// "-", a processing instruction holding "?>", a CDATA section holding "]]>". The text of the last
// three comes only from the program; such a file would not load again.
void CheckXmlNodes(const QDomDocument& dom)
{
    // refuse always throws, so the walk ends at the first node it rejects.
    const auto refuse = [](const QString& what) {
        throw AbortError(QStringLiteral("Dokument XML nelze uložit: %1.").arg(what));
    };
    // The walk starts at the document's first child, so an xml declaration is checked like any
    // other processing instruction. Attributes are checked from their element, because they are
    // not child nodes.
    QDomNode node = dom.firstChild();
    while (!node.isNull()) {
        if (node.isElement()) {
            if (!IsValidXMLName(node.nodeName()))
                refuse(QStringLiteral("neplatné jméno prvku „%1“").arg(node.nodeName()));
            const QDomNamedNodeMap attributes = node.attributes();
            for (int i = 0; i < attributes.count(); ++i) {
                if (!IsValidXMLName(attributes.item(i).nodeName()))
                    refuse(QStringLiteral("neplatné jméno atributu „%1“").arg(attributes.item(i).nodeName()));
            }
        } else if (node.isProcessingInstruction()) {
            const QDomProcessingInstruction instruction = node.toProcessingInstruction();
            if (!IsValidXMLName(instruction.target()) || instruction.data().contains(QLatin1String("?>")))
                refuse(QStringLiteral("neplatná instrukce „%1“").arg(instruction.target()));
        } else if (node.isComment()) {
            // A comment ending in "-" would be closed as "--->", which XML refuses just like "--"
            // inside it.
            if (node.nodeValue().contains(QLatin1String("--")) || node.nodeValue().endsWith(u'-'))
                refuse(QStringLiteral("komentář obsahuje „--“"));
        } else if (node.isCDATASection()) {
            if (node.nodeValue().contains(QLatin1String("]]>")))
                refuse(QStringLiteral("sekce CDATA obsahuje „]]>“"));
        }
        // The next node in document order, without recursion (documents may nest deeply).
        if (node.hasChildNodes()) {
            node = node.firstChild();
            continue;
        }
        // Climbs until some ancestor has a next sibling. Above the top-level nodes the parent of
        // the document is null, which ends the walk.
        while (!node.isNull() && node.nextSibling().isNull())
            node = node.parentNode();
        if (!node.isNull())
            node = node.nextSibling();
    }
}

} // namespace

// An empty name fails at once. toUcs4 combines surrogate pairs, so each check below sees whole
// characters.
bool IsValidXMLName(const QString& name)
{
    if (name.isEmpty())
        return false;
    const QList<uint> codes = name.toUcs4();
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const char32_t c = codes.at(i);
        if (i == 0 ? !IsNameStartChar(c) : !IsNameChar(c))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// TWRXMLItem

TWRXMLItem::TWRXMLItem(TWRXMLList* owner, const QDomNode& node, TWRMainXML* document)
    : m_owner(owner)
    , m_node(node)
    , m_document(document)
{
}

// Destroys the cached lists and their wrappers; the DOM nodes are not removed from the document.
TWRXMLItem::~TWRXMLItem() = default;

TWRXMLList& TWRXMLItem::GetChildren()
{
    // Built once and cached. Nodes added through AddNode on this list are appended to the cache,
    // but nodes added to the DOM by other means do not appear until SetText drops it.
    if (!m_children) {
        m_children = std::make_unique<TWRXMLList>(this, m_document, TWRXMLList::Kind::ChildNodes);
        // A node without children, such as the null root of a document never loaded, gives an
        // empty list.
        if (m_node.hasChildNodes())
            m_children->Fill();
    }
    return *m_children;
}

TWRXMLList& TWRXMLItem::GetAttributes()
{
    if (!m_attributes) {
        m_attributes = std::make_unique<TWRXMLList>(this, m_document, TWRXMLList::Kind::Attributes);
        m_attributes->Fill();
    }
    return *m_attributes;
}

QString TWRXMLItem::GetNodeName() const
{
    return m_node.nodeName();
}

int TWRXMLItem::GetNodeType() const
{
    return int(m_node.nodeType());
}

// For an element this joins the text of every descendant: <a>x<b>y</b></a> gives "xy".
QString TWRXMLItem::GetText() const
{
    if (m_node.isElement())
        return m_node.toElement().text();
    if (m_node.isAttr())
        return m_node.toAttr().value();
    return m_node.nodeValue();
}

void TWRXMLItem::SetText(const QString& text)
{
    // The root of a TWRMainXML that was never loaded or started has a null node, so setting its
    // text is refused.
    if (m_node.isNull())
        throw AbortError(QStringLiteral("Cannot make new node here"));
    if (m_node.isElement()) {
        // Element children are removed along with text. Empty text leaves the element with no
        // child at all, which GetText reads back as "".
        while (m_node.hasChildNodes())
            m_node.removeChild(m_node.firstChild());
        // The wrappers of the removed nodes would point at nodes no longer in the document.
        m_children.reset();
        if (!text.isEmpty())
            m_node.appendChild(m_node.ownerDocument().createTextNode(text));
    } else if (m_node.isAttr()) {
        m_node.toAttr().setValue(text);
    } else {
        m_node.setNodeValue(text);
    }
    // A wrapper made without a document changes the node but marks nothing modified.
    if (m_document)
        m_document->SetModified(true);
}

// ---------------------------------------------------------------------------------------------
// TWRXMLList

TWRXMLList::TWRXMLList(TWRXMLItem* owner, TWRMainXML* document, Kind kind, bool documentLevel)
    : m_ownerItem(owner)
    , m_document(document)
    , m_kind(kind)
    , m_documentLevel(documentLevel)
{
}

TWRXMLList::~TWRXMLList() = default;

void TWRXMLList::Fill()
{
    // A document-level list reads the DOM document's own children. Otherwise the owner item's node
    // is used, and a list without an owner stays empty.
    const QDomNode owner = m_documentLevel && m_document ? QDomNode(m_document->DOM())
        : m_ownerItem                                    ? m_ownerItem->Node()
                                                         : QDomNode();
    if (owner.isNull() || owner.isComment())
        return;
    try {
        if (m_kind == Kind::Attributes) {
            const QDomNamedNodeMap attributes = owner.attributes();
            for (int i = 0; i < attributes.count(); ++i)
                Append(attributes.item(i))->Loaded();
        } else {
            for (QDomNode node = owner.firstChild(); !node.isNull(); node = node.nextSibling()) {
                // In Qt a CDATA section is also a text node, so the second test keeps CDATA
                // sections while plain text nodes are dropped.
                if (!node.isText() || node.isCDATASection())
                    Append(node)->Loaded();
            }
        }
    } catch (const std::exception&) {
        // A wrapper that fails to load ends the filling; the items made so far stay.
    }
}

TWRXMLItem* TWRXMLList::GetItem(int i) const
{
    // Raises std::out_of_range rather than AbortError for an index outside 0..Count()-1.
    if (i < 0 || i >= Count())
        throw std::out_of_range("XML node list index out of bounds: " + std::to_string(i));
    return m_items[size_t(i)].get();
}

TWRXMLItem* TWRXMLList::Append(const QDomNode& node)
{
    m_items.push_back(std::make_unique<TWRXMLItem>(this, node, m_document));
    return m_items.back().get();
}

TWRXMLItem* TWRXMLList::AddNode(const QString& name, int type)
{
    // The "#" is dropped before validation. The name matters only to the named types checked
    // below; text, CDATA and comment nodes ignore it.
    const QString nodeName = name.startsWith(u'#') ? name.mid(1) : name;
    if (!m_ownerItem || !m_document)
        throw AbortError(QStringLiteral("Cannot make new node here"));
    QDomDocument& dom = m_document->DOM();
    QDomNode ownerNode = m_ownerItem->Node();
    const bool named = type == XMLNodeElement || type == XMLNodeAttribute
        || type == XMLNodeBase64Element || type == XMLNodeProcessingInstruction;
    if (named && !IsValidXMLName(nodeName))
        throw AbortError(QStringLiteral("Neplatné jméno uzlu XML: \"%1\"").arg(nodeName));

    QDomNode made;
    // An attribute always goes on the owner's element, whether or not the list is document-level.
    if (type == XMLNodeAttribute) {
        QDomElement element = ownerNode.toElement();
        if (element.isNull())
            throw AbortError(QStringLiteral("Cannot make new node here"));
        QDomAttr attr = dom.createAttribute(nodeName);
        element.setAttributeNode(attr);
        made = attr;
    } else {
        // A document-level list puts new nodes, for example a processing instruction, on the
        // document node itself. A base64 element always goes under the owner node.
        QDomNode parent = m_documentLevel ? QDomNode(dom) : ownerNode;
        if (type == XMLNodeBase64Element)
            parent = ownerNode;
        if (parent.isNull() || !(parent.isElement() || parent.isDocument()))
            throw AbortError(QStringLiteral("Cannot make new node here"));
        switch (type) {
        case XMLNodeElement:
            made = dom.createElement(nodeName);
            break;
        case XMLNodeBase64Element: {
            QDomElement element = dom.createElement(nodeName);
            element.setAttribute(QStringLiteral("xmlns:dt"), QStringLiteral("urn:schemas-microsoft-com:datatypes"));
            element.setAttribute(QStringLiteral("dt:dt"), QStringLiteral("bin.base64"));
            made = element;
            break;
        }
        case XMLNodeText:
            made = dom.createTextNode(QString());
            break;
        case XMLNodeCDATA:
            made = dom.createCDATASection(QString());
            break;
        case XMLNodeProcessingInstruction:
            made = dom.createProcessingInstruction(nodeName, QString());
            break;
        case XMLNodeComment:
            made = dom.createComment(QString());
            break;
        default:
            throw AbortError(QStringLiteral("Neznámý typ uzlu XML: %1").arg(type));
        }
        // A null result means the DOM refused the child. The exception then comes before the
        // document is marked modified and before any wrapper is made.
        if (parent.appendChild(made).isNull())
            throw AbortError(QStringLiteral("Cannot make new node here"));
    }
    m_document->SetModified(true);
    // The wrapper goes at the end of this list, which matches the node's place as the last child.
    return Append(made);
}

TWRXMLItem* TWRXMLList::FindPath(const QString& path, bool create)
{
    // An empty path finds nothing, so ReadValue with "" gives its default.
    if (path.isEmpty())
        return nullptr;
    // An absolute path restarts at the document element's children, and creation is off whatever
    // create says.
    if (path.startsWith(u'/')) {
        if (!m_document)
            return nullptr;
        return m_document->GetItems().FindPath(path.mid(1).left(MaxPathRest), false);
    }
    const qsizetype slash = path.indexOf(u'/');
    // The segment is lower-cased once for every comparison at this level, so created elements get
    // lower-case names: FindPath("Form/Caption", true) on an empty list adds
    // <form><caption/></form>.
    const QString segment = AsciiLower(slash < 0 ? path : path.left(slash));
    const QString rest = slash < 0 ? QString() : path.mid(slash + 1).left(MaxPathRest);

    TWRXMLItem* found = nullptr;
    // The first item with a matching name wins, so a later item with the same name is never
    // reached by a path.
    for (const auto& item : m_items) {
        if (SameAsciiLower(item->GetNodeName(), segment)) {
            found = item.get();
            break;
        }
    }
    // AddNode raises AbortError for a segment that is no XML name. In "1x/y" the segment "1x" is
    // refused, and so is the empty segment of "a//b".
    if (!found && create)
        found = AddNode(segment, XMLNodeElement);
    if (!found || rest.isEmpty())
        return found;
    // One recursion per segment; each step removes one segment from the rest.
    return found->GetChildren().FindPath(rest, create);
}

void TWRXMLList::ReadValue(const QString& path, const QString& defaultValue, QString& text)
{
    // The look-up creates missing elements, so reading an absent key adds an empty element and
    // marks the document modified; the translation files rely on this to collect new keys.
    const TWRXMLItem* item = FindPath(path, true);
    text = item ? item->GetText() : QString();
    // An existing but empty element also gives the default.
    if (text.isEmpty())
        text = defaultValue;
}

QString TWRXMLList::ReadValue(const QString& path, const QString& defaultValue)
{
    QString text;
    ReadValue(path, defaultValue, text);
    return text;
}

// ---------------------------------------------------------------------------------------------
// TWRMainXML

TWRMainXML::TWRMainXML()
    : m_root(std::make_unique<TWRXMLItem>(nullptr, QDomNode(), this))
{
}

TWRMainXML::~TWRMainXML() = default;

void TWRMainXML::Adopt(QDomDocument&& dom)
{
    // Adopt is reached only after a parse succeeded, so a failed load leaves the old DOM, root and
    // encoding in place.
    m_dom = std::move(dom);
    // Replacing the root destroys every wrapper of the old tree, so item and list pointers taken
    // before a load or New no longer point at live objects.
    m_root = std::make_unique<TWRXMLItem>(nullptr, m_dom.documentElement(), this);
    m_encoding = DeclaredEncoding(m_dom);
    m_modified = false;
}

void TWRMainXML::Load()
{
    // An empty stored name raises AbortError in LoadFrom.
    LoadFrom(m_fileName);
}

void TWRMainXML::LoadFrom(const QString& fileOrUrl)
{
    QString fileName = fileOrUrl;
    const QUrl url(fileOrUrl);
    // One-letter schemes are drive letters of stored Windows paths, not URLs.
    if (url.isValid() && url.scheme().size() > 1) {
        // http and other remote schemes are refused here; their bytes go through LoadFromBytes
        // instead.
        if (!url.isLocalFile())
            throw AbortError(QStringLiteral("Adresu %1 nelze načíst jako soubor; dokument z sítě se načítá z přijatých dat.")
                                 .arg(fileOrUrl));
        fileName = url.toLocalFile();
    }
    if (fileName.isEmpty())
        throw AbortError(QStringLiteral("Dokument XML nemá jméno souboru."));
    QFile file(fileName);
    // The isFile test reports a missing path or a directory before any attempt to open it.
    if (!QFileInfo(fileName).isFile())
        throw AbortError(QStringLiteral("Soubor %1 neexistuje.").arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw AbortError(QStringLiteral("Soubor %1 nelze otevřít: %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AbortError(QStringLiteral("Soubor %1 nelze přečíst: %2").arg(fileName, file.errorString()));
    LoadFromBytes(bytes, fileName);
    // The name is stored only after a successful parse, so a failed load keeps the old name along
    // with the old document.
    m_fileName = fileName;
}

void TWRMainXML::LoadFromBytes(const QByteArray& bytes, const QString& sourceName)
{
    QDomDocument dom;
    DomReadFailure failure;
    // The reader honours the encoding the document declares and refuses bytes that do not match it.
    if (!ReadDom(bytes, m_readOptions, dom, failure)) {
        // Save's test load passes no source name, so its message uses the generic wording.
        const QString where = sourceName.isEmpty() ? QStringLiteral("Dokument XML") : QStringLiteral("Soubor %1").arg(sourceName);
        throw AbortError(QStringLiteral("%1 není platný dokument XML: %2 (řádek %3, sloupec %4).")
                             .arg(where, failure.error)
                             .arg(failure.line)
                             .arg(failure.column));
    }
    Adopt(std::move(dom));
    m_xmlText.clear();
}

void TWRMainXML::LoadXML(const QString& text)
{
    QDomDocument dom;
    DomReadFailure failure;
    if (!ReadDom(text, m_readOptions, dom, failure))
        throw AbortError(QStringLiteral("Dokument XML není platný: %1 (řádek %2, sloupec %3).")
                             .arg(failure.error)
                             .arg(failure.line)
                             .arg(failure.column));
    Adopt(std::move(dom));
    // Only a load from text keeps that text, for XMLText; the other loads and New clear it.
    m_xmlText = text;
}

void TWRMainXML::New(const QString& rootName)
{
    // The name is checked before anything changes, so a refused name leaves the current document
    // as it was.
    if (!IsValidXMLName(rootName))
        throw AbortError(QStringLiteral("Neplatné jméno uzlu XML: \"%1\"").arg(rootName));
    QDomDocument dom;
    dom.appendChild(dom.createElement(rootName));
    Adopt(std::move(dom));
    // Clearing the file name makes Save raise AbortError until SetFileName is called.
    m_fileName.clear();
    m_xmlText.clear();
}

void TWRMainXML::SetEncoding(const QString& name)
{
    const QByteArray encodingName = name.toLatin1();
    // An encoder is built only to test the name; an empty or unknown name raises AbortError before
    // the DOM changes.
    if (name.isEmpty() || !QStringEncoder(encodingName.constData()).isValid())
        throw AbortError(QStringLiteral("Kódování %1 není podporováno.").arg(name));
    const QString data = QStringLiteral("version=\"1.0\" encoding=\"%1\"").arg(name);
    QDomNode first = m_dom.firstChild();
    // The declaration belongs at the very start of the document, so an existing one is replaced.
    if (first.isProcessingInstruction() && first.nodeName() == QLatin1String("xml"))
        first.toProcessingInstruction().setData(data);
    else
        m_dom.insertBefore(m_dom.createProcessingInstruction(QStringLiteral("xml"), data), first);
    // Save encodes with this name, so a declaration and m_encoding set here always agree.
    m_encoding = name;
}

QString TWRMainXML::ToText() const
{
    // The DOM writer only knows a few encodings by name, so the declaration is written here and the
    // body is serialised without it; the node is put back at once.
    QDomDocument dom = m_dom;
    // A copied QDomDocument shares its nodes with m_dom, so the removal below also takes the
    // declaration out of the real document until the insert puts it back.
    QDomNode first = dom.firstChild();
    QString declaration;
    if (first.isProcessingInstruction() && first.nodeName() == QLatin1String("xml")) {
        // The declaration's data is kept as it stands, for example version="1.0"
        // encoding="windows-1250".
        declaration = QStringLiteral("<?xml %1?>\n").arg(first.toProcessingInstruction().data());
        dom.removeChild(first);
        const QString body = dom.toString(2);
        dom.insertBefore(first, dom.firstChild());
        return declaration + body;
    }
    return dom.toString(2);
}

void TWRMainXML::Save()
{
    if (m_fileName.isEmpty())
        throw AbortError(QStringLiteral("Dokument XML nemá jméno souboru."));
    // Each step from here to the test load can throw before the file is touched: node rules on the
    // DOM, characters on the serialised text, then the encoding.
    const QString encoding = m_encoding.isEmpty() ? QStringLiteral("UTF-8") : m_encoding;
    CheckXmlNodes(m_dom);
    const QString text = ToText();
    CheckXmlCharacters(text);
    const QByteArray bytes = EncodeDocument(text, encoding);
    // The last word is the loader's: its parser follows older name rules than XML 1.0 does today
    // (a name with U+02D9 is refused) and is not even consistent about them. A file it would not
    // load again is not written.
    try {
        // The test load uses a fresh object with default read options and parses exactly the bytes
        // about to be written.
        TWRMainXML probe;
        probe.LoadFromBytes(bytes);
    } catch (const AbortError& e) {
        throw AbortError(QStringLiteral("Dokument XML nelze uložit, nenačetl by se znovu: %1").arg(e.message()));
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so any failure
    // leaves the old file.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw AbortError(QStringLiteral("Soubor %1 nelze uložit: %2").arg(m_fileName, file.errorString()));
    // flush() first: QSaveFile's commit ignores a failure of its own final flush (a full disk) and
    // would put an empty or cut file in place of the old one.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        throw AbortError(QStringLiteral("Soubor %1 nelze uložit: %2").arg(m_fileName, file.errorString()));
    // Cleared only after a successful commit; a failed save leaves the document modified.
    m_modified = false;
}

TWRXMLList& TWRMainXML::GetItems()
{
    // These are the document element's children, not the document's, so in a translation file
    // "Form/Caption" addresses <translate><form><caption>.
    return m_root->GetChildren();
}

TWRXMLItem* TWRMainXML::FindPath(const QString& path, bool create)
{
    return GetItems().FindPath(path, create);
}

} // namespace beacon
