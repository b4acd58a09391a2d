// Fuzz target: the XML document layer. The input is an XML file. A document that loads is walked
// (every node's name, type, text and attributes), one value in it is replaced by a text made of
// input bytes, and it is saved in its own encoding and in windows-1250: each save either refuses
// with AbortError or writes a file that loads again.
#include "base/errors.h"
#include "fuzzfiles.h"
#include "xml/xmldocument.h"

namespace {

using beacon::TWRMainXML;
using beacon::TWRXMLItem;
using beacon::TWRXMLList;

// Walks the items under a list; gives the first element or attribute seen, to be changed later.
void walk(TWRXMLList& list, int depth, TWRXMLItem*& target)
{
    if (depth > 200)
        return;
    for (int i = 0; i < list.Count(); ++i) {
        TWRXMLItem* item = list.GetItem(i);
        (void)item->GetNodeName();
        (void)item->GetText();
        const int type = item->GetNodeType();
        if (!target && (type == beacon::XMLNodeElement || type == beacon::XMLNodeAttribute))
            target = item;
        if (type == beacon::XMLNodeElement) {
            walk(item->GetAttributes(), depth + 1, target);
            walk(item->GetChildren(), depth + 1, target);
        }
    }
}

// Saves the document; a save that succeeds must give a file that loads again.
void saveAndReload(TWRMainXML& document)
{
    try {
        document.Save();
    } catch (const beacon::AbortError&) {
        return;
    }
    TWRMainXML again;
    try {
        again.LoadFrom(document.FileName());
    } catch (const beacon::AbortError& e) {
        std::fprintf(stderr, "saved document does not load again: %s\n", qPrintable(e.message()));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    TWRMainXML document;
    try {
        document.LoadFromBytes(bytes, QStringLiteral("fuzz.xml"));
    } catch (const beacon::AbortError&) {
        return 0;
    }
    TWRXMLItem* target = nullptr;
    walk(document.GetItems(), 0, target);
    (void)document.FindPath(QStringLiteral("a/b"), false);
    document.SetFileName(scratchFolder() + QStringLiteral("/saved.xml"));
    saveAndReload(document);

    if (target) {
        // The value is the input's last bytes taken as Latin-1, so control characters come too.
        target->SetText(QString::fromLatin1(bytes.right(12)));
        saveAndReload(document);
    }
    try {
        document.SetEncoding(QStringLiteral("windows-1250"));
    } catch (const beacon::AbortError&) {
        return 0;
    }
    saveAndReload(document);
    return 0;
}
