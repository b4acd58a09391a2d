#pragma once
// libical as an independent oracle for recurrence rules (tests and the benchmark only; no program
// links libical). RulesOf says a rule in RFC 5545 terms where the meanings coincide: weekly rules
// with the week starting on the first day's weekday (WKST), monthly "same weekday" as BYDAY with
// the ordinal, both monthly bits as two rules whose union is meant.
#include "calendar/engine/recurrence.h"

#include <libical/ical.h>

#include <QByteArray>
#include <set>
#include <vector>

namespace beacon::icaloracle {

// A rule whose first occurrence is one hour from the hour of the date.
inline RecurrenceRule MakeRule(int kind, int period, quint32 details, const QDate& date, int hour)
{
    RecurrenceRule rule;
    rule.kind = kind;
    rule.period = period;
    rule.details = details;
    rule.from = WallTime::FromDate(date, hour);
    rule.to = rule.from.AddSeconds(3600);
    return rule;
}

inline const char* const kDayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

inline QByteArray Stamp(WallTime time)
{
    return time.ToDateTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1();
}

// The RFC rules (one or two) that say what the rule says.
inline std::vector<QByteArray> RulesOf(const RecurrenceRule& rule)
{
    const QByteArray interval = ";INTERVAL=" + QByteArray::number(rule.Period());
    const QDate first = rule.from.Date();
    std::vector<QByteArray> rules;
    switch (rule.kind) {
    case RepeatKind::Daily: rules.push_back("FREQ=DAILY" + interval); break;
    case RepeatKind::Weekly: {
        QByteArray days;
        for (int weekday = 1; weekday <= 7; ++weekday) {
            if (rule.details & WeekdayBit(weekday))
                days += (days.isEmpty() ? "" : ",") + QByteArray(kDayCodes[weekday - 1]);
        }
        rules.push_back("FREQ=WEEKLY" + interval + ";BYDAY=" + days
                        + ";WKST=" + kDayCodes[DayOfWeek(rule.FirstDay()) - 1]);
        break;
    }
    case RepeatKind::Monthly:
        if (rule.details & RepeatBits::SameDayOfMonth)
            rules.push_back("FREQ=MONTHLY" + interval + ";BYMONTHDAY=" + QByteArray::number(first.day()));
        if (rule.details & RepeatBits::SameWeekdayOfMonth)
            rules.push_back("FREQ=MONTHLY" + interval + ";BYDAY=" + QByteArray::number(NthWeekdayOfMonth(rule.FirstDay()))
                            + kDayCodes[DayOfWeek(rule.FirstDay()) - 1]);
        break;
    case RepeatKind::Yearly: rules.push_back("FREQ=YEARLY" + interval); break;
    default: break;
    }
    return rules;
}

// The starts libical gives from the first occurrence up to the last day, before the end day.
inline std::vector<WallTime> LibicalStarts(const RecurrenceRule& rule, qint64 lastDay)
{
    std::set<qint64> starts;
    for (const QByteArray& text : RulesOf(rule)) {
        const icalrecurrencetype recurrence = icalrecurrencetype_from_string(text.constData());
        const icaltimetype start = icaltime_from_string(Stamp(rule.from).constData());
        icalrecur_iterator* iterator = icalrecur_iterator_new(recurrence, start);
                if (!iterator)
            continue;
        for (icaltimetype t = icalrecur_iterator_next(iterator); !icaltime_is_null_time(t);
             t = icalrecur_iterator_next(iterator)) {
            const WallTime at = WallTime::FromDate(QDate(t.year, t.month, t.day), t.hour, t.minute, t.second);
            if (at.Day() > lastDay)
                break;
            if (rule.HasEnd() && at.Day() >= *rule.endDay)
                continue;
            starts.insert(at.Seconds());
        }
        icalrecur_iterator_free(iterator);
    }
    std::vector<WallTime> result;
    for (const qint64 s : starts)
        result.push_back(WallTime::FromSeconds(s));
    return result;
}

} // namespace beacon::icaloracle
