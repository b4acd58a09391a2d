// Fuzz target: the dBase table reader with its memo files. The input is a four-byte little-endian
// length, that many bytes of table file, and the rest as the memo file (offered under both memo
// extensions, so every memo layout is reached). Every value of the first records is read.
#include "dbferror.h"
#include "dbftable.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {

void WriteFile(const QString& path, const char* data, qsizetype size)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    if (size < 4 || !folder.isValid())
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const size_t tableSize = std::min<size_t>(size - 4, size_t(uint8_t(bytes[0])) | size_t(uint8_t(bytes[1])) << 8 |
                                                            size_t(uint8_t(bytes[2])) << 16 | size_t(uint8_t(bytes[3])) << 24);
    const QString table = folder.filePath(QStringLiteral("t.dbf"));
    WriteFile(table, bytes + 4, qsizetype(tableSize));
    WriteFile(folder.filePath(QStringLiteral("t.dbt")), bytes + 4 + tableSize, qsizetype(size - 4 - tableSize));
    WriteFile(folder.filePath(QStringLiteral("t.fpt")), bytes + 4 + tableSize, qsizetype(size - 4 - tableSize));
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
