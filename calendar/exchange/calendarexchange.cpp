#include "calendar/exchange/calendarexchange.h"

#include "base/appcontext.h"
#include "calendar/engine/clock.h"
#include "calendar/exchange/icalendartree.h"
#include "calendar/exchange/importedevents.h"
#include "calendar/records/calendaritems.h"
#include "calendar/records/calendars.h"
#include "calendar/records/fieldtimes.h"
#include "calendar/records/occurrences.h"
#include "db/dbmodel.h"
#include "db/statements.h"
#include "paramrecords/paramvalues.h"

#include <QHash>
#include <QMultiHash>

namespace beacon {

namespace {

const char* const kWeekdayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"}; // 1 Monday .. 7 Sunday

QString WeekdayCode(int dayOfWeek)
{
    return QString::fromLatin1(kWeekdayCodes[dayOfWeek - 1]);
}

QDomElement AddProperty(QDomElement& parent, const QString& name, const QString& value, const QString& attr = QString())
{
    QDomDocument dom = parent.ownerDocument();
    QDomElement property = parent.appendChild(dom.createElement(name)).toElement();
    property.appendChild(dom.createTextNode(value));
    if (!attr.isEmpty())
        property.setAttribute(QStringLiteral("attr"), attr);
    return property;
}

void AddRulePart(QDomElement& rule, const QString& name, const QString& value)
{
    QDomDocument dom = rule.ownerDocument();
    rule.appendChild(dom.createElement(name)).appendChild(dom.createTextNode(value));
}

// The calendar's items that are not in the recycle group, read rights applied.
std::unique_ptr<TKobCalitmList> ItemsOf(TKobEvicalItem& calendar)
{
    auto items = NewSQLObject<TKobCalitmList>();
    items->SetModel(calendar.Connection());
    items->SetCalendar(calendar.Ident());
    BindInteger(items->GetParamFields(), QStringLiteral("sevical"), calendar.Ident());
    items->LoadSQL(QStringLiteral("SELECT * FROM calitm WHERE evical=:sevical AND (sysgrp IS NULL OR sysgrp<>1)"));
    return items;
}

// DTSTART and DTEND as the instants of the wall times. A start in the hour the spring change skips
// is the instant one gap later, which an end within that hour or at its end would precede: the
// item's length is kept from the start instead.
void AddInstants(QDomElement& event, WallTime from, WallTime to)
{
    const QDateTime start = from.ToInstant();
    QDateTime end = to.ToInstant();
    if (to > from && end <= start)
        end = start.addSecs(to - from);
    AddProperty(event, QStringLiteral("DTSTART"), FormatICSInstant(start));
    AddProperty(event, QStringLiteral("DTEND"), FormatICSInstant(end));
}

QString ExportedTime(WallTime time, bool wholeDays)
{
    return wholeDays ? FormatICSDate(time.Day()) : FormatICSLocalDateTime(time);
}

// The stored occurrences of an item, ordered by their start.
std::vector<std::pair<Occurrence, int>> StoredOccurrences(TKobCalitmItem& item)
{
    auto list = NewSQLObject<TKobCalpolList>();
    list->SetModel(item.Connection());
    BindInteger(list->GetParamFields(), QStringLiteral("scalitm"), item.Ident());
    list->LoadSQL(QStringLiteral("SELECT * FROM calpol WHERE calitm=:scalitm ORDER BY platod"));
    std::vector<std::pair<Occurrence, int>> stored;
    for (int i = 0; i < list->Count(); ++i) {
        TKobCalpolItem* row = list->GetOccurrence(i);
        if (row->From() && row->To())
            stored.push_back({Occurrence{*row->From(), *row->To()}, row->Ident()});
    }
    return stored;
}

// What the stored occurrences of a series say beyond its rule, up to the day it is expanded to:
// a rule day without its occurrence (deleted, or taken out as an item of its own) is an EXDATE, an
// occurrence stored at other times is a moved occurrence (a VEVENT with the series' UID and its
// RECURRENCE-ID), and an occurrence on a day the rule does not make is an event of its own. So a
// reader finds the occurrences the calendar shows.
void AddStoredDifferences(QDomElement& root, QDomElement series, TKobCalitmItem& item, const RecurrenceRule& rule,
                          bool wholeDays, const QString& stamp)
{
    // Only the days the expansion examined: a day outside them has not been made yet, which is
    // no deletion.
    const std::optional<qint64> expandedUntil = item.ExpandedUntil();
    const qint64 expandedFrom = item.ExpandedFrom().value_or(rule.FirstDay());
    if (!expandedUntil || *expandedUntil <= expandedFrom)
        return;
    const Expansion made = Expand(rule, expandedFrom, *expandedUntil - 1);
    std::vector<std::pair<Occurrence, int>> stored = StoredOccurrences(item);
    std::vector<bool> used(stored.size(), false);
    QMultiHash<qint64, size_t> byDay;
    for (size_t i = 0; i < stored.size(); ++i)
        byDay.insert(stored[i].first.from.Day(), i);
    QStringList removed;
    std::vector<std::pair<WallTime, Occurrence>> moved;
    for (const Occurrence& ruleMade : made.occurrences) {
        const Occurrence occurrence = OnTheLocalClock(ruleMade);
        std::optional<size_t> match;
        for (auto it = byDay.constFind(occurrence.from.Day()); it != byDay.constEnd() && it.key() == occurrence.from.Day(); ++it)
            if (!used[*it] && (!match || stored[*it].first == occurrence))
                match = *it;
        // A reader names the occurrence by the rule's own time.
        if (!match) {
            removed << ExportedTime(ruleMade.from, wholeDays);
            continue;
        }
        used[*match] = true;
        if (!(stored[*match].first == occurrence))
            moved.push_back({ruleMade.from, stored[*match].first});
    }
    // The series' exceptions in the days not expanded yet come first.
    QStringList pastRemoved;
    for (const qint64 day : item.ExceptionDays()) {
        if (day >= expandedFrom)
            break;
        if (const DayResult there = NextOccurrence(rule, day); there.occurrence)
            pastRemoved << ExportedTime(there.occurrence->from, wholeDays);
    }
    removed = pastRemoved + removed;
    const QString dateValue = wholeDays ? QStringLiteral("VALUE=DATE") : QString();
    QDomElement before = series.firstChildElement(QStringLiteral("RRULE"));
    if (!removed.isEmpty()) {
        QDomElement exdate = series.ownerDocument().createElement(QStringLiteral("EXDATE"));
        exdate.appendChild(series.ownerDocument().createTextNode(removed.join(u',')));
        if (!dateValue.isEmpty())
            exdate.setAttribute(QStringLiteral("attr"), dateValue);
        series.insertAfter(exdate, before);
    }
    const QString uid = series.firstChildElement(QStringLiteral("UID")).text();
    const auto copyTexts = [&](QDomElement& event) {
        for (const char* name : {"SUMMARY", "DESCRIPTION", "LOCATION"})
            if (const QDomElement text = series.firstChildElement(QLatin1String(name)); !text.isNull())
                AddProperty(event, QLatin1String(name), text.text());
    };
    for (const auto& [original, occurrence] : moved) {
        QDomElement event = root.appendChild(root.ownerDocument().createElement(QStringLiteral("VEVENT"))).toElement();
        AddProperty(event, QStringLiteral("UID"), uid);
        AddProperty(event, QStringLiteral("DTSTAMP"), stamp);
        AddProperty(event, QStringLiteral("RECURRENCE-ID"), ExportedTime(original, wholeDays), dateValue);
        copyTexts(event);
        const bool days = occurrence.from.SecondOfDay() == 0 && occurrence.to.SecondOfDay() == 0 && occurrence.to > occurrence.from;
        AddProperty(event, QStringLiteral("DTSTART"), ExportedTime(occurrence.from, days), days ? QStringLiteral("VALUE=DATE") : QString());
        AddProperty(event, QStringLiteral("DTEND"), ExportedTime(occurrence.to, days), days ? QStringLiteral("VALUE=DATE") : QString());
    }
    for (size_t i = 0; i < stored.size(); ++i) {
        // Occurrences outside the expanded days, which the rule does make, are not differences.
        if (used[i] || stored[i].first.from.Day() >= *expandedUntil || stored[i].first.from.Day() < expandedFrom)
            continue;
        const Occurrence& occurrence = stored[i].first;
        QDomElement event = root.appendChild(root.ownerDocument().createElement(QStringLiteral("VEVENT"))).toElement();
        AddProperty(event, QStringLiteral("UID"), QStringLiteral("calpol-%1-%2@office-beacon").arg(item.Calendar()).arg(stored[i].second));
        AddProperty(event, QStringLiteral("DTSTAMP"), stamp);
        copyTexts(event);
        AddInstants(event, occurrence.from, occurrence.to);
    }
}

void AddEvent(QDomElement& root, TKobCalitmItem& item, const QString& stamp)
{
    const std::optional<WallTime> from = item.From();
    const std::optional<WallTime> to = item.To();
    if (!from || !to)
        return; // an item without its times has no place in another calendar
    QDomElement event = root.appendChild(root.ownerDocument().createElement(QStringLiteral("VEVENT"))).toElement();
    AddProperty(event, QStringLiteral("UID"), QStringLiteral("calitm-%1-%2@office-beacon").arg(item.Calendar()).arg(item.Ident()));
    AddProperty(event, QStringLiteral("DTSTAMP"), stamp);
    const auto text = [&](const char* name) { return EscapeICalendarText(item.FieldByName(QLatin1String(name))->GetText()); };
    // An empty value is no value to RFC 5545 readers: such a property is left out.
    for (const auto& [property, column] : {std::pair{"SUMMARY", "i_subjec"}, {"DESCRIPTION", "i_descpt"}, {"LOCATION", "i_wheris"}}) {
        if (const QString value = text(column); !value.isEmpty())
            AddProperty(event, QLatin1String(property), value);
    }

    const RecurrenceRule rule = item.Rule();
    const bool repeating = rule.kind >= RepeatKind::Daily && rule.kind <= RepeatKind::Yearly;
    const bool wholeDays = from->SecondOfDay() == 0 && to->SecondOfDay() == 0;
    if (wholeDays) {
        const WallTime end = *to > *from ? *to : from->AddDays(1);
        AddProperty(event, QStringLiteral("DTSTART"), FormatICSDate(from->Day()), QStringLiteral("VALUE=DATE"));
        AddProperty(event, QStringLiteral("DTEND"), FormatICSDate(end.Day()), QStringLiteral("VALUE=DATE"));
    } else if (repeating) {
        AddProperty(event, QStringLiteral("DTSTART"), FormatICSLocalDateTime(*from));
        AddProperty(event, QStringLiteral("DTEND"), FormatICSLocalDateTime(*to));
    } else {
        AddInstants(event, *from, *to);
    }
    if (!repeating)
        return;

    QDomElement rrule = AddProperty(event, QStringLiteral("RRULE"), QString());
    static const char* const kFrequencies[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    AddRulePart(rrule, QStringLiteral("FREQ"), QString::fromLatin1(kFrequencies[rule.kind - RepeatKind::Daily]));
    AddRulePart(rrule, QStringLiteral("INTERVAL"), QString::number(rule.Period()));
    const qint64 firstDay = rule.FirstDay();
    if (rule.kind == RepeatKind::Weekly) {
        QStringList days;
        for (int weekday = 1; weekday <= 7; ++weekday)
            if (rule.details & WeekdayBit(weekday))
                days << WeekdayCode(weekday);
        if (days.isEmpty())
            days << WeekdayCode(DayOfWeek(firstDay));
        AddRulePart(rrule, QStringLiteral("BYDAY"), days.join(u','));
        AddRulePart(rrule, QStringLiteral("WKST"), WeekdayCode(DayOfWeek(firstDay)));
    } else if (rule.kind == RepeatKind::Monthly) {
        if (rule.details & RepeatBits::SameDayOfMonth || !(rule.details & RepeatBits::SameWeekdayOfMonth)) {
            AddRulePart(rrule, QStringLiteral("BYMONTHDAY"), QString::number(DateOfDay(firstDay).day()));
            if (rule.details & RepeatBits::SameWeekdayOfMonth)
                WriteLog(QStringLiteral("iCalendar export: \"%1\" se opakuje podle dne v měsíci i podle dne v týdnu; "
                                        "exportuje se jen den v měsíci").arg(item.FieldByName(QStringLiteral("i_subjec"))->GetText()));
        } else {
            AddRulePart(rrule, QStringLiteral("BYDAY"),
                        QString::number(NthWeekdayOfMonth(firstDay)) + WeekdayCode(DayOfWeek(firstDay)));
        }
    }
    if (rule.HasEnd()) {
        // The start of the last day that may have an occurrence (the end day is exclusive).
        const qint64 lastDay = *rule.endDay - 1;
        AddRulePart(rrule, QStringLiteral("UNTIL"),
                    wholeDays ? FormatICSDate(lastDay) : FormatICSLocalDateTime(WallTime::FromDay(lastDay, from->SecondOfDay())));
    }
    AddStoredDifferences(root, event, item, rule, wholeDays, stamp);
}

// The times an item took from an own XML file: within the years the calendar keeps (the years an
// iCalendar file is held to), and its end not before its start. AbortError naming the item
// otherwise.
void CheckImportedTimes(TKobCalitmItem& item, int index)
{
    const auto fail = [&](const QString& why) {
        throw AbortError(QStringLiteral("Událost č. %1: %2").arg(index + 1).arg(why));
    };
    const std::optional<WallTime> from = item.From();
    const std::optional<WallTime> to = item.To();
    const std::optional<WallTime> end = TimeOf(item.FieldByName(QStringLiteral("i_repend")));
    for (const auto& [time, name] : {std::pair{from, "od"}, std::pair{to, "do"}, std::pair{end, "konce opakování"}}) {
        if (time && (time->Date().year() < kFirstCalendarYear || time->Date().year() > kLastCalendarYear))
            fail(QStringLiteral("termín %1 je mimo roky %2 až %3, které kalendář vede")
                     .arg(QString::fromUtf8(name))
                     .arg(kFirstCalendarYear)
                     .arg(kLastCalendarYear));
    }
    if (from && to && *to < *from)
        fail(QStringLiteral("termín do je před termínem od"));
}

} // namespace

void CheckCanCreateIn(TKobEvicalItem& calendar)
{
    if (!calendar.Connection() || !FindCalendar(*calendar.Connection(), calendar.Ident()))
        throw AbortError(QStringLiteral("Do tohoto kalendáře nemáte právo vkládat položky."));
}

void ExportICalendar(TKobEvicalItem& calendar, TWRMainXML& tree)
{
    tree.New(QStringLiteral("VCALENDAR"));
    tree.SetEncoding(QStringLiteral("UTF-8"));
    QDomElement root = tree.DOM().documentElement();
    const int build = CurrentAppContext() ? App().ProgramBuild() : 0;
    AddProperty(root, QStringLiteral("PRODID"), QStringLiteral("-//Office Beacon//Office Calendar 1.%1//CS").arg(build));
    AddProperty(root, QStringLiteral("VERSION"), QStringLiteral("2.0"));
    const QString stamp = FormatICSDateTime(CalendarNow());
    auto items = ItemsOf(calendar);
    for (int i = 0; i < items->Count(); ++i)
        AddEvent(root, *items->GetCalitm(i), stamp);
    tree.SetModified(true);
}

int ImportICalendar(TKobEvicalItem& calendar, TWRMainXML& tree, const ImportProgress& progress, QStringList* notices)
{
    const std::vector<ImportedEvent> events = EventsOfTree(tree.DOM().documentElement(), notices);
    CheckCanCreateIn(calendar);
    return StoreEvents(calendar, events, progress);
}

void ExportCalendarXML(TKobEvicalItem& calendar, TWRMainXML& document)
{
    document.New(QStringLiteral("oBeacon"));
    document.SetEncoding(QStringLiteral("UTF-8"));
    TWRXMLItem* appointments = document.Root()->GetChildren().AddNode(QStringLiteral("Appointments"), XMLNodeElement);
    auto items = ItemsOf(calendar);
    for (int i = 0; i < items->Count(); ++i)
        items->GetCalitm(i)->WriteXML(appointments->GetChildren(), 0);
    document.SetModified(true);
}

int ImportCalendarXML(TKobEvicalItem& calendar, TWRMainXML& document)
{
    CheckCanCreateIn(calendar);
    const QDomElement appointments = document.DOM().documentElement().firstChildElement(QStringLiteral("Appointments"));
    std::vector<QDomElement> rows;
    for (QDomElement row = appointments.firstChildElement(QStringLiteral("Appointment")); !row.isNull();
         row = row.nextSiblingElement(QStringLiteral("Appointment")))
        rows.push_back(row);
    // The calendar and the times go through the item's own rules; the rest are plain values.
    static const QStringList kFirst{QStringLiteral("reptyp"), QStringLiteral("platod"), QStringLiteral("platdo")};
    return StoreInOneTransaction(calendar, int(rows.size()), [&](int index, TKobCalitmItem& item) {
        // The parameters by name (one proxy serves them all, bound to one name at a time).
        TQDMparamsList& params = item.GetParams();
        QHash<QString, QString> names;
        for (int i = 0; i < params.Count(); ++i)
            names.insert(params.GetParam(i)->GetName().toLower(), params.GetParam(i)->GetName());
        QHash<QString, QString> values;
        for (QDomElement value = rows[size_t(index)].firstChildElement(); !value.isNull(); value = value.nextSiblingElement()) {
            const QString name = names.value(value.tagName().toLower());
            if (name.isEmpty())
                WriteLog(QStringLiteral("Import oBeacon: neznámý parametr %1 se vynechává").arg(value.tagName()));
            else
                values.insert(name, value.text());
        }
        // The recurrence kind and the times first, as a user enters them, so the item's rules
        // (a kind sets its period, a new from keeps the length) leave the file's values standing.
        for (const QString& name : kFirst) {
            if (values.contains(name))
                item.ParamByName(name)->SetText(values.take(name));
        }
        for (int i = 0; i < params.Count(); ++i) {
            const QString name = params.GetParam(i)->GetName();
            if (values.contains(name))
                item.ParamByName(name)->SetText(values.take(name));
        }
        CheckImportedTimes(item, index);
    });
}

int ImportCalendarTree(TKobEvicalItem& calendar, TWRMainXML& document, const ImportProgress& progress, QStringList* notices)
{
    if (document.DOM().documentElement().tagName().compare(QLatin1String("oBeacon"), Qt::CaseInsensitive) == 0)
        return ImportCalendarXML(calendar, document);
    return ImportICalendar(calendar, document, progress, notices);
}

} // namespace beacon
