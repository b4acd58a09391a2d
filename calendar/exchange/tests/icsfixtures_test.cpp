// Calendar files that once came out wrong, one per fault (tests/icsfixtures), imported and expanded
// over 2025 and 2026 and compared occurrence by occurrence with what libical gives them (the
// .expected files beside them, written once by generate_expected.cpp): moved and cancelled
// occurrences, EXDATE, rules the items hold exactly (weekdays, weeks counted from WKST, huge
// intervals), rules they cannot hold (skipped with a log line naming the rule), time zones defined
// in the file, text outside the database's character set, a fold inside a UTF-8 character, short
// events, a series from 2006, and impossible dates refused naming their line. Then a calendar with
// deleted and detached occurrences exported and imported again: the same occurrences, and libical
// reading the export finds them too.
#include "calendar/exchange/calendarexchange.h"
#include "calendar/exchange/icalendartree.h"
#include "calendar/exchange/storabletext.h"
#include "calendar/exchange/tests/icsfixtures/libicaloccurrences.h"
#include "calendar/records/tests/calendarfixture.h"
#include "qstringprint.h"
#include "testfiles.h"
#include "testing/failures.h"

#include <QDir>
#include <QRegularExpression>

namespace beacon::caltest {
namespace {

const QString kFixtures = QStringLiteral(BEACON_ICS_FIXTURES);

class IcsFixtures : public CalendarFixture
{
protected:
    void SetUp() override
    {
        CalendarFixture::SetUp();
        if (!m_model)
            return;
        // A third calendar of user 7 for what comes back.
        m_model->ExecSQL({QStringLiteral("INSERT INTO evical (ident, typobj, usride, sysgrp, sysclr) VALUES (3, 1000, 7, 1000, 3)")});
    }

    // Imports the file into the calendar showing 2025 and 2026, then shows those years (which
    // expands every item to their end).
    int Import(const QByteArray& bytes, int calendar = 1)
    {
        auto cal = Calendar(calendar, At(2025, 1, 1), At(2027, 1, 1));
        const auto tree = ParseICalendar(bytes);
        const int count = ImportICalendar(*cal, *tree);
        Show(calendar);
        return count;
    }

    void Show(int calendar)
    {
        auto cal = Calendar(calendar, At(2025, 1, 1), At(2027, 1, 1));
        cal->GetEvents().FillAll();
    }

    // The stored occurrences starting in 2025 and 2026 (or in the years given): "start|end|subject",
    // ordered.
    QStringList Stored(int calendar = 1, int firstYear = 2025, int lastYear = 2026) const
    {
        QStringList rows;
        for (const QString& row : Committed(QStringLiteral(
                 "SELECT CAST(p.platod AS VARCHAR(24)) AS f, CAST(p.platdo AS VARCHAR(24)) AS t, i.i_subjec AS s FROM calpol p "
                 "JOIN calitm i ON i.ident=p.calitm WHERE p.evical=%1 AND p.platod>='%2-01-01' AND p.platod<'%3-01-01'")
                                           .arg(calendar)
                                           .arg(firstYear)
                                           .arg(lastYear + 1))) {
            const QStringList parts = row.split(u'|');
            rows << parts[0].left(16) + u'|' + parts[1].left(16) + u'|' + parts.mid(2).join(u'|');
        }
        rows.sort();
        return rows;
    }

    void Empty(int calendar)
    {
        m_model->ExecSQL({QStringLiteral("DELETE FROM calmsg WHERE evical=%1 AND calitm<>0").arg(calendar)});
        m_model->ExecSQL({QStringLiteral("DELETE FROM calpol WHERE evical=%1").arg(calendar)});
        m_model->ExecSQL({QStringLiteral("DELETE FROM calitm WHERE evical=%1").arg(calendar)});
        m_context.log.clear();
    }
};

// libical's occurrences of a text starting in the years: "start|end|summary", ordered.
QStringList Libical(const QByteArray& text, int firstYear, int lastYear)
{
    const auto rows = icsfixtures::Occurrences(text.toStdString(), firstYear, lastYear);
    EXPECT_TRUE(rows) << "libical cannot read it";
    QStringList lines;
    if (rows) {
        for (const auto& row : *rows)
            lines << QString::fromStdString(row.start + '|' + row.end + '|' + row.summary);
    }
    lines.sort();
    return lines;
}

// The values of the EXDATE lines of an export.
int ExceptionCount(const QByteArray& text)
{
    int count = 0;
    for (const ICalendarLine& line : ICalendarLinesOf(text))
        if (line.text.startsWith(QLatin1String("EXDATE")))
            count += int(line.text.section(u':', 1).split(u',').size());
    return count;
}

// Our occurrences against libical's: the same starts and subjects; an end at least libical's and
// less than half an hour after it (the items keep half hours).
QString Differences(const QStringList& ours, const QStringList& theirs)
{
    QString text;
    const qsizetype n = std::max(ours.size(), theirs.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QStringList a = ours.value(i).split(u'|');
        const QStringList b = theirs.value(i).split(u'|');
        bool same = a.size() == 3 && b.size() == 3 && a[0] == b[0] && a[2] == b[2];
        if (same) {
            const QDateTime ourEnd = QDateTime::fromString(a[1], QStringLiteral("yyyy-MM-dd HH:mm"));
            const QDateTime theirEnd = QDateTime::fromString(b[1], QStringLiteral("yyyy-MM-dd HH:mm"));
            same = ourEnd >= theirEnd && theirEnd.secsTo(ourEnd) < 1800;
        }
        if (!same)
            text += QStringLiteral("\n  ours: %1\n  libical: %2").arg(ours.value(i), theirs.value(i));
    }
    return text;
}

TEST_F(IcsFixtures, EveryFileGivesTheOccurrencesLibicalGives)
{
    if (!m_model)
        GTEST_SKIP();
    struct Case
    {
        const char* file;
        // Events whose rules the items cannot hold: kept once, at their start, with a note in the
        // description and the log naming the rule.
        QStringList keptOnce;
        // Occurrences libical 3.0 gives otherwise than RFC 5545 says, with what it says (nothing:
        // RFC 5545 has no such occurrence).
        std::vector<std::pair<QString, QString>> whereLibicalErrs = {};
    } cases[] = {
        {"override.ics", {}},
        {"exdate.ics", {}},
        {"weekdays.ics", {}},
        {"weekstart.ics", {}},
        {"huge-interval.ics", {}},
        {"unholdable.ics",
         {QStringLiteral("Uzávěrka měsíce"), QStringLiteral("Změna času"), QStringLiteral("První pracovní den"), QStringLiteral("Poslední pátek"),
          QStringLiteral("Každou hodinu")}},
        {"world-text.ics", {}},
        {"fold-utf8.ics", {}},
        {"file-zones.ics", {}},
        {"quarter-hour.ics", {}},
        {"controls.ics", {}},
        {"old-series.ics", {}},
        {"rdate-with-start.ics", {}},
        {"zone-rdates.ics", {}},
        // A zone's skipped 02:30 is read with the offset before the change, so it is 03:30 (RFC
        // 5545 3.3.5), the occurrence and the EXDATE that names it alike: libical keeps the
        // occurrence its EXDATE names, keeps the gap day's 03:30 for the next day of a daily series
        // of the system's zone, and reads the skipped time of a zone the file defines as 01:30.
        {"night-series.ics",
         {},
         {{QStringLiteral("2025-03-30 03:30|2025-03-30 04:15|Noční záloha"), QString()},
          {QStringLiteral("2025-03-31 03:30|2025-03-31 04:15|Noční záloha"), QStringLiteral("2025-03-31 02:30|2025-03-31 03:15|Noční záloha")},
          {QStringLiteral("2026-03-29 01:30|2026-03-29 03:15|Noční záloha podle bloku"),
           QStringLiteral("2026-03-29 03:30|2026-03-29 04:15|Noční záloha podle bloku")}}},
        {"zone-exceptions.ics", {}},
        {"duration-change.ics", {}},
        {"long-monthly.ics", {}},
        {"exdate-utc-floating.ics", {}},
        {"old-weekdays.ics", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Empty(1);
        const QString path = kFixtures + u'/' + QLatin1String(c.file);
        const QByteArray bytes = testfiles::ReadBytes(path);
        ASSERT_NO_THROW(Import(bytes));
        QStringList expected;
        QHash<QString, bool> seen;
        for (QString line : QString::fromUtf8(testfiles::ReadBytes(path.chopped(4) + QStringLiteral(".expected"))).split(u'\n', Qt::SkipEmptyParts)) {
            for (const auto& [libical, rfc] : c.whereLibicalErrs)
                if (line == libical)
                    line = rfc;
            if (line.isEmpty())
                continue;
            QStringList parts = line.split(u'|');
            // The lines are ordered by start: the first of a kept event is its start.
            if (c.keptOnce.contains(parts[2]) && std::exchange(seen[parts[2]], true))
                continue;
            parts[2] = StorableText(parts[2], QStringLiteral("WIN1250"));
            expected << parts.join(u'|');
        }
        expected.sort();
        const QStringList stored = Stored();
        EXPECT_EQ(Differences(stored, expected), QString());
        for (const QString& subject : c.keptOnce) {
            const QStringList lines = m_context.log.filter(QStringLiteral("\"%1\": opakování RRULE:").arg(subject));
            EXPECT_EQ(lines.size(), 1) << subject.toStdString() << "\n" << m_context.log.join(u'\n').toStdString();
            EXPECT_TRUE(lines.isEmpty() || lines.front().contains(QStringLiteral("uložen je jen první výskyt"))) << lines.join(u'\n').toStdString();
            EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm WHERE i_subjec='%1' AND i_reptyp=1 AND i_descpt STARTING WITH "
                                           "'Pozn. importu: opakování RRULE:'").arg(subject)),
                      1) << subject.toStdString();
        }
    }
}

TEST_F(IcsFixtures, WhatTheItemsHoldOfTheFaultyFiles)
{
    if (!m_model)
        GTEST_SKIP();
    const auto items = [&] {
        return Committed(QStringLiteral("SELECT i_subjec AS s, i_reptyp AS k, i_repper AS p, i_repdet AS d, i_wheris AS w, "
                                        "CAST(i_platod AS VARCHAR(24)) AS f, CAST(i_platdo AS VARCHAR(24)) AS t FROM calitm WHERE evical=1 ORDER BY ident"));
    };
    // Every weekday is the weekly kind with five days, not every day.
    Import(testfiles::ReadBytes(kFixtures + QStringLiteral("/weekdays.ics")));
    EXPECT_EQ(items().filter(QStringLiteral("Každý pracovní den|")).value(0).section(u'|', 0, 3),
              QStringLiteral("Každý pracovní den|3|1|%1").arg(RepeatBits::Monday | RepeatBits::Tuesday | RepeatBits::Wednesday | RepeatBits::Thursday | RepeatBits::Friday));
    // Text outside WIN1250: nearest letters, else "?"; the file is not refused.
    Empty(1);
    Import(testfiles::ReadBytes(kFixtures + QStringLiteral("/world-text.ics")));
    ASSERT_EQ(items().size(), 1);
    EXPECT_EQ(items().front().section(u'|', 0, 0), QStringLiteral("Oslava ? výročí"));
    EXPECT_TRUE(items().front().section(u'|', 4, 4).startsWith(QStringLiteral("Moskva, Ellada, "))) << items().front().toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm WHERE i_descpt='Łódź – Straße – AEro – naive'")), 1);
    EXPECT_EQ(m_context.log.filter(QStringLiteral("znaky mimo znakovou sadu")).size(), 3);
    // Unfolded before decoding: no replacement characters.
    Empty(1);
    Import(testfiles::ReadBytes(kFixtures + QStringLiteral("/fold-utf8.ics")));
    EXPECT_EQ(items().value(0).section(u'|', 0, 0), QStringLiteral("Školení v Žďáru nad Sázavou – příprava podkladů a ověření účastníků (část druhá)"));
    // A quarter of an hour keeps its length: from 10:00 to 10:30, not to 10:00.
    Empty(1);
    Import(testfiles::ReadBytes(kFixtures + QStringLiteral("/quarter-hour.ics")));
    EXPECT_EQ(items().value(0).section(u'|', 5, 6), QStringLiteral("2025-08-12 10:00:00.0000|2025-08-12 10:30:00.0000"));
    // The 2006 series is stored from a year before the window shown, not from 2006.
    Empty(1);
    Import(testfiles::ReadBytes(kFixtures + QStringLiteral("/old-series.ics")));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calpol WHERE evical=1 AND platod<'2023-12-31'")), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calpol WHERE evical=1 AND platod<'2025-01-01'")), 366);
}

TEST_F(IcsFixtures, ImpossibleDatesAreRefusedNamingTheirLine)
{
    if (!m_model)
        GTEST_SKIP();
    struct Case
    {
        const char* file;
        const char* message;
    } cases[] = {
        {"refused-year1.ics", "Chybný soubor iCalendar, řádek 8: datum \"00010101T100000\" je mimo roky 1900 až 2999, které kalendář vede"},
        {"refused-year9999.ics", "Chybný soubor iCalendar, řádek 8: datum \"99991231\" je mimo roky 1900 až 2999, které kalendář vede"},
        {"refused-february30.ics", "Chybný soubor iCalendar, řádek 8: datum a čas \"20250230T100000\" nejsou ve tvaru"},
    };
    for (const Case& c : cases) {
        const QString message = coretest::MessageOf([&] { Import(testfiles::ReadBytes(kFixtures + u'/' + QLatin1String(c.file))); });
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message))) << message.toStdString();
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm WHERE evical=1")), 0);
}

TEST_F(IcsFixtures, AnExportSaysWhatIsStoredAndComesBackTheSame)
{
    if (!m_model)
        GTEST_SKIP();
    for (const char* file : {"controls.ics", "override.ics", "exdate.ics", "weekstart.ics"})
        Import(testfiles::ReadBytes(kFixtures + u'/' + QLatin1String(file)));
    // One occurrence deleted and one taken out as an item of its own ("only this one"), and one
    // done at another time, as the calendar window does it.
    {
        auto calendar = Calendar(1, At(2025, 1, 1), At(2027, 1, 1));
        TKobCalitmList& events = calendar->GetEvents();
        std::vector<TKobCalitmItem*> items;
        for (int i = 0; i < events.Count(); ++i)
            items.push_back(events.GetCalitm(i));
        for (TKobCalitmItem* each : items) {
            TKobCalitmItem& item = *each;
            const QString subject = item.FieldByName(QStringLiteral("i_subjec"))->GetText();
            TKobCalpolList& occurrences = item.GetOccurrences();
            if (subject == QStringLiteral("V deset přes změnu času")) {
                ASSERT_EQ(occurrences.Count(), 14);
                TKobCalitmItem::DeleteOccurrence(item, *occurrences.GetOccurrence(3), OccurrenceScope::ThisOne);
            } else if (subject == QStringLiteral("Jednatřicátého")) {
                TKobCalpolItem& occurrence = *occurrences.GetOccurrence(2);
                occurrence.SetTimes(occurrence.From()->AddSeconds(3600), occurrence.To()->AddSeconds(5400));
                occurrence.Save();
            } else if (subject == QStringLiteral("Týdně do UTC")) {
                TKobCalpolItem& occurrence = *occurrences.GetOccurrence(1);
                auto copy = NewSQLObject<TKobCalitmItem>();
                copy->SetModel(m_model.get());
                copy->InitNew();
                copy->AssignRecord(item, 0);
                copy->UseOccurrenceReminders(occurrence);
                copy->BeginEdit();
                SetTime(copy->FieldByName(QStringLiteral("i_platdo")), occurrence.To()->AddDays(1));
                SetTime(copy->FieldByName(QStringLiteral("i_platod")), occurrence.From()->AddSeconds(7200));
                SetTime(copy->FieldByName(QStringLiteral("i_platdo")), occurrence.To()->AddSeconds(7200));
                copy->EndEdit();
                m_model->BeginWork();
                TKobCalitmItem::ApplyToOccurrence(item, *copy, occurrence, OccurrenceScope::ThisOne);
                m_model->CommitWork();
            }
        }
    }
    const QStringList stored = Stored(1);
    TWRMainXML tree;
    {
        auto calendar = Calendar(1, std::nullopt, std::nullopt);
        ExportICalendar(*calendar, tree);
    }
    const QByteArray bytes = ICalendarBytes(tree);
    EXPECT_TRUE(bytes.contains("\r\nEXDATE:")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\r\nRECURRENCE-ID:")) << bytes.constData();
    // libical reading the export finds the stored occurrences.
    const auto theirs = icsfixtures::Occurrences(bytes.toStdString(), 2025, 2026);
    ASSERT_TRUE(theirs);
    QStringList libical;
    for (const auto& row : *theirs)
        libical << QString::fromStdString(row.start + '|' + row.end + '|' + row.summary);
    libical.sort();
    EXPECT_EQ(Differences(stored, libical), QString());
    // And so does the calendar importing it.
    const auto again = ParseICalendar(bytes);
    {
        auto calendar = Calendar(3, At(2025, 1, 1), At(2027, 1, 1));
        ImportICalendar(*calendar, *again);
    }
    Show(3);
    EXPECT_EQ(Differences(Stored(3), stored), QString());
}

TEST_F(IcsFixtures, AnOldSeriesKeepsItsPastWhenLookedBackAndItsExportDeletesNothingElse)
{
    if (!m_model)
        GTEST_SKIP();
    // A weekday series since 2016 with an exception in 2017 and one in 2025, imported while the
    // calendar shows 2025 and 2026: stored from a year before.
    const QByteArray original = testfiles::ReadBytes(kFixtures + QStringLiteral("/old-weekdays.ics"));
    Import(original);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calpol WHERE evical=1 AND platod<'2024-01-01'")), 0);
    const QStringList theirs = Libical(original, 2016, 2026);
    ASSERT_GT(theirs.size(), 2800);
    const auto exported = [&] {
        TWRMainXML tree;
        auto calendar = Calendar(1, std::nullopt, std::nullopt);
        ExportICalendar(*calendar, tree);
        return ICalendarBytes(tree);
    };
    // The export deletes what the file deleted, not the years never expanded.
    QByteArray bytes = exported();
    EXPECT_EQ(ExceptionCount(bytes), 2) << bytes.constData();
    EXPECT_EQ(Differences(Libical(bytes, 2016, 2026), theirs), QString());

    // Looking back: a month of 2019 in the calendar's own list, then 2016 and 2017 as the window
    // expands them; the past's exception is not made.
    {
        auto calendar = Calendar(1, At(2019, 1, 1), At(2019, 2, 1));
        TKobCalitmList& events = calendar->GetEvents();
        ASSERT_EQ(events.Count(), 1);
        events.FillAll();
    }
    EXPECT_EQ(Differences(Stored(1, 2019, 2023), Libical(original, 2019, 2023)), QString());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calpol WHERE evical=1 AND platod<'2019-01-01'")), 0);
    ExpandItemsForRange(*m_model, At(2016, 1, 1), At(2016, 2, 1), QStringLiteral("evical IN (1)"));
    EXPECT_EQ(Differences(Stored(1, 2016, 2026), theirs), QString());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calpol WHERE evical=1 AND platod>='2017-01-03' AND platod<'2017-01-04'")), 0);
    bytes = exported();
    EXPECT_EQ(ExceptionCount(bytes), 2) << bytes.constData();
    EXPECT_EQ(Differences(Libical(bytes, 2016, 2026), theirs), QString());
}

TEST_F(IcsFixtures, AnItemInTheSkippedHourExportsItsEndAfterItsStart)
{
    if (!m_model)
        GTEST_SKIP();
    // 29 March 2026: 02:00-02:59 is skipped; a time in it is the instant one hour later.
    struct Case
    {
        WallTime from, to;
        const char* exported; // libical's reading of the export, Prague wall times
    } cases[] = {
        {At(2026, 3, 29, 2, 30), At(2026, 3, 29, 3, 0), "2026-03-29 03:30|2026-03-29 04:00"},
        {At(2026, 3, 29, 2, 0), At(2026, 3, 29, 3, 0), "2026-03-29 03:00|2026-03-29 04:00"},
        {At(2026, 3, 29, 1, 30), At(2026, 3, 29, 2, 30), "2026-03-29 01:30|2026-03-29 03:30"},
    };
    {
        auto calendar = Calendar(1, At(2026, 3, 1), At(2026, 4, 1));
        for (const Case& c : cases)
            NewItem(*calendar, QStringLiteral("Noc %1").arg(c.from.Time().toString(QStringLiteral("HH:mm"))), c.from, c.to);
    }
    TWRMainXML tree;
    {
        auto calendar = Calendar(1, std::nullopt, std::nullopt);
        ExportICalendar(*calendar, tree);
    }
    const QByteArray bytes = ICalendarBytes(tree);
    const QStringList theirs = Libical(bytes, 2026, 2026);
    QStringList expected;
    for (const Case& c : cases)
        expected << QString::fromLatin1(c.exported) + QStringLiteral("|Noc %1").arg(c.from.Time().toString(QStringLiteral("HH:mm")));
    expected.sort();
    EXPECT_EQ(theirs, expected) << bytes.constData();
    // Imported again: what libical reads.
    {
        auto calendar = Calendar(3, At(2026, 3, 1), At(2026, 4, 1));
        const auto again = ParseICalendar(bytes);
        ImportICalendar(*calendar, *again);
    }
    EXPECT_EQ(Differences(Stored(3, 2026, 2026), theirs), QString());
}

TEST_F(IcsFixtures, UtcExceptionsOfAFloatingSeries)
{
    if (!m_model)
        GTEST_SKIP();
    // A floating series at 09:00 (10:00 UTC+1 in March). An exception in UTC takes the occurrence at
    // its instant, else the one its digits write (as libical reads it); one that takes none is
    // logged.
    struct Case
    {
        const char* exdate;
        const char* removedDay; // nullptr: nothing is removed
    } cases[] = {
        {"20250304T090000Z", "2025-03-04"},
        {"20250305T080000Z", "2025-03-05"},
        {"20250306T100000Z", nullptr},
        {"20250304T090000", "2025-03-04"},
        {"20250304", "2025-03-04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exdate);
        Empty(1);
        const QByteArray text = QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:f@test\r\nSUMMARY:Plovoucí\r\n"
                                           "DTSTART:20250303T090000\r\nDTEND:20250303T100000\r\nRRULE:FREQ=DAILY;COUNT=5\r\n")
                                + (QByteArray(c.exdate).size() == 8 ? "EXDATE;VALUE=DATE:" : "EXDATE:") + c.exdate
                                + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        Import(text);
        const QStringList stored = Stored();
        EXPECT_EQ(stored.size(), c.removedDay ? 4 : 5) << stored.join(u'\n').toStdString();
        if (c.removedDay) {
            EXPECT_TRUE(stored.filter(QLatin1String(c.removedDay)).isEmpty()) << stored.join(u'\n').toStdString();
        }
        EXPECT_EQ(m_context.log.filter(QStringLiteral("\"Plovoucí\": EXDATE %1 nepatří žádnému ukládanému výskytu").arg(QLatin1String(c.exdate))).size(),
                  c.removedDay ? 0 : 1)
            << m_context.log.join(u'\n').toStdString();
    }
}

TEST_F(IcsFixtures, AnOpenSeriesInAZoneThatChangesOnOtherDaysIsKeptWithANote)
{
    if (!m_model)
        GTEST_SKIP();
    // Mondays 10:00 in New York without an end: 16:00 here, 15:00 in the weeks the United States
    // has changed its clock and Europe not yet. The series stays at 16:00, said in a note; the
    // exception named by the zone's time still takes its Monday.
    const QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:ny@test\r\nSUMMARY:Porada s New Yorkem\r\n"
                            "DTSTART;TZID=America/New_York:20250106T100000\r\nDTEND;TZID=America/New_York:20250106T110000\r\n"
                            "RRULE:FREQ=WEEKLY\r\nEXDATE;TZID=America/New_York:20250317T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    QStringList notices;
    {
        auto calendar = Calendar(1, At(2025, 1, 1), At(2027, 1, 1));
        ImportICalendar(*calendar, *ParseICalendar(text), {}, &notices);
    }
    Show(1);
    const QStringList ours = Stored(1, 2025, 2025);
    const QStringList theirs = Libical(text, 2025, 2025);
    ASSERT_EQ(ours.size(), theirs.size());
    QStringList differing;
    for (qsizetype i = 0; i < ours.size(); ++i)
        if (ours[i] != theirs[i])
            differing << ours[i].left(16);
    EXPECT_EQ(differing, (QStringList{QStringLiteral("2025-03-10 16:00"), QStringLiteral("2025-03-24 16:00"),
                                      QStringLiteral("2025-10-27 16:00")}));
    EXPECT_TRUE(ours.filter(QStringLiteral("2025-03-17")).isEmpty());
    const QString note = QStringLiteral("opakování v časovém pásmu America/New_York je uloženo v místním čase; ve dnech, kdy se "
                                        "změna letního času v pásmu a zde liší (poprvé 10.3.2025), začíná výskyt v jiný čas než v pásmu.");
    EXPECT_EQ(notices, QStringList{QStringLiteral("\"Porada s New Yorkem\": ") + note});
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm WHERE i_reptyp=3 AND i_descpt='Pozn. importu: %1'").arg(note)), 1);
}

TEST_F(IcsFixtures, InvalidFilesImportWhatIsValidAndNameEachRefusedComponentWithItsLine)
{
    if (!m_model)
        GTEST_SKIP();
    struct Case
    {
        const char* file;
        QStringList refused;
        QStringList valid; // UIDs of the events libical is given
    } cases[] = {
        {"invalid-lines.ics",
         {QString::fromUtf8("Řádek 11: VEVENT \"Chybné datum\" se neimportuje, řádek 15: datum a čas \"2025-04-03 10:00\" nejsou ve "
                            "tvaru RRRRMMDD nebo RRRRMMDDTHHMMSS"),
          QString::fromUtf8("Řádek 18 se vynechává: řádek nemá tvar NÁZEV:hodnota (řádek bez dvojtečky)"),
          QString::fromUtf8("Řádek 27: VEVENT \"Chybný počet\" se neimportuje, řádek 33: COUNT \"tři\" není číslo")},
         {QStringLiteral("valid-1@fixture"), QStringLiteral("valid-2@fixture"), QStringLiteral("valid-3@fixture")}},
        {"invalid-blocks.ics",
         {QString::fromUtf8("Řádek 4: VEVENT \"Bez konce\" se neimportuje, řádek 10: chybí END:VEVENT"),
          QString::fromUtf8("Řádek 17: VEVENT \"S neukončeným upozorněním\" se neimportuje, řádek 26: chybí END:VALARM"),
          QString::fromUtf8("Řádek 27 se vynechává: END:VALARM neuzavírá žádný otevřený blok (END:VALARM)")},
         {QStringLiteral("after-unclosed@fixture"), QStringLiteral("last@fixture")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Empty(1);
        const QByteArray bytes = testfiles::ReadBytes(kFixtures + u'/' + QLatin1String(c.file));
        // Read strictly, the file is refused naming its first damage.
        EXPECT_FALSE(coretest::MessageOf([&] { ParseICalendar(bytes); }).isEmpty());
        QStringList notices;
        {
            auto calendar = Calendar(1, At(2025, 1, 1), At(2027, 1, 1));
            const auto tree = ParseICalendar(bytes, &notices);
            EXPECT_EQ(ImportICalendar(*calendar, *tree, {}, &notices), c.valid.size());
        }
        Show(1);
        EXPECT_EQ(notices, c.refused);
        // libical is given the valid events alone: each from its BEGIN to the first END after it.
        const QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\n"));
        QByteArray valid = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//valid//\r\n";
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i] != QLatin1String("BEGIN:VEVENT"))
                continue;
            const qsizetype end = lines.indexOf(QStringLiteral("END:VEVENT"), i);
            const QStringList block = lines.mid(i, end - i + 1);
            if (c.valid.contains(block.value(1).section(u':', 1)))
                valid += block.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
        }
        valid += "END:VCALENDAR\r\n";
        EXPECT_EQ(Differences(Stored(), Libical(valid, 2025, 2026)), QString()) << valid.constData();
    }
}

TEST_F(IcsFixtures, ManyEventsAreStoredInBatchesWithProgressAndABadOneIsLeftOut)
{
    if (!m_model)
        GTEST_SKIP();
    // A row the database refuses (a trigger stands for any such failure).
    m_model->ExecSQL({QStringLiteral("CREATE EXCEPTION refused 'refused'")});
    m_model->ExecSQL({QStringLiteral("CREATE TRIGGER calitm_refuse FOR calitm BEFORE INSERT AS BEGIN "
                                     "IF (NEW.i_subjec = 'Vadná') THEN EXCEPTION refused; END")});
    QByteArray bytes = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    const int total = kImportBatch * 2 + 17;
    for (int i = 0; i < total; ++i) {
        const QDate day = QDate(2025, 1, 1).addDays(i % 700);
        bytes += "BEGIN:VEVENT\r\nSUMMARY:" + (i == kImportBatch + 5 ? QByteArray("Vadná") : "Událost " + QByteArray::number(i)) + "\r\nDTSTART:"
                 + day.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "T0" + QByteArray::number(8 + i % 2) + "0000\r\nEND:VEVENT\r\n";
    }
    bytes += "END:VCALENDAR\r\n";
    std::vector<std::pair<int, int>> steps;
    int stored = 0;
    {
        auto calendar = Calendar(1, At(2025, 1, 1), At(2025, 2, 1));
        const auto tree = ParseICalendar(bytes);
        stored = ImportICalendar(*calendar, *tree, [&](int done, int all) { steps.push_back({done, all}); });
        // The window's events are those of the window again.
        EXPECT_EQ(calendar->GetEvents().Count(), 31);
    }
    EXPECT_EQ(stored, total - 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calitm WHERE evical=1")), total - 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calpol WHERE evical=1")), total - 1);
    const std::vector<std::pair<int, int>> expected{{kImportBatch, total}, {2 * kImportBatch, total}, {total, total}};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(m_context.log.filter(QStringLiteral("\"Vadná\" se nepodařilo uložit")).size(), 1) << m_context.log.join(u'\n').toStdString();
}

} // namespace
} // namespace beacon::caltest
