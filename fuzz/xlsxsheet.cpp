// Fuzz target: the sheet and shared strings of a workbook, the parts that grow with its data. The
// input is the sheet's XML, or the shared strings' XML, a zero byte and the sheet's XML; it is
// packed into a workbook with fixed relationships and styles (a date style at index 1), stored
// rather than compressed, so the fuzzer works on the XML itself and on what the reader makes of
// its cells.
#include "sheettarget.h"
#include "storedzip.h"
#include "xlsxreader.h"

namespace {

const char kRelationships[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
const char kWorkbook[] =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"List1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const char kWorkbookRelationships[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";
const char kStyles[] =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"46\"/></cellXfs></styleSheet>";
const char kStrings[] =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"2\" uniqueCount=\"2\">"
    "<si><t>první</t></si><si><r><t>druhý</t></r></si></sst>";

QByteArray package(const QByteArray& strings, const QByteArray& sheet)
{
    return storedZip({{"_rels/.rels", QByteArray(kRelationships)},
                      {"xl/workbook.xml", QByteArray(kWorkbook)},
                      {"xl/_rels/workbook.xml.rels", QByteArray(kWorkbookRelationships)},
                      {"xl/styles.xml", QByteArray(kStyles)},
                      {"xl/sharedStrings.xml", strings},
                      {"xl/worksheets/sheet1.xml", sheet}});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype zero = input.indexOf('\0');
    const QByteArray zip = zero < 0 ? package(QByteArray(kStrings), input) : package(input.left(zero), input.mid(zero + 1));
    return readWorkbook<beacon::sheets::XlsxReader>(reinterpret_cast<const uint8_t*>(zip.constData()), size_t(zip.size()),
                                                    QStringLiteral("fuzz.xlsx"));
}
