// Fuzz target: the .xls reader (compound file, workbook globals, the first sheet's records).
#include "sheettarget.h"
#include "xlsreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return readWorkbook<beacon::sheets::XlsReader>(data, size, QStringLiteral("fuzz.xls"));
}
