#pragma once
// A thin object layer over an XML DOM through which the system reads and writes its XML files
// (update scripts, translation files, records exported to XML, calendar exchange). A document
// object, a wrapper per node whose child and attribute lists are built on first use, and path
// look-up that can create the elements it misses.
//
// Files are read in whatever encoding they declare (windows-1250 and UTF-8 alike), with text of
// white space only kept where it is content and nesting bounded (domreader.h), and saved in the
// encoding the document declares, UTF-8 when it declares none. Characters the declared encoding
// cannot hold are written as character references. Loading never half-replaces a document and
// saving never half-writes a file: a failure raises AbortError and leaves both as they were.
#include "xml/domreader.h"

#include <QDomDocument>
#include <QString>
#include <memory>
#include <vector>

namespace beacon {

// Node types as the DOM numbers them; 13 is this layer's own: an element of data type "bin.base64".
enum : int {
    XMLNodeElement = 1,
    XMLNodeAttribute = 2,
    XMLNodeText = 3,
    XMLNodeCDATA = 4,
    XMLNodeProcessingInstruction = 7,
    XMLNodeComment = 8,
    XMLNodeBase64Element = 13,
};

class TWRMainXML;
class TWRXMLList;

class TWRXMLItem
{
public:
    TWRXMLItem(TWRXMLList* owner, const QDomNode& node, TWRMainXML* document);
    virtual ~TWRXMLItem();
    TWRXMLItem(const TWRXMLItem&) = delete;
    TWRXMLItem& operator=(const TWRXMLItem&) = delete;

    // Called after the item has been filled into its list; a hook for derived wrappers.
    virtual void Loaded() {}

    TWRXMLList& GetChildren();
    TWRXMLList& GetAttributes();
    QString GetNodeName() const;
    int GetNodeType() const;
    // The text of the node: for an element the text of all it contains, for an attribute its value.
    QString GetText() const;
    // Sets the text; an element loses everything it contained and holds only this text.
    void SetText(const QString& text);

    TWRXMLList* Owner() const { return m_owner; }
    TWRMainXML* Document() const { return m_document; }
    QDomNode Node() const { return m_node; }

private:
    TWRXMLList* m_owner;
    QDomNode m_node;
    TWRMainXML* m_document;
    std::unique_ptr<TWRXMLList> m_children;
    std::unique_ptr<TWRXMLList> m_attributes;
};

class TWRXMLList
{
public:
    enum class Kind { ChildNodes, Attributes };

    // A list of the child nodes or the attributes of the owner item's node. A document-level list
    // appends the nodes it makes to the document itself.
    TWRXMLList(TWRXMLItem* owner, TWRMainXML* document, Kind kind, bool documentLevel = false);
    virtual ~TWRXMLList();
    TWRXMLList(const TWRXMLList&) = delete;
    TWRXMLList& operator=(const TWRXMLList&) = delete;

    // Wraps the DOM nodes: text nodes are skipped, a comment has none.
    virtual void Fill();

    int Count() const { return int(m_items.size()); }
    TWRXMLItem* GetItem(int i) const;

    // Makes a node and its wrapper. A leading "#" is dropped from the name. Raises AbortError for a
    // list without owner item ("Cannot make new node here"), a name that XML does not allow, or a
    // node type this layer does not make.
    TWRXMLItem* AddNode(const QString& name, int type);

    // The item at a path of element names ("a/b/c"), matched whatever the case of ASCII letters;
    // with create, missing elements are added under lower-case names. A path beginning with "/"
    // starts at the document element's children and never creates. nullptr when not found.
    TWRXMLItem* FindPath(const QString& path, bool create);

    // The text at the path (looked up with creation); the default when missing or empty.
    void ReadValue(const QString& path, const QString& defaultValue, QString& text);
    QString ReadValue(const QString& path, const QString& defaultValue);

    TWRXMLItem* OwnerItem() const { return m_ownerItem; }
    TWRMainXML* Document() const { return m_document; }
    bool IsDocumentLevel() const { return m_documentLevel; }

private:
    TWRXMLItem* Append(const QDomNode& node);

    TWRXMLItem* m_ownerItem;
    TWRMainXML* m_document;
    Kind m_kind;
    bool m_documentLevel;
    std::vector<std::unique_ptr<TWRXMLItem>> m_items;
};

class TWRMainXML
{
public:
    TWRMainXML();
    virtual ~TWRMainXML();
    TWRMainXML(const TWRMainXML&) = delete;
    TWRMainXML& operator=(const TWRMainXML&) = delete;

    // Load from the object's file name, from a given local file (or file: URL), from bytes (what a
    // network fetch hands over) or from a text. The root item becomes the document element and the
    // document is not modified. On failure the previous document stays and AbortError is raised.
    virtual void Load();
    virtual void LoadFrom(const QString& fileOrUrl);
    void LoadFromBytes(const QByteArray& bytes, const QString& sourceName = QString());
    void LoadXML(const QString& text);

    // Starts an empty document whose document element is named rootName; clears the file name.
    virtual void New(const QString& rootName);

    // Saves under the object's file name, atomically. Raises AbortError when there is no file name,
    // when the document holds a character XML cannot carry (a control character ...), when the
    // declared encoding cannot write a name, or when the file cannot be written; the file on disk
    // is then unchanged.
    virtual void Save();

    // Declares the encoding the document is saved in (the xml declaration at its start).
    void SetEncoding(const QString& name);
    QString Encoding() const { return m_encoding; }

    TWRXMLList& GetItems();
    TWRXMLItem* FindPath(const QString& path, bool create);
    TWRXMLItem* Root() const { return m_root.get(); }

    // The whole document as it would be saved, before encoding.
    QString ToText() const;

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& fileName) { m_fileName = fileName; }
    bool Modified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }
    QString XMLText() const { return m_xmlText; }
    QDomDocument& DOM() { return m_dom; }

    // Files that steer the program (update scripts, dictionaries) refuse a DTD that declares
    // external entities; set before loading.
    void RefuseExternalEntities() { m_readOptions.refuseExternalEntities = true; }

private:
    void Adopt(QDomDocument&& dom);

    QString m_fileName;
    QDomDocument m_dom;
    std::unique_ptr<TWRXMLItem> m_root;
    bool m_modified = false;
    QString m_encoding;
    QString m_xmlText;
    DomReadOptions m_readOptions;
};

// XML 1.0 name rules (letters, digits, "_", "-", ".", ":" and the Unicode ranges XML allows).
bool IsValidXMLName(const QString& name);

} // namespace beacon
