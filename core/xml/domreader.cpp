#include "xml/domreader.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <vector>

namespace beacon {

namespace {

bool IsXmlSpaceOnly(const QString& text)
{
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
    }
    return true;
}

// The xml declaration as the DOM keeps it: a processing instruction named "xml".
QString DeclarationData(const QXmlStreamReader& reader)
{
    QString data = QStringLiteral("version=\"%1\"").arg(reader.documentVersion());
    if (!reader.documentEncoding().isEmpty())
        data += QStringLiteral(" encoding=\"%1\"").arg(reader.documentEncoding());
    if (reader.isStandaloneDocument())
        data += QStringLiteral(" standalone=\"yes\"");
    return data;
}

// A document that starts with the DTD just read. The DOM cannot be given a document type with its
// internal subset through its interface, so the DOM's parser reads the DTD with an empty root,
// which is then taken away; nodes read before the DTD (the declaration, comments) are put back.
bool StartWithDtd(const QXmlStreamReader& reader, QDomDocument& dom)
{
    QDomDocument withDtd;
    const QString name = reader.dtdName().toString();
    if (!withDtd.setContent(reader.text().toString() + QStringLiteral("<%1/>").arg(name)))
        return false;
    withDtd.removeChild(withDtd.documentElement());
    // The document type is no child node of the document; the DOM writes it after the declaration.
    for (QDomNode node = dom.firstChild(); !node.isNull(); node = node.nextSibling())
        withDtd.appendChild(withDtd.importNode(node, true));
    dom = withDtd;
    return true;
}

class DomBuilder
{
public:
    DomBuilder(QXmlStreamReader& reader, const DomReadOptions& options) : m_reader(reader), m_options(options) {}

    bool Read(QDomDocument& out, DomReadFailure& failure)
    {
        // Names as the file writes them, prefixes and xmlns attributes included, as the DOM's own
        // parser without namespace processing kept them.
        m_reader.setNamespaceProcessing(false);
        m_current = m_dom;
        while (!m_reader.atEnd() && !m_reader.hasError())
            Step();
        if (!m_reader.hasError() && m_dom.documentElement().isNull())
            m_reader.raiseError(QStringLiteral("chybí kořenový prvek"));
        if (m_reader.hasError()) {
            failure.error = m_reader.errorString();
            failure.line = m_reader.lineNumber();
            failure.column = m_reader.columnNumber();
            return false;
        }
        out = m_dom;
        return true;
    }

private:
    void Step()
    {
        switch (m_reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            if (!m_reader.documentVersion().isEmpty())
                m_dom.appendChild(m_dom.createProcessingInstruction(QStringLiteral("xml"), DeclarationData(m_reader)));
            break;
        case QXmlStreamReader::DTD:
            ReadDtd();
            break;
        case QXmlStreamReader::StartElement: {
            FlushText(false);
            if (++m_depth > MaxXmlDepth) {
                m_reader.raiseError(QStringLiteral("prvky jsou vnořeny hlouběji než %1 úrovní").arg(MaxXmlDepth));
                return;
            }
            QDomElement element = m_dom.createElement(m_reader.qualifiedName().toString());
            bool preserve = m_preserve.empty() ? false : m_preserve.back();
            for (const QXmlStreamAttribute& attribute : m_reader.attributes()) {
                element.setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
                if (attribute.qualifiedName() == QLatin1String("xml:space"))
                    preserve = attribute.value() == QLatin1String("preserve");
            }
            m_current = m_current.appendChild(element);
            m_preserve.push_back(preserve);
            break;
        }
        case QXmlStreamReader::EndElement:
            FlushText(true);
            --m_depth;
            m_preserve.pop_back();
            m_current = m_current.parentNode();
            break;
        case QXmlStreamReader::Characters:
            if (m_reader.isCDATA()) {
                FlushText(false);
                if (!m_current.isDocument())
                    m_current.appendChild(m_dom.createCDATASection(m_reader.text().toString()));
            } else {
                m_text += m_reader.text();
            }
            break;
        case QXmlStreamReader::Comment:
            FlushText(false);
            m_current.appendChild(m_dom.createComment(m_reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            FlushText(false);
            m_current.appendChild(m_dom.createProcessingInstruction(m_reader.processingInstructionTarget().toString(),
                                                                    m_reader.processingInstructionData().toString()));
            break;
        case QXmlStreamReader::EntityReference:
            // An entity the DTD declares as external: kept as a reference, never fetched.
            FlushText(false);
            m_current.appendChild(m_dom.createEntityReference(m_reader.name().toString()));
            break;
        default:
            break;
        }
    }

    void ReadDtd()
    {
        if (m_options.refuseExternalEntities) {
            for (const QXmlStreamEntityDeclaration& entity : m_reader.entityDeclarations()) {
                if (!entity.systemId().isEmpty() || !entity.publicId().isEmpty()) {
                    m_reader.raiseError(QStringLiteral("DTD deklaruje vnější entitu %1, to tento soubor nesmí")
                                            .arg(entity.name()));
                    return;
                }
            }
        }
        if (!StartWithDtd(m_reader, m_dom))
            m_reader.raiseError(QStringLiteral("deklaraci DTD nelze přečíst"));
        m_current = m_dom;
    }

    // Puts the text read since the last markup into the current element. Text of white space only
    // is the file's layout and is dropped, unless it is all the element holds (closing is true and
    // there is nothing else in it) or xml:space="preserve" is in force.
    void FlushText(bool closing)
    {
        if (m_text.isEmpty())
            return;
        const bool keep = !m_current.isDocument()
            && (!IsXmlSpaceOnly(m_text) || (!m_preserve.empty() && m_preserve.back())
                || (closing && !m_current.hasChildNodes()));
        if (keep)
            m_current.appendChild(m_dom.createTextNode(m_text));
        m_text.clear();
    }

    QXmlStreamReader& m_reader;
    const DomReadOptions& m_options;
    // Made with a (null) document type: a document made without anything is null and takes no nodes.
    QDomDocument m_dom{QDomDocumentType()};
    QDomNode m_current;
    QString m_text;
    std::vector<bool> m_preserve;
    int m_depth = 0;
};

// The encoding a byte-order mark at the start of the bytes stands for, and how many bytes it takes.
QStringConverter::Encoding MarkedEncoding(const QByteArray& bytes, QString& name)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        name = QStringLiteral("UTF-8");
        return QStringConverter::Utf8;
    }
    if (bytes.startsWith(QByteArray("\xFF\xFE\0\0", 4)) || bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4))) {
        name = QStringLiteral("UTF-32");
        return bytes.startsWith('\xFF') ? QStringConverter::Utf32LE : QStringConverter::Utf32BE;
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        name = QStringLiteral("UTF-16");
        return bytes.startsWith('\xFF') ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
    }
    name.clear();
    return QStringConverter::System;
}

// A byte-order mark fixes the encoding; a declaration of another one (a file saved as UTF-8 with
// a mark by an editor that kept its windows-1250 declaration) makes the parser stumble over the
// first byte with a message that says nothing of the cause.
bool MarkAndDeclarationAgree(const QByteArray& bytes, DomReadFailure& failure)
{
    QString marked;
    const QStringConverter::Encoding encoding = MarkedEncoding(bytes, marked);
    if (marked.isEmpty())
        return true;
    QStringDecoder decoder(encoding);
    const QString start = decoder.decode(bytes.left(400));
    static const QRegularExpression declaration(
        QStringLiteral("^\\x{FEFF}?<\\?xml\\s[^>]*?encoding\\s*=\\s*([\"'])([^\"']*)\\1"));
    const QRegularExpressionMatch match = declaration.match(start);
    if (!match.hasMatch())
        return true;
    const QString declared = match.captured(2);
    const auto family = [](QString name) {
        name = name.toLower().remove(u'-').remove(u'_');
        for (const QLatin1String unicode : {QLatin1String("utf8"), QLatin1String("utf16"), QLatin1String("utf32")}) {
            if (name.startsWith(unicode))
                return QString(unicode);
        }
        return name;
    };
    if (family(declared) == family(marked))
        return true;
    failure.error = QStringLiteral("soubor začíná značkou pořadí bajtů %1, ale deklaruje kódování %2; jedno z nich je špatně")
                        .arg(marked, declared);
    failure.line = 1;
    failure.column = 1;
    return false;
}

} // namespace

bool ReadDom(const QByteArray& bytes, const DomReadOptions& options, QDomDocument& dom, DomReadFailure& failure)
{
    if (!MarkAndDeclarationAgree(bytes, failure))
        return false;
    QXmlStreamReader reader(bytes);
    return DomBuilder(reader, options).Read(dom, failure);
}

bool ReadDom(const QString& text, const DomReadOptions& options, QDomDocument& dom, DomReadFailure& failure)
{
    QXmlStreamReader reader(text);
    return DomBuilder(reader, options).Read(dom, failure);
}

} // namespace beacon
