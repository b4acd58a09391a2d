#include "calendar/exchange/importedevents.h"

#include "base/appcontext.h"
#include "calendar/engine/clock.h"
#include "calendar/exchange/icalendartree.h"
#include "calendar/exchange/storabletext.h"
#include "calendar/records/brackets.h"
#include "calendar/records/calendars.h"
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

// What one VEVENT gives: the series (or the one-time item), one-time items beside it, or nothing
// when its rule cannot be held.
struct Reading
{
    std::optional<ImportedEvent> main;
    std::vector<ImportedEvent> singles;
    bool skipped = false;
    QString uid;
    std::optional<ICalendarTime> recurrenceId;
    bool cancelled = false;
};

// The rule of the event read into it. Returns why the items cannot hold the rule (nothing when
// they can); `firstWeek` receives one-time starts the series needs before it.
class RuleReader
{
public:
    RuleReader(ImportedEvent& event, const QDomElement& start, const ICalendarTime& from, const ICalendarZones& zones)
        : m_event(event), m_start(start), m_from(from), m_zones(zones)
    {
    }

    std::optional<QString> Read(const QDomElement& rrule, std::vector<WallTime>& firstWeek);

private:
    std::optional<QString> FollowsLocalClock(qint64 endDay) const;
    std::optional<qint64> EndDay(const RecurrenceRule& rule, const QHash<QString, QString>& parts, int alreadyMade, bool& none) const;

    ImportedEvent& m_event;
    QDomElement m_start;
    ICalendarTime m_from;
    const ICalendarZones& m_zones;
};

// A start in a zone whose clock changes differ from the local ones (or in UTC) moves against the
// local clock, which the items' occurrences keep: such a series cannot be held.
std::optional<QString> RuleReader::FollowsLocalClock(qint64 endDay) const
{
    const QString value = ValueOf(m_start).trimmed();
    const QString tzid = TzidOf(m_start);
    if (m_from.dateOnly || (tzid.isEmpty() && !value.endsWith(u'Z')))
        return std::nullopt;
    const QString clock = value.mid(8);
    const qint64 firstDay = DayOfDate(QDate::fromString(value.left(8), QStringLiteral("yyyyMMdd")));
    const qint64 shift = m_from.time.Seconds() - WallTime::FromDay(firstDay).Seconds();
    // The offsets repeat yearly: a year of days (or the days up to the end) shows every change.
    for (qint64 day = firstDay + 1; day <= firstDay + 366 && day < endDay; ++day) {
        const auto local = ParseICSDateTime(FormatICSDate(day) + clock, tzid, &m_zones);
        if (local && local->time.Seconds() - WallTime::FromDay(day).Seconds() != shift)
            return QStringLiteral("začátek v pásmu %1 se vůči místnímu času posouvá se změnami letního času")
                .arg(tzid.isEmpty() ? QStringLiteral("UTC") : tzid);
    }
    return std::nullopt;
}

std::optional<qint64> RuleReader::EndDay(const RecurrenceRule& rule, const QHash<QString, QString>& parts, int alreadyMade,
                                         bool& none) const
{
    none = false;
    if (parts.contains(QStringLiteral("UNTIL"))) {
        const auto last = ParseICSDateTime(parts.value(QStringLiteral("UNTIL")));
        if (!last || last->time.Date().year() > kLastCalendarYear)
            return std::nullopt; // after the calendar's last year: no end
        // The day of the last start not after UNTIL is the last day; a date or a local midnight
        // counts its whole day.
        const qint64 day = last->time.Day();
        if (last->dateOnly || m_from.dateOnly || last->time.SecondOfDay() == 0 || last->time.SecondOfDay() >= m_event.from.SecondOfDay())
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
    if (const auto moving = FollowsLocalClock(wholeEnd.value_or(std::numeric_limits<qint64>::max())))
        return moving;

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

bool Removes(const ImportedEvent& event, WallTime start)
{
    return std::find(event.removedStarts.begin(), event.removedStarts.end(), start) != event.removedStarts.end()
           || std::find(event.removedDays.begin(), event.removedDays.end(), start.Day()) != event.removedDays.end();
}

void AddRemoved(ImportedEvent& event, const ICalendarTime& time)
{
    if (time.dateOnly)
        event.removedDays.push_back(time.time.Day());
    else
        event.removedStarts.push_back(RoundToHalfHour(time.time));
}

QString RuleText(const QDomElement& rrule)
{
    return QStringLiteral("RRULE:") + ValueOf(rrule).trimmed();
}

Reading ReadEvent(const QDomElement& element, const ICalendarZones& zones)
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
        to = from.time.AddSeconds(*length);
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

    for (const char* name : {"EXDATE"}) {
        for (const QDomElement& property : Children(element, QLatin1String(name))) {
            const auto times = ParseICSDateTimeList(ValueOf(property), TzidOf(property), &zones);
            if (!times)
                error.Fail(QStringLiteral("EXDATE \"%1\" není seznam dat").arg(ValueOf(property)));
            for (const ICalendarTime& time : *times)
                AddRemoved(event, time);
        }
    }

    std::vector<WallTime> singles;
    if (const QDomElement rrule = Child(element, QStringLiteral("RRULE")); !rrule.isNull() && !reading.recurrenceId) {
        if (!Child(element, QStringLiteral("EXRULE")).isNull()) {
            WriteLog(QStringLiteral("iCalendar import: \"%1\" se vynechává: EXRULE kalendář neumí (%2)").arg(event.subject, RuleText(rrule)));
            reading.skipped = true;
            return reading;
        }
        RuleReader reader(event, start, from, zones);
        if (const auto why = reader.Read(rrule, singles)) {
            WriteLog(QStringLiteral("iCalendar import: \"%1\" se vynechává, pravidlo %2 by se změnilo: %3").arg(event.subject, RuleText(rrule), *why));
            reading.skipped = true;
            return reading;
        }
    }
    const bool repeating = event.kind != RepeatKind::Once;
    // RDATE: further occurrences, unless the series makes them already.
    for (const QDomElement& property : Children(element, QStringLiteral("RDATE"))) {
        const auto times = ParseICSDateTimeList(ValueOf(property), TzidOf(property), &zones);
        if (!times)
            error.Fail(QStringLiteral("RDATE \"%1\" není seznam dat").arg(ValueOf(property)));
        for (const ICalendarTime& time : *times) {
            const WallTime at = time.dateOnly ? WallTime::FromDay(time.time.Day(), event.from.SecondOfDay()) : RoundToHalfHour(time.time);
            RecurrenceRule rule;
            rule.kind = repeating ? event.kind : RepeatKind::Once;
            rule.period = event.period;
            rule.details = event.details;
            rule.from = event.from;
            rule.to = event.to;
            rule.endDay = event.endDay;
            const DayResult made = NextOccurrence(rule, at.Day());
            if ((!made.occurrence || made.occurrence->from != at) && std::find(singles.begin(), singles.end(), at) == singles.end())
                singles.push_back(at);
        }
    }
    for (const WallTime single : singles)
        if (!Removes(event, single))
            reading.singles.push_back(SingleAt(event, single));
    // A series cut to its first week only, or a weekday rule left with one start: its one-time
    // items say it all.
    if (repeating || singles.empty())
        reading.main = event;
    if (reading.main && !repeating && Removes(event, event.from))
        reading.main.reset();
    return reading;
}

bool SameTime(const ICalendarTime& a, WallTime start)
{
    return a.dateOnly ? a.time.Day() == start.Day() : RoundToHalfHour(a.time) == start;
}

} // namespace

std::vector<ImportedEvent> EventsOfTree(const QDomElement& root)
{
    const ICalendarZones zones(root);
    std::vector<Reading> readings;
    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        if (child.tagName().compare(QLatin1String("VEVENT"), Qt::CaseInsensitive) == 0)
            readings.push_back(ReadEvent(child, zones));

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
        } else if (Reading& master = readings[*found]; master.skipped) {
            WriteLog(QStringLiteral("iCalendar import: \"%1\": výskyt vynechané opakované události se vynechává").arg(subject));
            change.main.reset();
            change.singles.clear();
        } else {
            if (master.main)
                AddRemoved(*master.main, *change.recurrenceId);
            std::erase_if(master.singles, [&](const ImportedEvent& single) { return SameTime(*change.recurrenceId, single.from); });
            if (master.main && master.main->kind == RepeatKind::Once && SameTime(*change.recurrenceId, master.main->from))
                master.main.reset();
        }
        if (change.cancelled) {
            change.main.reset();
            change.singles.clear();
        }
    }
    std::vector<ImportedEvent> events;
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

// One event as a new item of the calendar, in the caller's transaction.
void StoreEvent(TKobEvicalItem& calendar, const ImportedEvent& source, const QString& charset, qint64 expandFrom)
{
    ImportedEvent event = source;
    for (QString* text : {&event.subject, &event.description, &event.place}) {
        const QString storable = StorableText(*text, charset);
        if (storable != *text) {
            WriteLog(QStringLiteral("iCalendar import: znaky mimo znakovou sadu databáze nahrazeny: %1").arg(*text));
            *text = storable;
        }
    }
    TKobCalitmItem& item = *calendar.NewEvent();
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
    item.EndEdit();
    item.Validate();

    // Expanded from a year before the window shown (never its whole past), up to the day after its
    // first occurrence and its last exception; the views expand further.
    qint64 last = event.to.Day() + 1;
    if (event.kind != RepeatKind::Once) {
        item.SetExpansionStart(expandFrom);
        last = std::max(last, expandFrom + 1);
        for (const WallTime start : event.removedStarts)
            last = std::max(last, start.Day() + 1);
        for (const qint64 day : event.removedDays)
            last = std::max(last, day + 1);
    }
    calendar.GetEvents().SetRangeTo(WallTime::FromDay(last));
    item.Save();
    if (event.removedStarts.empty() && event.removedDays.empty())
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

} // namespace

int StoreEvents(TKobEvicalItem& calendar, const std::vector<ImportedEvent>& events, const ImportProgress& progress)
{
    if (!calendar.Connection())
        throw std::logic_error("StoreEvents: the calendar has no connection");
    TZelDBModel& model = *calendar.Connection();
    const QString charset = model.Charset;
    const TCalendarWindow window = calendar.Window();
    const qint64 expandFrom = (window.From ? window.From->Day() : CalendarNow().Day()) - 366;
    const int total = int(events.size());
    // The items made are dropped from the calendar's loaded events after every transaction, so a
    // large file does not keep them all; the window's events are read again at the end.
    const auto forget = [&] {
        calendar.SetRangeTo(window.To);
        calendar.GetEvents().ClearItems();
    };
    int stored = 0;
    try {
        for (int begin = 0; begin < total; begin += kImportBatch) {
            const int end = std::min(total, begin + kImportBatch);
            try {
                InBracket(model, [&] {
                    for (int i = begin; i < end; ++i)
                        StoreEvent(calendar, events[size_t(i)], charset, expandFrom);
                });
                stored += end - begin;
            } catch (const std::exception&) {
                if (model.InBracket())
                    throw; // the caller's transaction: it decides
                // The transaction is gone: each event again in one of its own, and the one that
                // fails is left out with its reason.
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
        calendar.ReloadEvents();
        throw;
    }
    calendar.ReloadEvents();
    if (progress && total == 0)
        progress(0, 0);
    return stored;
}

} // namespace beacon
