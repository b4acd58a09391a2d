#pragma once
// What the workbook fuzz targets do with an input: read it as a workbook of one format and turn
// every cell of a corner of the sheet into text, so the values are used too. A refused file is
// the right outcome for most inputs.
#include "sheeterror.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

template <typename Reader>
int readWorkbook(const uint8_t* data, size_t size, const QString& name)
{
    try {
        const Reader reader(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), name);
        for (int row = 0; row < std::min(reader.rowCount(), 64); ++row)
            for (int column = 0; column < std::min(reader.columnCount(), 64); ++column)
                (void)reader.text(row, column);
    } catch (const beacon::sheets::SheetError&) {
    }
    return 0;
}
