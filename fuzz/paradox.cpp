// Fuzz target: Paradox table files, through the file layer (pxlib behind the check of the header
// against the file) and through the SQL engine over a folder. The input is one table file. What
// reads must read whole: one record per record the header counts. Then a row is inserted: the
// insert either fails and leaves the file as it was, or the file reads again with one row more.
#include "db/paradox/paradoxdatabase.h"
#include "fuzzfiles.h"
#include "paradoxtable.h"

#include <QDir>

using namespace beacon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const QString& name : QDir(scratchFolder()).entryList(QDir::Files))
        QFile::remove(scratchFolder() + QLatin1Char('/') + name);
    const QString file = writeScratchFile(QStringLiteral("t.db"), data, size);
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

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
