// Fuzz target: the entry documents of on-line calendar feeds (dates, summary, description, place,
// repetition). The input is an XML document, read as a feed reads it (no external entities). An entry that reads
// gives an event that does not end before it starts, with a summary of at most 128 characters.
#include "base/errors.h"
#include "calendar/exchange/feedimport.h"
#include "fuzzfiles.h"
#include "xml/xmldocument.h"

#include <QUrl>

using namespace beacon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TWRMainXML document;
    document.RefuseExternalEntities();
    try {
        document.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                               QStringLiteral("https://kalendar.example/udalost/1"));
    } catch (const AbortError&) {
        return 0;
    }
    const QDomElement root = document.DOM().documentElement();
    if (root.isNull())
        return 0;
    try {
        const ImportedEvent event = FeedEntryEvent(QUrl(QStringLiteral("https://kalendar.example/udalost/1")), root);
        FUZZ_CHECK(event.to >= event.from);
        FUZZ_CHECK(event.subject.size() <= 128);
        FUZZ_CHECK(event.period >= 0);
    } catch (const AbortError&) {
    }
    return 0;
}
