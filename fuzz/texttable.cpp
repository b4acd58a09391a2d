// Fuzz target: a text table (NATIVE-TXT) read and written through its model. The input is a
// two-byte little-endian length and that many bytes of definition file, again a length and the
// row file, and the rest as the memo file. Every value of every row is read; then a row of empty
// values is inserted: the insert either fails and leaves every file as it was, or the table reads
// again with one row more.
#include "db/connectiontypes.h"
#include "db/texttables/txtmodel.h"
#include "fuzzfiles.h"

#include <QDir>
#include <map>

using namespace beacon;

namespace {

std::map<QString, QByteArray> Snapshot()
{
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(scratchFolder()).entryList(QDir::Files)) {
        QFile file(scratchFolder() + QLatin1Char('/') + name);
        if (file.open(QIODevice::ReadOnly))
            files[name] = file.readAll();
    }
    return files;
}

// Every row of the table with every column; -1 when the table cannot be read.
int ReadAll(TZelDBModel& model)
{
    try {
        std::unique_ptr<TZelFields> fields = model.GetTableFields(QStringLiteral("t"));
        TZelSelector selector(&model);
        for (const auto& field : *fields)
            selector.SelectFields.AddField(field->Name(), field->Kind());
        selector.FromTables.AddField(QStringLiteral("t"), zft_string);
        selector.Execute();
        return selector.Rows.Count();
    } catch (const AbortError&) {
        return -1;
    }
}

size_t TakePart(const uint8_t*& data, size_t& size)
{
    if (size < 2)
        return 0;
    const size_t length = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
    data += 2;
    size -= 2;
    return length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (RegisterNativeTxt(), true);
    (void)registered;
    for (const QString& name : QDir(scratchFolder()).entryList(QDir::Files))
        QFile::remove(scratchFolder() + QLatin1Char('/') + name);
    const size_t definition = TakePart(data, size);
    writeScratchFile(QStringLiteral("t.def"), data, definition);
    data += definition, size -= definition;
    const size_t rows = TakePart(data, size);
    writeScratchFile(QStringLiteral("t.txt"), data, rows);
    data += rows, size -= rows;
    writeScratchFile(QStringLiteral("t.big"), data, size);

    std::unique_ptr<TZelDBModel> model;
    try {
        model = OpenModel(QStringLiteral("NATIVE-TXT"), scratchFolder(), QString(), QString());
    } catch (const AbortError&) {
        return 0;
    }
    const int before = ReadAll(*model);
    const std::map<QString, QByteArray> files = Snapshot();
    bool inserted = false;
    try {
        std::unique_ptr<TZelFields> fields = model->GetTableFields(QStringLiteral("t"));
        model->Insert(*fields, QStringLiteral("t"));
        inserted = true;
    } catch (const AbortError&) {
        FUZZ_CHECK(Snapshot() == files);
    }
    if (inserted && before >= 0) {
        std::unique_ptr<TZelDBModel> again = OpenModel(QStringLiteral("NATIVE-TXT"), scratchFolder(), QString(), QString());
        FUZZ_CHECK(ReadAll(*again) == before + 1);
    }
    return 0;
}
