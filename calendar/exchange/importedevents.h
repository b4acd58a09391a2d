#pragma once
// What every import (an iCalendar tree, an own XML export, an on-line feed) makes of its source
// before anything is stored: the events, read and checked whole, then stored as new items of the
// calendar in one transaction. So a source that cannot be read, or a failure while storing, leaves
// the calendar as it was.
#include "calendar/engine/recurrence.h"

#include <QDomElement>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace beacon {

class TKobEvicalItem;
class TKobCalitmItem;

struct ImportedEvent
{
    QString subject;
    QString description;
    QString place;
    WallTime from;
    WallTime to;
    int kind = RepeatKind::Once;
    int period = 0;
    quint32 details = 0;
    std::optional<qint64> endDay; // `repend`, exclusive
};

// The events of an iCalendar tree's VEVENT elements (names looked up whatever their case).
// AbortError naming the event (its number and summary) and the value it could not read.
std::vector<ImportedEvent> EventsOfTree(const QDomElement& root);
// One VEVENT element.
ImportedEvent EventOf(const QDomElement& event);

// Makes `count` new items of the calendar in one transaction: each is made, filled by `fill`,
// validated and saved (which expands it); on any failure everything is rolled back, the calendar's
// loaded items are read again and the failure is passed on. Returns the count.
int StoreInOneTransaction(TKobEvicalItem& calendar, int count, const std::function<void(int index, TKobCalitmItem& item)>& fill);
int StoreEvents(TKobEvicalItem& calendar, const std::vector<ImportedEvent>& events);

} // namespace beacon
