// Fuzz target: the dBase table reader with its memo files. The input is a four-byte little-endian
// length, that many bytes of table file, and the rest as the memo file (offered under both memo
// extensions, so every memo layout is reached). Every value of the first records is read.
#include "dbferror.h"
#include "dbftable.h"
#include "fuzzfiles.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const size_t tableSize = std::min<size_t>(size - 4, size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 |
                                                            size_t(data[3]) << 24);
    const QString table = writeScratchFile(QStringLiteral("t.dbf"), data + 4, tableSize);
    writeScratchFile(QStringLiteral("t.dbt"), data + 4 + tableSize, size - 4 - tableSize);
    writeScratchFile(QStringLiteral("t.fpt"), data + 4 + tableSize, size - 4 - tableSize);
    try {
        beacon::dbf::DbfTable reader(table, beacon::dbf::DbfTable::Access::Read, QByteArray("windows-1250"));
        int records = 0;
        while (const auto record = reader.next()) {
            for (std::size_t i = 0; i < reader.fields().size(); ++i) {
                try {
                    (void)record->value(int(i));
                } catch (const beacon::dbf::DbfError&) {
                    // A damaged value; the others are read all the same.
                }
            }
            if (++records == 256)
                break;
        }
    } catch (const beacon::dbf::DbfError&) {
        // A refused file is the right outcome for most inputs.
    }
    return 0;
}
