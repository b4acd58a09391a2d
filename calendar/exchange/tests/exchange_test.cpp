// Export and import of a calendar's items on the database: the export read back by libical and by
// Debian's python3-icalendar (and libical's recurrence matching the stored occurrences), files
// those two wrote, calendar files of other programs that Debian ships (python3-icalendar's test
// files and python-pyparsing-doc's mozilla.ics), the tree kept as XML, the own XML export, and an
// import that fails leaving the calendar as it was.
#include "calendar/exchange/calendarexchange.h"
#include "calendar/exchange/icalendartree.h"
#include "calendar/records/tests/calendarfixture.h"
#include "qstringprint.h"
#include "testfiles.h"
#include "testing/failures.h"

#include <libical/ical.h>

#include <QDir>
#include <QRegularExpression>

namespace beacon::caltest {
namespace {

using testfiles::RunPython;

class Exchange : public CalendarFixture
{
protected:
    QByteArray ExportBytes(int calendar = 1)
    {
        auto cal = Calendar(calendar, std::nullopt, std::nullopt);
        TWRMainXML tree;
        ExportICalendar(*cal, tree);
        return ICalendarBytes(tree);
    }

    int Import(const QByteArray& bytes, int calendar = 1)
    {
        auto cal = Calendar(calendar, std::nullopt, std::nullopt);
        const auto tree = ParseICalendar(bytes);
        return ImportICalendar(*cal, *tree);
    }

    QString ImportFailure(const QByteArray& bytes, int calendar = 1)
    {
        return coretest::MessageOf([&] { Import(bytes, calendar); });
    }

    // The items as stored: "subject|from|to|kind|details|end" (times as yyyy-MM-dd HH:mm).
    QStringList Items(int calendar = 1)
    {
        QStringList rows;
        for (const QString& row : Committed(QStringLiteral(
                 "SELECT i_subjec AS s, CAST(i_platod AS VARCHAR(24)) AS f, CAST(i_platdo AS VARCHAR(24)) AS t, i_reptyp AS k, "
                 "i_repdet AS d, CAST(i_repend AS VARCHAR(24)) AS e FROM calitm WHERE evical=%1 ORDER BY i_platod, ident")
                                           .arg(calendar))) {
            QStringList parts = row.split(u'|');
            for (int i : {1, 2, 5})
                parts[i] = parts[i].left(16);
            rows << parts.join(u'|');
        }
        return rows;
    }

    void EmptyCalendar(int calendar)
    {
        m_model->ExecSQL({QStringLiteral("DELETE FROM calmsg WHERE evical=%1 AND calitm<>0").arg(calendar)});
        m_model->ExecSQL({QStringLiteral("DELETE FROM calpol WHERE evical=%1").arg(calendar)});
        m_model->ExecSQL({QStringLiteral("DELETE FROM calitm WHERE evical=%1").arg(calendar)});
    }

    std::unique_ptr<QTemporaryDir> m_dir = testfiles::ScratchDir(QStringLiteral("calexchange"));
    QString File(const QString& name) const { return m_dir->filePath(name); }
};

TEST_F(Exchange, TheExportIsReadBackByPythonIcalendarAndLibical)
{
    auto calendar = Calendar(1, At(2024, 5, 1), At(2025, 1, 1));
    NewItem(*calendar, QString::fromUtf8("Porada; sklad, \"A\"\r\nřádek dva \\ konec"), At(2024, 5, 13, 10, 0), At(2024, 5, 13, 11, 30));
    NewItem(*calendar, QString::fromUtf8("Dovolená"), At(2024, 5, 12), At(2024, 5, 13));
    NewItem(*calendar, QStringLiteral("Kontrola"), At(2024, 6, 3, 10, 0), At(2024, 6, 3, 11, 0), RepeatKind::Weekly, 2,
            RepeatBits::Monday | RepeatBits::Wednesday, At(2024, 6, 30));
    NewItem(*calendar, QString::fromUtf8("Druhé úterý"), At(2024, 5, 14, 8, 0), At(2024, 5, 14, 9, 0), RepeatKind::Monthly, 1,
            RepeatBits::SameWeekdayOfMonth, At(2024, 12, 1));
    NewItem(*calendar, QString::fromUtf8("Denně přes změnu času"), At(2024, 10, 25, 7, 0), At(2024, 10, 25, 7, 30), RepeatKind::Daily,
            1, 0, At(2024, 10, 30));
    calendar.reset();
    const QByteArray bytes = ExportBytes();
    EXPECT_TRUE(bytes.contains("\r\nDTSTART;VALUE=DATE:20240512\r\nDTEND;VALUE=DATE:20240513\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nRRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;WKST=MO;UNTIL=20240629T100000\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nDTSTART:20240513T080000Z\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nVERSION:2.0\r\n"));
    EXPECT_FALSE(bytes.contains("\n\n")) << "every line ends with CRLF";
    const QString file = File(QStringLiteral("export.ics"));
    testfiles::WriteBytes(file, bytes);

    // python3-icalendar: summary (unescaped), start, end and rule of every event.
    const QString python = QString::fromUtf8(RunPython(QStringLiteral(R"(
import sys
from icalendar import Calendar
cal = Calendar.from_ical(open(sys.argv[1], 'rb').read())
for e in cal.walk('VEVENT'):
    rule = e.get('RRULE')
    print('%s|%s|%s|%s' % (str(e['SUMMARY']).replace('\r\n', '/').replace('\n', '/'), e['DTSTART'].dt.isoformat(), e['DTEND'].dt.isoformat(),
                           rule.to_ical().decode() if rule else ''))
)"),
                                                            {file}));
    const QStringList events = python.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(events.contains(QString::fromUtf8("Porada; sklad, \"A\"/řádek dva \\ konec|2024-05-13T08:00:00+00:00|"
                                                  "2024-05-13T09:30:00+00:00|"))) << python.toStdString();
    EXPECT_TRUE(events.contains(QString::fromUtf8("Dovolená|2024-05-12|2024-05-13|"))) << python.toStdString();
    EXPECT_TRUE(events.contains(QStringLiteral("Kontrola|2024-06-03T10:00:00|2024-06-03T11:00:00|"
                                               "FREQ=WEEKLY;UNTIL=20240629T100000;INTERVAL=2;BYDAY=MO,WE;WKST=MO"))) << python.toStdString();
    EXPECT_TRUE(events.contains(QString::fromUtf8("Druhé úterý|2024-05-14T08:00:00|2024-05-14T09:00:00|"
                                                  "FREQ=MONTHLY;UNTIL=20241130T080000;INTERVAL=1;BYDAY=2TU"))) << python.toStdString();

    // libical: no errors, RFC restrictions kept, and each rule's occurrences are the stored ones.
    icalcomponent* root = icalparser_parse_string(bytes.constData());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(icalcomponent_count_errors(root), 0) << icalcomponent_as_ical_string(root);
    EXPECT_EQ(icalrestriction_check(root), 1);
    int rules = 0;
    for (icalcomponent* event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        icalproperty* rrule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
        if (!rrule)
            continue;
        ++rules;
        const QString subject = QString::fromUtf8(icalcomponent_get_summary(event));
        icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(rrule), icalcomponent_get_dtstart(event));
        ASSERT_NE(it, nullptr);
        QStringList starts;
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && starts.size() < 100; t = icalrecur_iterator_next(it))
            starts << QStringLiteral("%1-%2-%3 %4:%5").arg(t.year).arg(t.month, 2, 10, QChar(u'0')).arg(t.day, 2, 10, QChar(u'0'))
                          .arg(t.hour, 2, 10, QChar(u'0')).arg(t.minute, 2, 10, QChar(u'0'));
        icalrecur_iterator_free(it);
        const int ident = Count(QStringLiteral("SELECT ident FROM calitm WHERE i_subjec='%1'").arg(subject));
        QStringList stored;
        for (const QString& row : Occurrences(ident))
            stored << row.left(16);
        EXPECT_EQ(starts, stored) << subject.toStdString();
    }
    EXPECT_EQ(rules, 3);
    icalcomponent_free(root);
}

TEST_F(Exchange, WholeDaysAndRuleEndsComeBackAsTheyWere)
{
    auto calendar = Calendar(1, At(2024, 5, 1), At(2024, 8, 1));
    NewItem(*calendar, QString::fromUtf8("Dovolená"), At(2024, 5, 12), At(2024, 5, 13));
    NewItem(*calendar, QStringLiteral("Kontrola"), At(2024, 6, 3, 10, 0), At(2024, 6, 3, 11, 0), RepeatKind::Weekly, 2,
            RepeatBits::Monday | RepeatBits::Wednesday, At(2024, 6, 30));
    NewItem(*calendar, QStringLiteral("Porada"), At(2024, 7, 1, 9, 0), At(2024, 7, 1, 10, 30));
    calendar.reset();
    const QByteArray exported = ExportBytes(1);
    EmptyCalendar(1);
    EXPECT_EQ(Import(exported), 3);
    EXPECT_EQ(Items(1), (QStringList{QString::fromUtf8("Dovolená|2024-05-12 00:00|2024-05-13 00:00|1|0|"),
                                     QStringLiteral("Kontrola|2024-06-03 10:00|2024-06-03 11:00|3|20|2024-06-30 00:00"),
                                     QStringLiteral("Porada|2024-07-01 09:00|2024-07-01 10:30|1|0|")}));
    // Files written the old way: a whole day as two equal dates, UNTIL as the last day's midnight in UTC.
    // Their weeks are counted from Monday (no WKST): the Monday and Wednesday of the Sunday's week
    // are before the start, so the series begins two weeks on, as every RFC 5545 reader has it.
    EXPECT_EQ(Import("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:Staré\r\nDTSTART:20240901\r\nDTEND:20240901\r\n"
                     "RRULE:BYDAY=MO,WE;FREQ=WEEKLY;INTERVAL=2;UNTIL=20240928T220000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"),
              1);
    EXPECT_TRUE(Items(1).contains(QString::fromUtf8("Staré|2024-09-09 00:00|2024-09-10 00:00|3|20|2024-09-30 00:00")))
        << Items(1).join(u'\n').toStdString();
}

TEST_F(Exchange, FilesWrittenByPythonIcalendarAndLibicalImport)
{
    const QByteArray python = RunPython(QStringLiteral(R"(
import datetime
from icalendar import Calendar, Event
cal = Calendar()
cal.add('prodid', '-//test//python//')
cal.add('version', '2.0')
def event(summary, **values):
    e = Event()
    e.add('uid', summary + '@test')
    e.add('dtstamp', datetime.datetime(2024, 5, 1, tzinfo=datetime.timezone.utc))
    e.add('summary', summary)
    for name, value in values.items():
        if isinstance(value, tuple):
            e.add(name.replace('_', '-'), value[0], parameters=value[1])
        else:
            e.add(name.replace('_', '-'), value)
    cal.add_component(e)
utc = datetime.timezone.utc
event('A; b, "c"\nd', dtstart=datetime.datetime(2024, 7, 1, 8, 0, tzinfo=utc), dtend=datetime.datetime(2024, 7, 1, 9, 30, tzinfo=utc))
event('New York', dtstart=(datetime.datetime(2024, 7, 3, 10, 0), {'TZID': 'America/New_York'}),
      dtend=(datetime.datetime(2024, 7, 3, 11, 0), {'TZID': 'America/New_York'}))
event('Celý den', dtstart=datetime.date(2024, 7, 4))
event('Délka', dtstart=datetime.datetime(2024, 7, 2, 14, 0), duration=datetime.timedelta(minutes=90))
event('Třikrát', dtstart=datetime.datetime(2024, 7, 1, 9, 0), dtend=datetime.datetime(2024, 7, 1, 10, 0),
      rrule={'freq': 'weekly', 'count': 3, 'byday': ['MO', 'TH']})
print(cal.to_ical().decode(), end='')
)"),
                                        {});
    EXPECT_EQ(Import(python), 5);
    EXPECT_EQ(Items(1), (QStringList{QString::fromUtf8("Třikrát|2024-07-01 09:00|2024-07-01 10:00|3|36|2024-07-09 00:00"),
                                     QString::fromUtf8("A; b, \"c\"\r\nd|2024-07-01 10:00|2024-07-01 11:30|1|0|"),
                                     QString::fromUtf8("Délka|2024-07-02 14:00|2024-07-02 15:30|1|0|"),
                                     QStringLiteral("New York|2024-07-03 16:00|2024-07-03 17:00|1|0|"),
                                     QString::fromUtf8("Celý den|2024-07-04 00:00|2024-07-05 00:00|1|0|")}));

    // libical: a monthly rule on the second Wednesday with a DURATION (once in local time, once
    // in UTC, whose local hour moves with the change of time in October: the series at the local
    // hour of its summer occurrences, the winter ones taken out and stored at theirs), and a
    // two-day date event.
    icalcomponent* cal = icalcomponent_vanew(
        ICAL_VCALENDAR_COMPONENT, icalproperty_new_version("2.0"), icalproperty_new_prodid("-//test//libical//"),
        icalcomponent_vanew(ICAL_VEVENT_COMPONENT, icalproperty_new_uid("1@libical"),
                            icalproperty_new_dtstamp(icaltime_from_string("20240501T000000Z")),
                            icalproperty_new_summary("Školení, 2. část; sál"),
                            icalproperty_new_dtstart(icaltime_from_string("20240710T080000Z")),
                            icalproperty_new_duration(icaldurationtype_from_string("PT2H")),
                            icalproperty_new_rrule(icalrecurrencetype_from_string("FREQ=MONTHLY;BYDAY=2WE;UNTIL=20241231T235959Z")),
                            nullptr),
        icalcomponent_vanew(ICAL_VEVENT_COMPONENT, icalproperty_new_uid("3@libical"),
                            icalproperty_new_dtstamp(icaltime_from_string("20240501T000000Z")),
                            icalproperty_new_summary("Školení v Praze"),
                            icalproperty_new_dtstart(icaltime_from_string("20240710T100000")),
                            icalproperty_new_duration(icaldurationtype_from_string("PT2H")),
                            icalproperty_new_rrule(icalrecurrencetype_from_string("FREQ=MONTHLY;BYDAY=2WE;UNTIL=20241231T235959Z")),
                            nullptr),
        icalcomponent_vanew(ICAL_VEVENT_COMPONENT, icalproperty_new_uid("2@libical"),
                            icalproperty_new_dtstamp(icaltime_from_string("20240501T000000Z")),
                            icalproperty_new_summary("Veletrh"), icalproperty_new_dtstart(icaltime_from_string("20240712")),
                            icalproperty_new_dtend(icaltime_from_string("20240714")), nullptr),
        nullptr);
    const QByteArray libical(icalcomponent_as_ical_string(cal));
    icalcomponent_free(cal);
    EXPECT_EQ(Import(libical), 5);
    const QStringList items = Items(1);
    EXPECT_TRUE(items.contains(QString::fromUtf8("Školení v Praze|2024-07-10 10:00|2024-07-10 12:00|4|2048|2025-01-01 00:00")))
        << items.join(u'\n').toStdString();
    EXPECT_EQ(items.filter(QString::fromUtf8("Školení, 2. část; sál")),
              (QStringList{QString::fromUtf8("Školení, 2. část; sál|2024-07-10 10:00|2024-07-10 12:00|4|2048|2025-01-01 00:00"),
                           QString::fromUtf8("Školení, 2. část; sál|2024-11-13 09:00|2024-11-13 11:00|1|0|"),
                           QString::fromUtf8("Školení, 2. část; sál|2024-12-11 09:00|2024-12-11 11:00|1|0|")}))
        << items.join(u'\n').toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calpol p JOIN calitm i ON i.ident=p.calitm WHERE i.i_reptyp=4 AND "
                                   "p.platod IN ('2024-11-13 10:00:00', '2024-12-11 10:00:00')")),
              0);
    EXPECT_TRUE(items.contains(QStringLiteral("Veletrh|2024-07-12 00:00|2024-07-14 00:00|1|0|"))) << items.join(u'\n').toStdString();
}

TEST_F(Exchange, CalendarFilesOfOtherProgramsShippedInDebian)
{
    const QString tests = QStringLiteral("/usr/lib/python3/dist-packages/icalendar/tests/");
    struct Case
    {
        QString file;
        int events;          // imported, when it imports
        const char* failure; // the start of the message, when it does not
    } cases[] = {
        {tests + QStringLiteral("america_new_york.ics"), 1, nullptr},
        {tests + QStringLiteral("encoding.ics"), 1, nullptr},
        {tests + QStringLiteral("issue_112_missing_tzinfo_on_exdate.ics"), 1, nullptr},
        {tests + QStringLiteral("issue_53_parsing_failure.ics"), 3, nullptr}, // GEO:38.90;-77.01 stays text
        {tests + QStringLiteral("multiple.ics"), 3, nullptr},                 // three calendars, an empty line inside a fold
        {tests + QStringLiteral("pacific_fiji.ics"), 1, nullptr},
        {tests + QStringLiteral("recurrence.ics"), 2, nullptr},
        {tests + QStringLiteral("time.ics"), 0, nullptr},
        {tests + QStringLiteral("timezone_rdate.ics"), 0, "Chybný soubor iCalendar, řádek 53: "}, // "SUMMARY=testevent"
        {tests + QStringLiteral("timezone_same_start.ics"), 1, nullptr},
        {tests + QStringLiteral("timezone_same_start_and_offset.ics"), 0, "iCalendar import - unclose element VCALENDARD"},
        {tests + QStringLiteral("timezoned.ics"), 1, nullptr},
        {tests + QStringLiteral("x_location.ics"), 1, nullptr},
        {QStringLiteral("/usr/share/doc/python-pyparsing-doc/examples/mozilla.ics"), 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QByteArray bytes = testfiles::ReadBytesOrEmpty(c.file);
        ASSERT_FALSE(bytes.isEmpty()) << "python3-icalendar and python-pyparsing-doc must be installed";
        const int before = Count(QStringLiteral("SELECT COUNT(*) FROM calitm"));
        if (c.failure) {
            EXPECT_TRUE(ImportFailure(bytes).startsWith(QString::fromUtf8(c.failure))) << ImportFailure(bytes).toStdString();
            EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm")), before);
        } else {
            EXPECT_EQ(ImportFailure(bytes), QString());
            EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm")), before + c.events);
        }
    }
    // What the files hold arrives as they mean it: a COUNT ends the series after that many, a zone
    // named by TZID is converted to the local clock, UNTIL in UTC keeps its last occurrence and no
    // more, the weekdays of a weekly rule are kept.
    const QStringList items = Items(1);
    const auto item = [&](const QString& subject) { return items.filter(QRegularExpression(u'^' + QRegularExpression::escape(subject) + QStringLiteral("\\|"))); };
    EXPECT_EQ(item(QStringLiteral("A recurring event with exdates")),
              QStringList{QStringLiteral("A recurring event with exdates|1996-04-01 01:00|1996-04-01 02:00|2|0|1996-07-10 00:00")});
    EXPECT_EQ(item(QStringLiteral("A Recurring event with multiple exdates, one per line.")),
              QStringList{QStringLiteral("A Recurring event with multiple exdates, one per line.|2012-03-27 10:00|2012-03-27 18:00|3|8|2012-07-04 00:00")});
    EXPECT_EQ(item(QStringLiteral("Market East Live!")),
              QStringList{QStringLiteral("Market East Live!|2013-09-07 18:00|2013-09-07 23:00|3|192|2013-10-25 00:00")});
}

TEST_F(Exchange, AFailedImportLeavesTheCalendarAsItWas)
{
    auto calendar = Calendar(1, At(2024, 5, 1), At(2024, 6, 1));
    NewItem(*calendar, QStringLiteral("Porada"), At(2024, 5, 13, 10, 0), At(2024, 5, 13, 11, 0));
    calendar.reset();
    const int items = Count(QStringLiteral("SELECT COUNT(*) FROM calitm"));
    const int occurrences = Count(QStringLiteral("SELECT COUNT(*) FROM calpol"));
    const QByteArray good = "BEGIN:VEVENT\r\nSUMMARY:Jedna\r\nDTSTART:20240601T100000\r\nRRULE:FREQ=DAILY;COUNT=5\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nSUMMARY:Dvě\r\nDTSTART:20240602T100000\r\nEND:VEVENT\r\n";
    // A damaged third event: the file is refused as a whole, naming the line.
    EXPECT_EQ(ImportFailure("BEGIN:VCALENDAR\r\n" + good + "BEGIN:VEVENT\r\nSUMMARY:Tři\r\nDTSTART:2024-06-03\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                  .left(40),
              QString::fromUtf8("Chybný soubor iCalendar, řádek 13: datum"));
    // An event whose rule would change: nothing of the file is stored before the file is read
    // whole, and that event is left out with its rule logged (the others would be stored).
    EXPECT_EQ(ImportFailure("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:Poslední\r\nDTSTART:20240603T100000\r\n"
                            "RRULE:FREQ=MONTHLY;BYMONTHDAY=-1\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nSUMMARY:Tři\r\nDTSTART:2024-06-03\r\n"
                            "END:VEVENT\r\nEND:VCALENDAR\r\n").left(40),
              QString::fromUtf8("Chybný soubor iCalendar, řádek 9: datum "));
    // The user may read calendar 2 but not create items in it.
    m_model->ExecSQL({QStringLiteral("INSERT INTO grpusr (ident, sysgrp, usride, isread, iswrit, isdele, iscrea) VALUES (2, 2000, 7, 1, 0, 0, 0)")});
    EXPECT_EQ(ImportFailure("BEGIN:VCALENDAR\r\n" + good + "END:VCALENDAR\r\n", 2), QString::fromUtf8("Do tohoto kalendáře nemáte právo vkládat položky."));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm")), items);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calpol")), occurrences);
    // A subject longer than the item keeps is cut to its 255 characters, not refused.
    EXPECT_EQ(Import("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:" + QByteArray(300, 'x') + "\r\nDTSTART:20240604\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT CHAR_LENGTH(i_subjec) FROM calitm WHERE i_subjec STARTING WITH 'xxx'")), 255);
    m_model->ExecSQL({QStringLiteral("DELETE FROM calpol WHERE calitm IN (SELECT ident FROM calitm WHERE i_subjec STARTING WITH 'xxx')")});
    m_model->ExecSQL({QStringLiteral("DELETE FROM calitm WHERE i_subjec STARTING WITH 'xxx'")});
    // And the good part alone imports.
    EXPECT_EQ(Import("BEGIN:VCALENDAR\r\n" + good + "END:VCALENDAR\r\n"), 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm")), items + 2);
}

// The events that keep their expansion are written in bulk through one reused item; the rows must
// be those the item-by-item store writes: each row of the calendar's three tables, column by column
// (the keys too: both draw them in the same order), and no other table touched differently. The
// calendar has a default reminder, so items and occurrences get reminder rows (those of events
// already over finished); the file has a start off the half hour, a place (its location), a whole
// day, series (one old enough to leave its past for later, one with an exception, stored item by
// item either way) and an event without a summary.
TEST_F(Exchange, TheBulkStoreWritesTheRowsOfTheItemByItemStore)
{
    const QByteArray file =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:Porada\r\nDTSTART:20240520T101000\r\nDTEND:20240520T113000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:Minulá\r\nDESCRIPTION:Řádek jedna\\nřádek dva\r\nLOCATION:Brno\r\nDTSTART:20240510T090000\r\n"
        "DURATION:PT1H\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:Sklad\r\nLOCATION:CZ Ostrava\r\nDTSTART:20240514T070000Z\r\nDURATION:PT2H\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:Dovolená\r\nDTSTART;VALUE=DATE:20240527\r\nDTEND;VALUE=DATE:20240529\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:Kontrola\r\nDTSTART:20240506T100000\r\nDURATION:PT30M\r\n"
        "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;UNTIL=20240531T100000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:Denní\r\nDTSTART:20200106T080000\r\nDURATION:PT30M\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:Výjimka\r\nDTSTART:20240513T140000\r\nDURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=4\r\n"
        "EXDATE:20240514T140000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nDTSTART:20240521T100000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:Poslední\r\nDTSTART:20240531T150000\r\nDURATION:PT45M\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    const QStringList generators{QStringLiteral("GEN_CALITM"), QStringLiteral("GEN_CALPOL"), QStringLiteral("GEN_CALMSG")};
    QStringList startValues;
    for (const QString& generator : generators)
        startValues << Committed(QStringLiteral("SELECT GEN_ID(%1, 0) AS g FROM RDB$DATABASE").arg(generator)).value(0);
    const QStringList tables = Committed(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) AS n FROM RDB$RELATIONS WHERE "
                                                        "COALESCE(RDB$SYSTEM_FLAG, 0)=0 AND RDB$VIEW_BLR IS NULL ORDER BY 1"));
    ASSERT_GT(tables.size(), 10);
    const auto store = [&](EventStore how) {
        auto calendar = Calendar(1, At(2024, 5, 1), At(2024, 6, 1));
        const auto tree = ParseICalendar(file);
        QStringList notices;
        const std::vector<ImportedEvent> events = EventsOfTree(tree->DOM().documentElement(), &notices);
        EXPECT_EQ(StoreEvents(*calendar, events, {}, how), 9);
        QStringList rows;
        for (const QString& table : tables)
            rows << table + u' ' + Committed(QStringLiteral("SELECT COUNT(*) AS c FROM %1").arg(table)).value(0);
        for (const QString& table : {QStringLiteral("calitm"), QStringLiteral("calpol"), QStringLiteral("calmsg")}) {
            for (const QString& row : Committed(QStringLiteral("SELECT * FROM %1 ORDER BY ident").arg(table)))
                rows << table + u' ' + row;
        }
        return rows;
    };
    const QStringList bulk = store(EventStore::Bulk);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm WHERE evical=1")), 9);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE evical=1 AND calpol>0 AND finish=1")),
              Count(QStringLiteral("SELECT COUNT(*) FROM calpol WHERE evical=1 AND platdo<'2024-05-13 08:00'")));
    EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM calitm WHERE fstgen IS NOT NULL")), 0);
    EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE calpol>0 AND finish=1")), 0);
    EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE calpol>0 AND finish=0 AND calalr IS NOT NULL")), 0);
    EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM calmsg WHERE calitm>0 AND calpol=0")), 0);
    // The same file again on the calendar as it was, its keys drawn from the same values.
    m_model->ExecSQL({QStringLiteral("DELETE FROM calmsg WHERE calitm<>0")});
    m_model->ExecSQL({QStringLiteral("DELETE FROM calpol")});
    m_model->ExecSQL({QStringLiteral("DELETE FROM calitm")});
    for (int i = 0; i < generators.size(); ++i)
        m_model->ExecSQL({QStringLiteral("SET GENERATOR %1 TO %2").arg(generators[i], startValues[i])});
    const QStringList itemByItem = store(EventStore::ItemByItem);
    EXPECT_EQ(bulk.size(), itemByItem.size());
    for (qsizetype i = 0; i < std::min(bulk.size(), itemByItem.size()); ++i)
        EXPECT_EQ(bulk[i], itemByItem[i]);
}

TEST_F(Exchange, TheTreeKeptAsXMLAndTheOwnXMLExportComeBack)
{
    auto calendar = Calendar(1, At(2024, 5, 1), At(2024, 8, 1));
    NewItem(*calendar, QString::fromUtf8("Porada; <sklad> & \"dvůr\""), At(2024, 5, 13, 10, 0), At(2024, 5, 13, 11, 30));
    NewItem(*calendar, QStringLiteral("Kontrola"), At(2024, 6, 3, 10, 0), At(2024, 6, 3, 11, 0), RepeatKind::Weekly, 2,
            RepeatBits::Monday | RepeatBits::Wednesday, At(2024, 6, 30));
    const QStringList original = Items(1);

    // "Export iCalendar (*.xml)", then "Import iCalendar (*.xml)".
    TWRMainXML tree;
    ExportICalendar(*calendar, tree);
    tree.SetFileName(File(QStringLiteral("tree.xml")));
    tree.Save();
    // "Export oBeacon (*.xml)", then "Import oBeacon (*.xml)".
    TWRMainXML own;
    ExportCalendarXML(*calendar, own);
    own.SetFileName(File(QStringLiteral("own.xml")));
    own.Save();
    calendar.reset();
    EXPECT_TRUE(testfiles::ReadBytesOrEmpty(File(QStringLiteral("own.xml"))).contains("<oBeacon>"))
        << testfiles::ReadBytesOrEmpty(File(QStringLiteral("own.xml"))).toStdString();

    for (const QString& name : {QStringLiteral("tree.xml"), QStringLiteral("own.xml")}) {
        SCOPED_TRACE(name.toStdString());
        EmptyCalendar(1);
        TWRMainXML loaded;
        loaded.LoadFrom(File(name));
        auto target = Calendar(1, std::nullopt, std::nullopt);
        EXPECT_EQ(ImportCalendarTree(*target, loaded), 2);
        EXPECT_EQ(Items(1), original);
    }
}

// An own XML file whose times the calendar cannot keep is refused whole, naming the item: an end
// before the start, a year outside those the calendar keeps (which no text of a date can carry
// back out).
TEST_F(Exchange, TheOwnXMLImportRefusesTimesTheCalendarCannotKeep)
{
    const QString good = QStringLiteral("<Appointment><subjec>Dobrá</subjec><platod>3.6.2024 10:00</platod>"
                                        "<platdo>3.6.2024 11:00</platdo></Appointment>");
    const std::pair<const char*, const char*> cases[] = {
        {"<platod>31.1.2024 10:00</platod><platdo>31.1.2024 9:00</platdo>", "termín do je před termínem od"},
        {"<platod>31.1.2024 10:00</platod><platdo>31.1.0024 11:00</platdo>", "termín do je mimo roky 1900 až 2999"},
        {"<platod>31.1.3024 10:00</platod><platdo>31.1.3024 11:00</platdo>", "termín od je mimo roky 1900 až 2999"},
        {"<reptyp>denně</reptyp><platod>31.1.2024 10:00</platod><platdo>31.1.2024 11:00</platdo><repend>1.1.1066</repend>",
         "termín konce opakování je mimo roky"},
    };
    const int items = Count(QStringLiteral("SELECT COUNT(*) FROM calitm"));
    for (const auto& [times, message] : cases) {
        SCOPED_TRACE(times);
        TWRMainXML document;
        document.LoadXML(QStringLiteral("<oBeacon><Appointments>") + good + QStringLiteral("<Appointment><subjec>Chybná</subjec>") +
                         QString::fromUtf8(times) + QStringLiteral("</Appointment></Appointments></oBeacon>"));
        auto calendar = Calendar(1, std::nullopt, std::nullopt);
        const QString failure = coretest::MessageOf([&] { ImportCalendarXML(*calendar, document); });
        EXPECT_TRUE(failure.startsWith(QStringLiteral("Událost č. 2: ") + QString::fromUtf8(message))) << failure.toStdString();
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm")), items);
    }
}

} // namespace
} // namespace beacon::caltest
