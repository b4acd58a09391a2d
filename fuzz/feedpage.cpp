// Fuzz target: the pages of on-line calendar feeds (their entries' links and the link to the next
// page). The input is an XML document, read as a feed reads it (no external entities), as the page
// at a fixed https address. Properties:
// - a page gives at most one address per entry;
// - every address it gives that is http or https with a host is absolute;
// - any other address is refused by the fetcher before anything is sent.
#include "base/errors.h"
#include "calendar/exchange/feedimport.h"
#include "fuzzfiles.h"
#include "xml/xmldocument.h"

#include <QUrl>

using namespace beacon;

namespace {

bool IsWeb(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void CheckAddress(const QUrl& address)
{
    if (IsWeb(address)) {
        FUZZ_CHECK(!address.isRelative());
        return;
    }
    bool refused = false;
    try {
        FetchFeedDocument(address, FeedLimits{});
    } catch (const AbortError&) {
        refused = true;
    }
    FUZZ_CHECK(refused);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QUrl page(QStringLiteral("https://kalendar.example/feeds/a/b?page=2"));
    TWRMainXML document;
    document.RefuseExternalEntities();
    try {
        document.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), page.toString());
    } catch (const AbortError&) {
        return 0;
    }
    const QDomElement root = document.DOM().documentElement();
    if (root.isNull())
        return 0;
    const FeedPage read = ReadFeedPage(page, root);
    FUZZ_CHECK(read.entries.size() <= size_t(root.elementsByTagName(QStringLiteral("entry")).size()));
    for (const QUrl& address : read.entries)
        CheckAddress(address);
    if (!read.next.isEmpty())
        CheckAddress(read.next);
    return 0;
}
