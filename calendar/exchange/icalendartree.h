#pragma once
// iCalendar text (RFC 5545) and the "iCalendar tree": the same content held as an XML document,
// which is both a file format of its own (the "iCalendar (*.xml)" files) and the form every
// iCalendar import and export passes through.
//
// The tree: the first BEGIN names the document element (normally VCALENDAR), every further BEGIN
// opens a child element of the open one and END closes it; every property line becomes a child
// element named by the upper-cased property name whose text is the value as the file holds it
// (TEXT values stay escaped, so writing the tree gives the file back), with the parameters (the
// text between the name and the value's colon) in the attribute "attr". The parts of a recurrence
// rule (RRULE, EXRULE) are also children of its element ("FREQ", "BYDAY", ...). Values of other
// properties are not split: a ";" in a summary or a GEO value is text.
//
// Reading follows RFC 5545 and takes what other programs write: a byte-order mark, LF or CRLF line
// ends, empty lines, lines folded with a blank or a tab, parameter values in double quotes (which may hold ":"
// and ";"), several VCALENDAR blocks (read into one tree). A damaged file (an END that closes
// nothing open, a block left open, a line without a name and value, a property name or date-time
// that cannot be what it says) fails with a message naming the line; an import reads such a file
// leniently instead: what is valid, each component left out reported with its line.
//
// Writing: "BEGIN:"/"END:" around components, "NAME;attr:value" for properties (parts of a rule
// joined as NAME=value;...), lines folded at 75 octets, CRLF, UTF-8.
#include "calendar/engine/walltime.h"
#include "xml/xmldocument.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <memory>
#include <optional>
#include <vector>

namespace beacon {

// The logical lines of iCalendar bytes (UTF-8, a byte-order mark dropped), unfolded, each with the
// number of the file line it began on.
struct ICalendarLine
{
    int number = 0;
    QString text;
};
std::vector<ICalendarLine> ICalendarLinesOf(const QByteArray& bytes);

// A new tree from the lines (see the header). Without `refused`, a damaged file fails with an
// AbortError naming the line. With it, what is valid is read: a component of the calendar with a
// damaged line (a VEVENT whose date cannot be one, a block closed by another name or left open) is
// left out whole, as is a damaged line outside any component, and each is described in `refused`
// with its line (and logged). A file without a calendar fails either way.
std::unique_ptr<TWRMainXML> ParseICalendarLines(const std::vector<ICalendarLine>& lines, QStringList* refused = nullptr);
std::unique_ptr<TWRMainXML> ParseICalendar(const QByteArray& bytes, QStringList* refused = nullptr);

// Appends the lines of an element and everything in it (unfolded).
void WriteICalendarLines(const QDomElement& element, QStringList& lines);
// The file: lines folded at 75 octets, each ended by CRLF, UTF-8.
QByteArray ICalendarBytes(const QStringList& lines);
QByteArray ICalendarBytes(TWRMainXML& tree);

// TEXT values: "\\", ";", "," and line breaks escaped, and back (an unknown escape keeps its
// character; a lone "\" at the end stays).
QString EscapeICalendarText(const QString& text);
QString UnescapeICalendarText(const QString& value);

// A weekday code ("MO" .. "SU", any case) as 1 Monday .. 7 Sunday; 0 for anything else.
int ICalendarWeekday(QStringView code);

// The parameters of a property ("VALUE=DATE;TZID=\"Europe/Prague\"") by upper-cased name, quotes
// taken off.
QString ICalendarParameter(const QString& attr, const QString& name);

// The offsets of one time zone over a span of years, as the instants it changes at: a zone a
// file defines, a zone the system knows, UTC, or the local zone. A wall time of the zone becomes an
// instant by RFC 5545's rule, the one the calendar keeps for its own clock (walltime.h): a wall
// time the change skips is read with the offset before the change (02:30 on the spring day is
// 03:30 summer time), one it repeats is its first passage.
class ZoneOffsets
{
public:
    // UTC (no changes).
    ZoneOffsets() = default;
    ZoneOffsets(int initialOffset, std::vector<std::pair<qint64, int>> changes);
    static ZoneOffsets OfZone(const QTimeZone& zone, int firstYear, int lastYear);
    static ZoneOffsets Local(int firstYear, int lastYear);

    // The offset from UTC in seconds at an instant (seconds since the epoch).
    int OffsetAt(qint64 instant) const;
    // The instant of a wall time given as the seconds since the epoch its fields would be in UTC.
    qint64 InstantOf(qint64 wall) const;
    QDateTime InstantOf(const QDate& date, const QTime& time) const;
    bool operator==(const ZoneOffsets&) const = default;

private:
    int m_initial = 0;
    std::vector<std::pair<qint64, int>> m_changes; // instant, offset from then on; ordered
};

// The time zones a file defines (its VTIMEZONE components) by TZID: the STANDARD and DAYLIGHT
// observances, each from its DTSTART on, repeated by a yearly rule (BYMONTH with BYDAY such as
// "-1SU" or "2SU", or BYMONTHDAY; UNTIL and COUNT kept) and on every date of its RDATE lines. To
// RFC 5545 the file's definition is what its TZID means, so it comes before a system zone of that
// name; mail servers write definitions under Windows names and names of their own.
class ICalendarZones
{
public:
    ICalendarZones() = default;
    explicit ICalendarZones(const QDomElement& root);
    // The zone's offsets over the years; nothing for a zone the file does not define.
    std::optional<ZoneOffsets> Offsets(const QString& tzid, int firstYear, int lastYear) const;
    bool IsEmpty() const { return m_zones.isEmpty(); }

    struct Observance
    {
        QDateTime start; // wall time of the first onset (no zone)
        int offsetFrom = 0;
        int offsetTo = 0;
        bool yearly = false;
        int month = 0;    // BYMONTH, else the start's month
        int weekday = 0;  // BYDAY: 1 Monday .. 7 Sunday (0: none)
        int nth = 0;      // its ordinal, negative from the month's end
        int monthDay = 0; // BYMONTHDAY, negative from the month's end (0: none)
        std::optional<QDateTime> untilUtc;
        std::optional<QDateTime> untilWall;
        int count = 0;   // 0: no COUNT
        std::vector<QDateTime> dates; // RDATE wall times
    };

private:
    QHash<QString, std::vector<Observance>> m_zones;
};

// The zone a TZID names: the file's definition, else a zone the system knows by an IANA or Windows
// name ("/Europe/Prague" as "Europe/Prague"); nothing for a zone nobody defines.
std::optional<ZoneOffsets> OffsetsOfZone(const QString& tzid, const ICalendarZones* zones, int firstYear, int lastYear);

// The years the calendar holds; dates outside are refused (their day numbers and the database's
// timestamps are not meant for them).
inline constexpr int kFirstCalendarYear = 1900;
inline constexpr int kLastCalendarYear = 2999;

// A DATE ("yyyymmdd") or DATE-TIME ("yyyymmddThhmmss", "Z" for UTC) value as a local wall time.
// A UTC time and a time of a zone named by TZID (one the file defines, else an IANA or Windows
// zone the system knows) are converted to the local clock with the offsets in force at that
// instant; a time without either is local ("floating"), as is one of a zone nobody defines. Nothing
// for a text that is not such a value.
struct ICalendarTime
{
    WallTime time;
    bool dateOnly = false;
    // The date and time as the text writes them (the zone's own wall clock for a TZID or UTC time).
    WallTime written;
    // The instant of a UTC time or of a time of a known zone (UTC); none for floating times and dates.
    QDateTime instant;
};
std::optional<ICalendarTime> ParseICSDateTime(const QString& text, const QString& tzid = QString(),
                                              const ICalendarZones* zones = nullptr);
// The values of a list property (EXDATE, RDATE: "v1,v2"), each as ParseICSDateTime reads it; a
// PERIOD ("start/end" or "start/duration") gives its start. Nothing when any value is not one.
std::optional<std::vector<ICalendarTime>> ParseICSDateTimeList(const QString& text, const QString& tzid = QString(),
                                                               const ICalendarZones* zones = nullptr);
// The instant of a local wall time in UTC: "yyyymmddThhmmssZ" (a wall time the clock skips is the
// instant one gap later, walltime.h).
QString FormatICSDateTime(WallTime time);
QString FormatICSInstant(const QDateTime& instant);
// The wall time as a floating DATE-TIME ("yyyymmddThhmmss") and as a DATE ("yyyymmdd").
QString FormatICSLocalDateTime(WallTime time);
QString FormatICSDate(qint64 day);
// A DURATION value ("P1DT2H", "-PT15M", "P2W"): its days (weeks as seven) and its seconds, both
// with the value's sign; nothing when it is not one. RFC 5545 adds the days on the calendar and the
// seconds in real time (AddCalendarDuration).
std::optional<CalendarDuration> ParseICSDuration(const QString& text);

// The feeds' compact date-time: "yyyymmdd", optionally followed by a separator and "hhmmss".
// Nothing when the first eight characters are not a date.
std::optional<WallTime> ParseCompactDateTime(const QString& text);

} // namespace beacon
