/*
 * Reads iCalendar bytes into an XML tree (TWRMainXML) and writes such a tree back as iCalendar,
 * with helpers for the values the import and export need. ForEachICalendarLine undoes folding on
 * the raw bytes and hands numbered logical lines to TreeReader. TreeReader nests BEGIN/END blocks
 * as elements and makes each property an element holding its raw value, with the parameters in the
 * "attr" attribute and RRULE/EXRULE parts as child elements. It also checks VEVENT times,
 * durations and rule numbers as each line arrives, either stopping at the first damage or leaving
 * damaged components out and listing them. ICalendarZones and ZoneOffsets turn a TZID into a
 * sorted list of UTC offset changes, which ParseICSDateTime uses to turn wall times into instants.
 * WriteICalendarLines and ICalendarBytes reverse the tree into lines and fold them.
 */
#include "calendar/exchange/icalendartree.h"

#include "base/appcontext.h"
#include "base/errors.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

namespace beacon {

namespace {

// This attribute holds the property's parameter text, meaning everything in the name part after
// the first ';'. The reader sets it and the writer appends it back after the name.
const QString kAttr = QStringLiteral("attr");

// Components written as BEGIN/END blocks.
bool IsComponent(const QString& upperName)
{
    static const QSet<QString> names{QStringLiteral("VCALENDAR"), QStringLiteral("VTIMEZONE"), QStringLiteral("DAYLIGHT"),
                                     QStringLiteral("STANDARD"),  QStringLiteral("VEVENT"),    QStringLiteral("VALARM"),
                                     QStringLiteral("VTODO"),     QStringLiteral("VJOURNAL"),  QStringLiteral("VFREEBUSY")};
    return names.contains(upperName);
}

// Components that only a calendar holds.
bool IsCalendarComponent(const QString& upperName)
{
    static const QSet<QString> names{QStringLiteral("VEVENT"), QStringLiteral("VTODO"), QStringLiteral("VJOURNAL"),
                                     QStringLiteral("VFREEBUSY"), QStringLiteral("VTIMEZONE")};
    return names.contains(upperName);
}

// Properties whose value is a list of NAME=value parts.
bool IsRule(const QString& upperName)
{
    // Only these properties get their value split into part elements. Other values stay as one
    // text.
    return upperName == QLatin1String("RRULE") || upperName == QLatin1String("EXRULE");
}

// A line the reader cannot take: the message names it; the lenient reader keeps what it says.
class DamagedLine : public AbortError
{
public:
    DamagedLine(const ICalendarLine& line, const QString& what)
        : AbortError(QStringLiteral("Chybný soubor iCalendar, řádek %1: %2\r\n%3").arg(line.number).arg(what, line.text.left(200))),
          number(line.number), reason(what)
    {
    }
    int number;
    QString reason;
};

[[noreturn]] void Damaged(const ICalendarLine& line, const QString& what)
{
    throw DamagedLine(line, what);
}

// The index of the colon that ends name and parameters: the first outside double quotes.
qsizetype ValueColon(const QString& text)
{
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"')
            quoted = !quoted;
        else if (c == u':' && !quoted)
            return i;
    }
    return -1;
}

// Parameters split at ";" outside quotes.
QStringList SplitParameters(const QString& attr)
{
    QStringList parts;
    QString part;
    bool quoted = false;
    for (const QChar c : attr) {
        if (c == u'"')
            quoted = !quoted;
        if (c == u';' && !quoted) {
            parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part;
    return parts;
}

// Empty text is not a number, so a COUNT or INTERVAL with no value is refused.
bool AllDigits(QStringView text)
{
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return !text.isEmpty();
}

// The year is taken from the wall time after any zone conversion, and the check is inclusive at
// both ends.
bool InCalendarRange(const ICalendarTime& time)
{
    const int year = time.time.Date().year();
    return year >= kFirstCalendarYear && year <= kLastCalendarYear;
}

[[noreturn]] void OutOfRange(const ICalendarLine& line, const QString& value)
{
    Damaged(line, QStringLiteral("datum \"%1\" je mimo roky %2 až %3, které kalendář vede").arg(value).arg(kFirstCalendarYear).arg(kLastCalendarYear));
}

void CheckTime(const ICalendarLine& line, const QDomElement& property, const QString& value)
{
    // No zone table of the file is passed here, so a TZID is checked through the zones the system
    // knows, or the time is read as a wall time.
    const auto time = ParseICSDateTime(value.trimmed(), ICalendarParameter(property.attribute(kAttr), QStringLiteral("TZID")));
    if (!time)
        Damaged(line, QStringLiteral("datum a čas \"%1\" nejsou ve tvaru RRRRMMDD nebo RRRRMMDDTHHMMSS").arg(value.trimmed()));
    if (!InCalendarRange(*time))
        OutOfRange(line, value.trimmed());
}

void CheckTimeList(const ICalendarLine& line, const QDomElement& property, const QString& value)
{
    // In messages the whole list is cut to 100 characters. Each value is checked, and one bad or
    // out-of-range date refuses the line.
    const auto times = ParseICSDateTimeList(value, ICalendarParameter(property.attribute(kAttr), QStringLiteral("TZID")));
    if (!times)
        Damaged(line, QStringLiteral("\"%1\" není seznam dat ve tvaru RRRRMMDD nebo RRRRMMDDTHHMMSS").arg(value.trimmed().left(100)));
    for (const ICalendarTime& time : *times)
        if (!InCalendarRange(time))
            OutOfRange(line, value.trimmed().left(100));
}

// The checks of an event's values that the import relies on, made where the line is known.
void CheckEventProperty(const ICalendarLine& line, const QDomElement& property, const QString& name, const QString& value)
{
    if (name == QLatin1String("DTSTART") || name == QLatin1String("DTEND") || name == QLatin1String("RECURRENCE-ID")) {
        CheckTime(line, property, value);
    } else if (name == QLatin1String("EXDATE") || name == QLatin1String("RDATE")) {
        CheckTimeList(line, property, value);
    } else if (name == QLatin1String("DURATION")) {
        if (!ParseICSDuration(value.trimmed()))
            Damaged(line, QStringLiteral("délka \"%1\" není ve tvaru podle RFC 5545").arg(value.trimmed()));
    } else if (name == QLatin1String("RRULE")) {
        for (QDomElement part = property.firstChildElement(); !part.isNull(); part = part.nextSiblingElement()) {
            const QString text = part.text().trimmed();
            // An UNTIL after the calendar's last year is no end; one before its first is refused.
            if (part.tagName() == QLatin1String("UNTIL")) {
                // UNTIL is read without a zone, so only its date and digits matter for this check.
                const auto until = ParseICSDateTime(text);
                if (!until)
                    Damaged(line, QStringLiteral("konec opakování \"%1\" není datum").arg(text));
                if (until->time.Date().year() < kFirstCalendarYear)
                    OutOfRange(line, text);
            }
            // Only plain digits pass. "+3", "-1" and an empty value are refused.
            if ((part.tagName() == QLatin1String("COUNT") || part.tagName() == QLatin1String("INTERVAL")) && !AllDigits(text))
                Damaged(line, QStringLiteral("%1 \"%2\" není číslo").arg(part.tagName(), text));
        }
    }
}

// An offset "+0100", "-0500" or "+053000" in seconds.
std::optional<int> ParseOffset(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^([+-])(\\d{2})(\\d{2})(\\d{2})?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int seconds = m.captured(2).toInt() * 3600 + m.captured(3).toInt() * 60 + m.captured(4).toInt();
    return m.captured(1) == QLatin1String("-") ? -seconds : seconds;
}

// A DATE-TIME of a VTIMEZONE as its digits say (no zone applied).
std::optional<QDateTime> PlainDateTime(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:T(\\d{2})(\\d{2})(\\d{2}))?Z?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), std::min(m.captured(6).toInt(), 59));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

// Only the element's own text nodes are joined, and text inside child elements is left out. For an
// RRULE property this is still the whole rule, because the raw value is kept as its text node.
QString ElementText(const QDomElement& element)
{
    QString text;
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling())
        if (node.isText())
            text += node.toText().data();
    return text.trimmed();
}

// The first matching child counts, and the name is compared without case. A missing child gives an
// empty string.
QString ChildText(const QDomElement& parent, const char* name)
{
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        if (child.tagName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return ElementText(child);
    return QString();
}

// The onset of a yearly observance in a year, or nothing when the rule gives none that year.
std::optional<QDateTime> OnsetIn(const ICalendarZones::Observance& o, int year)
{
    QDate date;
    const QDate first(year, o.month, 1);
    if (o.weekday != 0 && o.nth < 0) {
        const QDate last = first.addDays(first.daysInMonth() - 1);
        date = last.addDays(-((last.dayOfWeek() - o.weekday + 7) % 7) - 7 * (-o.nth - 1));
    } else if (o.weekday != 0) {
        // "2SU", or "SU" with BYMONTHDAY=8,...,14: the weekday on or after the first day it may be.
        const QDate from = o.nth > 0 ? first.addDays(7 * (o.nth - 1)) : o.monthDay > 0 ? QDate(year, o.month, o.monthDay) : first;
        date = from.isValid() ? from.addDays((o.weekday - from.dayOfWeek() + 7) % 7) : QDate();
    } else {
        // A negative BYMONTHDAY counts from the month's end, so -1 is the last day. Without one,
        // the day of DTSTART is used.
        const int day = o.monthDay > 0 ? o.monthDay : o.monthDay < 0 ? first.daysInMonth() + 1 + o.monthDay : o.start.date().day();
        date = QDate(year, o.month, day);
    }
    // A fifth Sunday that runs into the next month, or a day the month lacks, gives no onset that
    // year.
    if (date.isValid() && date.month() != o.month)
        return std::nullopt;
    if (!date.isValid())
        return std::nullopt;
    const QDateTime onset(date, o.start.time(), QTimeZone::utc());
    if (onset < o.start)
        return std::nullopt;
    // COUNT counts years from the year of DTSTART. With COUNT=3 and a start in 2020, only 2020,
    // 2021 and 2022 have onsets.
    if (o.count > 0 && year - o.start.date().year() >= o.count)
        return std::nullopt;
    if (o.untilWall && onset > *o.untilWall)
        return std::nullopt;
    // A UTC UNTIL is compared with the onset's instant, which is the wall time minus the offset in
    // force before the change.
    if (o.untilUtc && onset.addSecs(-o.offsetFrom) > *o.untilUtc)
        return std::nullopt;
    return onset;
}

} // namespace

// Each pair holds a UTC instant in seconds and the offset that applies from it. The stable sort
// keeps the order in which pairs were added when instants are equal, so OffsetAt takes the last of
// them.
ZoneOffsets::ZoneOffsets(int initialOffset, std::vector<std::pair<qint64, int>> changes)
    : m_initial(initialOffset), m_changes(std::move(changes))
{
    std::stable_sort(m_changes.begin(), m_changes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The window reaches one year beyond each end, so InstantOf's lookups a day before and after a
// wall time near a year boundary still see the changes. A zone without transitions keeps the
// offset it has at the window's start.
ZoneOffsets ZoneOffsets::OfZone(const QTimeZone& zone, int firstYear, int lastYear)
{
    const QDateTime from(QDate(firstYear - 1, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QDateTime to(QDate(lastYear + 1, 12, 31), QTime(0, 0), QTimeZone::utc());
    std::vector<std::pair<qint64, int>> changes;
    if (zone.hasTransitions()) {
        for (const QTimeZone::OffsetData& change : zone.transitions(from, to))
            changes.push_back({change.atUtc.toSecsSinceEpoch(), change.offsetFromUtc});
    }
    return ZoneOffsets(zone.offsetFromUtc(from), std::move(changes));
}

ZoneOffsets ZoneOffsets::Local(int firstYear, int lastYear)
{
    return OfZone(QTimeZone::systemTimeZone(), firstYear, lastYear);
}

// Takes the last change at or before the instant. For example, with one change at 1000 to 7200,
// instant 999 gives the initial offset and 1000 gives 7200.
int ZoneOffsets::OffsetAt(qint64 instant) const
{
    const auto after = std::upper_bound(m_changes.begin(), m_changes.end(), instant,
                                        [](qint64 value, const std::pair<qint64, int>& change) { return value < change.first; });
    return after == m_changes.begin() ? m_initial : std::prev(after)->second;
}

qint64 ZoneOffsets::InstantOf(qint64 wall) const
{
    // The offsets in force a day before and a day after: a zone changes at most once within that,
    // so one of the two (both, in a repeated hour) shows this wall time; neither does in a skipped
    // hour, which is read with the offset before the change.
    const int before = OffsetAt(wall - WallTime::SecondsPerDay);
    const int after = OffsetAt(wall + WallTime::SecondsPerDay);
    const qint64 withBefore = wall - before;
    const qint64 withAfter = wall - after;
    const bool beforeShows = OffsetAt(withBefore) == before;
    const bool afterShows = OffsetAt(withAfter) == after;
    // Repeated hour, for example a change at 01:00 UTC from 7200 to 3600: wall 02:30 gives 00:30
    // UTC with the offset before and 01:30 UTC with the one after. Both show 02:30, and the
    // earlier instant is taken.
    if (beforeShows && afterShows)
        return std::min(withBefore, withAfter);
    // Skipped hour, for example a change at 01:00 UTC from 3600 to 7200: wall 02:30 gives 01:30
    // UTC (offset 7200 there, not 3600) and 00:30 UTC (offset 3600, not 7200). Neither shows it,
    // and 01:30 UTC is returned, which reads as 03:30.
    return afterShows ? withAfter : withBefore;
}

QDateTime ZoneOffsets::InstantOf(const QDate& date, const QTime& time) const
{
    // The date and time are treated as seconds of a UTC clock, which is the wall-time scale that
    // InstantOf expects.
    const qint64 wall = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    return QDateTime::fromSecsSinceEpoch(InstantOf(wall), QTimeZone::utc());
}

// Only direct VTIMEZONE children of the root are read. A zone without a TZID, or without a usable
// observance, is not kept. An observance needs a DTSTART and a TZOFFSETTO, and a missing
// TZOFFSETFROM is taken as equal to TZOFFSETTO.
ICalendarZones::ICalendarZones(const QDomElement& root)
{
    for (QDomElement zone = root.firstChildElement(); !zone.isNull(); zone = zone.nextSiblingElement()) {
        if (zone.tagName().compare(QLatin1String("VTIMEZONE"), Qt::CaseInsensitive) != 0)
            continue;
        const QString tzid = UnescapeICalendarText(ChildText(zone, "TZID"));
        if (tzid.isEmpty())
            continue;
        std::vector<Observance> observances;
        for (QDomElement part = zone.firstChildElement(); !part.isNull(); part = part.nextSiblingElement()) {
            const QString kind = part.tagName().toUpper();
            if (kind != QLatin1String("STANDARD") && kind != QLatin1String("DAYLIGHT"))
                continue;
            const auto start = PlainDateTime(ChildText(part, "DTSTART"));
            const auto from = ParseOffset(ChildText(part, "TZOFFSETFROM"));
            const auto to = ParseOffset(ChildText(part, "TZOFFSETTO"));
            if (!start || !to)
                continue;
            Observance o;
            o.start = *start;
            o.offsetTo = *to;
            o.offsetFrom = from.value_or(*to);
            o.month = start->date().month();
            for (QDomElement rule = part.firstChildElement(); !rule.isNull(); rule = rule.nextSiblingElement()) {
                // For period values ("start/end"), only the start of each RDATE value is used.
                if (rule.tagName().compare(QLatin1String("RDATE"), Qt::CaseInsensitive) == 0) {
                    // Every RDATE line, each with its list of onsets.
                    for (const QString& value : ElementText(rule).split(u',', Qt::SkipEmptyParts))
                        if (const auto date = PlainDateTime(value.section(u'/', 0, 0)))
                            o.dates.push_back(*date);
                }
                // An RDATE element also reaches this test and is skipped by it. Only a YEARLY
                // RRULE makes the observance repeat, and rules with other frequencies are ignored.
                if (rule.tagName().compare(QLatin1String("RRULE"), Qt::CaseInsensitive) != 0)
                    continue;
                if (ChildText(rule, "FREQ").toUpper() != QLatin1String("YEARLY"))
                    continue;
                o.yearly = true;
                if (const int month = ChildText(rule, "BYMONTH").toInt(); month >= 1 && month <= 12)
                    o.month = month;
                // Only the first value of BYMONTHDAY and BYDAY is used. For BYDAY, the last two
                // letters give the weekday and the rest gives nth, so "-1SU" is Sunday with -1,
                // and "SU" has nth 0.
                o.monthDay = ChildText(rule, "BYMONTHDAY").section(u',', 0, 0).toInt();
                const QString byDay = ChildText(rule, "BYDAY").section(u',', 0, 0);
                if (byDay.size() >= 2) {
                    o.weekday = ICalendarWeekday(QStringView(byDay).right(2));
                    o.nth = byDay.left(byDay.size() - 2).toInt();
                }
                o.count = ChildText(rule, "COUNT").toInt();
                const QString until = ChildText(rule, "UNTIL");
                // An UNTIL ending in Z is compared as an instant, and any other as a wall time.
                if (const auto last = PlainDateTime(until))
                    (until.endsWith(u'Z') ? o.untilUtc : o.untilWall) = *last;
            }
            observances.push_back(o);
        }
        if (!observances.empty())
            m_zones.insert(tzid, std::move(observances));
    }
}

// Every observance adds its DTSTART, its RDATEs and, when yearly, one onset per year from its
// start year, or firstYear - 1 if later, up to lastYear + 1. For example, an onset of 2024-03-31
// 02:00 with offsetFrom 3600 becomes a change at 01:00 UTC.
std::optional<ZoneOffsets> ICalendarZones::Offsets(const QString& tzid, int firstYear, int lastYear) const
{
    const auto found = m_zones.constFind(tzid);
    if (found == m_zones.constEnd())
        return std::nullopt;
    // Every onset is a wall time of the clock before the change.
    std::vector<std::pair<qint64, int>> changes;
    const Observance* earliest = nullptr;
    const auto add = [&](const QDateTime& onset, const Observance& o) {
        changes.push_back({onset.toSecsSinceEpoch() - o.offsetFrom, o.offsetTo});
    };
    for (const Observance& o : *found) {
        if (!earliest || o.start < earliest->start)
            earliest = &o;
        add(o.start, o);
        for (const QDateTime& date : o.dates)
            add(date, o);
        if (o.yearly) {
            for (int year = std::max(o.start.date().year(), firstYear - 1); year <= lastYear + 1; ++year)
                if (const auto onset = OnsetIn(o, year))
                    add(*onset, o);
        }
    }
    // The offset before all changes is the offsetFrom of the observance that starts earliest. The
    // table only holds zones with at least one observance, so earliest is never null here.
    return ZoneOffsets(earliest->offsetFrom, std::move(changes));
}

// A VTIMEZONE of the file wins over a zone of the same id known to the system. Next comes an IANA
// id, then a Windows id mapped to its default IANA zone. An unknown id gives nothing.
std::optional<ZoneOffsets> OffsetsOfZone(const QString& tzid, const ICalendarZones* zones, int firstYear, int lastYear)
{
    if (zones) {
        if (auto offsets = zones->Offsets(tzid, firstYear, lastYear))
            return offsets;
    }
    QByteArray id = tzid.toUtf8();
    if (id.startsWith('/'))
        id.remove(0, 1); // a "globally unique" zone id names an IANA zone after its slash
    QTimeZone zone(id);
    if (!zone.isValid()) {
        const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(id);
        if (!iana.isEmpty())
            zone = QTimeZone(iana);
    }
    if (!zone.isValid())
        return std::nullopt;
    return ZoneOffsets::OfZone(zone, firstYear, lastYear);
}

namespace {

// Hands each logical line of the bytes to `take`, in order. Folds are undone on the bytes, before
// decoding: a writer that counts octets may fold inside a UTF-8 sequence, and each half alone
// would decode to replacement characters. A line is decoded once it is complete: straight from
// the file's bytes, or from the bytes its folds were joined into.
template <typename Take>
void ForEachICalendarLine(const QByteArray& bytes, Take&& take)
{
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    // pendingNumber 0 means no line is waiting. Lines are numbered from 1, so a logical line
    // carries the number of its first physical line.
    int pendingNumber = 0;
    QByteArrayView pending;
    QByteArray joined;
    bool folded = false;
    const auto flush = [&] {
        if (pendingNumber == 0)
            return;
        take(ICalendarLine{pendingNumber, folded ? QString::fromUtf8(joined) : QString::fromUtf8(pending)});
        pendingNumber = 0;
        folded = false;
    };
    int number = 0;
    qsizetype start = 0;
    // The test uses <= so that the text after the last '\n' is also read. Text ending in '\n' then
    // yields one empty segment, which is skipped.
    while (start <= data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        QByteArrayView physical = data.sliced(start, end - start);
        start = end + 1;
        ++number;
        if (physical.endsWith('\r'))
            physical.chop(1);
        // An empty line is no line: a continuation after it still belongs to the line before.
        if (physical.isEmpty())
            continue;
        // A continuation is joined without its one leading blank. One that comes before any line,
        // with nothing pending, is kept as a line of its own with the blank.
        if ((physical.front() == ' ' || physical.front() == '\t') && pendingNumber != 0) {
            // pending stays a view into the input bytes until a first fold needs a copy. Unfolded
            // lines are then decoded without being copied.
            if (!folded) {
                joined = pending.toByteArray();
                folded = true;
            }
            joined += physical.sliced(1);
            continue;
        }
        flush();
        pendingNumber = number;
        pending = physical;
    }
    flush();
}

} // namespace

// Every logical line is kept in memory, in file order, as a list that ParseICalendarLines can
// read.
std::vector<ICalendarLine> ICalendarLinesOf(const QByteArray& bytes)
{
    std::vector<ICalendarLine> lines;
    ForEachICalendarLine(bytes, [&](ICalendarLine&& line) { lines.push_back(std::move(line)); });
    return lines;
}

namespace {

// Reads the lines into a tree. Strict, it stops at the first damage with its message. Lenient, a
// damaged component of the calendar (a VEVENT with a line it cannot take, a block left open or
// closed by another name) is left out whole and described with its line and the damaged one, a
// damaged line outside any component is left out, and the rest is read.
class TreeReader
{
public:
    // A null list makes the reader strict: the first damaged line throws. Otherwise damage is
    // recorded in the list and reading goes on.
    explicit TreeReader(QStringList* refused) : m_refused(refused) {}

    std::unique_ptr<TWRMainXML> Read(const std::vector<ICalendarLine>& lines)
    {
        for (const ICalendarLine& line : lines)
            Take(line);
        return Finish();
    }

    // The next line of the file.
    void Take(const ICalendarLine& line)
    {
        // The number is taken even for a blank line, so Finish names the file's true last line.
        m_last = line.number;
        if (line.text.trimmed().isEmpty())
            return;
        try {
            ReadLine(line);
        } catch (const DamagedLine& damage) {
            if (!m_refused)
                throw;
            // The line's own text is added to a notice when the damage lies outside any component.
            Damage(damage.number, damage.reason, &line);
        }
    }

    // The tree, after the last line.
    std::unique_ptr<TWRMainXML> Finish()
    {
        // A file with no BEGIN is refused even by the lenient reader.
        if (m_root.isNull())
            throw AbortError(QStringLiteral("Soubor neobsahuje žádný kalendář iCalendar (chybí BEGIN:VCALENDAR)."));
        const int last = m_last;
        if (!m_open.empty()) {
            if (!m_refused) {
                throw AbortError(QStringLiteral("iCalendar import - unclose element %1\r\nsoubor končí bez END:%1 (řádek %2)")
                                     .arg(m_open.back().name)
                                     .arg(last));
            }
            // What is still open at the end: a component left open is damaged; the calendar's
            // complete components stay.
            if (m_open.size() > 1) {
                // Recording the damage before closing makes Close drop the unfinished component
                // when the reader returns to the calendar's level.
                Damage(last, QStringLiteral("soubor končí bez END:%1").arg(m_open.back().name), nullptr);
                while (m_open.size() > 1)
                    Close();
            } else {
                Refuse(QStringLiteral("Soubor končí bez END:%1 (řádek %2), jeho úplné součásti se čtou.").arg(m_open.back().name).arg(last));
            }
            m_open.clear();
        }
        // The wrappers see the finished document.
        m_tree->SetModified(false);
        // The tree is moved out, so a reader can finish only once.
        return std::move(m_tree);
    }

private:
    // One entry per BEGIN not yet closed. Index 0 is the root block.
    struct Open
    {
        QDomElement element;
        QString name; // as the BEGIN line names it
        int line = 0;
    };

    void ReadLine(const ICalendarLine& line)
    {
        // While a refused root block is being skipped, its lines are only counted for BEGIN and
        // END.
        if (m_skipDepth > 0) {
            SkipLine(line);
            return;
        }
        const qsizetype colon = ValueColon(line.text);
        if (colon <= 0)
            Damaged(line, QStringLiteral("řádek nemá tvar NÁZEV:hodnota"));
        const QString head = line.text.left(colon);
        const QString value = line.text.mid(colon + 1);
        const qsizetype semicolon = head.indexOf(u';');
        // The name is the text before the first ';' of the name part, trimmed and in uppercase.
        // BEGIN and END values are uppercased for matching, and END also gets the text as written,
        // for messages.
        const QString name = (semicolon < 0 ? head : head.left(semicolon)).trimmed().toUpper();
        if (name.isEmpty())
            Damaged(line, QStringLiteral("řádek nemá název"));
        if (name == QLatin1String("BEGIN"))
            Begin(line, value.trimmed().toUpper());
        else if (name == QLatin1String("END"))
            End(line, value.trimmed().toUpper(), value.trimmed());
        else
            Property(line, head, value, name, semicolon);
    }

    void Begin(const ICalendarLine& line, const QString& component)
    {
        QDomDocument& dom = m_tree->DOM();
        if (m_open.empty()) {
            // The first BEGIN makes the document's root, and its name must be a valid XML name.
            if (m_root.isNull()) {
                if (!IsValidXMLName(component))
                    Damaged(line, QStringLiteral("neplatný název bloku \"%1\"").arg(component));
                m_tree->New(component);
                m_tree->SetEncoding(QStringLiteral("UTF-8"));
                m_root = dom.documentElement();
                m_open.push_back(Open{m_root, component, line.number});
            } else if (m_root.tagName() == component) {
                // The pushed entry points to the existing root element, so the properties and
                // components of a later calendar are added to it.
                m_open.push_back(Open{m_root, component, line.number}); // another calendar of the file: read into the same tree
            } else {
                // The skip depth is set before the throw, so in lenient mode every line up to the
                // matching END is passed over.
                if (m_refused)
                    m_skipDepth = 1; // the whole block is left out
                Damaged(line, QStringLiteral("druhý kořenový blok \"%1\"").arg(component));
            }
            return;
        }
        // A component of the calendar that begins inside another: the one open lacks its END.
        if (m_refused && m_open.size() >= 2 && IsCalendarComponent(component)) {
            Damage(line.number, QStringLiteral("chybí END:%1").arg(m_open.back().name), &line);
            while (m_open.size() > 1)
                Close();
        }
        // A block whose name cannot be an element still has to find its END: it is kept as a
        // damaged one under a name that can.
        const auto [elementName, validName] = Known(component);
        // The entry is pushed with the name from the BEGIN line even when the element is
        // X-DAMAGED, so the matching END still closes it. The damage thrown next is then recorded
        // for that block's component.
        QDomElement element = m_open.back().element.appendChild(dom.createElement(validName ? elementName : QStringLiteral("X-DAMAGED"))).toElement();
        m_open.push_back(Open{element, component, line.number});
        if (!validName)
            Damaged(line, QStringLiteral("neplatný název bloku \"%1\"").arg(component));
    }

    void End(const ICalendarLine& line, const QString& component, const QString& written)
    {
        // Only the innermost block can be closed normally. In strict mode any other END stops the
        // read.
        if (!m_open.empty() && m_open.back().name == component) {
            Close();
            return;
        }
        if (!m_refused) {
            throw AbortError(QStringLiteral("iCalendar import - unclose element %1\r\nřádek %2: %3")
                                 .arg(written)
                                 .arg(line.number)
                                 .arg(line.text.left(200)));
        }
        const auto open = std::find_if(m_open.rbegin(), m_open.rend(), [&](const Open& o) { return o.name == component; });
        if (open == m_open.rend()) {
            Damaged(line, QStringLiteral("END:%1 neuzavírá žádný otevřený blok").arg(written));
        }
        // The blocks inside it were left open: the component holding them is damaged.
        Damage(line.number, QStringLiteral("chybí END:%1").arg(m_open.back().name), &line);
        // keep is the index of the matched block. With open blocks [VCALENDAR, VEVENT, VALARM] and
        // END:VEVENT, the match is at index 1, so VALARM and VEVENT are closed and the VEVENT is
        // dropped as damaged.
        const size_t keep = size_t(std::distance(open, m_open.rend())) - 1;
        while (m_open.size() > keep)
            Close();
    }

    void Property(const ICalendarLine& line, const QString& head, const QString& value, const QString& name, qsizetype semicolon)
    {
        if (m_open.empty())
            Damaged(line, QStringLiteral("vlastnost mimo blok BEGIN/END"));
        // The name is checked before any element is made, so a refused name leaves nothing in the
        // tree.
        const auto [elementName, validName] = Known(name);
        if (!validName)
            Damaged(line, QStringLiteral("neplatný název vlastnosti \"%1\"").arg(name));
        QDomDocument& dom = m_tree->DOM();
        QDomElement current = m_open.back().element;
        QDomElement property = current.appendChild(dom.createElement(elementName)).toElement();
        try {
            // The value is kept raw, with its escapes. The parameter text after the first ';' goes
            // into the attribute unchanged.
            property.appendChild(dom.createTextNode(value));
            if (semicolon >= 0)
                property.setAttribute(kAttr, head.mid(semicolon + 1));
            if (IsRule(name)) {
                // For example, FREQ=WEEKLY;INTERVAL=2 becomes the child elements FREQ "WEEKLY" and
                // INTERVAL "2". A part without '=' becomes an empty element, and a part of blanks
                // only ends the reading of the parts.
                for (const QString& rawPart : value.split(u';', Qt::SkipEmptyParts)) {
                    const QString part = rawPart.trimmed();
                    if (part.isEmpty())
                        break;
                    const qsizetype equals = part.indexOf(u'=');
                    const QString partName = (equals < 0 ? part : part.left(equals)).trimmed().toUpper();
                    const auto [partElementName, validPart] = Known(partName);
                    if (!validPart)
                        Damaged(line, QStringLiteral("neplatná část pravidla \"%1\"").arg(part));
                    QDomElement child = property.appendChild(dom.createElement(partElementName)).toElement();
                    if (equals >= 0)
                        child.appendChild(dom.createTextNode(part.mid(equals + 1).trimmed()));
                }
            }
            // Component elements are named by the uppercased BEGIN value, so only a block opened
            // as VEVENT in any case gets these checks.
            if (current.tagName() == QLatin1String("VEVENT"))
                CheckEventProperty(line, property, name, value);
        } catch (const DamagedLine&) {
            // The half-built property is removed before the damage is rethrown. A property that
            // failed its check therefore never stays in the tree.
            current.removeChild(property);
            throw;
        }
    }

    // A name of a block, property or rule part as the tree keeps it, and whether it can name an
    // element. The names of a file repeat: each is kept and checked once, and its elements share it.
    std::pair<const QString&, bool> Known(const QString& name)
    {
        // The reference points at the key stored in the hash, so the element names of a file share
        // one string. A later insertion may move it, so each caller uses it before calling Known
        // again.
        auto known = m_names.constFind(name);
        if (known == m_names.cend())
            known = m_names.insert(name, IsValidXMLName(name));
        return {known.key(), known.value()};
    }

    // Lines of a block left out whole, until its END.
    void SkipLine(const ICalendarLine& line)
    {
        const qsizetype colon = ValueColon(line.text);
        if (colon <= 0)
            return;
        // Damaged lines inside the skipped block are ignored. Only BEGIN and END change the depth,
        // and a depth of 0 ends the skip.
        const QString name = line.text.left(colon).section(u';', 0, 0).trimmed().toUpper();
        if (name == QLatin1String("BEGIN"))
            ++m_skipDepth;
        else if (name == QLatin1String("END"))
            --m_skipDepth;
    }

    // The component of the calendar that holds the open blocks (null at the calendar's level).
    const Open* Component() const { return m_open.size() >= 2 ? &m_open[1] : nullptr; }

    void Damage(int lineNumber, const QString& reason, const ICalendarLine* line)
    {
        // Inside a component, only the first damage is kept, and it is reported when the component
        // closes. At the calendar's level, the line is refused on the spot with up to 100
        // characters of its text.
        if (Component()) {
            if (m_damage.isEmpty())
                m_damage = QStringLiteral("řádek %1: %2").arg(lineNumber).arg(reason);
            return;
        }
        Refuse(QStringLiteral("Řádek %1 se vynechává: %2%3")
                   .arg(lineNumber)
                   .arg(reason, line ? QStringLiteral(" (%1)").arg(line->text.left(100)) : QString()));
    }

    void Close()
    {
        const Open closed = m_open.back();
        m_open.pop_back();
        // Blocks closing deeper inside a component leave the damage pending. Only the return to
        // the calendar's level decides whether the component is dropped.
        if (m_open.size() != 1 || m_damage.isEmpty())
            return;
        // A component of the calendar with a damaged line: left out whole.
        QString subject = UnescapeICalendarText(ChildText(closed.element, "SUMMARY"));
        // The summary is unescaped and cut to 100 characters plus an ellipsis, and the notice
        // gives the line of the component's BEGIN.
        if (subject.size() > 100)
            subject = subject.left(100) + QStringLiteral("…");
        Refuse(QStringLiteral("Řádek %1: %2%3 se neimportuje, %4")
                   .arg(closed.line)
                   .arg(closed.name, subject.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(subject), m_damage));
        m_open.back().element.removeChild(closed.element);
        m_damage.clear();
    }

    // This is reached only when the list was given, so m_refused is not null here.
    void Refuse(const QString& text)
    {
        WriteLog(QStringLiteral("iCalendar import: ") + text);
        m_refused->append(text);
    }

    QStringList* m_refused;
    std::unique_ptr<TWRMainXML> m_tree = std::make_unique<TWRMainXML>();
    int m_last = 0; // the number of the last line taken
    QHash<QString, bool> m_names;
    QDomElement m_root;
    std::vector<Open> m_open;
    QString m_damage; // of the component being read
    int m_skipDepth = 0;
};

} // namespace

std::unique_ptr<TWRMainXML> ParseICalendarLines(const std::vector<ICalendarLine>& lines, QStringList* refused)
{
    return TreeReader(refused).Read(lines);
}

std::unique_ptr<TWRMainXML> ParseICalendar(const QByteArray& bytes, QStringList* refused)
{
    // Line by line into the tree: the file's lines are never all held at once.
    TreeReader reader(refused);
    ForEachICalendarLine(bytes, [&](ICalendarLine&& line) { reader.Take(line); });
    return reader.Finish();
}

// Components are written as BEGIN/END blocks with their children in order. Other elements are
// written as one line with their text (text and CDATA nodes) or, when they have child elements, as
// NAME=value parts joined with ';', as the reader split them. Values are written as stored, with
// no escaping here.
void WriteICalendarLines(const QDomElement& element, QStringList& lines)
{
    const QString name = element.tagName().toUpper();
    if (IsComponent(name)) {
        lines << QStringLiteral("BEGIN:%1").arg(name);
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            WriteICalendarLines(child, lines);
        lines << QStringLiteral("END:%1").arg(name);
        return;
    }
    QString data;
    if (element.firstChildElement().isNull()) {
        QString text;
        for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling())
            if (node.isText() || node.isCDATASection())
                text += node.toCharacterData().data();
        data = text;
    } else {
        QStringList parts;
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
            parts << child.tagName().toUpper() + u'=' + child.text();
        data = parts.join(u';');
    }
    const QString attr = element.attribute(kAttr);
    lines << name + (attr.isEmpty() ? QString() : u';' + attr) + u':' + data;
}

// The first piece of a line holds at most 75 octets and each continuation at most 74 after its
// leading blank. A 200-byte ASCII line therefore becomes 75 + 74 + 51 bytes on three physical
// lines.
QByteArray ICalendarBytes(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines) {
        const QByteArray bytes = line.toUtf8();
        qsizetype start = 0;
        qsizetype limit = 75;
        while (bytes.size() - start > limit) {
            qsizetype end = start + limit;
            // Never inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
            while (end > start && (quint8(bytes.at(end)) & 0xC0) == 0x80)
                --end;
            out += bytes.mid(start, end - start);
            out += "\r\n ";
            start = end;
            limit = 74; // the blank that begins a continuation counts
        }
        out += bytes.mid(start);
        out += "\r\n";
    }
    return out;
}

// Starts at the document element, so the whole tree is written, root block included.
QByteArray ICalendarBytes(TWRMainXML& tree)
{
    QStringList lines;
    WriteICalendarLines(tree.DOM().documentElement(), lines);
    return ICalendarBytes(lines);
}

// Backslash, ';' and ',' get a backslash. CR LF, a lone CR and a lone LF each become the two
// characters \n, so "a;b\r\nc" becomes "a\;b\nc".
QString EscapeICalendarText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' || c == u';' || c == u',') {
            out += u'\\';
            out += c;
        } else if (c == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += QStringLiteral("\\n");
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

// \n or \N gives CR LF, any other escaped character is kept as itself, and a backslash at the very
// end is kept. "a\;b\nc" comes back as "a;b\r\nc", and a text that had a lone LF comes back with
// CR LF.
QString UnescapeICalendarText(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            out += (next == u'n' || next == u'N') ? QStringLiteral("\r\n") : QString(next);
        } else {
            out += c;
        }
    }
    return out;
}

// MO is 1 and SU is 7, the same numbering as QDate::dayOfWeek. The code is compared without case,
// and an unknown code gives 0.
int ICalendarWeekday(QStringView code)
{
    static const char* const codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    for (int i = 0; i < 7; ++i)
        if (code.compare(QLatin1String(codes[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

// The first parameter with a matching name wins, compared without case, and surrounding double
// quotes are removed. A missing parameter, or one without '=', gives an empty string.
QString ICalendarParameter(const QString& attr, const QString& name)
{
    if (attr.isEmpty())
        return QString();
    for (const QString& part : SplitParameters(attr)) {
        const qsizetype equals = part.indexOf(u'=');
        if (equals < 0 || part.left(equals).trimmed().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QString value = part.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QString();
}

std::optional<ICalendarTime> ParseICSDateTime(const QString& text, const QString& tzid, const ICalendarZones* zones)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:T(\\d{2})(\\d{2})(\\d{2})(Z?))?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    // A date without a time is a whole day. Its wall time and written time are that day, and it
    // has no instant.
    if (!m.hasCaptured(4) || m.captured(4).isEmpty()) {
        const WallTime day = WallTime::FromDate(date);
        return ICalendarTime{day, true, day, QDateTime()};
    }
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    // The raw seconds are checked below, so 60 is accepted and read as 59, while 61 fails.
    const int second = std::min(m.captured(6).toInt(), 59); // a leap second is the minute's last
    if (hour > 23 || minute > 59 || m.captured(6).toInt() > 60)
        return std::nullopt;
    const QTime time(hour, minute, second);
    const WallTime written = WallTime::FromDate(date, hour, minute, second);
    const auto atInstant = [&](const QDateTime& instant) {
        return ICalendarTime{WallTime::FromInstant(instant), false, written, instant.toUTC()};
    };
    if (m.captured(7) == QLatin1String("Z"))
        return atInstant(QDateTime(date, time, QTimeZone::utc()));
    if (!tzid.isEmpty()) {
        // Offsets are computed only for the value's own year. Both ways of building them extend
        // their window a year on each side.
        if (const auto offsets = OffsetsOfZone(tzid, zones, date.year(), date.year()))
            return atInstant(offsets->InstantOf(date, time));
        // A zone nobody defines: its wall time.
    }
    // A value without a zone, or with a TZID that neither the file nor the system defines, stays a
    // wall time without an instant.
    return ICalendarTime{written, false, written, QDateTime()};
}

std::optional<std::vector<ICalendarTime>> ParseICSDateTimeList(const QString& text, const QString& tzid, const ICalendarZones* zones)
{
    std::vector<ICalendarTime> times;
    // Empty text gives an empty list, not a failure. One bad value fails the whole list, and a
    // period uses only its start.
    for (const QString& value : text.split(u',', Qt::SkipEmptyParts)) {
        const auto time = ParseICSDateTime(value.section(u'/', 0, 0).trimmed(), tzid, zones);
        if (!time)
            return std::nullopt;
        times.push_back(*time);
    }
    return times;
}

// Written as the UTC instant with a trailing Z, using whatever instant ToInstant gives for the
// wall time.
QString FormatICSDateTime(WallTime time)
{
    return FormatICSInstant(time.ToInstant());
}

QString FormatICSInstant(const QDateTime& instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// No Z and no zone: the wall time as it stands.
QString FormatICSLocalDateTime(WallTime time)
{
    return time.Date().toString(QStringLiteral("yyyyMMdd")) + u'T' + time.Time().toString(QStringLiteral("HHmmss"));
}

QString FormatICSDate(qint64 day)
{
    return DateOfDay(day).toString(QStringLiteral("yyyyMMdd"));
}

std::optional<CalendarDuration> ParseICSDuration(const QString& text)
{
    // A weeks value cannot be combined with days or times. "-P1DT2H30M" gives -1 day and -(7200 +
    // 1800) = -9000 seconds, and "P2W" gives 14 days.
    static const QRegularExpression form(
        QStringLiteral("^([+-]?)P(?:(\\d+)W|(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+)S)?)?)$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    // The pattern also matches "P" alone, or a text ending in "T" such as "P1DT", because every
    // group is optional. These checks refuse them.
    if (!m.hasMatch() || text.trimmed().endsWith(u'P') || text.trimmed().endsWith(u'T'))
        return std::nullopt;
    const auto number = [&](int group) { return m.captured(group).isEmpty() ? 0 : m.captured(group).toLongLong(); };
    const qint64 days = number(2) * 7 + number(3);
    const qint64 seconds = number(4) * WallTime::SecondsPerHour + number(5) * WallTime::SecondsPerMinute + number(6);
    const qint64 sign = m.captured(1) == QLatin1String("-") ? -1 : 1;
    return CalendarDuration{sign * days, sign * seconds};
}

std::optional<WallTime> ParseCompactDateTime(const QString& text)
{
    const QString day = text.left(8).trimmed();
    // The first eight characters must be a valid date.
    if (day.size() != 8 || !AllDigits(day))
        return std::nullopt;
    const QDate date(day.left(4).toInt(), day.mid(4, 2).toInt(), day.mid(6, 2).toInt());
    if (!date.isValid())
        return std::nullopt;
    // The clock is read from six characters after the ninth, so any single character may separate
    // it from the date. "20240315T143000" gives 14:30:00.
    const QString clock = text.mid(9, 6);
    if (clock.size() == 6 && AllDigits(clock)) {
        const int hour = clock.left(2).toInt();
        const int minute = clock.mid(2, 2).toInt();
        const int second = clock.mid(4, 2).toInt();
        if (hour < 24 && minute < 60 && second < 60)
            return WallTime::FromDate(date, hour, minute, second);
    }
    // A missing, short or impossible clock, such as "20240315T25" or an hour of 24, gives the
    // day's midnight instead of a failure.
    return WallTime::FromDate(date);
}

} // namespace beacon
