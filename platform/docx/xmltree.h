#pragma once
// A small namespace-aware XML tree for the parts of a Word package. Written because QDomDocument of
// Qt 6.4 drops text nodes made of spaces only, which loses the content of <w:t xml:space="preserve">
// runs. Names are kept exactly as written (prefix included) so a saved part keeps its prefixes,
// declarations and the markup-compatibility attributes Word relies on; lookups go by namespace URI.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace beacon::docx {

struct XmlAttribute
{
    QString qualifiedName; // as written, e.g. "w:val"
    QString namespaceUri;
    QString localName;
    QString value;
};

struct XmlNamespaceDecl
{
    QString prefix; // empty for the default namespace
    QString uri;
};

class XmlNode
{
public:
    enum class Kind { Element, Text, Comment, ProcessingInstruction };

    explicit XmlNode(Kind kind) : m_kind(kind) {}
    ~XmlNode();
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    Kind kind() const { return m_kind; }
    bool isElement() const { return m_kind == Kind::Element; }
    bool is(const QString& uri, const QString& local) const
    {
        return m_kind == Kind::Element && m_localName == local && m_namespaceUri == uri;
    }

    // Element identity.
    QString qualifiedName;
    const QString& namespaceUri() const { return m_namespaceUri; }
    const QString& localName() const { return m_localName; }
    void setName(const QString& qualified, const QString& uri);

    // Text of a text, comment or processing-instruction node (for the latter: the data; the
    // target is kept in qualifiedName).
    QString text;

    QList<XmlAttribute> attributes;
    QList<XmlNamespaceDecl> namespaceDecls;

    const XmlAttribute* attribute(const QString& uri, const QString& local) const;
    QString attributeValue(const QString& uri, const QString& local) const;
    // Sets an existing attribute or adds one with the given qualified name.
    void setAttribute(const QString& qualified, const QString& uri, const QString& local,
                      const QString& value);
    void removeAttributes(const std::function<bool(const XmlAttribute&)>& which);

    // Tree links. Children are owned.
    XmlNode* parent() const { return m_parent; }
    XmlNode* firstChild() const { return m_first; }
    XmlNode* lastChild() const { return m_last; }
    XmlNode* next() const { return m_next; }
    XmlNode* previous() const { return m_prev; }

    XmlNode* appendChild(std::unique_ptr<XmlNode> child);
    XmlNode* insertBefore(std::unique_ptr<XmlNode> child, XmlNode* before); // before null: append
    XmlNode* insertAfter(std::unique_ptr<XmlNode> child, XmlNode* after);   // after null: prepend
    std::unique_ptr<XmlNode> detach();                                       // from its parent
    void removeChildren(const std::function<bool(const XmlNode&)>& which);

    XmlNode* firstChildElement(const QString& uri, const QString& local) const;
    QList<XmlNode*> childElements(const QString& uri, const QString& local) const;

    std::unique_ptr<XmlNode> clone() const;

    // The node after this one in document order; with skipChildren the walk does not enter this
    // node. Returns null past the end of the tree.
    XmlNode* nextInOrder(bool skipChildren = false) const;
    bool isAncestorOf(const XmlNode* node) const;

private:
    Kind m_kind;
    QString m_namespaceUri;
    QString m_localName;
    XmlNode* m_parent = nullptr;
    XmlNode* m_first = nullptr;
    XmlNode* m_last = nullptr;
    XmlNode* m_next = nullptr;
    XmlNode* m_prev = nullptr;
};

class XmlTree
{
public:
    // Parses a part; fails with DocxError naming the part on malformed XML or a DTD (package parts
    // may not carry one, and refusing it keeps entity expansion out).
    static XmlTree parse(const QByteArray& bytes, const QString& partName);

    QByteArray serialize() const;

    XmlNode* root() const { return m_root.get() ? m_root->firstChildElementAny() : nullptr; }

    // The prefix bound to a namespace on the root element; declares one there when missing.
    QString prefixFor(const QString& uri, const QString& preferred);

    // A new element in the namespace, named with the root's prefix for it.
    std::unique_ptr<XmlNode> createElement(const QString& uri, const QString& local,
                                           const QString& preferredPrefix);
    static std::unique_ptr<XmlNode> createText(const QString& text);

private:
    struct Holder : XmlNode
    {
        Holder() : XmlNode(Kind::Element) {}
        XmlNode* firstChildElementAny() const;
    };
    std::unique_ptr<Holder> m_root = std::make_unique<Holder>();
};

// Text that XML 1.0 can carry: control characters other than tab, line feed and carriage return
// are dropped so a value from outside can never make a part unreadable.
QString xmlSafeText(const QString& text);

} // namespace beacon::docx
