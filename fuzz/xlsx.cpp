// Fuzz target: the .xlsx reader (zip container, relationships, styles, shared strings, the first sheet).
#include "sheeterror.h"
#include "xlsxreader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const beacon::sheets::XlsxReader reader(
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), QStringLiteral("fuzz.xlsx"));
        // Every cell's text of a corner of the sheet, so the values are used too.
        for (int row = 0; row < std::min(reader.rowCount(), 64); ++row)
            for (int column = 0; column < std::min(reader.columnCount(), 64); ++column)
                (void)reader.text(row, column);
    } catch (const beacon::sheets::SheetError&) {
        // A refused file is the right outcome for most inputs.
    }
    return 0;
}
