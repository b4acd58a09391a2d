#include "calendar/exchange/importedevents.h"

#include "base/appcontext.h"
#include "calendar/engine/clock.h"
#include "calendar/exchange/icalendartree.h"
#include "calendar/exchange/storabletext.h"
#include "calendar/records/brackets.h"
#include "calendar/records/calendars.h"
#include "calendar/records/itemwriter.h"
#include "calendar/records/occurrences.h"
#include "db/dbmodel.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>

namespace beacon {

namespace {

constexpr qsizetype kLineLength = 255; // the item's subject and place columns

QDomElement Child(const QDomElement& parent, const QString& name)
{
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        if (child.tagName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    return QDomElement();
}

std::vector<QDomElement> Children(const QDomElement& parent, const QString& name)
{
    std::vector<QDomElement> found;
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        if (child.tagName().compare(name, Qt::CaseInsensitive) == 0)
            found.push_back(child);
    return found;
}

// The value of a property as the file holds it (the text nodes only: a rule's parts are children).
QString ValueOf(const QDomElement& property)
{
    QString text;
    for (QDomNode node = property.firstChild(); !node.isNull(); node = node.nextSibling())
        if (node.isText() || node.isCDATASection())
            text += node.toCharacterData().data();
    return text;
}

QString TextOf(const QDomElement& event, const QString& name)
{
    return UnescapeICalendarText(ValueOf(Child(event, name)));
}

QString TzidOf(const QDomElement& property)
{
    return ICalendarParameter(property.attribute(QStringLiteral("attr")), QStringLiteral("TZID"));
}

class EventError
{
public:
    explicit EventError(const QString& subject) : m_subject(subject) {}
    [[noreturn]] void Fail(const QString& what) const
    {
        throw AbortError(QStringLiteral("Událost \"%1\": %2").arg(m_subject, what));
    }

private:
    QString m_subject;
};

ICalendarTime TimeOfProperty(const QDomElement& property, const ICalendarZones& zones, const EventError& error)
{
    const QString value = ValueOf(property).trimmed();
    const auto time = ParseICSDateTime(value, TzidOf(property), &zones);
    if (!time)
        error.Fail(QStringLiteral("%1 \"%2\" není datum a čas").arg(property.tagName(), value));
    return *time;
}

qint64 LastCalendarDay()
{
    return DayOfDate(QDate(kLastCalendarYear, 12, 31));
}

// Wall times as seconds since 1970 read as UTC fields, the zone tables' form.
constexpr qint64 kEpochDay = 25569; // 1 January 1970
qint64 EpochSeconds(WallTime wall)
{
    return wall.Seconds() - kEpochDay * WallTime::SecondsPerDay;
}
WallTime WallOfEpochSeconds(qint64 seconds)
{
    return WallTime::FromSeconds(seconds + kEpochDay * WallTime::SecondsPerDay);
}

// Occurrences compared by their instants are the same when they lie within a quarter of an hour
// (both sides are rounded to half hours).
constexpr qint64 kSameInstant = 15 * 60;
// A bounded series in another zone is held exactly with at most this many exceptions.
constexpr size_t kMostExceptions = 200;

// The end of an event that lasts a DURATION: its days on the calendar of the start's own clock
// (a day in UTC is 24 hours, a day in a zone or on the local clock the same wall time the next
// day), then its hours in real time (six hours across the spring change end seven hours later on
// the wall).
WallTime EndAfter(const ICalendarTime& from, const QString& tzid, const ICalendarZones& zones, const CalendarDuration& length)
{
    if (from.dateOnly)
        return from.time.AddDays(length.days).AddSeconds(length.seconds);
    if (!from.instant.isValid())
        return AddCalendarDuration(from.time, length.days, length.seconds);
    const int year = from.written.Date().year();
    const std::optional<ZoneOffsets> zone = tzid.isEmpty() ? std::optional<ZoneOffsets>(ZoneOffsets()) : OffsetsOfZone(tzid, &zones, year, year + 1);
    const qint64 days = zone ? zone->InstantOf(EpochSeconds(from.written.AddDays(length.days)))
                             : from.instant.toSecsSinceEpoch() + length.days * WallTime::SecondsPerDay;
    return WallTime::FromInstant(QDateTime::fromSecsSinceEpoch(days + length.seconds, QTimeZone::utc()));
}

// The clock an event's own times are read on: the wall clock of its zone for a start in UTC or in a
// zone the calendar knows (a rule's days and times are that zone's), else the local clock.
class EventClock
{
public:
    EventClock(const QDomElement& start, const ICalendarTime& from, const ICalendarZones& zones)
    {
        const int firstYear = from.time.Date().year();
        m_lastYear = std::min(kLastCalendarYear, std::max(firstYear, CalendarNow().Date().year()) + 30);
        m_local = ZoneOffsets::Local(firstYear, m_lastYear);
        if (from.dateOnly || !from.instant.isValid())
            return;
        const QString tzid = TzidOf(start);
        m_name = tzid.isEmpty() ? QStringLiteral("UTC") : tzid;
        m_zone = tzid.isEmpty() ? std::optional<ZoneOffsets>(ZoneOffsets()) : OffsetsOfZone(tzid, &zones, firstYear, m_lastYear);
    }

    bool Zoned() const { return m_zone.has_value(); }
    const QString& ZoneName() const { return m_name; }
    int LastYear() const { return m_lastYear; }
    const ZoneOffsets& Local() const { return m_local; }

    // A value on the event's clock: a time with an instant on the zone's wall clock, a floating one
    // or a date as written; on the local clock, the value's local wall time.
    WallTime Own(const ICalendarTime& time) const
    {
        if (!m_zone)
            return time.time;
        if (!time.instant.isValid())
            return time.written;
        const qint64 instant = time.instant.toSecsSinceEpoch();
        return WallOfEpochSeconds(instant + m_zone->OffsetAt(instant));
    }
    // The instant (seconds since 1970) of a wall time of the zone, and of the local clock.
    qint64 ZoneInstant(WallTime own) const { return m_zone->InstantOf(EpochSeconds(own)); }
    qint64 LocalInstant(WallTime local) const { return m_local.InstantOf(EpochSeconds(local)); }
    // The local wall time of an instant.
    WallTime LocalWall(qint64 instant) const { return WallOfEpochSeconds(instant + m_local.OffsetAt(instant)); }
    int OffsetDifference(qint64 instant) const { return m_local.OffsetAt(instant) - m_zone->OffsetAt(instant); }

private:
    std::optional<ZoneOffsets> m_zone;
    ZoneOffsets m_local;
    QString m_name;
    int m_lastYear = kLastCalendarYear;
};

RecurrenceRule RuleOf(const ImportedEvent& event)
{
    RecurrenceRule rule;
    rule.kind = event.kind;
    rule.period = event.period;
    rule.details = event.details;
    rule.from = event.from;
    rule.to = event.to;
    rule.endDay = event.endDay;
    return rule;
}

// What one VEVENT gives: the series (or the one-time item), one-time items beside it.
struct Reading
{
    std::optional<ImportedEvent> main;
    std::vector<ImportedEvent> singles;
    QString uid;
    std::optional<ICalendarTime> recurrenceId;
    bool cancelled = false;
    // A floating series: a UTC exception may name its occurrence by the floating time's digits.
    bool floating = false;
    // Occurrences of a series kept on the local clock that the zone puts elsewhere: the zone's
    // instant (seconds since 1970) to the stored start, so an exception naming the zone's time
    // finds its occurrence.
    QHash<qint64, WallTime> drifted;
};

// The rule of the event read into it, on the event's own clock. Returns why the items cannot hold
// the rule (nothing when they can); `firstWeek` receives one-time starts the series needs before it.
class RuleReader
{
public:
    RuleReader(ImportedEvent& event, const ICalendarTime& from, const EventClock& clock)
        : m_event(event), m_from(from), m_clock(clock)
    {
    }

    std::optional<QString> Read(const QDomElement& rrule, std::vector<WallTime>& firstWeek);
    // The rule became one-time items (its first week, or its first period only).
    bool BecameSingles() const { return m_becameSingles; }

private:
    std::optional<qint64> EndDay(const RecurrenceRule& rule, const QHash<QString, QString>& parts, int alreadyMade, bool& none) const;

    ImportedEvent& m_event;
    ICalendarTime m_from;
    const EventClock& m_clock;
    bool m_becameSingles = false;
};

std::optional<qint64> RuleReader::EndDay(const RecurrenceRule& rule, const QHash<QString, QString>& parts, int alreadyMade,
                                         bool& none) const
{
    none = false;
    if (parts.contains(QStringLiteral("UNTIL"))) {
        const auto until = ParseICSDateTime(parts.value(QStringLiteral("UNTIL")));
        if (!until || until->time.Date().year() > kLastCalendarYear)
            return std::nullopt; // after the calendar's last year: no end
        // The day of the last start not after UNTIL is the last day; a date or a midnight counts
        // its whole day.
        const WallTime last = m_clock.Own(*until);
        const qint64 day = last.Day();
        if (until->dateOnly || m_from.dateOnly || last.SecondOfDay() == 0 || last.SecondOfDay() >= m_event.from.SecondOfDay())
            return day + 1;
        return day;
    }
    if (parts.contains(QStringLiteral("COUNT"))) {
        const int count = parts.value(QStringLiteral("COUNT")).toInt() - alreadyMade;
        if (count < 1) {
            none = true;
            return std::nullopt;
        }
        return EndDayAfterCount(rule, count);
    }
    return std::nullopt;
}

std::optional<QString> RuleReader::Read(const QDomElement& rrule, std::vector<WallTime>& firstWeek)
{
    QHash<QString, QString> parts;
    for (QDomElement part = rrule.firstChildElement(); !part.isNull(); part = part.nextSiblingElement())
        parts.insert(part.tagName().toUpper(), ValueOf(part).trimmed().toUpper());
    static const QSet<QString> known{QStringLiteral("FREQ"),  QStringLiteral("INTERVAL"), QStringLiteral("COUNT"),
                                     QStringLiteral("UNTIL"), QStringLiteral("BYDAY"),    QStringLiteral("BYMONTHDAY"),
                                     QStringLiteral("BYMONTH"), QStringLiteral("WKST")};
    for (auto it = parts.cbegin(); it != parts.cend(); ++it)
        if (!known.contains(it.key()))
            return QStringLiteral("část %1 kalendář neumí").arg(it.key());
    if (parts.contains(QStringLiteral("UNTIL")) && parts.contains(QStringLiteral("COUNT")))
        return QStringLiteral("UNTIL i COUNT zároveň");
    const QString frequency = parts.value(QStringLiteral("FREQ"));
    static const QHash<QString, int> kinds{{QStringLiteral("DAILY"), RepeatKind::Daily},
                                           {QStringLiteral("WEEKLY"), RepeatKind::Weekly},
                                           {QStringLiteral("MONTHLY"), RepeatKind::Monthly},
                                           {QStringLiteral("YEARLY"), RepeatKind::Yearly}};
    if (!kinds.contains(frequency))
        return QStringLiteral("opakování FREQ=%1 kalendář neumí").arg(frequency);
    int kind = kinds.value(frequency);

    const qint64 firstDay = m_event.from.Day();
    const QDate first = m_event.from.Date();
    // An interval that reaches past the calendar's last year makes no second period.
    bool ok = false;
    qint64 interval = parts.contains(QStringLiteral("INTERVAL")) ? parts.value(QStringLiteral("INTERVAL")).toLongLong(&ok) : 1;
    if (!ok && parts.contains(QStringLiteral("INTERVAL")))
        interval = std::numeric_limits<qint64>::max();
    interval = std::max<qint64>(interval, 1);
    static const QHash<int, qint64> shortest{{RepeatKind::Daily, 1}, {RepeatKind::Weekly, 7}, {RepeatKind::Monthly, 28}, {RepeatKind::Yearly, 365}};
    const bool onePeriod = interval > (LastCalendarDay() - firstDay) / shortest.value(kind);

    // BYDAY as weekdays (no ordinal) or as one "n-th weekday".
    const QStringList byDay = parts.value(QStringLiteral("BYDAY")).split(u',', Qt::SkipEmptyParts);
    quint32 dayBits = 0;
    bool ordinals = false;
    for (const QString& code : byDay) {
        const int weekday = ICalendarWeekday(QStringView(code).right(2));
        if (!weekday)
            return QStringLiteral("BYDAY=%1 není den v týdnu").arg(code);
        if (code.size() > 2)
            ordinals = true;
        dayBits |= WeekdayBit(weekday);
    }
    const QString byMonthDay = parts.value(QStringLiteral("BYMONTHDAY"));
    const QString byMonth = parts.value(QStringLiteral("BYMONTH"));
    const bool sameMonthDay = byMonthDay.isEmpty() || byMonthDay == QString::number(first.day());
    const bool sameMonth = byMonth.isEmpty() || byMonth == QString::number(first.month());

    quint32 details = 0;
    switch (kind) {
    case RepeatKind::Daily:
        if (!byMonthDay.isEmpty() || !byMonth.isEmpty())
            return QStringLiteral("denní opakování omezené na dny nebo měsíce kalendář neumí");
        if (!byDay.isEmpty()) {
            if (ordinals || interval > 1)
                return QStringLiteral("denní opakování s BYDAY a intervalem kalendář neumí");
            kind = RepeatKind::Weekly; // every listed weekday of every week
            details = dayBits;
        }
        break;
    case RepeatKind::Weekly:
        if (ordinals || !byMonthDay.isEmpty() || !byMonth.isEmpty())
            return QStringLiteral("týdenní opakování omezené na dny v měsíci nebo měsíce kalendář neumí");
        details = dayBits ? dayBits : WeekdayBit(DayOfWeek(firstDay));
        break;
    case RepeatKind::Monthly:
        if (!byMonth.isEmpty())
            return QStringLiteral("měsíční opakování omezené na měsíce kalendář neumí");
        if (!byDay.isEmpty()) {
            const QString code = byDay.value(0);
            const int n = code.left(code.size() - 2).toInt();
            if (byDay.size() != 1 || !byMonthDay.isEmpty() || n < 1 || n > 5 || ICalendarWeekday(QStringView(code).right(2)) != DayOfWeek(firstDay)
                || NthWeekdayOfMonth(firstDay) != n)
                return QStringLiteral("měsíční opakování jinak než n-tý den v týdnu začátku kalendář neumí");
            details = RepeatBits::SameWeekdayOfMonth;
        } else {
            if (!sameMonthDay)
                return QStringLiteral("měsíční opakování v jiný den než den začátku kalendář neumí");
            details = RepeatBits::SameDayOfMonth;
        }
        break;
    case RepeatKind::Yearly:
        if (!byDay.isEmpty() || !sameMonthDay || !sameMonth)
            return QStringLiteral("roční opakování v jiný den než den začátku kalendář neumí");
        break;
    }
    RecurrenceRule rule;
    rule.kind = kind;
    rule.period = onePeriod ? 1 : int(std::min<qint64>(interval, 1'000'000));
    rule.details = details;
    rule.from = m_event.from;
    rule.to = m_event.to;
    bool noneAtAll = false;
    const std::optional<qint64> wholeEnd = EndDay(rule, parts, 0, noneAtAll);

    // Weeks counted from WKST: the items count them from the first day. The same when every
    // listed day of the first counted week is on or after the first day; else the first week's
    // occurrences are one-time items and the series starts with the next counted week.
    std::vector<WallTime> firstStarts;
    if (kind == RepeatKind::Weekly && (interval > 1 || onePeriod)) {
        const int weekStart = parts.contains(QStringLiteral("WKST")) ? ICalendarWeekday(parts.value(QStringLiteral("WKST"))) : 1;
        if (!weekStart)
            return QStringLiteral("WKST=%1 není den v týdnu").arg(parts.value(QStringLiteral("WKST")));
        const auto position = [&](int weekday) { return (weekday - weekStart + 7) % 7; };
        const int firstPosition = position(DayOfWeek(firstDay));
        bool cut = onePeriod;
        for (int weekday = 1; weekday <= 7; ++weekday)
            if ((details & WeekdayBit(weekday)) && position(weekday) < firstPosition)
                cut = true;
        if (cut) {
            const qint64 weekBegin = firstDay - firstPosition;
            for (qint64 day = firstDay; day < weekBegin + 7; ++day)
                if (details & WeekdayBit(DayOfWeek(day)))
                    firstStarts.push_back(WallTime::FromDay(day, m_event.from.SecondOfDay()));
            // With one period only the next counted week lies past the calendar (and 7 × such an
            // interval past any integer).
            qint64 next = onePeriod ? LastCalendarDay() + 1 : weekBegin + 7 * interval;
            while (!onePeriod && next < weekBegin + 7 * interval + 7 && !(details & WeekdayBit(DayOfWeek(next))))
                ++next;
            bool none = false;
            std::optional<qint64> end = EndDay(rule, parts, 0, none);
            // The first week's occurrences that the end leaves.
            if (parts.contains(QStringLiteral("COUNT")))
                firstStarts.resize(std::min<size_t>(firstStarts.size(), size_t(parts.value(QStringLiteral("COUNT")).toInt())));
            else if (end)
                std::erase_if(firstStarts, [&](WallTime start) { return start.Day() >= *end; });
            if (onePeriod || next > LastCalendarDay()) {
                firstWeek = firstStarts;
                m_event.kind = RepeatKind::Once;
                m_becameSingles = true;
                return std::nullopt;
            }
            rule.from = WallTime::FromDay(next, m_event.from.SecondOfDay());
            rule.to = rule.from.AddSeconds(m_event.to - m_event.from);
            if (parts.contains(QStringLiteral("COUNT"))) {
                end = EndDay(rule, parts, int(firstStarts.size()), none);
            } else if (end && *end <= next) {
                none = true;
            }
            firstWeek = firstStarts;
            if (none) {
                m_event.kind = RepeatKind::Once;
                m_becameSingles = true;
                return std::nullopt;
            }
            m_event.kind = kind;
            m_event.period = rule.period;
            m_event.details = details;
            m_event.from = rule.from;
            m_event.to = rule.to;
            m_event.endDay = end;
            return std::nullopt;
        }
    } else if (onePeriod) {
        // Only the first occurrence (as the items test it, so a weekday rule keeps its days).
        m_event.kind = RepeatKind::Once;
        return std::nullopt;
    }
    m_event.kind = kind;
    m_event.period = rule.period;
    m_event.details = details;
    m_event.endDay = wholeEnd;
    return std::nullopt;
}


// A one-time item of the event at another start, with its length.
ImportedEvent SingleAt(const ImportedEvent& event, WallTime start)
{
    ImportedEvent single = event;
    single.kind = RepeatKind::Once;
    single.period = 0;
    single.details = 0;
    single.endDay.reset();
    single.removedStarts.clear();
    single.removedDays.clear();
    single.to = start.AddSeconds(event.to - event.from);
    single.from = start;
    return single;
}

// Whether the event's exceptions take out an occurrence (a start in the hour the spring change
// skips is the time the clock shows for it, as stored).
bool Removes(const ImportedEvent& event, WallTime start)
{
    const WallTime shown = ExistingWallTime(start);
    return std::find(event.removedStarts.begin(), event.removedStarts.end(), shown) != event.removedStarts.end()
           || std::find(event.removedDays.begin(), event.removedDays.end(), start.Day()) != event.removedDays.end();
}

QString RuleText(const QDomElement& rrule)
{
    return rrule.tagName().toUpper() + u':' + ValueOf(rrule).trimmed();
}

// Whether the series (or the one-time item) and the one-time starts beside it make an occurrence
// starting at a time (any on the day, for a date).
bool Makes(const std::optional<ImportedEvent>& main, const std::vector<WallTime>& singles, WallTime start, bool wholeDay)
{
    const auto same = [&](WallTime other) {
        return wholeDay ? other.Day() == start.Day() : ExistingWallTime(other) == ExistingWallTime(start);
    };
    if (std::any_of(singles.begin(), singles.end(), same))
        return true;
    if (!main)
        return false;
    const RecurrenceRule rule = RuleOf(*main);
    if (rule.HasEnd() && *rule.endDay <= start.Day())
        return false;
    const DayResult made = NextOccurrence(rule, start.Day());
    return made.occurrence && same(made.occurrence->from);
}

// The start (or the day) an exception (EXDATE, RECURRENCE-ID) takes out: the occurrence at its
// time; for a series kept on the local clock, the stored start of the zone's occurrence it names;
// for a floating series, a UTC exception that names no occurrence at its instant takes the one at
// the time its digits write (as libical reads it). Nothing when it names no occurrence.
std::optional<ICalendarTime> Resolve(const Reading& reading, const std::vector<WallTime>& singles, const ICalendarTime& time)
{
    if (time.dateOnly)
        return Makes(reading.main, singles, time.time, true) ? std::optional<ICalendarTime>(time) : std::nullopt;
    ICalendarTime at = time;
    at.time = RoundToHalfHour(time.time);
    if (time.instant.isValid()) {
        if (const auto drifted = reading.drifted.constFind(time.instant.toSecsSinceEpoch()); drifted != reading.drifted.constEnd())
            at.time = *drifted;
    }
    if (Makes(reading.main, singles, at.time, false))
        return at;
    if (reading.floating && time.instant.isValid()) {
        ICalendarTime written = time;
        written.time = RoundToHalfHour(time.written);
        if (Makes(reading.main, singles, written.time, false))
            return written;
    }
    return std::nullopt;
}

void AddRemoved(ImportedEvent& event, const ICalendarTime& time)
{
    if (time.dateOnly)
        event.removedDays.push_back(time.time.Day());
    else
        event.removedStarts.push_back(ExistingWallTime(RoundToHalfHour(time.time)));
}

// A note on an event stored otherwise than its file says: the first line of its description, the
// log, and the import's notices.
void AddNote(ImportedEvent& event, const QString& note, QStringList* notices)
{
    const QString text = QStringLiteral("Pozn. importu: ") + note;
    event.description = event.description.isEmpty() ? text : text + QStringLiteral("\r\n\r\n") + event.description;
    WriteLog(QStringLiteral("iCalendar import: \"%1\": %2").arg(event.subject, note));
    if (notices)
        notices->append(QStringLiteral("\"%1\": %2").arg(event.subject, note));
}

// A series held on its zone's clock, as the items hold it on the local clock.
struct LocalSeries
{
    enum class Fit { Exact, Drifting, None } fit = Fit::None;
    ImportedEvent event;                  // the series on the local clock
    std::vector<WallTime> removedStarts;  // its occurrences the zone does not have
    std::vector<WallTime> singles;        // the zone's occurrences it does not have
    QHash<qint64, WallTime> drifted;      // a drifting series: the zone's instant to the stored start
    WallTime firstDrift;                  // a drifting series: its first occurrence the zone puts elsewhere
};

// The rotation of weekday bits by a number of days (a series moved to the next day runs on the
// next weekdays).
quint32 ShiftedWeekdays(quint32 details, qint64 days)
{
    quint32 shifted = details & ~RepeatBits::Weekdays;
    for (int weekday = 1; weekday <= 7; ++weekday)
        if (details & WeekdayBit(weekday))
            shifted |= WeekdayBit(int(((weekday - 1 + days) % 7 + 7) % 7) + 1);
    return shifted;
}

// The series on the local clock that starts at the local time of the zone's first occurrence,
// compared occurrence by occurrence with the zone's own (from the first occurrence to its end or
// three decades on): the same instants everywhere (a zone whose clock changes when the local one
// does, a zone whose changes the series never meets), or differing only on some occurrences.
LocalSeries ToLocalClock(const ImportedEvent& own, const EventClock& clock)
{
    LocalSeries result;
    const RecurrenceRule zoneRule = RuleOf(own);
    const qint64 lastDay = std::min(LastCalendarDay(), DayOfDate(QDate(clock.LastYear(), 12, 31)));
    const bool bounded = zoneRule.HasEnd() && *zoneRule.endDay - 1 <= lastDay;
    const qint64 horizon = bounded ? *zoneRule.endDay - 1 : lastDay;
    const std::vector<Occurrence> zone = Expand(zoneRule, zoneRule.FirstDay(), horizon).occurrences;
    std::vector<qint64> zoneInstants;
    zoneInstants.reserve(zone.size());
    for (const Occurrence& o : zone)
        zoneInstants.push_back(clock.ZoneInstant(o.from));
    const qint64 firstInstant = zoneInstants.empty() ? clock.ZoneInstant(zoneRule.from) : zoneInstants.front();

    RecurrenceRule local = zoneRule;
    local.from = RoundToHalfHour(zoneRule.from.AddSeconds(clock.OffsetDifference(firstInstant)));
    local.to = local.from.AddSeconds(zoneRule.Length());
    const qint64 dayShift = local.FirstDay() - zoneRule.FirstDay();
    if (local.kind == RepeatKind::Weekly)
        local.details = ShiftedWeekdays(local.details, dayShift);
    if (local.endDay)
        local.endDay = *local.endDay + dayShift;
    const std::vector<Occurrence> made = Expand(local, local.FirstDay(), horizon + dayShift + 1).occurrences;
    std::vector<qint64> localInstants;
    localInstants.reserve(made.size());
    for (const Occurrence& o : made)
        localInstants.push_back(clock.LocalInstant(o.from));
    // The zone's occurrences end with the day after the horizon.
    const qint64 horizonEnd = clock.ZoneInstant(WallTime::FromDay(horizon + 1));
    result.event = own;
    result.event.from = local.from;
    result.event.to = local.to;
    result.event.details = local.details;
    result.event.endDay = local.endDay;

    bool paired = true; // every occurrence has its counterpart, perhaps at another time
    bool exact = true;
    for (size_t k = 0; k < std::max(zone.size(), made.size()); ++k) {
        if (k >= zone.size()) {
            if (localInstants[k] < horizonEnd)
                paired = exact = false;
            continue;
        }
        if (k >= made.size()) {
            paired = exact = false;
            continue;
        }
        if (std::llabs(localInstants[k] - zoneInstants[k]) > kSameInstant) {
            if (exact)
                result.firstDrift = made[k].from;
            exact = false;
            result.drifted.insert(zoneInstants[k], made[k].from);
        }
    }
    if (exact) {
        result.fit = LocalSeries::Fit::Exact;
        result.drifted.clear();
        return result;
    }
    if (bounded) {
        // Whole: the local series with its occurrences the zone lacks taken out and the zone's it
        // lacks added.
        const auto near = [](const std::vector<qint64>& sorted, qint64 instant) {
            const auto at = std::lower_bound(sorted.begin(), sorted.end(), instant - kSameInstant);
            return at != sorted.end() && *at <= instant + kSameInstant;
        };
        std::vector<qint64> zoneSorted = zoneInstants;
        std::vector<qint64> localSorted;
        for (size_t k = 0; k < made.size(); ++k)
            if (localInstants[k] < horizonEnd)
                localSorted.push_back(localInstants[k]);
        std::sort(zoneSorted.begin(), zoneSorted.end());
        std::sort(localSorted.begin(), localSorted.end());
        for (size_t k = 0; k < made.size(); ++k)
            if (localInstants[k] < horizonEnd && !near(zoneSorted, localInstants[k]))
                result.removedStarts.push_back(ExistingWallTime(made[k].from));
        for (size_t k = 0; k < zone.size(); ++k)
            if (!near(localSorted, zoneInstants[k]))
                result.singles.push_back(RoundToHalfHour(clock.LocalWall(zoneInstants[k])));
        if (result.removedStarts.size() + result.singles.size() <= kMostExceptions) {
            result.fit = LocalSeries::Fit::Exact;
            result.drifted.clear();
            return result;
        }
        result.removedStarts.clear();
        result.singles.clear();
    }
    result.fit = paired ? LocalSeries::Fit::Drifting : LocalSeries::Fit::None;
    return result;
}

Reading ReadEvent(const QDomElement& element, const ICalendarZones& zones, QStringList* notices)
{
    Reading reading;
    ImportedEvent event;
    event.subject = TextOf(element, QStringLiteral("SUMMARY"));
    if (event.subject.trimmed().isEmpty())
        event.subject = QStringLiteral("no subject");
    event.description = TextOf(element, QStringLiteral("DESCRIPTION"));
    event.place = TextOf(element, QStringLiteral("LOCATION"));
    // The item keeps 255 characters of a subject and of a place.
    for (QString* text : {&event.subject, &event.place}) {
        if (text->size() > kLineLength) {
            WriteLog(QStringLiteral("iCalendar import: text zkrácen na %1 znaků: %2").arg(kLineLength).arg(*text));
            text->truncate(kLineLength);
        }
    }
    const EventError error(event.subject);
    reading.uid = ValueOf(Child(element, QStringLiteral("UID"))).trimmed();
    reading.cancelled = ValueOf(Child(element, QStringLiteral("STATUS"))).trimmed().compare(QLatin1String("CANCELLED"), Qt::CaseInsensitive) == 0;
    if (const QDomElement id = Child(element, QStringLiteral("RECURRENCE-ID")); !id.isNull())
        reading.recurrenceId = TimeOfProperty(id, zones, error);

    const QDomElement start = Child(element, QStringLiteral("DTSTART"));
    if (start.isNull())
        error.Fail(QStringLiteral("chybí DTSTART"));
    const ICalendarTime from = TimeOfProperty(start, zones, error);
    WallTime to = from.time;
    if (const QDomElement end = Child(element, QStringLiteral("DTEND")); !end.isNull()) {
        to = TimeOfProperty(end, zones, error).time;
    } else if (const QDomElement duration = Child(element, QStringLiteral("DURATION")); !duration.isNull()) {
        const auto length = ParseICSDuration(ValueOf(duration));
        if (!length)
            error.Fail(QStringLiteral("DURATION \"%1\" není délka").arg(ValueOf(duration)));
        to = EndAfter(from, TzidOf(start), zones, *length);
    } else if (from.dateOnly) {
        to = from.time.AddDays(1);
    }
    // Half hours, but never shorter than the event: a quarter of an hour from 10:00 ends at 10:30.
    const qint64 length = std::max<qint64>(0, to - from.time);
    event.from = RoundToHalfHour(from.time);
    event.to = std::max(event.from, RoundToHalfHour(to));
    if (event.to - event.from < length) {
        const qint64 halves = (length + WallTime::SecondsPerHalfHour - 1) / WallTime::SecondsPerHalfHour;
        event.to = event.from.AddSeconds(halves * WallTime::SecondsPerHalfHour);
    }
    if (event.to == event.from && event.from.SecondOfDay() == 0)
        event.to = event.from.AddDays(1);
    // A tree kept as XML has not been through the text reader's check of the years, and a long
    // DURATION can carry the end past them.
    for (const WallTime time : {event.from, event.to}) {
        if (time.Date().year() < kFirstCalendarYear || time.Date().year() > kLastCalendarYear)
            error.Fail(QStringLiteral("termín %1 je mimo roky %2 až %3, které kalendář vede")
                           .arg(time.Date().toString(QStringLiteral("d.M.yyyy")))
                           .arg(kFirstCalendarYear)
                           .arg(kLastCalendarYear));
    }

    std::vector<WallTime> singles;
    bool mainBecameSingles = false;
    reading.floating = !from.dateOnly && !from.instant.isValid();
    QDomElement rrule = Child(element, QStringLiteral("RRULE"));
    if (!rrule.isNull() && !reading.recurrenceId) {
        const EventClock clock(start, from, zones);
        // The rule's days and times are those of the start's zone.
        ImportedEvent own = event;
        if (clock.Zoned()) {
            own.from = RoundToHalfHour(clock.Own(from));
            own.to = own.from.AddSeconds(event.to - event.from);
        }
        RuleReader reader(own, from, clock);
        std::vector<WallTime> ownSingles;
        std::optional<QString> why;
        if (const QDomElement exrule = Child(element, QStringLiteral("EXRULE")); !exrule.isNull()) {
            why = QStringLiteral("EXRULE kalendář neumí");
            rrule = exrule;
        } else {
            why = reader.Read(rrule, ownSingles);
        }
        if (why) {
            AddNote(event, QStringLiteral("opakování %1 kalendář neumí (%2), uložen je jen první výskyt.").arg(RuleText(rrule), *why), notices);
        } else {
            mainBecameSingles = reader.BecameSingles();
            for (const WallTime single : ownSingles)
                singles.push_back(clock.Zoned() ? RoundToHalfHour(clock.LocalWall(clock.ZoneInstant(single))) : single);
            if (!clock.Zoned() || own.kind == RepeatKind::Once) {
                const WallTime localFrom = event.from;
                event = own;
                if (clock.Zoned()) {
                    event.from = localFrom;
                    event.to = localFrom.AddSeconds(own.to - own.from);
                }
            } else {
                LocalSeries local = ToLocalClock(own, clock);
                switch (local.fit) {
                case LocalSeries::Fit::Exact:
                    event = local.event;
                    event.removedStarts = local.removedStarts;
                    singles.insert(singles.end(), local.singles.begin(), local.singles.end());
                    break;
                case LocalSeries::Fit::Drifting:
                    event = local.event;
                    reading.drifted = local.drifted;
                    AddNote(event,
                            QStringLiteral("opakování v časovém pásmu %1 je uloženo v místním čase; ve dnech, kdy se změna "
                                           "letního času v pásmu a zde liší (poprvé %2), začíná výskyt v jiný čas než v pásmu.")
                                .arg(clock.ZoneName(), local.firstDrift.Date().toString(QStringLiteral("d.M.yyyy"))),
                            notices);
                    break;
                case LocalSeries::Fit::None:
                    AddNote(event,
                            QStringLiteral("opakování %1 v časovém pásmu %2 nejde vést v místním čase, uložen je jen první výskyt.")
                                .arg(RuleText(rrule), clock.ZoneName()),
                            notices);
                    break;
                }
            }
        }
    }
    // RDATE: further occurrences, unless the series makes them already; the start stays one.
    const std::optional<ImportedEvent> series = mainBecameSingles ? std::nullopt : std::optional<ImportedEvent>(event);
    for (const QDomElement& property : Children(element, QStringLiteral("RDATE"))) {
        const auto times = ParseICSDateTimeList(ValueOf(property), TzidOf(property), &zones);
        if (!times)
            error.Fail(QStringLiteral("RDATE \"%1\" není seznam dat").arg(ValueOf(property)));
        for (const ICalendarTime& time : *times) {
            const WallTime at = time.dateOnly ? WallTime::FromDay(time.time.Day(), event.from.SecondOfDay()) : RoundToHalfHour(time.time);
            if (!Makes(series, singles, at, false))
                singles.push_back(at);
        }
    }
    if (!mainBecameSingles)
        reading.main = event;
    // EXDATE: the occurrences it names are taken out; one that names none is said in the log.
    std::vector<ICalendarTime> removals;
    for (const QDomElement& property : Children(element, QStringLiteral("EXDATE"))) {
        const auto times = ParseICSDateTimeList(ValueOf(property), TzidOf(property), &zones);
        if (!times)
            error.Fail(QStringLiteral("EXDATE \"%1\" není seznam dat").arg(ValueOf(property)));
        for (const ICalendarTime& time : *times) {
            if (const auto removed = Resolve(reading, singles, time)) {
                removals.push_back(*removed);
            } else {
                WriteLog(QStringLiteral("iCalendar import: \"%1\": EXDATE %2 nepatří žádnému ukládanému výskytu, nic se neruší")
                             .arg(event.subject, ValueOf(property).trimmed()));
            }
        }
    }
    for (const ICalendarTime& removed : removals)
        AddRemoved(event, removed);
    for (const WallTime single : singles)
        if (!Removes(event, single))
            reading.singles.push_back(SingleAt(event, single));
    if (reading.main) {
        reading.main->removedStarts = event.removedStarts;
        reading.main->removedDays = event.removedDays;
        if (reading.main->kind == RepeatKind::Once && Removes(*reading.main, reading.main->from))
            reading.main.reset();
    }
    return reading;
}

} // namespace

std::vector<ImportedEvent> EventsOfTree(const QDomElement& root, QStringList* notices)
{
    const ICalendarZones zones(root);
    std::vector<Reading> readings;
    readings.reserve(size_t(root.childNodes().size()));
    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName().compare(QLatin1String("VEVENT"), Qt::CaseInsensitive) != 0)
            continue;
        if (!notices) {
            readings.push_back(ReadEvent(child, zones, notices));
            continue;
        }
        // An event that cannot be read is left out and said; the others are read.
        try {
            readings.push_back(ReadEvent(child, zones, notices));
        } catch (const AbortError& e) {
            WriteLog(QStringLiteral("iCalendar import: ") + e.message());
            notices->append(e.message() + QStringLiteral(" Událost se neimportuje."));
        }
    }

    // A moved or cancelled occurrence (RECURRENCE-ID) replaces that occurrence of its series.
    QHash<QString, size_t> masters;
    for (size_t i = 0; i < readings.size(); ++i)
        if (!readings[i].recurrenceId && !readings[i].uid.isEmpty())
            masters.insert(readings[i].uid, i);
    for (Reading& change : readings) {
        if (!change.recurrenceId)
            continue;
        const auto found = masters.constFind(change.uid);
        const QString subject = change.main ? change.main->subject : QString();
        if (found == masters.constEnd()) {
            WriteLog(QStringLiteral("iCalendar import: \"%1\": opakování s UID %2 v souboru není, výskyt se importuje samostatně").arg(subject, change.uid));
        } else {
            Reading& master = readings[*found];
            std::vector<WallTime> starts;
            for (const ImportedEvent& single : master.singles)
                starts.push_back(single.from);
            if (const auto removed = Resolve(master, starts, *change.recurrenceId)) {
                if (master.main)
                    AddRemoved(*master.main, *removed);
                const auto same = [&](WallTime start) {
                    return removed->dateOnly ? start.Day() == removed->time.Day()
                                             : ExistingWallTime(start) == ExistingWallTime(removed->time);
                };
                std::erase_if(master.singles, [&](const ImportedEvent& single) { return same(single.from); });
                if (master.main && master.main->kind == RepeatKind::Once && same(master.main->from))
                    master.main.reset();
            } else {
                WriteLog(QStringLiteral("iCalendar import: \"%1\": RECURRENCE-ID %2 nepatří žádnému ukládanému výskytu opakování")
                             .arg(subject, change.recurrenceId->written.Date().toString(QStringLiteral("d.M.yyyy"))));
            }
        }
        if (change.cancelled) {
            change.main.reset();
            change.singles.clear();
        }
    }
    std::vector<ImportedEvent> events;
    events.reserve(readings.size());
    for (Reading& reading : readings) {
        if (reading.main)
            events.push_back(std::move(*reading.main));
        for (ImportedEvent& single : reading.singles)
            events.push_back(std::move(single));
    }
    return events;
}

int StoreInOneTransaction(TKobEvicalItem& calendar, int count, const std::function<void(int index, TKobCalitmItem& item)>& fill)
{
    if (!calendar.Connection())
        throw std::logic_error("StoreInOneTransaction: the calendar has no connection");
    TZelDBModel& model = *calendar.Connection();
    const TCalendarWindow window = calendar.Window();
    try {
        InBracket(model, [&] {
            for (int i = 0; i < count; ++i) {
                TKobCalitmItem* item = calendar.NewEvent();
                fill(i, *item);
                item->EndEdit();
                try {
                    item->Validate();
                } catch (const AbortError& e) {
                    throw AbortError(QStringLiteral("Událost č. %1: %2").arg(i + 1).arg(e.message()));
                }
                // Expanded up to the day after its first occurrence; the views expand further.
                if (const std::optional<WallTime> to = item->To())
                    calendar.GetEvents().SetRangeTo(to->AddDays(1));
                item->Save();
            }
        });
    } catch (...) {
        // The loaded items hold rows that were rolled back.
        calendar.SetRangeTo(window.To);
        calendar.ReloadEvents();
        throw;
    }
    calendar.SetRangeTo(window.To);
    return count;
}

namespace {

// The event with its texts made storable in the database's character set.
ImportedEvent StorableEvent(const ImportedEvent& source, const QString& charset)
{
    ImportedEvent event = source;
    for (QString* text : {&event.subject, &event.description, &event.place}) {
        const QString storable = StorableText(*text, charset);
        if (storable != *text) {
            WriteLog(QStringLiteral("iCalendar import: znaky mimo znakovou sadu databáze nahrazeny: %1").arg(*text));
            *text = storable;
        }
    }
    return event;
}

// The event's values set on a new item, through the item's rules as a user's entry.
void FillItem(TKobCalitmItem& item, const ImportedEvent& event)
{
    item.FieldByName(QStringLiteral("i_subjec"))->SetText(event.subject);
    item.FieldByName(QStringLiteral("i_descpt"))->SetText(event.description);
    item.FieldByName(QStringLiteral("i_wheris"))->SetText(event.place);
    SetTime(item.FieldByName(QStringLiteral("i_platod")), event.from);
    SetTime(item.FieldByName(QStringLiteral("i_platdo")), event.to);
    item.FieldByName(QStringLiteral("i_reptyp"))->SetAsInteger(event.kind);
    if (event.period > 0)
        item.FieldByName(QStringLiteral("i_repper"))->SetAsInteger(event.period);
    item.FieldByName(QStringLiteral("i_repdet"))->SetAsInteger(int(event.details));
    if (event.endDay)
        SetTime(item.FieldByName(QStringLiteral("i_repend")), WallTime::FromDay(*event.endDay));
}

// Whether the event's occurrences stay as the expansion of its saved item makes them.
bool KeepsItsExpansion(const ImportedEvent& event)
{
    return event.removedStarts.empty() && event.removedDays.empty();
}

// The first day the first expansion does not reach: the day after the event's first occurrence
// and its last exception; a series at least a day past the day its expansion begins on.
qint64 ExpansionEnd(const ImportedEvent& event, qint64 expandFrom)
{
    qint64 last = event.to.Day() + 1;
    if (event.kind == RepeatKind::Once)
        return last;
    for (const WallTime start : event.removedStarts)
        last = std::max(last, start.Day() + 1);
    for (const qint64 day : event.removedDays)
        last = std::max(last, day + 1);
    return std::max(last, expandFrom + 1);
}

// One event as a new item of the calendar, in the caller's transaction, made, saved and expanded
// as a record.
void StoreEvent(TKobEvicalItem& calendar, const ImportedEvent& source, const QString& charset, qint64 expandFrom)
{
    const ImportedEvent event = StorableEvent(source, charset);
    TKobCalitmItem& item = *calendar.NewEvent();
    FillItem(item, event);
    item.EndEdit();
    item.Validate();

    // Expanded from a year before the window shown, up to the day after its first occurrence and
    // its last exception; the views expand further, also back into the past. Its exceptions before
    // that day stay with the item, so a look back makes no occurrence on them.
    if (event.kind != RepeatKind::Once) {
        std::vector<qint64> past;
        for (const WallTime start : event.removedStarts) {
            if (start.Day() < expandFrom)
                past.push_back(start.Day());
        }
        for (const qint64 day : event.removedDays) {
            if (day < expandFrom)
                past.push_back(day);
        }
        item.SetExpansionStart(expandFrom);
        if (!past.empty())
            item.SetExceptionDays(past);
    }
    calendar.GetEvents().SetRangeTo(WallTime::FromDay(ExpansionEnd(event, expandFrom)));
    item.Save();
    if (KeepsItsExpansion(event))
        return;
    TKobCalpolList& occurrences = item.GetOccurrences();
    for (int i = 0; i < occurrences.Count();) {
        TKobCalpolItem* occurrence = occurrences.GetOccurrence(i);
        const std::optional<WallTime> from = occurrence->From();
        if (from && Removes(event, *from)) {
            TKobCalitmItem::DeleteOccurrence(item, *occurrence, OccurrenceScope::ThisOne);
            if (occurrences.Count() > i && occurrences.GetOccurrence(i) == occurrence)
                ++i; // kept in the list as deleted
        } else {
            ++i;
        }
    }
}

// An event whose occurrences stay as its expansion makes them, written by the writer: the same
// rows as StoreEvent.
void WriteEvent(TKobCalitmWriter& writer, const ImportedEvent& source, const QString& charset, qint64 expandFrom)
{
    const ImportedEvent event = StorableEvent(source, charset);
    writer.Write(
        [&](TKobCalitmItem& item) {
            FillItem(item, event);
            if (event.kind != RepeatKind::Once)
                item.SetExpansionStart(expandFrom);
        },
        WallTime::FromDay(ExpansionEnd(event, expandFrom)));
}

} // namespace

int StoreEvents(TKobEvicalItem& calendar, const std::vector<ImportedEvent>& events, const ImportProgress& progress, EventStore how)
{
    if (!calendar.Connection())
        throw std::logic_error("StoreEvents: the calendar has no connection");
    TZelDBModel& model = *calendar.Connection();
    const QString charset = model.Charset;
    const TCalendarWindow window = calendar.Window();
    const qint64 expandFrom = (window.From ? window.From->Day() : CalendarNow().Day()) - 366;
    const int total = int(events.size());
    // The items made one by one are dropped from the calendar's loaded events after every
    // transaction, so a large file does not keep them all; loaded events are read again at the end
    // (events not loaded are read with the new items on first use).
    const auto forget = [&] {
        calendar.SetRangeTo(window.To);
        if (calendar.EventsLoaded())
            calendar.GetEvents().ClearItems();
    };
    const auto readAgain = [&] {
        if (calendar.EventsLoaded())
            calendar.ReloadEvents();
    };
    // Made on the first event it writes: it reads the calendar's colour, group and default
    // reminders once for the whole file.
    std::unique_ptr<TKobCalitmWriter> writer;
    const auto store = [&](const ImportedEvent& event) {
        if (how == EventStore::Bulk && KeepsItsExpansion(event)) {
            if (!writer)
                writer = std::make_unique<TKobCalitmWriter>(calendar);
            WriteEvent(*writer, event, charset, expandFrom);
        } else {
            StoreEvent(calendar, event, charset, expandFrom);
        }
    };
    int stored = 0;
    try {
        for (int begin = 0; begin < total; begin += kImportBatch) {
            const int end = std::min(total, begin + kImportBatch);
            try {
                InBracket(model, [&] {
                    for (int i = begin; i < end; ++i)
                        store(events[size_t(i)]);
                });
                stored += end - begin;
            } catch (const std::exception&) {
                if (model.InBracket())
                    throw; // the caller's transaction: it decides
                // The transaction is gone: each event again in one of its own, item by item, and
                // the one that fails is left out with its reason.
                forget();
                for (int i = begin; i < end; ++i) {
                    try {
                        InBracket(model, [&] { StoreEvent(calendar, events[size_t(i)], charset, expandFrom); });
                        ++stored;
                    } catch (const std::exception& e) {
                        WriteLog(QStringLiteral("iCalendar import: událost č. %1 \"%2\" se nepodařilo uložit, vynechává se: %3")
                                     .arg(i + 1)
                                     .arg(events[size_t(i)].subject, ErrorText(e)));
                        forget();
                    }
                }
            }
            forget();
            if (progress)
                progress(end, total);
        }
    } catch (...) {
        readAgain();
        throw;
    }
    readAgain();
    if (progress && total == 0)
        progress(0, 0);
    return stored;
}

} // namespace beacon
