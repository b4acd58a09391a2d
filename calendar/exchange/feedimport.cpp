/*
 * Reads an on-line XML feed page by page over http or https and turns each entry's linked document
 * into an ImportedEvent, then hands the whole list to StoreEvents. ImportFeed checks the user's
 * rights, then ReadFeed follows the "next" links, counting pages and entries against FeedLimits
 * and stopping at a page it has already read. Each page and each entry document goes through
 * Document, which fetches the bytes with FetchFeedDocument and parses them. ReadFeedPage pulls the
 * entry and next-page addresses out of a page, and FeedEntryEvent maps an entry's elements onto
 * the event's fields. Every failure goes through FeedFailed, so the caller sees one AbortError
 * that names the address.
 */
#include "calendar/exchange/feedimport.h"

#include "base/appcontext.h"
#include "calendar/exchange/calendarexchange.h"
#include "calendar/exchange/icalendartree.h"
#include "xml/xmldocument.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>
#include <QTimer>

namespace beacon {

namespace {

// The message carries the address in its display form and the reason. Being noreturn, it can end
// any branch, including ones inside a lambda or a catch block.
[[noreturn]] void FeedFailed(const QUrl& address, const QString& why)
{
    throw AbortError(QStringLiteral("On-line kalendář nelze načíst (%1): %2").arg(address.toDisplayString(), why));
}

// The scheme is compared in lowercase, so "HTTPS" passes. The URL must also be valid and have a
// non-empty host. The same test is applied to the first address and to every redirect target.
bool IsWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Gives the first child element with that name, or a null element. Calls on a null element give
// null or empty results, so chains such as Child(Child(root, a), b).text() yield an empty string
// when any level is missing.
QDomElement Child(const QDomElement& parent, const QString& name)
{
    return parent.firstChildElement(name);
}

// Serialises the element with its own tags. An indent of -1 keeps the markup without added
// whitespace, so the description is stored as the feed wrote it.
QString Markup(const QDomElement& element)
{
    QString text;
    QTextStream stream(&text);
    element.save(stream, -1);
    return text;
}

// The document belongs to the caller. A parse error is rethrown with the address in the message,
// and a document without a root element fails here, so callers can use documentElement() without
// checking it.
std::unique_ptr<TWRMainXML> Document(const QUrl& address, const FeedLimits& limits)
{
    const QByteArray bytes = FetchFeedDocument(address, limits);
    auto document = std::make_unique<TWRMainXML>();
    // This is set before the bytes are loaded so that it applies to this parse of data fetched
    // from outside.
    document->RefuseExternalEntities();
    try {
        document->LoadFromBytes(bytes, address.toDisplayString());
    } catch (const AbortError& e) {
        FeedFailed(address, e.message());
    }
    if (document->DOM().documentElement().isNull())
        FeedFailed(address, QStringLiteral("dokument je prázdný"));
    return document;
}

} // namespace

// The summary's html text is cut to 128 characters. The dates value holds the start and end split
// at '/' or ':'. For example, "20240301T093000/20240301T110000" gives the parts "20240301T093000"
// and "20240301T110000", so the event runs 09:30 to 11:00 before rounding.
ImportedEvent FeedEntryEvent(const QUrl& address, const QDomElement& root)
{
    ImportedEvent event;
    event.subject = Child(Child(root, QStringLiteral("summary")), QStringLiteral("html")).text().left(128);
    const QString dates = Child(Child(root, QStringLiteral("dates")), QStringLiteral("value")).text();
    static const QRegularExpression separators(QStringLiteral("[/:]"));
    const QStringList parts = dates.split(separators, Qt::SkipEmptyParts);
    // parts.value() gives an empty string for a missing part, and ParseCompactDateTime refuses
    // that, so a value with only one date fails the entry.
    const std::optional<WallTime> start = ParseCompactDateTime(parts.value(0));
    const std::optional<WallTime> end = ParseCompactDateTime(parts.value(1));
    if (!start || !end)
        FeedFailed(address, QStringLiteral("událost \"%1\" nemá platné datum od a do (\"%2\")").arg(event.subject, dates));
    const QDomElement description = Child(Child(root, QStringLiteral("description")), QStringLiteral("html"));
    // The description is kept as markup with its tags. An empty html element, in either its
    // open/close or self-closing form, compared in lowercase, leaves the description unset.
    if (!description.isNull()) {
        const QString markup = Markup(description).trimmed();
        const QString lower = markup.toLower();
        if (lower != QLatin1String("<html></html>") && lower != QLatin1String("<html/>"))
            event.description = markup;
    }
    event.place = Child(Child(root, QStringLiteral("location")), QStringLiteral("value")).text();
    event.from = RoundToHalfHour(*start);
    event.to = RoundToHalfHour(*end);
    // A first-start value moves the event to that start and keeps the length between the rounded
    // from and to. A negative length becomes zero. For example, rounded 10:00 to 11:30 is 5400 s,
    // so a first start on another day at 10:00 gives 10:00 to 11:30 on that day.
    if (const QDomElement first = Child(Child(root, QStringLiteral("first-start")), QStringLiteral("value")); !first.isNull()) {
        const std::optional<WallTime> firstStart = ParseCompactDateTime(first.text());
        if (!firstStart)
            FeedFailed(address, QStringLiteral("událost \"%1\" nemá platný první začátek").arg(event.subject));
        const qint64 length = event.to - event.from;
        event.from = RoundToHalfHour(*firstStart);
        event.to = event.from.AddSeconds(std::max<qint64>(length, 0));
    }
    // This holds even without a first-start element: an end before the start becomes a zero-length
    // event at the start.
    event.to = std::max(event.to, event.from);
    if (const QDomElement rule = Child(root, QStringLiteral("rrule")); !rule.isNull()) {
        const QString frequency = rule.attribute(QStringLiteral("freq")).toUpper();
        static const QStringList kinds{QStringLiteral("DAILY"), QStringLiteral("WEEKLY"), QStringLiteral("MONTHLY"),
                                       QStringLiteral("YEARLY")};
        // The position in the list is added to RepeatKind::Daily. The mapping therefore needs
        // Weekly, Monthly and Yearly to follow Daily in this order.
        if (const qsizetype kind = kinds.indexOf(frequency); kind >= 0) {
            event.kind = RepeatKind::Daily + int(kind);
            // A missing, non-numeric, zero or negative interval becomes 1, because toInt gives 0
            // for text it cannot read.
            event.period = std::max(1, rule.attribute(QStringLiteral("interval")).toInt());
            if (event.kind == RepeatKind::Weekly) {
                // codes[weekday - 1] pairs Monday with 1 up to Sunday with 7. byday is searched
                // for each code as a substring, so "MO,WE" sets Monday and Wednesday.
                static const char* const codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
                const QString byDay = rule.attribute(QStringLiteral("byday")).toUpper();
                for (int weekday = 1; weekday <= 7; ++weekday)
                    if (byDay.contains(QLatin1String(codes[weekday - 1])))
                        event.details |= WeekdayBit(weekday);
                // A weekly rule that names no day repeats on the weekday of the (possibly moved)
                // start.
                if (!(event.details & RepeatBits::Weekdays))
                    event.details |= WeekdayBit(DayOfWeek(event.from.Day()));
            } else if (event.kind == RepeatKind::Monthly) {
                event.details |= RepeatBits::SameDayOfMonth;
            }
            if (const QString until = rule.attribute(QStringLiteral("until")); !until.isEmpty()) {
                const std::optional<WallTime> last = ParseCompactDateTime(until);
                if (!last)
                    FeedFailed(address, QStringLiteral("událost \"%1\" nemá platný konec opakování").arg(event.subject));
                event.endDay = last->Day(); // no occurrence on that day
            }
        } else {
            // The event keeps the kind it was built with, and no other rule field is set, so it is
            // stored without this repetition.
            WriteLog(QStringLiteral("Feed: \"%1\" se opakuje po \"%2\", což kalendář neumí").arg(event.subject, frequency));
        }
    }
    return event;
}

// The fetch is synchronous: a local event loop runs until the reply finishes or stop() aborts it.
// Redirects are limited to five, and the policy refuses ones that are less safe. Size is checked
// against both the announced Content-Length and the bytes received so far. Time is bounded by the
// request's transfer timeout and by a single-shot deadline timer.
QByteArray FetchFeedDocument(const QUrl& address, const FeedLimits& limits)
{
    if (!IsWebAddress(address))
        FeedFailed(address, QStringLiteral("lze načítat jen adresy http a https"));
    QNetworkAccessManager network;
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(limits.timeoutMs);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QString failure;
    QByteArray body;
    // Only the first reason is kept, because the abort that follows makes the reply report its own
    // error. That later error must not replace the real cause.
    const auto stop = [&](const QString& why) {
        if (failure.isEmpty())
            failure = why;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
        if (!IsWebAddress(target))
            stop(QStringLiteral("přesměrování na adresu, která není http ani https"));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() > limits.maxBytes)
            stop(QStringLiteral("dokument je větší než %1 bajtů").arg(limits.maxBytes));
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limits.maxBytes)
            stop(QStringLiteral("dokument je větší než %1 bajtů").arg(limits.maxBytes));
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop,
                     [&] { stop(QStringLiteral("server neodpověděl do %1 s").arg(limits.timeoutMs / 1000.0)); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(limits.timeoutMs);
    // The loop is entered only while the reply is unfinished. If finished had already been
    // emitted, exec() would have nothing left to quit it.
    if (!reply->isFinished())
        loop.exec();
    deadline.stop();
    // Bytes that arrived after the last readyRead are collected, and the total is checked again. A
    // body that ends exactly over the limit is still refused.
    if (failure.isEmpty()) {
        body += reply->readAll();
        if (body.size() > limits.maxBytes)
            failure = QStringLiteral("dokument je větší než %1 bajtů").arg(limits.maxBytes);
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // When no reason is recorded, a cancelled operation comes from the request's own transfer
    // timeout, so it is reported as the time limit.
    if (failure.isEmpty() && reply->error() == QNetworkReply::OperationCanceledError)
        failure = QStringLiteral("server neodpověděl do %1 s").arg(limits.timeoutMs / 1000.0);
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = status >= 400 ? QStringLiteral("server odpověděl chybou %1").arg(status) : reply->errorString();
    // The reply is deleted before any throw while its manager still exists, so neither a failure
    // nor a success leaves it behind.
    delete reply;
    if (!failure.isEmpty())
        FeedFailed(address, failure);
    return body;
}

// Each entry's title is written to the log. Only the first "link" of type text/html counts, even
// if it resolves to nothing. Relative hrefs are resolved against the page's address.
FeedPage ReadFeedPage(const QUrl& page, const QDomElement& root)
{
    FeedPage read;
    for (QDomElement entry = root.firstChildElement(QStringLiteral("entry")); !entry.isNull();
         entry = entry.nextSiblingElement(QStringLiteral("entry"))) {
        WriteLog(Child(entry, QStringLiteral("title")).text());
        for (QDomElement l = entry.firstChildElement(QStringLiteral("link")); !l.isNull(); l = l.nextSiblingElement(QStringLiteral("link"))) {
            if (l.attribute(QStringLiteral("type")) == QLatin1String("text/html")) {
                if (const QUrl link = page.resolved(QUrl(l.attribute(QStringLiteral("href")))); !link.isEmpty())
                    read.entries.push_back(link);
                break;
            }
        }
    }
    // Only the page element's own "link" children are looked at. Links inside entries never give
    // the next page.
    for (QDomElement l = root.firstChildElement(QStringLiteral("link")); !l.isNull(); l = l.nextSiblingElement(QStringLiteral("link"))) {
        if (l.attribute(QStringLiteral("rel")) == QLatin1String("next")) {
            read.next = page.resolved(QUrl(l.attribute(QStringLiteral("href"))));
            break;
        }
    }
    return read;
}

// fromUserInput turns a bare host such as "example.org/feed" into a full URL. An empty or blank
// address is refused before anything is fetched.
std::vector<ImportedEvent> ReadFeed(const QString& address, const FeedLimits& limits)
{
    std::vector<ImportedEvent> events;
    QSet<QUrl> visited;
    QUrl page = QUrl::fromUserInput(address.trimmed());
    if (address.trimmed().isEmpty())
        throw AbortError(QStringLiteral("Není zadána adresa on-line kalendáře."));
    int entries = 0;
    // An empty next address ends the loop after the last page.
    while (page.isValid() && !page.isEmpty()) {
        if (visited.contains(page))
            break; // a "next" link back to a page already read
        // The cap is checked before the page is recorded. With maxPages 200, pages 1 to 200 are
        // read, and a 201st distinct page fails the whole feed.
        if (visited.size() >= limits.maxPages)
            FeedFailed(page, QStringLiteral("kalendář má víc než %1 stránek").arg(limits.maxPages));
        visited.insert(page);
        const std::unique_ptr<TWRMainXML> feed = Document(page, limits);
        const FeedPage read = ReadFeedPage(page, feed->DOM().documentElement());
        for (const QUrl& link : read.entries) {
            // The entry count runs across all pages. With maxEntries 20000, the 20001st entry
            // fails the feed before its document is fetched.
            if (++entries > limits.maxEntries)
                FeedFailed(page, QStringLiteral("kalendář má víc než %1 událostí").arg(limits.maxEntries));
            WriteLog(link.toDisplayString());
            const std::unique_ptr<TWRMainXML> document = Document(link, limits);
            events.push_back(FeedEntryEvent(link, document->DOM().documentElement()));
        }
        page = read.next;
    }
    return events;
}

// Rights are checked before any network traffic, and every entry is read before StoreEvents is
// called. A feed that fails while being read therefore stores nothing.
int ImportFeed(TKobEvicalItem& calendar, const QString& address, const FeedLimits& limits)
{
    CheckCanCreateIn(calendar);
    const std::vector<ImportedEvent> events = ReadFeed(address, limits);
    return StoreEvents(calendar, events);
}

} // namespace beacon
