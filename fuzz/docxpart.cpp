// Fuzz target: the main part of a Word package (word/document.xml) and the XML tree under it. The
// input is the part's XML; it is packed into a package with fixed content types and relationships
// (stored, not compressed) so the fuzzer works on the XML itself, and the package then goes
// through every operation on the document.
#include "storedzip.h"
#include "wordtarget.h"

namespace {

const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml\"/></Types>";
const char kRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

QByteArray package(const QByteArray& mainPart)
{
    return storedZip({{"[Content_Types].xml", QByteArray(kContentTypes)},
                      {"_rels/.rels", QByteArray(kRelationships)},
                      {"word/document.xml", mainPart}});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray zip = package(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    exerciseWordPackage(writeScratchFile(QStringLiteral("fuzz.dotx"), reinterpret_cast<const uint8_t*>(zip.constData()),
                                         size_t(zip.size())));
    return 0;
}
