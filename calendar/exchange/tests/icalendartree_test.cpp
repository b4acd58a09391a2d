// iCalendar text and its XML tree without a database: values and times (under Prague's daylight
// saving), the tree a file gives, the file a tree gives (escaping, folding, CRLF), and damaged files.
#include "calendar/exchange/icalendartree.h"

#include "base/errors.h"
#include "qstringprint.h"
#include "testing/failures.h"

#include <gtest/gtest.h>

namespace beacon {
namespace {

WallTime At(int y, int m, int d, int h = 0, int min = 0)
{
    return WallTime::FromDate(QDate(y, m, d), h, min);
}

QString Failure(const QByteArray& text)
{
    return coretest::MessageOf([&] { ParseICalendar(text); });
}

TEST(ICalendarTimes, ValuesBecomeLocalWallTimes)
{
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

TEST(ICalendarTimes, InstantsCarryTheOffsetOfThatInstant)
{
    EXPECT_EQ(FormatICSDateTime(At(2024, 6, 29)), QStringLiteral("20240628T220000Z"));
    EXPECT_EQ(FormatICSDateTime(At(2024, 1, 29)), QStringLiteral("20240128T230000Z"));
    // 02:30 on 31 March does not exist in Prague: the instant one hour later.
    EXPECT_EQ(FormatICSDateTime(At(2024, 3, 31, 2, 30)), QStringLiteral("20240331T013000Z"));
    EXPECT_EQ(FormatICSLocalDateTime(At(2024, 3, 31, 2, 30)), QStringLiteral("20240331T023000"));
    EXPECT_EQ(FormatICSDate(At(2024, 5, 12).Day()), QStringLiteral("20240512"));
}

TEST(ICalendarTimes, DurationsAndCompactDates)
{
    const std::pair<const char*, std::optional<qint64>> durations[] = {
        {"PT15M", 900}, {"P1D", 86400}, {"P1DT2H", 93600}, {"-PT30M", -1800}, {"P2W", 1209600},
        {"PT1H30M10S", 5410}, {"P", std::nullopt}, {"PT", std::nullopt}, {"1H", std::nullopt}, {"P1H", std::nullopt},
    };
    for (const auto& [text, seconds] : durations)
        EXPECT_EQ(ParseICSDuration(QString::fromLatin1(text)), seconds) << text;

    EXPECT_EQ(ParseCompactDateTime(QStringLiteral("20090512T103000")), At(2009, 5, 12, 10, 30));
    EXPECT_EQ(ParseCompactDateTime(QStringLiteral("20090512")), At(2009, 5, 12));
    EXPECT_EQ(ParseCompactDateTime(QStringLiteral("20090512 1030")), At(2009, 5, 12));
    EXPECT_EQ(ParseCompactDateTime(QStringLiteral("2009051")), std::nullopt);
    EXPECT_EQ(ParseCompactDateTime(QStringLiteral("2009-05-12")), std::nullopt);
}

TEST(ICalendarText, EscapingRoundTrips)
{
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
    EXPECT_EQ(UnescapeICalendarText(QStringLiteral("a\\Nb\\")), QStringLiteral("a\r\nb\\"));
}

TEST(ICalendarTree, LinesBecomeElementsWithParametersAndRuleParts)
{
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
    EXPECT_EQ(start.attribute(QStringLiteral("attr")), QStringLiteral("TZID=Europe/Prague"));
    EXPECT_EQ(event.firstChildElement(QStringLiteral("DESCRIPTION")).text(), QString::fromUtf8("první\xC2\xA0" "druhá třetí"));
    const QDomElement attendee = event.firstChildElement(QStringLiteral("ATTENDEE"));
    EXPECT_EQ(attendee.text(), QStringLiteral("mailto:novak@example.cz"));
    EXPECT_EQ(ICalendarParameter(attendee.attribute(QStringLiteral("attr")), QStringLiteral("cn")), QString::fromUtf8("Novák: ředitel; sklad"));
    EXPECT_EQ(event.firstChildElement(QStringLiteral("GEO")).text(), QStringLiteral("38.90;-77.01"));
    const QDomElement rule = event.firstChildElement(QStringLiteral("RRULE"));
    EXPECT_EQ(rule.firstChildElement(QStringLiteral("FREQ")).text(), QStringLiteral("WEEKLY"));
    EXPECT_EQ(rule.firstChildElement(QStringLiteral("BYDAY")).text(), QStringLiteral("MO,WE"));

    // Written back: the same properties, parameters included, rule parts joined.
    QStringList lines;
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
    const QString summary = QStringLiteral("SUMMARY:") + QString::fromUtf8("Žluťoučký kůň úpěl ďábelské ódy. ").repeated(6);
    const QByteArray bytes = ICalendarBytes(QStringList{summary, QStringLiteral("END:X")});
    EXPECT_TRUE(bytes.endsWith("\r\nEND:X\r\n"));
    const QList<QByteArray> physical = bytes.split('\n');
    for (const QByteArray& line : physical) {
        EXPECT_LE(line.size(), 76) << line.toStdString(); // 75 octets and the CR
        EXPECT_TRUE(QString::fromUtf8(line).toUtf8() == line) << "a character was cut";
    }
    EXPECT_GT(physical.size(), 4);
    const std::vector<ICalendarLine> unfolded = ICalendarLinesOf(bytes);
    ASSERT_GE(unfolded.size(), 2u);
    EXPECT_EQ(unfolded[0].text, summary);
    EXPECT_EQ(unfolded[0].number, 1);
}

TEST(ICalendarTree, DamagedFilesNameTheLine)
{
    // The event's END is missing: END:VCALENDAR closes nothing that is open.
    EXPECT_EQ(Failure("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:x\r\nEND:VCALENDAR\r\n"),
              QStringLiteral("iCalendar import - unclose element VCALENDAR\r\nřádek 4: END:VCALENDAR"));
    EXPECT_TRUE(Failure("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n").startsWith(QStringLiteral("iCalendar import - unclose element VEVENT")));
    EXPECT_EQ(Failure("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:2024-05-12\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"),
              QString::fromUtf8("Chybný soubor iCalendar, řádek 3: datum a čas \"2024-05-12\" nejsou ve tvaru RRRRMMDD nebo "
                                "RRRRMMDDTHHMMSS\r\nDTSTART:2024-05-12"));
    EXPECT_TRUE(Failure("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nRRULE:FREQ=DAILY;UNTIL=zítra\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                    .startsWith(QString::fromUtf8("Chybný soubor iCalendar, řádek 3: konec opakování")));
    EXPECT_TRUE(Failure("BEGIN:VCALENDAR\r\nnonsense\r\nEND:VCALENDAR\r\n").startsWith(QString::fromUtf8("Chybný soubor iCalendar, řádek 2")));
    EXPECT_TRUE(Failure("BEGIN:VCALENDAR\r\n1BAD:x\r\nEND:VCALENDAR\r\n").startsWith(QString::fromUtf8("Chybný soubor iCalendar, řádek 2")));
    EXPECT_FALSE(Failure("").isEmpty());
    // Two calendars in one file are read into one tree.
    const auto tree = ParseICalendar("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
                                     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(tree->DOM().documentElement().elementsByTagName(QStringLiteral("VEVENT")).size(), 2);
}

} // namespace
} // namespace beacon
