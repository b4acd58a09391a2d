#pragma once
// A reader of the XML of the two parts of a workbook that grow with its data (the sheet and its
// shared strings), fed piece by piece while the part unpacks. It reads what these parts are made
// of: elements and attributes, the five named references and character references, CDATA,
// comments and processing instructions; and it refuses what a damaged or hostile part would
// bring: a document type (no entity can be declared, so none can expand), an undefined
// reference, a character XML does not allow or a byte that is no UTF-8, mismatched or unclosed
// elements, text or a second element outside the root, and markup longer than maxToken bytes.
// General-purpose parsers spend most of a large sheet's reading on what these parts never need
// (namespace bookkeeping, a name copied for every element); this one hands out views into its
// own buffer and copies only values that hold references or line ends.
//
// It reads UTF-8 only; XlsxLoader turns a part in another encoding into UTF-8 first. Element
// names are handed over without their prefix ("x:c" -> "c"), attribute names as written.
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace beacon::sheets {

struct XmlAttribute
{
    std::string_view name;
    std::string_view value; // references replaced, blanks normalised as XML says
};

// The value of the attribute `name`, or nullptr when the element has none.
const std::string_view* findAttribute(const std::vector<XmlAttribute>& attributes, std::string_view name);

class XmlHandler
{
public:
    virtual ~XmlHandler() = default;
    // The views are valid only during the call.
    virtual void start(std::string_view name, const std::vector<XmlAttribute>& attributes) = 0;
    virtual void end(std::string_view name) = 0;
    // Character data, references replaced; one text may come in several pieces.
    virtual void text(std::string_view data) = 0;

    bool done = false; // set by a handler that has seen all it needs: the rest is not read
};

class XmlScanner
{
public:
    enum class Problem { None, Damaged, DocumentType, TooLong };

    XmlScanner(XmlHandler& handler, std::size_t maxToken);

    // Reads the next piece of the document; false when it stopped (the handler is done, or a
    // problem was found). Exceptions of the handler pass through.
    bool feed(const char* data, std::size_t size);
    // After the last piece: false when the document is incomplete (or a problem was found).
    bool finish();

    Problem problem() const { return m_problem; }
    // What is wrong, in words for a user ("neshodná koncová značka </row>").
    const QString& description() const { return m_description; }
    // The line of the document where the problem was found (from 1).
    qint64 line() const { return m_line; }

private:
    bool scan(bool last);
    // Reads one piece of markup at p ('<'); returns where it ends, nullptr when it continues
    // beyond `end` (or on a problem, which is then set).
    const char* markup(const char* p, const char* end);
    const char* startTag(const char* p, const char* end);
    const char* endTag(const char* p, const char* end);
    bool text(const char* p, const char* end, bool references);
    // How much of text that goes on past `end` can be handed over now: no reference, character
    // or line end cut in two.
    const char* safeTextEnd(const char* p, const char* end) const;
    // The value from p to end with references replaced and blanks normalised, in scratch entry
    // `slot` (q: its first byte that does not stand for itself); false on a problem.
    bool attributeValue(const char* p, const char* q, const char* end, std::size_t slot, std::string_view& value);
    // Replaces the reference at p ('&'); returns where it ends, or nullptr when it is none.
    static const char* reference(const char* p, const char* end, std::string& out);
    void fail(const char* at, const QString& description, Problem problem = Problem::Damaged);

    XmlHandler& m_handler;
    std::size_t m_maxToken;
    std::string m_buffer;         // what was fed and not yet read
    const char* m_bufferBegin = nullptr; // of the buffer being scanned, for the line of a problem
    std::vector<std::string> m_open; // names of the open elements, reused (m_depth of them count)
    std::size_t m_depth = 0;
    bool m_rootClosed = false;
    std::vector<XmlAttribute> m_attributes;
    std::vector<std::string> m_scratch;     // values of attributes that had to change, by attribute
    std::vector<std::size_t> m_changedSlots; // the attributes of the tag whose value is in m_scratch
    std::string m_text;
    Problem m_problem = Problem::None;
    QString m_description;
    qint64 m_line = 1; // of the buffer's first byte; of the problem once one is found
};

} // namespace beacon::sheets
