// iCalendar text and its XML tree without a database: values and times (under Prague's daylight
// saving), the tree a file gives, the file a tree gives (escaping, folding, CRLF), and damaged files.
#include "calendar/exchange/icalendartree.h"

#include "base/errors.h"
#include "qstringprint.h"
#include "testing/failures.h"

#include <gtest/gtest.h>

namespace beacon {
namespace {

// Wall time of the given day at h:min, midnight when the time is left out.
WallTime At(int y, int m, int d, int h = 0, int min = 0)
{
    return WallTime::FromDate(QDate(y, m, d), h, min);
}

// Message of the strict read of text, the read with no list for refused parts.
QString Failure(const QByteArray& text)
{
    return coretest::MessageOf([&] { ParseICalendar(text); });
}

TEST(ICalendarTimes, ValuesBecomeLocalWallTimes)
{
    // A case with no local time expects the text to be refused; dateOnly is checked only for the
    // others.
    struct Case
    {
        const char* text;
        const char* tzid;
        std::optional<WallTime> local;
        bool dateOnly;
    } cases[] = {
        {"20090512", "", At(2009, 5, 12), true},
        {"20090512T100000", "", At(2009, 5, 12, 10), false},
        {"20240629T080000Z", "", At(2024, 6, 29, 10), false},                 // summer: UTC+2
        {"20240129T090000Z", "", At(2024, 1, 29, 10), false},                 // winter: UTC+1
        {"20240629T100000", "America/New_York", At(2024, 6, 29, 16), false},  // EDT = UTC-4
        {"20240115T100000", "Eastern Standard Time", At(2024, 1, 15, 16), false},
        {"20240115T100000", "/Europe/London", At(2024, 1, 15, 11), false},
        {"20240115T100000", "Custom zone of a file", At(2024, 1, 15, 10), false},
        {"2009051", "", std::nullopt, false},
        {"20090512T10", "", std::nullopt, false},
        {"20091312", "", std::nullopt, false},
        {"2009-05-12", "", std::nullopt, false},
    };
    for (const Case& c : cases) {
        // With no zones given, a TZID the system knows is converted to Prague: New York 10:00 in
        // summer (UTC-4) is 14:00 UTC and 16:00 in Prague, Eastern Standard Time 10:00 in January
        // (UTC-5) is 15:00 UTC and 16:00, and /Europe/London with its leading slash gives 11:00. A
        // name no zone matches leaves the time as written; seven digits, a partial time, month 13
        // and dashes give nothing.
        const auto parsed = ParseICSDateTime(QString::fromLatin1(c.text), QString::fromLatin1(c.tzid));
        if (!c.local) {
            EXPECT_FALSE(parsed) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->time, *c.local) << c.text << " " << c.tzid;
        EXPECT_EQ(parsed->dateOnly, c.dateOnly) << c.text;
    }
}

TEST(ICalendarTimes, TheHoursAChangeSkipsOrRepeatsReadAsRfc5545Says)
{
    // A wall time the spring change skips is read with the offset before it (02:30 is 03:30 summer
    // time), one the autumn change repeats is its first passage; the same for a zone the file
    // defines and for one the system knows.
    const ICalendarZones zones(ParseICalendar("BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Střední Evropa\r\n"
                                              "BEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                                              "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\n"
                                              "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                                              "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\nEND:VCALENDAR\r\n")
                                   ->DOM()
                                   .documentElement());
    // Pairs of a Prague wall time and the instant expected. Spring 2026: 01:59 is still UTC+1,
    // 00:59Z; 02:00 and 02:30 are skipped and read with +1, 01:00Z and 01:30Z, so 02:00 and 03:00
    // give the same instant. Autumn: 01:59 and 02:30 are read as summer time, 23:59Z the day
    // before and 00:30Z, and 03:00 as winter time, 02:00Z.
    const std::pair<const char*, const char*> cases[] = {
        {"20260329T015900", "20260329T005900Z"}, {"20260329T020000", "20260329T010000Z"},
        {"20260329T023000", "20260329T013000Z"}, {"20260329T030000", "20260329T010000Z"},
        {"20261025T015900", "20261024T235900Z"}, {"20261025T023000", "20261025T003000Z"},
        {"20261025T030000", "20261025T020000Z"}, {"20260115T100000", "20260115T090000Z"},
    };
    // The same expected instants for the zone the file defines and for the one the system knows.
    for (const char* tzid : {"Střední Evropa", "Europe/Prague"}) {
        for (const auto& [wall, utc] : cases) {
            const auto time = ParseICSDateTime(QString::fromLatin1(wall), QString::fromUtf8(tzid), &zones);
            ASSERT_TRUE(time) << wall;
            EXPECT_EQ(FormatICSInstant(time->instant), QString::fromLatin1(utc)) << tzid << " " << wall;
            // The wall time as written matches the one read without a zone: the zone changes only
            // the instant.
            EXPECT_EQ(time->written, ParseICSDateTime(QString::fromLatin1(wall))->written) << wall;
        }
    }
}

TEST(ICalendarTimes, AZoneDefinedByItsDatesCountsEveryRdateLine)
{
    // Observances given by dates on several RDATE lines (and several dates on one): every date is
    // a change, so December after the second autumn is winter time again.
    const ICalendarZones zones(ParseICalendar("BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Po datech\r\n"
                                              "BEGIN:STANDARD\r\nDTSTART:20241027T030000\r\nRDATE:20241027T030000\r\n"
                                              "RDATE:20251026T030000\r\nRDATE:20261025T030000,20271031T030000\r\n"
                                              "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
                                              "BEGIN:DAYLIGHT\r\nDTSTART:20240331T020000\r\nRDATE:20240331T020000\r\n"
                                              "RDATE:20250330T020000\r\nRDATE:20260329T020000,20270328T020000\r\n"
                                              "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\nEND:VCALENDAR\r\n")
                                   ->DOM()
                                   .documentElement());
    // The zone lists its change dates for 2024 to 2027 on RDATE lines. December 2025, after the
    // change of 26 October, is back at UTC+1, so 10:00 is 09:00Z; July 2026, after 29 March, is at
    // UTC+2, so 08:00Z.
    const std::pair<const char*, const char*> cases[] = {
        {"20250115T100000", "20250115T090000Z"}, {"20250715T100000", "20250715T080000Z"},
        {"20251215T100000", "20251215T090000Z"}, {"20260715T100000", "20260715T080000Z"},
        {"20261215T100000", "20261215T090000Z"}, {"20270715T100000", "20270715T080000Z"},
        {"20271215T100000", "20271215T090000Z"},
    };
    for (const auto& [wall, utc] : cases) {
        const auto time = ParseICSDateTime(QString::fromLatin1(wall), QStringLiteral("Po datech"), &zones);
        ASSERT_TRUE(time) << wall;
        EXPECT_EQ(FormatICSInstant(time->instant), QString::fromLatin1(utc)) << wall;
    }
}

TEST(ICalendarTimes, InstantsCarryTheOffsetOfThatInstant)
{
    // Midnight on 29 June in Prague is UTC+2, so 22:00 on the 28th; in January UTC+1 gives 23:00
    // on the 28th.
    EXPECT_EQ(FormatICSDateTime(At(2024, 6, 29)), QStringLiteral("20240628T220000Z"));
    EXPECT_EQ(FormatICSDateTime(At(2024, 1, 29)), QStringLiteral("20240128T230000Z"));
    // 02:30 on 31 March does not exist in Prague: the instant one hour later.
    EXPECT_EQ(FormatICSDateTime(At(2024, 3, 31, 2, 30)), QStringLiteral("20240331T013000Z"));
    // The local form writes the wall time unchanged, even one the spring change skips, and has no
    // Z.
    EXPECT_EQ(FormatICSLocalDateTime(At(2024, 3, 31, 2, 30)), QStringLiteral("20240331T023000"));
    EXPECT_EQ(FormatICSDate(At(2024, 5, 12).Day()), QStringLiteral("20240512"));
}

TEST(ICalendarTimes, DurationsAndCompactDates)
{
    // Days (weeks as seven) apart from the hours: RFC 5545 adds them on the calendar.
    const std::pair<const char*, std::optional<CalendarDuration>> durations[] = {
        {"PT15M", CalendarDuration{0, 900}}, {"P1D", CalendarDuration{1, 0}}, {"P1DT2H", CalendarDuration{1, 7200}},
        {"-PT30M", CalendarDuration{0, -1800}}, {"-P1DT1H", CalendarDuration{-1, -3600}}, {"P2W", CalendarDuration{14, 0}},
        {"PT1H30M10S", CalendarDuration{0, 5410}}, {"PT36H", CalendarDuration{0, 129600}}, {"P", std::nullopt}, {"PT", std::nullopt},
        {"1H", std::nullopt}, {"P1H", std::nullopt},
    };
    // A duration is days and seconds apart: P1DT2H is 1 day and 7200 s, the sign of -P1DT1H goes
    // onto both parts, P2W is 14 days, and PT36H stays 129600 s rather than a day and a half. P
    // and PT have no parts, 1H has no P and P1H has an hour without T, so none of them is read.
    for (const auto& [text, seconds] : durations)
        EXPECT_EQ(ParseICSDuration(QString::fromLatin1(text)), seconds) << text;

    EXPECT_EQ(ParseCompactDateTime(QStringLiteral("20090512T103000")), At(2009, 5, 12, 10, 30));
    EXPECT_EQ(ParseCompactDateTime(QStringLiteral("20090512")), At(2009, 5, 12));
    // A time after a space rather than T is not read: the result is the date at midnight.
    EXPECT_EQ(ParseCompactDateTime(QStringLiteral("20090512 1030")), At(2009, 5, 12));
    EXPECT_EQ(ParseCompactDateTime(QStringLiteral("2009051")), std::nullopt);
    EXPECT_EQ(ParseCompactDateTime(QStringLiteral("2009-05-12")), std::nullopt);
}

TEST(ICalendarText, EscapingRoundTrips)
{
    // Semicolon, comma and backslash get a backslash, CRLF becomes \n, and a colon stays as is.
    const std::pair<const char*, const char*> cases[] = {
        {"Porada; sklad, kancelář", "Porada\\; sklad\\, kancelář"},
        {"C:\\data", "C:\\\\data"},
        {"řádek 1\r\nřádek 2", "řádek 1\\nřádek 2"},
        {"END:VEVENT", "END:VEVENT"},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(EscapeICalendarText(QString::fromUtf8(text)), QString::fromUtf8(escaped));
        EXPECT_EQ(UnescapeICalendarText(QString::fromUtf8(escaped)), QString::fromUtf8(text));
    }
    // Upper-case \N also reads as CRLF, and a backslash at the end with nothing after it stays.
    EXPECT_EQ(UnescapeICalendarText(QStringLiteral("a\\Nb\\")), QStringLiteral("a\r\nb\\"));
}

TEST(ICalendarTree, LinesBecomeElementsWithParametersAndRuleParts)
{
    // Lines end with LF as well as CRLF. A continuation line starts with a space or a tab and only
    // that one character is dropped: "\t třetí" adds " třetí", which is why the description has a
    // space before třetí.
    const QByteArray file = "\xEF\xBB\xBF"
                            "BEGIN:VCALENDAR\n"
                            "VERSION:2.0\r\n"
                            "BEGIN:VEVENT\r\n"
                            "DTSTART;TZID=Europe/Prague:20090512T100000\r\n"
                            "DESCRIPTION:první\r\n"
                            " \xC2\xA0" "druhá\r\n"
                            "\t třetí\r\n"
                            "ATTENDEE;CN=\"Novák: ředitel; sklad\":mailto:novak@example.cz\r\n"
                            "GEO:38.90;-77.01\r\n"
                            "RRULE:FREQ=WEEKLY;INTERVAL=2;;BYDAY=MO,WE\r\n"
                            "END:VEVENT\r\n"
                            "END:VCALENDAR\r\n";
    const auto tree = ParseICalendar(file);
    const QDomElement root = tree->DOM().documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("VCALENDAR"));
    const QDomElement event = root.firstChildElement(QStringLiteral("VEVENT"));
    const QDomElement start = event.firstChildElement(QStringLiteral("DTSTART"));
    EXPECT_EQ(start.text(), QStringLiteral("20090512T100000"));
    // Parameters stay together as the text of one attr attribute, without the property name.
    EXPECT_EQ(start.attribute(QStringLiteral("attr")), QStringLiteral("TZID=Europe/Prague"));
    EXPECT_EQ(event.firstChildElement(QStringLiteral("DESCRIPTION")).text(), QString::fromUtf8("první\xC2\xA0" "druhá třetí"));
    const QDomElement attendee = event.firstChildElement(QStringLiteral("ATTENDEE"));
    EXPECT_EQ(attendee.text(), QStringLiteral("mailto:novak@example.cz"));
    // The parameter is found with a lower-case name, and the colon and semicolon inside the quotes
    // neither end the parameters nor split them.
    EXPECT_EQ(ICalendarParameter(attendee.attribute(QStringLiteral("attr")), QStringLiteral("cn")), QString::fromUtf8("Novák: ředitel; sklad"));
    // Unlike RRULE's, GEO's semicolon stays in the text.
    EXPECT_EQ(event.firstChildElement(QStringLiteral("GEO")).text(), QStringLiteral("38.90;-77.01"));
    // Each rule part becomes a child element; the empty part between ;; is dropped, so the rule is
    // written back with one separator.
    const QDomElement rule = event.firstChildElement(QStringLiteral("RRULE"));
    EXPECT_EQ(rule.firstChildElement(QStringLiteral("FREQ")).text(), QStringLiteral("WEEKLY"));
    EXPECT_EQ(rule.firstChildElement(QStringLiteral("BYDAY")).text(), QStringLiteral("MO,WE"));

    // Written back: the same properties, parameters included, rule parts joined.
    QStringList lines;
    // Fills the list with logical lines, without line ends.
    WriteICalendarLines(root, lines);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"), QStringLiteral("BEGIN:VEVENT"),
                                  QStringLiteral("DTSTART;TZID=Europe/Prague:20090512T100000"),
                                  QString::fromUtf8("DESCRIPTION:první\xC2\xA0" "druhá třetí"),
                                  QString::fromUtf8("ATTENDEE;CN=\"Novák: ředitel; sklad\":mailto:novak@example.cz"),
                                  QStringLiteral("GEO:38.90;-77.01"), QStringLiteral("RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE"),
                                  QStringLiteral("END:VEVENT"), QStringLiteral("END:VCALENDAR")}));
}

TEST(ICalendarTree, LongLinesAreFoldedAt75OctetsWithoutSplittingCharacters)
{
    // Six copies of a sentence with many letters outside ASCII, far past 75 octets.
    const QString summary = QStringLiteral("SUMMARY:") + QString::fromUtf8("Žluťoučký kůň úpěl ďábelské ódy. ").repeated(6);
    const QByteArray bytes = ICalendarBytes(QStringList{summary, QStringLiteral("END:X")});
    EXPECT_TRUE(bytes.endsWith("\r\nEND:X\r\n"));
    // Split on LF only; every piece but the last, which is empty after the final CRLF, ends in CR.
    const QList<QByteArray> physical = bytes.split('\n');
    for (const QByteArray& line : physical) {
        EXPECT_LE(line.size(), 76) << line.toStdString(); // 75 octets and the CR
        // A line cut inside a character would not survive the UTF-8 round trip.
        EXPECT_TRUE(QString::fromUtf8(line).toUtf8() == line) << "a character was cut";
    }
    EXPECT_GT(physical.size(), 4);
    const std::vector<ICalendarLine> unfolded = ICalendarLinesOf(bytes);
    ASSERT_GE(unfolded.size(), 2u);
    EXPECT_EQ(unfolded[0].text, summary);
    // The unfolded line carries the number of its first physical line, counted from 1.
    EXPECT_EQ(unfolded[0].number, 1);
}

TEST(ICalendarTree, ALenientReadLeavesOutTheDamagedComponentsAndNamesTheirLines)
{
    // What is left of each file (the summaries of its events) and what was said about the rest.
    struct Case
    {
        // name labels the trace, events are the summaries left in order, and refused holds the
        // messages for what was left out.
        const char* name;
        QByteArray text;
        QStringList events;
        QStringList refused;
    } cases[] = {
        {"a bad date", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:A\r\nDTSTART:2024-05-12\r\nEND:VEVENT\r\n"
                       "BEGIN:VEVENT\r\nSUMMARY:B\r\nDTSTART:20240512\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         {QStringLiteral("B")},
         {QString::fromUtf8("Řádek 2: VEVENT \"A\" se neimportuje, řádek 4: datum a čas \"2024-05-12\" nejsou ve tvaru RRRRMMDD nebo "
                            "RRRRMMDDTHHMMSS")}},
        {"a line without a value between events",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:A\r\nEND:VEVENT\r\nnesmysl\r\nBEGIN:VEVENT\r\nSUMMARY:B\r\nEND:VEVENT\r\n"
         "END:VCALENDAR\r\n",
         {QStringLiteral("A"), QStringLiteral("B")},
         {QString::fromUtf8("Řádek 5 se vynechává: řádek nemá tvar NÁZEV:hodnota (nesmysl)")}},
        {"an event without its END before the next",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:A\r\nBEGIN:VEVENT\r\nSUMMARY:B\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         {QStringLiteral("B")},
         {QString::fromUtf8("Řádek 2: VEVENT \"A\" se neimportuje, řádek 4: chybí END:VEVENT")}},
        {"an alarm closed by the event's END",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:A\r\nBEGIN:VALARM\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nSUMMARY:B\r\n"
         "END:VEVENT\r\nEND:VCALENDAR\r\n",
         {QStringLiteral("B")},
         {QString::fromUtf8("Řádek 2: VEVENT \"A\" se neimportuje, řádek 5: chybí END:VALARM")}},
        {"the file ends inside an event",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:A\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nSUMMARY:B\r\n",
         {QStringLiteral("A")},
         {QString::fromUtf8("Řádek 5: VEVENT \"B\" se neimportuje, řádek 6: soubor končí bez END:VEVENT")}},
        {"a second root block", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:A\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
                                "BEGIN:VCARD\r\nFN:Novák\r\nEND:VCARD\r\n",
         {QStringLiteral("A")},
         {QString::fromUtf8("Řádek 6 se vynechává: druhý kořenový blok \"VCARD\" (BEGIN:VCARD)")}},
        {"a block named like no element", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:A\r\nBEGIN:1X\r\nEND:1X\r\nEND:VEVENT\r\n"
                                          "BEGIN:VEVENT\r\nSUMMARY:B\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         {QStringLiteral("B")},
         {QString::fromUtf8("Řádek 2: VEVENT \"A\" se neimportuje, řádek 4: neplatný název bloku \"1X\"")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList refused;
        const auto tree = ParseICalendar(c.text, &refused);
        QStringList events;
        // Every child of the root here is an event, so its summary stands for it.
        for (QDomElement e = tree->DOM().documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            events << e.firstChildElement(QStringLiteral("SUMMARY")).text();
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(refused, c.refused);
        // What is left is a valid file.
        EXPECT_NO_THROW(ParseICalendar(ICalendarBytes(*tree)));
        // Read strictly, the same file fails.
        EXPECT_FALSE(Failure(c.text).isEmpty());
    }
    QStringList refused;
    // Text with no calendar at all fails even with a list for refused parts.
    EXPECT_TRUE(coretest::MessageOf([&] { ParseICalendar("nesmysl\r\n", &refused); }).startsWith(QStringLiteral("Soubor neobsahuje")));
}

TEST(ICalendarTree, DamagedFilesNameTheLine)
{
    // The event's END is missing: END:VCALENDAR closes nothing that is open.
    EXPECT_EQ(Failure("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VCALENDAR\r\n"),
              QStringLiteral("iCalendar import - unclose element VCALENDAR\r\nřádek 4: END:VCALENDAR"));
    // The file ends with VEVENT still open.
    EXPECT_TRUE(Failure("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n").startsWith(QStringLiteral("iCalendar import - unclose element VEVENT")));
    // A strict failure gives its reason, CRLF, and the line it is about.
    EXPECT_EQ(Failure("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:2024-05-12\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"),
              QString::fromUtf8("Chybný soubor iCalendar, řádek 3: datum a čas \"2024-05-12\" nejsou ve tvaru RRRRMMDD nebo "
                                "RRRRMMDDTHHMMSS\r\nDTSTART:2024-05-12"));
    EXPECT_TRUE(Failure("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nRRULE:FREQ=DAILY;UNTIL=zítra\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                    .startsWith(QString::fromUtf8("Chybný soubor iCalendar, řádek 3: konec opakování")));
    // A line without a colon, and below it a name starting with a digit, are both refused with
    // their line number.
    EXPECT_TRUE(Failure("BEGIN:VCALENDAR\r\nnonsense\r\nEND:VCALENDAR\r\n").startsWith(QString::fromUtf8("Chybný soubor iCalendar, řádek 2")));
    EXPECT_TRUE(Failure("BEGIN:VCALENDAR\r\n1BAD:x\r\nEND:VCALENDAR\r\n").startsWith(QString::fromUtf8("Chybný soubor iCalendar, řádek 2")));
    // An empty text is not a calendar either.
    EXPECT_FALSE(Failure("").isEmpty());
    // Two calendars in one file are read into one tree.
    const auto tree = ParseICalendar("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
                                     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // Both events sit under the single root of the tree.
    EXPECT_EQ(tree->DOM().documentElement().elementsByTagName(QStringLiteral("VEVENT")).size(), 2);
}

} // namespace
} // namespace beacon
