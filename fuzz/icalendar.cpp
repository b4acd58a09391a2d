// Fuzz target: iCalendar files (imported calendars). The input is a file. One that reads is
// written again: the written file must read, and write to the same bytes; its events are read as
// the import reads them (a refusal names what it cannot read). Each text value unescaped and
// escaped again must read back the same, its line breaks as CR LF.
#include "base/errors.h"
#include "calendar/exchange/icalendartree.h"
#include "calendar/exchange/importedevents.h"
#include "fuzzfiles.h"

using namespace beacon;

namespace {

// Every line break (CR LF, a lone CR or LF) is written as one escaped break and read back as CR LF.
QString lineBreaksAsLF(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
}

void checkTexts(const QDomElement& element)
{
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString text = UnescapeICalendarText(child.text());
        FUZZ_CHECK(lineBreaksAsLF(UnescapeICalendarText(EscapeICalendarText(text))) == lineBreaksAsLF(text));
        checkTexts(child);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<TWRMainXML> tree;
    try {
        tree = ParseICalendar(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const AbortError&) {
        return 0;
    }
    const QByteArray written = ICalendarBytes(*tree);
    std::unique_ptr<TWRMainXML> again;
    try {
        again = ParseICalendar(written);
    } catch (const AbortError& e) {
        std::fprintf(stderr, "the written file does not read: %s\n", qPrintable(e.message()));
        FUZZ_CHECK(false);
    }
    FUZZ_CHECK(ICalendarBytes(*again) == written);
    checkTexts(tree->DOM().documentElement());
    try {
        for (const ImportedEvent& event : EventsOfTree(tree->DOM().documentElement()))
            FUZZ_CHECK(event.to >= event.from);
    } catch (const AbortError&) {
    }
    return 0;
}
