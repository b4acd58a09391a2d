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

    // The stored occurrences starting in 2025 and 2026: "start|end|subject", ordered.
    QStringList Stored(int calendar = 1) const
    {
        QStringList rows;
        for (const QString& row : Committed(QStringLiteral(
                 "SELECT CAST(p.platod AS VARCHAR(24)) AS f, CAST(p.platdo AS VARCHAR(24)) AS t, i.i_subjec AS s FROM calpol p "
                 "JOIN calitm i ON i.ident=p.calitm WHERE p.evical=%1 AND p.platod>='2025-01-01' AND p.platod<'2027-01-01'")
                                           .arg(calendar))) {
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
        QStringList skipped; // events whose rules the items cannot hold: left out, the rule logged
    } cases[] = {
        {"override.ics", {}},
        {"exdate.ics", {}},
        {"weekdays.ics", {}},
        {"weekstart.ics", {}},
        {"huge-interval.ics", {}},
        {"unholdable.ics",
         {QStringLiteral("Uzávěrka měsíce"), QStringLiteral("Změna času"), QStringLiteral("První pracovní den"), QStringLiteral("Poslední pátek"),
          QStringLiteral("Call s New Yorkem"), QStringLiteral("Každou hodinu")}},
        {"world-text.ics", {}},
        {"fold-utf8.ics", {}},
        {"file-zones.ics", {}},
        {"quarter-hour.ics", {}},
        {"controls.ics", {}},
        {"old-series.ics", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Empty(1);
        const QString path = kFixtures + u'/' + QLatin1String(c.file);
        const QByteArray bytes = testfiles::ReadBytes(path);
        ASSERT_NO_THROW(Import(bytes));
        QStringList expected;
        for (const QString& line : QString::fromUtf8(testfiles::ReadBytes(path.chopped(4) + QStringLiteral(".expected"))).split(u'\n', Qt::SkipEmptyParts)) {
            QStringList parts = line.split(u'|');
            const bool skipped = std::any_of(c.skipped.begin(), c.skipped.end(), [&](const QString& s) { return parts[2].startsWith(s); });
            if (skipped)
                continue;
            parts[2] = StorableText(parts[2], QStringLiteral("WIN1250"));
            expected << parts.join(u'|');
        }
        expected.sort();
        const QStringList stored = Stored();
        EXPECT_EQ(Differences(stored, expected), QString());
        for (const QString& subject : c.skipped) {
            const QStringList lines = m_context.log.filter(QStringLiteral("\"%1\" se vynechává").arg(subject));
            EXPECT_EQ(lines.size(), 1) << subject.toStdString() << "\n" << m_context.log.join(u'\n').toStdString();
            EXPECT_TRUE(lines.isEmpty() || lines.front().contains(QStringLiteral("RRULE:")) || lines.front().contains(QStringLiteral("výskyt")))
                << lines.join(u'\n').toStdString();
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
