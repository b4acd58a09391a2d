#pragma once
// Calendars filled from an on-line XML feed: pages of "entry" elements, each linking (a "link" of
// type "text/html") to an entry document with the event's dates, summary, description, place and
// repetition; a "link" with rel "next" leads to the next page.
//
// Addresses come from outside (the user, the calendar's stored address, the feed itself), so only
// http and https are fetched, relative links are taken against their page, a page already read
// ends the paging, and the number of pages and entries is bounded. Every document must arrive
// within the time limit and stay under the size limit. The whole feed is fetched and read before
// anything is stored, and its events are stored in one transaction: a feed that fails anywhere
// (network, server, size, time, content) leaves the calendar as it was and names the cause.
//
// Fetching runs a local event loop of the calling thread (a worker's or the main one).
#include "calendar/exchange/importedevents.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace beacon {

class TKobEvicalItem;

struct FeedLimits
{
    int timeoutMs = 30000;               // for each document, from the request to its last byte
    qint64 maxBytes = 4 * 1024 * 1024;   // for each document
    int maxPages = 200;
    int maxEntries = 20000;
};

// One document of the address: AbortError for another scheme, a failure, an HTTP error status, a
// document over the size limit or one that does not arrive in time.
QByteArray FetchFeedDocument(const QUrl& address, const FeedLimits& limits);

// The event of an entry document (the document element), fetched from the address. AbortError
// naming the address for dates it cannot read.
ImportedEvent FeedEntryEvent(const QUrl& address, const QDomElement& root);

// What one page of a feed (the document element) fetched from the address gives: the addresses of
// its entries' documents (an entry's first "link" of type "text/html", resolved against the page;
// an entry without one is left out) and of the next page (the first "link" with rel "next"; empty
// when there is none).
struct FeedPage
{
    std::vector<QUrl> entries;
    QUrl next;
};
FeedPage ReadFeedPage(const QUrl& page, const QDomElement& root);

// The events of the feed at the address, every page and entry fetched and read.
std::vector<ImportedEvent> ReadFeed(const QString& address, const FeedLimits& limits = {});

// New items in the calendar from the feed (the user must be allowed to create items in it).
// Returns how many.
int ImportFeed(TKobEvicalItem& calendar, const QString& address, const FeedLimits& limits = {});

} // namespace beacon
