// Fuzz target: the .xlsx reader (zip container, relationships, styles, shared strings, the first sheet).
#include "sheettarget.h"
#include "xlsxreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return readWorkbook<beacon::sheets::XlsxReader>(data, size, QStringLiteral("fuzz.xlsx"));
}
