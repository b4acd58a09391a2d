#pragma once
// A calendar's items exchanged as iCalendar (through the iCalendar tree, icalendartree.h) and as the
// system's own XML ("oBeacon" / "Appointments" / "Appointment" with one element per parameter).
//
// Export writes what RFC 5545 peers read as the calendar shows it: VERSION 2.0 with the program in
// PRODID, a UID and DTSTAMP per event, TEXT values escaped, a one-time item's from and to as the UTC
// instants of those wall times (the offset of each instant, so a summer item exported in winter
// keeps its hour), a whole-day item as local dates (DTEND the day after the last), and a repeating
// item as local ("floating") times with its rule, FREQ first, so every occurrence keeps its wall
// time across daylight-saving changes in any reader; UNTIL is the start of the last day that may
// have an occurrence, weekly rules name the start's weekday as WKST (weeks counted from the first
// day, as the calendar counts them) and monthly rules the day of the month or the n-th weekday.
//
// Import makes new items from the VEVENTs as importedevents.h says: a missing DTEND comes from
// DURATION, else a date start lasts its day and a timed one takes the item's shortest length;
// COUNT becomes the end that leaves that many occurrences; a rule is held exactly, or as close as
// the items can with a note; EXDATE and moved occurrences replace the series' occurrences. The
// whole tree is read first, then the items are stored in transactions of a few hundred with
// progress. A file read leniently (ParseICalendar with its list of refused components) imports
// what is valid; the import adds to `notices` the events it leaves out and those it stores
// otherwise than the file says. The user must be allowed to create items in the calendar.
//
// The export also says what is stored beyond a series' rule: EXDATE for every rule day of the
// expanded days (from the first day examined to the last) without its occurrence, and moved
// occurrences as VEVENTs with RECURRENCE-ID. Days never expanded are no exceptions. A one-time item
// that starts in the hour the spring change skips keeps its length from the instant it starts.
#include "calendar/exchange/importedevents.h"
#include "xml/xmldocument.h"

namespace beacon {

class TKobEvicalItem;

// Fills an empty tree with the calendar's items (those in the recycle group left out).
void ExportICalendar(TKobEvicalItem& calendar, TWRMainXML& tree);
// New items of the calendar from the tree's VEVENT elements; returns how many.
int ImportICalendar(TKobEvicalItem& calendar, TWRMainXML& tree, const ImportProgress& progress = {}, QStringList* notices = nullptr);

// The own XML export of the calendar's items.
void ExportCalendarXML(TKobEvicalItem& calendar, TWRMainXML& document);
// New items from the "Appointment" elements of an own XML export, parameters by element name;
// returns how many. A time outside the years the calendar keeps, or an end before the start,
// refuses the file (nothing is stored).
int ImportCalendarXML(TKobEvicalItem& calendar, TWRMainXML& document);

// An own XML export ("oBeacon" root) or an iCalendar tree, whichever the document is.
int ImportCalendarTree(TKobEvicalItem& calendar, TWRMainXML& document, const ImportProgress& progress = {},
                       QStringList* notices = nullptr);

// The user may create items in the calendar; AbortError otherwise.
void CheckCanCreateIn(TKobEvicalItem& calendar);

} // namespace beacon
