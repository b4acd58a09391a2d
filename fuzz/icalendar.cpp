// Fuzz target: iCalendar files (imported calendars). The input is a file, read as the import reads
// it (leniently: what is damaged is left out and said) and strictly: the strict read fails exactly
// when the lenient one left something out, and otherwise gives the same file. What the lenient
// read keeps is written again: the written file must read strictly, and write to the same bytes;
// its events are read as the import reads them (an event it cannot read is left out and said).
// Each text value unescaped and escaped again must read back the same, its line breaks as CR LF.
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
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<TWRMainXML> tree;
    QStringList refused;
    try {
        tree = ParseICalendar(input, &refused);
    } catch (const AbortError&) {
        // No calendar in it at all: the strict read refuses it too.
        bool strict = true;
        try {
            ParseICalendar(input);
        } catch (const AbortError&) {
            strict = false;
        }
        FUZZ_CHECK(!strict);
        return 0;
    }
    const QByteArray written = ICalendarBytes(*tree);
    bool strictRead = true;
    try {
        const auto strict = ParseICalendar(input);
        FUZZ_CHECK(ICalendarBytes(*strict) == written);
    } catch (const AbortError&) {
        strictRead = false;
    }
    FUZZ_CHECK(strictRead == refused.isEmpty());
    std::unique_ptr<TWRMainXML> again;
    try {
        again = ParseICalendar(written);
    } catch (const AbortError& e) {
        std::fprintf(stderr, "the written file does not read: %s\n", qPrintable(e.message()));
        FUZZ_CHECK(false);
    }
    FUZZ_CHECK(ICalendarBytes(*again) == written);
    checkTexts(tree->DOM().documentElement());
    QStringList notices;
    for (const ImportedEvent& event : EventsOfTree(tree->DOM().documentElement(), &notices))
        FUZZ_CHECK(event.to >= event.from);
    return 0;
}
