// Fuzz target: the INI layer. The input is a settings file. What it holds is read through every
// reader, then one key is written and the file read again: every other section and key must come
// back as it was, and writing the same value a second time must leave every line as it is. The
// layer's own writer must write what the library's save writes for the same text and write.
#include "fuzzfiles.h"
#include "inifile.h"
#include "inifileorder.h"

#include <QMap>

namespace {

using Contents = QMap<QString, QMap<QString, QString>>;

Contents contentsOf(const beacon::IniFile& ini)
{
    Contents contents;
    for (const QString& section : ini.sections()) {
        QMap<QString, QString>& keys = contents[section.toLower()];
        for (const QString& key : ini.keys(section)) {
            keys[key.toLower()] = ini.readString(section, key);
            (void)ini.readInteger(section, key, 7);
            (void)ini.readBool(section, key, true);
        }
    }
    // Keys before the first header belong to the section without a name; "[]" names it too. It is
    // written without a header, so when it holds no key it is not in the file at all.
    if (contents.value(QString()).isEmpty())
        contents.remove(QString());
    return contents;
}

// The file's lines that hold something: the writer spaces sections with blank lines, and a
// section without name or keys ("[]") leaves only its spacing behind on the first save.
QList<QByteArray> fileLines(const QString& path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeIf([](const QByteArray& line) { return line.trimmed().isEmpty(); });
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace beacon::inifileorder;
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    if (text.isValidUtf8() && !SavedByLibrary(text)) {
        const std::vector<Setting> written{{"Fuzz", "FuzzWritten", "hodnota 1"}};
        FUZZ_CHECK(SavedText(text, Writer::InFileOrder, written) == SavedText(text, Writer::Library, written));
    }
    const QString path = writeScratchFile(QStringLiteral("fuzz.ini"), data, size);
    try {
        beacon::IniFile ini(path);
        Contents before = contentsOf(ini);
        // The first section gets a new key when there is one; else a section is added.
        const QString section = before.isEmpty() ? QStringLiteral("Fuzz") : ini.sections().first();
        const QString key = QStringLiteral("FuzzWritten");
        ini.writeString(section, key, QStringLiteral("hodnota 1"));
        const QList<QByteArray> saved = fileLines(path);

        beacon::IniFile again(path);
        Contents after = contentsOf(again);
        FUZZ_CHECK(after.value(section.toLower()).value(key.toLower()) == QStringLiteral("hodnota 1"));
        after[section.toLower()].remove(key.toLower());
        if (after.value(section.toLower()).isEmpty() && !before.contains(section.toLower()))
            after.remove(section.toLower());
        FUZZ_CHECK(after == before);

        again.writeString(section, key, QStringLiteral("hodnota 1"));
        FUZZ_CHECK(fileLines(path) == saved);
    } catch (const beacon::IniError&) {
    }
    return 0;
}
