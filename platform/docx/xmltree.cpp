/*
 * Holds each package part as an editable XML tree. XmlNode is an element, text, comment or
 * processing instruction linked to its parent and siblings, and it owns its children through those
 * raw links and frees them when destroyed. XmlTree::parse builds a tree from a part's bytes with
 * QXmlStreamReader and refuses DTDs, unresolved entities and nesting deeper than a fixed bound.
 * serialize writes it back with every name and prefix as it was read. New elements get their
 * prefix from prefixFor, which may add a declaration to the root, and all written text passes
 * through xmlSafeText.
 */
#include "xmltree.h"

#include "docxerror.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace beacon::docx {

// Deletes the children one by one in sibling order, and each child's destructor deletes its own
// children; for parsed trees the recursion depth is limited by kMaxDepth in parse.
XmlNode::~XmlNode()
{
    XmlNode* child = m_first;
    while (child) {
        XmlNode* following = child->m_next;
        delete child;
        child = following;
    }
}

// The local name is what follows the first colon: "w:p" gives "p", while a name without a colon is
// its own local name.
void XmlNode::setName(const QString& qualified, const QString& uri)
{
    qualifiedName = qualified;
    m_namespaceUri = uri;
    const qsizetype colon = qualified.indexOf(u':');
    m_localName = colon < 0 ? qualified : qualified.mid(colon + 1);
}

// Attributes match by namespace URI and local name, never by prefix, so the same attribute written
// with a different prefix is still found.
const XmlAttribute* XmlNode::attribute(const QString& uri, const QString& local) const
{
    for (const XmlAttribute& a : attributes)
        if (a.localName == local && a.namespaceUri == uri)
            return &a;
    return nullptr;
}

// An absent attribute and an empty one both give an empty string here; use attribute() to tell
// them apart.
QString XmlNode::attributeValue(const QString& uri, const QString& local) const
{
    const XmlAttribute* a = attribute(uri, local);
    return a ? a->value : QString();
}

// An existing attribute keeps its qualified name and only its value changes; the given qualified
// name is used only when the attribute is appended.
void XmlNode::setAttribute(const QString& qualified, const QString& uri, const QString& local,
                           const QString& value)
{
    for (XmlAttribute& a : attributes) {
        if (a.localName == local && a.namespaceUri == uri) {
            a.value = value;
            return;
        }
    }
    attributes.append({qualified, uri, local, value});
}

void XmlNode::removeAttributes(const std::function<bool(const XmlAttribute&)>& which)
{
    attributes.removeIf(which);
}

XmlNode* XmlNode::appendChild(std::unique_ptr<XmlNode> child)
{
    return insertBefore(std::move(child), nullptr);
}

// Takes ownership of a parentless child and links it in front of before, or at the end when before
// is null; the asserts check this only in debug builds.
XmlNode* XmlNode::insertBefore(std::unique_ptr<XmlNode> child, XmlNode* before)
{
    Q_ASSERT(child && !child->m_parent);
    Q_ASSERT(!before || before->m_parent == this);
    // From here on the node is owned through the sibling links and freed by ~XmlNode, unless a
    // later detach hands it back.
    XmlNode* node = child.release();
    node->m_parent = this;
    if (!before) {
        node->m_prev = m_last;
        node->m_next = nullptr;
        if (m_last)
            m_last->m_next = node;
        else
            m_first = node;
        m_last = node;
    } else {
        node->m_next = before;
        node->m_prev = before->m_prev;
        if (before->m_prev)
            before->m_prev->m_next = node;
        else
            m_first = node;
        before->m_prev = node;
    }
    return node;
}

// A null after inserts at the front; after being the last child gives a null before, so the node
// is appended.
XmlNode* XmlNode::insertAfter(std::unique_ptr<XmlNode> child, XmlNode* after)
{
    return insertBefore(std::move(child), after ? after->m_next : m_first);
}

// Unlinks the node, fixing its parent's first and last pointers when it was at either end, and
// returns ownership; dropping the result deletes the node with its whole subtree. A parentless
// node is simply wrapped.
std::unique_ptr<XmlNode> XmlNode::detach()
{
    if (m_parent) {
        if (m_prev)
            m_prev->m_next = m_next;
        else
            m_parent->m_first = m_next;
        if (m_next)
            m_next->m_prev = m_prev;
        else
            m_parent->m_last = m_prev;
    }
    m_parent = m_prev = m_next = nullptr;
    return std::unique_ptr<XmlNode>(this);
}

void XmlNode::removeChildren(const std::function<bool(const XmlNode&)>& which)
{
    // The next sibling is taken before the test because detach clears the links and the discarded
    // owner deletes the node at once.
    XmlNode* child = m_first;
    while (child) {
        XmlNode* following = child->m_next;
        if (which(*child))
            child->detach(); // the returned owner deletes it
        child = following;
    }
}

XmlNode* XmlNode::firstChildElement(const QString& uri, const QString& local) const
{
    for (XmlNode* c = m_first; c; c = c->m_next)
        if (c->is(uri, local))
            return c;
    return nullptr;
}

QList<XmlNode*> XmlNode::childElements(const QString& uri, const QString& local) const
{
    QList<XmlNode*> result;
    for (XmlNode* c = m_first; c; c = c->m_next)
        if (c->is(uri, local))
            result.append(c);
    return result;
}

// A deep copy of kind, names, text, attributes, declarations and all descendants; the copy has no
// parent and can go into another place or tree.
std::unique_ptr<XmlNode> XmlNode::clone() const
{
    auto copy = std::make_unique<XmlNode>(m_kind);
    copy->qualifiedName = qualifiedName;
    copy->m_namespaceUri = m_namespaceUri;
    copy->m_localName = m_localName;
    copy->text = text;
    copy->attributes = attributes;
    copy->namespaceDecls = namespaceDecls;
    for (XmlNode* c = m_first; c; c = c->m_next)
        copy->appendChild(c->clone());
    return copy;
}

// Pre-order walk over the whole tree: children first unless skipped, then the next sibling of the
// nearest ancestor that has one. For the last child of a paragraph that is the paragraph's next
// sibling, and the result is null past the document's end.
XmlNode* XmlNode::nextInOrder(bool skipChildren) const
{
    if (!skipChildren && m_first)
        return m_first;
    for (const XmlNode* n = this; n; n = n->m_parent)
        if (n->m_next)
            return n->m_next;
    return nullptr;
}

// Only strict ancestors count: a node is not its own ancestor, and a null node has none.
bool XmlNode::isAncestorOf(const XmlNode* node) const
{
    for (const XmlNode* n = node ? node->m_parent : nullptr; n; n = n->m_parent)
        if (n == this)
            return true;
    return false;
}

// Skips the comments and processing instructions of the prolog to reach the single root element.
XmlNode* XmlTree::Holder::firstChildElementAny() const
{
    for (XmlNode* c = firstChild(); c; c = c->next())
        if (c->isElement())
            return c;
    return nullptr;
}

XmlTree XmlTree::parse(const QByteArray& bytes, const QString& partName)
{
    XmlTree tree;
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(true);
    // Parsing starts at the holder above the root, so prolog comments and processing instructions
    // become the holder's children.
    XmlNode* current = tree.m_root.get();
    // Word's own parts nest a few dozen levels; the bound keeps the recursive copy, write and
    // delete of the tree safe from a hostile part.
    constexpr int kMaxDepth = 256;
    int depth = 0;
    auto fail = [&](const QString& why) {
        throw DocxError(QStringLiteral("neplatné XML v části %1 (řádek %2): %3")
                            .arg(partName)
                            .arg(reader.lineNumber())
                            .arg(why));
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // Depth grows on each start tag and shrinks on each end tag, so the check sees the
            // nesting of the element being opened.
            if (++depth > kMaxDepth)
                fail(QStringLiteral("prvky jsou vnořeny hlouběji než %1 úrovní").arg(kMaxDepth));
            auto element = std::make_unique<XmlNode>(XmlNode::Kind::Element);
            element->setName(reader.qualifiedName().toString(), reader.namespaceUri().toString());
            for (const QXmlStreamNamespaceDeclaration& d : reader.namespaceDeclarations())
                element->namespaceDecls.append({d.prefix().toString(), d.namespaceUri().toString()});
            for (const QXmlStreamAttribute& a : reader.attributes())
                element->attributes.append({a.qualifiedName().toString(), a.namespaceUri().toString(),
                                            a.name().toString(), a.value().toString()});
            // The new element becomes current, so what follows until its end tag nests inside it.
            current = current->appendChild(std::move(element));
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            current = current->parent();
            break;
        case QXmlStreamReader::Characters: {
            // Text between elements of the root's holder is only the layout of the prolog.
            if (current == tree.m_root.get())
                break;
            // Adjacent character events, such as text beside a CDATA section, merge into one text
            // node, so a run's text is never split across nodes.
            XmlNode* last = current->lastChild();
            if (last && last->kind() == XmlNode::Kind::Text)
                last->text += reader.text(); // CDATA next to text: one node
            else
                current->appendChild(createText(reader.text().toString()));
            break;
        }
        case QXmlStreamReader::Comment: {
            auto comment = std::make_unique<XmlNode>(XmlNode::Kind::Comment);
            comment->text = reader.text().toString();
            current->appendChild(std::move(comment));
            break;
        }
        case QXmlStreamReader::ProcessingInstruction: {
            auto pi = std::make_unique<XmlNode>(XmlNode::Kind::ProcessingInstruction);
            pi->qualifiedName = reader.processingInstructionTarget().toString();
            pi->text = reader.processingInstructionData().toString();
            current->appendChild(std::move(pi));
            break;
        }
        // Any DTD is refused, so no entity declarations are ever expanded, and any entity
        // reference the reader reports unresolved fails as well.
        case QXmlStreamReader::DTD:
            fail(QStringLiteral("deklarace DTD není v dokumentu povolena"));
            break;
        case QXmlStreamReader::EntityReference:
            fail(QStringLiteral("neznámá entita %1").arg(reader.name()));
            break;
        default:
            break;
        }
    }
    // Errors the reader finds, such as malformed markup or a truncated part, end the loop through
    // atEnd and are reported here with the line number.
    if (reader.hasError())
        fail(reader.errorString());
    // Empty input or a prolog with no element fails here, so a returned tree always has a root.
    if (!tree.root())
        fail(QStringLiteral("chybí kořenový prvek"));
    return tree;
}

namespace {

// Writes one node and, for an element, its subtree recursively, in stored order.
void writeNode(QXmlStreamWriter& w, const XmlNode& node)
{
    switch (node.kind()) {
    case XmlNode::Kind::Text:
        w.writeCharacters(xmlSafeText(node.text));
        return;
    case XmlNode::Kind::Comment:
        w.writeComment(xmlSafeText(node.text));
        return;
    case XmlNode::Kind::ProcessingInstruction:
        w.writeProcessingInstruction(node.qualifiedName, node.text);
        return;
    case XmlNode::Kind::Element:
        break;
    }
    // Names are written as they were read; declarations go out as plain attributes so every prefix
    // stays bound exactly where it was.
    if (node.firstChild())
        w.writeStartElement(node.qualifiedName);
    else
        w.writeEmptyElement(node.qualifiedName);
    // A declaration with an empty prefix is the default namespace and goes out as plain xmlns.
    for (const XmlNamespaceDecl& d : node.namespaceDecls)
        w.writeAttribute(d.prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + d.prefix,
                         d.uri);
    for (const XmlAttribute& a : node.attributes)
        w.writeAttribute(a.qualifiedName, xmlSafeText(a.value));
    if (node.firstChild()) {
        for (const XmlNode* c = node.firstChild(); c; c = c->next())
            writeNode(w, *c);
        w.writeEndElement();
    }
}

} // namespace

// Auto-formatting stays off so no whitespace is added and text nodes are reproduced exactly; the
// declaration is written as version 1.0, standalone.
QByteArray XmlTree::serialize() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(false);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    for (const XmlNode* c = m_root->firstChild(); c; c = c->next())
        writeNode(w, *c);
    w.writeEndDocument();
    return out;
}

// Looks only at the root's declarations, so a prefix declared deeper in the tree is not reused. A
// free preferred prefix is taken as is; if "a" is bound elsewhere, "a1", then "a2" and so on are
// tried, and the winner is declared on the root.
QString XmlTree::prefixFor(const QString& uri, const QString& preferred)
{
    XmlNode* r = root();
    for (const XmlNamespaceDecl& d : r->namespaceDecls)
        if (d.uri == uri && !d.prefix.isEmpty())
            return d.prefix;
    QString prefix = preferred;
    auto taken = [&](const QString& p) {
        for (const XmlNamespaceDecl& d : r->namespaceDecls)
            if (d.prefix == p)
                return true;
        return false;
    };
    for (int n = 1; taken(prefix); ++n)
        prefix = preferred + QString::number(n);
    r->namespaceDecls.append({prefix, uri});
    return prefix;
}

// The element is named prefix:local with its URI set, so lookups by namespace find it no matter
// which prefix was chosen.
std::unique_ptr<XmlNode> XmlTree::createElement(const QString& uri, const QString& local,
                                                const QString& preferredPrefix)
{
    auto element = std::make_unique<XmlNode>(XmlNode::Kind::Element);
    element->setName(prefixFor(uri, preferredPrefix) + u':' + local, uri);
    return element;
}

std::unique_ptr<XmlNode> XmlTree::createText(const QString& text)
{
    auto node = std::make_unique<XmlNode>(XmlNode::Kind::Text);
    node->text = text;
    return node;
}

// Drops the characters XML 1.0 cannot carry: C0 controls other than tab, line feed and carriage
// return, plus U+FFFE and U+FFFF. For example, "a", U+0001, "b" becomes "ab". Surrogate pairs pass
// through unchanged.
QString xmlSafeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
            continue;
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        out.append(c);
    }
    return out;
}

} // namespace beacon::docx
