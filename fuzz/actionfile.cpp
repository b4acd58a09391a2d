// Fuzz target: the reader of action files. The input is an action file. One that reads is written
// back and saved; a save either refuses with AbortError or gives a file that reads again into the
// same script items (names, fields, breaks and children).
#include "base/errors.h"
#include "fuzzfiles.h"
#include "service/objects/addins.h"

namespace {

using beacon::objects::TPelFileScriptItem;
using beacon::objects::TPelObjectScriptList;

void describe(TPelObjectScriptList& list, int depth, QStringList& out)
{
    for (int i = 0; i < list.Count(); ++i) {
        auto* item = list.Script(i);
        QStringList line{QString::number(depth)};
        for (const auto& field : item->Fields)
            line << field->GetText();
        for (int number : std::as_const(item->Breaks))
            line << QString::number(number);
        out << line.join(u'|');
        describe(item->Children(), depth + 1, out);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    TPelFileScriptItem file(nullptr);
    try {
        file.LoadBytes(bytes);
    } catch (const beacon::AbortError&) {
        return 0;
    }
    QStringList before;
    describe(file.Scripts(), 0, before);
    (void)file.Scripts().FindByName(QStringLiteral("Events"));

    file.Document.SetFileName(scratchFolder() + QStringLiteral("/actions.xml"));
    try {
        file.SaveFile();
    } catch (const beacon::AbortError&) {
        return 0;
    }
    TPelFileScriptItem again(nullptr);
    try {
        again.LoadFile(file.Document.FileName());
    } catch (const beacon::AbortError& e) {
        std::fprintf(stderr, "a saved action file does not read again: %s\n", qPrintable(e.message()));
        std::abort();
    }
    QStringList after;
    describe(again.Scripts(), 0, after);
    if (after != before) {
        std::fprintf(stderr, "the action file changed on its way back:\n%s\n---\n%s\n", qPrintable(before.join(u'\n')),
                     qPrintable(after.join(u'\n')));
        std::abort();
    }
    return 0;
}
