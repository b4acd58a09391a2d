/*
 * Turns each occurrence libical reads from a text into a Row of Prague wall-time text. Occurrences
 * walks the file's VEVENTs: for each master it gathers the times to remove from EXDATEs and from
 * overriding events of the same UID, adds those overrides' own rows, expands the rule or takes
 * DTSTART alone, appends RDATEs, and hands each kept start to Add. Add computes the end, converts
 * through Local, drops starts outside the years and formats with Text, while the std::set of Rows
 * sorts and removes duplicates. The parsed tree is freed before returning.
 */
#pragma once
// The occurrences libical gives an iCalendar text, as wall times of Europe/Prague: per master
// VEVENT, DTSTART and the RRULE's instances (libical's iterator), RDATEs, less EXDATEs and the
// RECURRENCE-IDs of the VEVENTs with the same UID; those VEVENTs add their own times unless
// cancelled. Times with a zone (the file's VTIMEZONE or libical's built-in) are converted to
// Prague; floating times and dates are taken as they stand. Only starts in the years asked for.
// Used by the fixture generator and by the round-trip test (libical as an independent reader).
#include <libical/ical.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace beacon::icsfixtures {


// Looked up once, on the first call, and kept for later calls.
inline icaltimezone* Prague()
{
    static icaltimezone* zone = icaltimezone_get_builtin_timezone("Europe/Prague");
    return zone;
}

// Dates and floating times, with no zone and not UTC, come back unchanged; the rest is converted
// to Prague.
inline icaltimetype Local(icaltimetype t)
{
    if (t.is_date || (!t.zone && !icaltime_is_utc(t)))
        return t;
    return icaltime_convert_to_zone(t, Prague());
}

// Gives YYYY-MM-DD HH:MM without seconds; a date gets 00:00.
inline std::string Text(icaltimetype t)
{
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.is_date ? 0 : t.hour,
                  t.is_date ? 0 : t.minute);
    return out;
}

// A null time when the property is missing; the value is read together with its component.
inline icaltimetype Dt(icalcomponent* c, icalproperty_kind kind)
{
    icalproperty* p = icalcomponent_get_first_property(c, kind);
    return p ? icalproperty_get_datetime_with_component(p, c) : icaltime_null_time();
}

// If either side is a date, only the day is compared, so a date in EXDATE removes a timed start on
// that day.
inline bool Same(icaltimetype a, icaltimetype b)
{
    if (a.is_date || b.is_date)
        return a.year == b.year && a.month == b.month && a.day == b.day;
    return icaltime_compare(a, b) == 0;
}

struct Row
{
    std::string start, end, summary;
    // Ordered by start, then end, then summary; in a std::set an occurrence given twice appears
    // once.
    bool operator<(const Row& o) const { return std::tie(start, end, summary) < std::tie(o.start, o.end, o.summary); }
};

inline void Add(std::set<Row>& rows, icaltimetype start, icaldurationtype length, const char* summary, int firstYear, int lastYear)
{
    // The end is added before conversion, in the start's own zone, and the year test uses the
    // converted start.
    icaltimetype end = icaltime_add(start, length);
    const icaltimetype s = Local(start);
    const icaltimetype e = Local(end);
    if (s.year < firstYear || s.year > lastYear)
        return;
    rows.insert(Row{Text(s), Text(e), summary ? summary : ""});
}

inline icaldurationtype LengthOf(icalcomponent* c, icaltimetype start)
{
    const icaltimetype end = Dt(c, ICAL_DTEND_PROPERTY);
    if (!icaltime_is_null_time(end))
        return icaltime_subtract(end, start);
    if (icalproperty* d = icalcomponent_get_first_property(c, ICAL_DURATION_PROPERTY))
        return icalproperty_get_duration(d);
    // With no DTEND or DURATION, a date start lasts one day and a timed start zero.
    return start.is_date ? icaldurationtype_from_int(86400) : icaldurationtype_null_duration();
}

// Nothing when libical cannot read the text.
inline std::optional<std::set<Row>> Occurrences(const std::string& text, int firstYear, int lastYear)
{
    icalcomponent* calendar = icalparser_parse_string(text.c_str());
    if (!calendar)
        return std::nullopt;
    std::set<Row> rows;
    std::vector<icalcomponent*> events;
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
        events.push_back(c);
    for (icalcomponent* master : events) {
        // Events with a RECURRENCE-ID are overrides, handled under their master.
        if (icalcomponent_get_first_property(master, ICAL_RECURRENCEID_PROPERTY))
            continue;
        const char* uid = icalcomponent_get_uid(master);
        const char* summary = icalcomponent_get_summary(master);
        const icaltimetype start = Dt(master, ICAL_DTSTART_PROPERTY);
        const icaldurationtype length = LengthOf(master, start);
        std::vector<icaltimetype> removed;
        for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY))
            removed.push_back(icalproperty_get_datetime_with_component(p, master));
        for (icalcomponent* change : events) {
            icalproperty* id = icalcomponent_get_first_property(change, ICAL_RECURRENCEID_PROPERTY);
            const char* changeUid = icalcomponent_get_uid(change);
            // A missing UID on either side matches nothing.
            if (!id || !uid || !changeUid || std::string(uid) != changeUid)
                continue;
            removed.push_back(icalproperty_get_datetime_with_component(id, change));
            // A cancelled override only removes the time it replaces.
            if (icalcomponent_get_status(change) != ICAL_STATUS_CANCELLED) {
                const icaltimetype s = Dt(change, ICAL_DTSTART_PROPERTY);
                Add(rows, s, LengthOf(change, s), icalcomponent_get_summary(change), firstYear, lastYear);
            }
        }
        const auto keep = [&](icaltimetype t) {
            return std::none_of(removed.begin(), removed.end(), [&](icaltimetype r) { return Same(r, t); });
        };
        std::vector<icaltimetype> starts;
        if (icalproperty* rule = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY)) {
            icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(rule), start);
            for (icaltimetype t = it ? icalrecur_iterator_next(it) : icaltime_null_time(); !icaltime_is_null_time(t);
                 t = icalrecur_iterator_next(it)) {
                // Stops at the first instance past the last year, which bounds a rule without an
                // end; instances before the first year are dropped later by Add.
                if (Local(t).year > lastYear)
                    break;
                starts.push_back(t);
            }
            if (it)
                icalrecur_iterator_free(it);
        } else {
            starts.push_back(start);
        }
        for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(master, ICAL_RDATE_PROPERTY)) {
            icaltimetype t = icalproperty_get_datetime_with_component(p, master);
            // An RDATE equal to a start already there is not added twice.
            if (std::none_of(starts.begin(), starts.end(), [&](icaltimetype s) { return icaltime_compare(s, t) == 0; }))
                starts.push_back(t);
        }
        for (icaltimetype t : starts)
            if (keep(t))
                Add(rows, t, length, summary, firstYear, lastYear);
    }
    icalcomponent_free(calendar);
    return rows;
}

} // namespace beacon::icsfixtures
