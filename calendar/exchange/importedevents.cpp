#include "calendar/exchange/importedevents.h"

#include "base/appcontext.h"
#include "calendar/exchange/icalendartree.h"
#include "calendar/records/brackets.h"
#include "calendar/records/calendars.h"
#include "db/dbmodel.h"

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

int WeekdayOfCode(QStringView code)
{
    static const char* const codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    for (int i = 0; i < 7; ++i)
        if (code.compare(QLatin1String(codes[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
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

ICalendarTime TimeOfProperty(const QDomElement& property, const EventError& error)
{
    const QString value = ValueOf(property).trimmed();
    const auto time = ParseICSDateTime(value, ICalendarParameter(property.attribute(QStringLiteral("attr")), QStringLiteral("TZID")));
    if (!time)
        error.Fail(QStringLiteral("%1 \"%2\" není datum a čas").arg(property.tagName(), value));
    return *time;
}

void ReadRule(const QDomElement& rrule, ImportedEvent& event, bool startIsDate, const EventError& error)
{
    const QString frequency = ValueOf(Child(rrule, QStringLiteral("FREQ"))).trimmed().toUpper();
    if (frequency == QLatin1String("DAILY"))
        event.kind = RepeatKind::Daily;
    else if (frequency == QLatin1String("WEEKLY"))
        event.kind = RepeatKind::Weekly;
    else if (frequency == QLatin1String("MONTHLY"))
        event.kind = RepeatKind::Monthly;
    else if (frequency == QLatin1String("YEARLY"))
        event.kind = RepeatKind::Yearly;
    else {
        WriteLog(QStringLiteral("iCalendar import: \"%1\" se opakuje po %2, což kalendář neumí; importuje se jen první výskyt")
                     .arg(event.subject, frequency));
        return;
    }
    const QString interval = ValueOf(Child(rrule, QStringLiteral("INTERVAL"))).trimmed();
    event.period = interval.isEmpty() ? 1 : std::max(1, interval.toInt());

    const qint64 firstDay = event.from.Day();
    const QStringList byDay = ValueOf(Child(rrule, QStringLiteral("BYDAY"))).trimmed().toUpper().split(u',', Qt::SkipEmptyParts);
    if (event.kind == RepeatKind::Weekly) {
        for (const QString& code : byDay)
            if (const int weekday = WeekdayOfCode(QStringView(code).right(2)))
                event.details |= WeekdayBit(weekday);
        if (!(event.details & RepeatBits::Weekdays))
            event.details |= WeekdayBit(DayOfWeek(firstDay));
    } else if (event.kind == RepeatKind::Monthly) {
        // "2TU": the n-th weekday of the month, as the first occurrence is; anything else keeps
        // the day of the month.
        const QString first = byDay.value(0);
        const int n = first.left(first.size() - 2).toInt();
        if (byDay.size() == 1 && n >= 1 && n <= 5 && WeekdayOfCode(QStringView(first).right(2)) == DayOfWeek(firstDay)
            && NthWeekdayOfMonth(firstDay) == n)
            event.details |= RepeatBits::SameWeekdayOfMonth;
        else {
            if (!byDay.isEmpty())
                WriteLog(QStringLiteral("iCalendar import: \"%1\": BYDAY=%2 měsíčního opakování kalendář neumí; opakuje se "
                                        "ve stejný den měsíce").arg(event.subject, byDay.join(u',')));
            event.details |= RepeatBits::SameDayOfMonth;
        }
    }

    if (const QDomElement until = Child(rrule, QStringLiteral("UNTIL")); !until.isNull()) {
        const auto last = ParseICSDateTime(ValueOf(until).trimmed());
        if (!last)
            error.Fail(QStringLiteral("UNTIL \"%1\" není datum").arg(ValueOf(until)));
        // The day of the last start not after UNTIL is the last day; a date or a local midnight
        // counts its whole day.
        const qint64 day = last->time.Day();
        if (last->dateOnly || startIsDate || last->time.SecondOfDay() == 0 || last->time.SecondOfDay() >= event.from.SecondOfDay())
            event.endDay = day + 1;
        else
            event.endDay = day;
    } else if (const QDomElement count = Child(rrule, QStringLiteral("COUNT")); !count.isNull()) {
        bool ok = false;
        const int n = ValueOf(count).trimmed().toInt(&ok);
        if (!ok || n < 1)
            error.Fail(QStringLiteral("COUNT \"%1\" není kladné číslo").arg(ValueOf(count)));
        RecurrenceRule rule;
        rule.kind = event.kind;
        rule.period = event.period;
        rule.details = event.details;
        rule.from = event.from;
        rule.to = event.to;
        event.endDay = EndDayAfterCount(rule, n);
    }
}

} // namespace

ImportedEvent EventOf(const QDomElement& element)
{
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

    const QDomElement start = Child(element, QStringLiteral("DTSTART"));
    if (start.isNull())
        error.Fail(QStringLiteral("chybí DTSTART"));
    const ICalendarTime from = TimeOfProperty(start, error);
    WallTime to = from.time;
    if (const QDomElement end = Child(element, QStringLiteral("DTEND")); !end.isNull()) {
        to = TimeOfProperty(end, error).time;
    } else if (const QDomElement duration = Child(element, QStringLiteral("DURATION")); !duration.isNull()) {
        const auto length = ParseICSDuration(ValueOf(duration));
        if (!length)
            error.Fail(QStringLiteral("DURATION \"%1\" není délka").arg(ValueOf(duration)));
        to = from.time.AddSeconds(*length);
    } else if (from.dateOnly) {
        to = from.time.AddDays(1);
    }
    event.from = RoundToHalfHour(from.time);
    event.to = std::max(event.from, RoundToHalfHour(to));
    if (event.to == event.from && event.from.SecondOfDay() == 0)
        event.to = event.from.AddDays(1);

    if (const QDomElement rrule = Child(element, QStringLiteral("RRULE")); !rrule.isNull())
        ReadRule(rrule, event, from.dateOnly, error);
    for (const char* name : {"EXDATE", "RDATE", "EXRULE"}) {
        if (!Child(element, QLatin1String(name)).isNull())
            WriteLog(QStringLiteral("iCalendar import: \"%1\": %2 kalendář neumí, vynechává se").arg(event.subject, QLatin1String(name)));
    }
    return event;
}

std::vector<ImportedEvent> EventsOfTree(const QDomElement& root)
{
    std::vector<ImportedEvent> events;
    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        if (child.tagName().compare(QLatin1String("VEVENT"), Qt::CaseInsensitive) == 0)
            events.push_back(EventOf(child));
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

int StoreEvents(TKobEvicalItem& calendar, const std::vector<ImportedEvent>& events)
{
    return StoreInOneTransaction(calendar, int(events.size()), [&](int index, TKobCalitmItem& item) {
        const ImportedEvent& event = events[size_t(index)];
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
    });
}

} // namespace beacon
