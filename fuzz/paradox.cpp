// Fuzz target: Paradox table files, through the file layer (pxlib behind the check of the header
// against the file, our reader of the .MB file) and through the SQL engine over a folder. The
// input is one table file, or "PXMB", a four-byte little-endian length, that many bytes of table
// file and the rest as its .MB file. What reads must read whole: one record per record the header
// counts. Then a row is inserted: the insert either fails and leaves the file as it was, or the
// file reads again with one row more.
#include "db/paradox/paradoxdatabase.h"
#include "fuzzfiles.h"
#include "paradoxtable.h"

#include <QDir>

#include <cstring>

using namespace beacon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const QString& name : QDir(scratchFolder()).entryList(QDir::Files))
        QFile::remove(scratchFolder() + QLatin1Char('/') + name);
    size_t tableSize = size;
    const uint8_t* table = data;
    if (size >= 8 && std::memcmp(data, "PXMB", 4) == 0) {
        tableSize = std::min<size_t>(size - 8, size_t(data[4]) | size_t(data[5]) << 8 | size_t(data[6]) << 16 |
                                                   size_t(data[7]) << 24);
        table = data + 8;
        writeScratchFile(QStringLiteral("t.mb"), table + tableSize, size - 8 - tableSize);
    }
    const QString file = writeScratchFile(QStringLiteral("t.db"), table, tableSize);
    const QByteArray input(reinterpret_cast<const char*>(table), qsizetype(tableSize));

    int records = -1;
    bool warned = false;
    try {
        const paradox::TableContents contents = paradox::ReadTable(file);
        FUZZ_CHECK(int(contents.records.size()) == contents.header.RecordCount);
        for (const paradox::Record& record : contents.records)
            FUZZ_CHECK(record.size() == contents.header.Fields.size());
        records = contents.header.RecordCount;
        warned = !contents.warnings.isEmpty();
    } catch (const paradox::Error&) {
        // A refused file is the right outcome for most inputs.
    }

    bool inserted = false;
    try {
        ParadoxDatabase database(scratchFolder());
        const auto rows = database.Query(TZelStatement({QStringLiteral("SELECT * FROM t")}), ParadoxTypeRule::Table);
        FUZZ_CHECK(records >= 0 && rows->RecordCount() == records);
        database.ExecuteText(QStringLiteral("INSERT INTO t DEFAULT VALUES"));
        inserted = true;
    } catch (const AbortError&) {
        // Refused: the table is damaged, read-only, or the row does not suit it.
    }
    if (!inserted) {
        QFile again(file);
        FUZZ_CHECK(again.open(QIODevice::ReadOnly) && again.readAll() == input);
        return 0;
    }
    FUZZ_CHECK(!warned);
    const paradox::TableContents written = paradox::ReadTable(file);
    FUZZ_CHECK(int(written.records.size()) == records + 1);
    return 0;
}
