// Reminders on the database: alarm times from the leads, reminders of occurrences already over
// finished at once, the due query at a fixed clock (one row per occurrence), the balloon text,
// postponing, and the finished state surviving the occurrence's save.
#include "calendar/records/tests/calendarfixture.h"

#include <QTimeZone>

namespace beacon::caltest {
namespace {

class Reminders : public CalendarFixture
{
protected:
    // Reminder rows of a test: occurrence, user, kind, lead, alarm, state.
    void Reminder(int ident, int occurrence, int user, int kind, int lead, WallTime alarm, int state)
    {
        m_model->ExecScriptText(QStringLiteral("INSERT INTO calmsg (ident, evical, calitm, calpol, usride, msgtyp, msgtim, "
                                               "calalr, finish) VALUES (%1, 1, 50, %2, %3, %4, %5, '%6', %7);")
                                    .arg(ident)
                                    .arg(occurrence)
                                    .arg(user)
                                    .arg(kind)
                                    .arg(lead)
                                    .arg(alarm.ToDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                    .arg(state));
    }
    void Occurrence(int ident, WallTime from)
    {
        m_model->ExecScriptText(QStringLiteral("INSERT INTO calpol (ident, calitm, evical, platod, platdo, lesson, endoff) "
                                               "VALUES (%1, 50, 1, '%2', '%3', 1, 0);")
                                    .arg(ident)
                                    .arg(from.ToDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                    .arg(from.AddSeconds(3600).ToDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    }
    void Item(const QString& subject)
    {
        m_model->ExecScriptText(QStringLiteral("INSERT INTO calitm (ident, typobj, usride, sysgrp, sysclr, evical, i_subjec, "
                                               "i_reptyp) VALUES (50, 1010, 7, 1000, 3, 1, '%1', 1);")
                                    .arg(subject));
    }
    std::unique_ptr<TKobCalmsgAlertList> Due(WallTime now)
    {
        auto list = NewSQLObject<TKobCalmsgAlertList>();
        list->SetModel(m_model.get());
        list->LoadDue(7, now);
        return list;
    }
    QStringList Shown(const TKobCalmsgAlertList& list) const
    {
        QStringList rows;
        for (int i = 0; i < list.Count(); ++i) {
            const TKobCalmsgAlertItem* row = list.GetAlert(i);
            rows << QStringLiteral("%1:%2").arg(row->Ident()).arg(row->Shown ? QStringLiteral("shown") : QStringLiteral("hidden"));
        }
        return rows;
    }
};

TEST_F(Reminders, TheDueQueryAtAFixedClock)
{
    Item(QStringLiteral("Porada"));
    const WallTime now = At(2024, 5, 13, 10, 0);
    Occurrence(101, At(2024, 5, 13, 10, 30));
    Occurrence(102, At(2024, 5, 13, 11, 0));
    Occurrence(103, At(2024, 5, 14, 9, 0));
    Reminder(11, 101, 7, 1, 1, At(2024, 5, 13, 10, 15), 0); // future: not yet
    Reminder(12, 101, 7, 1, 6, At(2024, 5, 12, 10, 30), 0); // a day ahead: due
    Reminder(13, 101, 7, 4, 3, At(2024, 5, 13, 10, 0), 0);  // the same occurrence: counted once
    Reminder(14, 102, 7, 1, 4, At(2024, 5, 13, 10, 0), 1);  // finished
    Reminder(15, 102, 7, 1, 5, At(2024, 5, 13, 9, 0), 2);   // postponed to 9:00, now due again
    Reminder(16, 102, 8, 1, 5, At(2024, 5, 13, 9, 0), 0);   // another user's
    Reminder(17, 999, 7, 1, 5, At(2024, 5, 13, 9, 0), 0);   // its occurrence is gone
    Reminder(18, 103, 7, 1, 7, At(2024, 5, 12, 9, 0), 0);   // due
    auto due = Due(now);
    EXPECT_EQ(Shown(*due), (QStringList{QStringLiteral("18:shown"), QStringLiteral("12:shown"), QStringLiteral("15:shown"),
                                        QStringLiteral("13:hidden")}));
    EXPECT_EQ(due->ShownCount(), 3);
    EXPECT_TRUE(due->SoundFlag()); // row 13 is of kind 4
    EXPECT_EQ(due->GetAlert(1)->Subject, QStringLiteral("Porada"));
    EXPECT_EQ(due->GetAlert(1)->OccurrenceFrom, At(2024, 5, 13, 10, 30));
    EXPECT_EQ(due->GetAlertText(7), QStringLiteral("Upozornění na 3 nové události\r\n[14.5.2024 9:00:00] Porada\r\n"
                                                   "[13.5.2024 10:30:00] Porada\r\n[13.5.2024 11:00:00] Porada"));
    // The balloon lists only the rows of the user and of kind 1.
    EXPECT_EQ(due->GetAlertText(8).section(QStringLiteral("\r\n"), 0, 0), QStringLiteral("Upozornění na 3 nové události"));
    EXPECT_EQ(due->GetAlertText(8).count(QStringLiteral("\r\n")), 0);
}

QDateTime Utc(int y, int m, int d, int h, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc());
}

TEST_F(Reminders, ALeadIsRealTimeAcrossTheChangesOfTime)
{
    // Prague: 29 March 2026 02:00 CET becomes 03:00 CEST (01:00 UTC); 25 October 2026 03:00 CEST
    // becomes 02:00 CET (01:00 UTC), so 02:00-02:59 is shown twice. A lead's whole days are days on
    // the calendar, its hours real hours.
    struct Case
    {
        const char* name;
        WallTime start;
        int lead;           // code list 86
        const char* alarm;  // `calalr` as stored
        QDateTime notYet;   // the last check that finds nothing
        QDateTime due;      // the first that finds it
    } cases[] = {
        {"an hour before 03:00 on the spring day is 01:00", At(2026, 3, 29, 3), 4, "2026-03-29 01:00", Utc(2026, 3, 28, 23, 59),
         Utc(2026, 3, 29, 0)},
        {"twelve hours before noon on the spring day", At(2026, 3, 29, 12), 10, "2026-03-28 23:00", Utc(2026, 3, 28, 21, 59),
         Utc(2026, 3, 28, 22)},
        {"an hour before 03:00 on the autumn day is the second 02:00", At(2026, 10, 25, 3), 4, "2026-10-25 02:00",
         Utc(2026, 10, 25, 0, 30), Utc(2026, 10, 25, 1)},
        {"two hours before 03:00 on the autumn day is the first 02:00", At(2026, 10, 25, 3), 5, "2026-10-25 02:00",
         Utc(2026, 10, 24, 23, 59), Utc(2026, 10, 25, 0)},
        {"a day before 10:00 after the spring change is 10:00 the day before", At(2026, 3, 30, 10), 6, "2026-03-29 10:00",
         Utc(2026, 3, 29, 7, 59), Utc(2026, 3, 29, 8)},
        {"an ordinary day", At(2026, 5, 6, 9), 4, "2026-05-06 08:00", Utc(2026, 5, 6, 5, 59), Utc(2026, 5, 6, 6)},
    };
    auto calendar = Calendar(1, At(2026, 1, 1), At(2027, 1, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKobCalitmItem* item = calendar->NewEvent();
        item->FieldByName(QStringLiteral("i_subjec"))->SetText(QString::fromUtf8(c.name));
        SetTime(item->FieldByName(QStringLiteral("i_platod")), c.start);
        SetTime(item->FieldByName(QStringLiteral("i_platdo")), c.start.AddSeconds(1800));
        item->GetAlertList().GetReminder(0)->FieldByName(QStringLiteral("msgtim"))->SetAsInteger(c.lead);
        item->EndEdit();
        item->Save();
        EXPECT_EQ(Committed(QStringLiteral("SELECT CAST(m.calalr AS VARCHAR(24)) FROM calmsg m WHERE m.calitm=%1 AND m.calpol>0")
                                .arg(item->Ident())),
                  QStringList{QString::fromLatin1(c.alarm) + QStringLiteral(":00.0000")});
        const auto shown = [&](const QDateTime& now) {
            auto list = NewSQLObject<TKobCalmsgAlertList>();
            list->SetModel(m_model.get());
            list->LoadDue(7, now);
            return list->ShownCount();
        };
        EXPECT_EQ(shown(c.notYet), 0);
        EXPECT_EQ(shown(c.due), 1);
        m_model->ExecScriptText(QStringLiteral("UPDATE calmsg SET finish=1 WHERE calitm=%1;").arg(item->Ident()));
    }
}

TEST_F(Reminders, PostponingAcrossTheSpringChangeIsRealTime)
{
    // Postponed by an hour at 01:30 on the spring night: due at 03:30, one real hour later, not at
    // the 02:30 the clock never shows.
    Item(QStringLiteral("Noční"));
    Occurrence(101, At(2026, 3, 29, 6, 0));
    Reminder(11, 101, 7, 1, 6, At(2026, 3, 28, 6, 0), 0);
    auto due = Due(At(2026, 3, 29, 1, 30));
    ASSERT_EQ(due->ShownCount(), 1);
    due->SnoozeRow(*due->GetAlert(0), 4, At(2026, 3, 29, 1, 30));
    EXPECT_EQ(Committed(QStringLiteral("SELECT CAST(calalr AS VARCHAR(24)), finish FROM calmsg WHERE ident=11")),
              QStringList{QStringLiteral("2026-03-29 03:30:00.0000|2")});
    EXPECT_EQ(Due(At(2026, 3, 29, 3, 29))->Count(), 0);
    EXPECT_EQ(Due(At(2026, 3, 29, 3, 30))->ShownCount(), 1);
}

TEST_F(Reminders, TheBalloonCountsInCzech)
{
    Item(QStringLiteral("Úkol"));
    for (int i = 0; i < 5; ++i) {
        Occurrence(200 + i, At(2024, 5, 13, 12 + i));
        Reminder(30 + i, 200 + i, 7, 4, 1, At(2024, 5, 13, 9), 0);
    }
    struct Case
    {
        int rows;
        const char* first;
    };
    for (const Case& c : {Case{1, "Upozornění na 1 novou událost"}, Case{3, "Upozornění na 3 nové události"},
                          Case{5, "Upozornění na 5 nových událostí"}}) {
        auto due = Due(At(2024, 5, 13, 10));
        for (int i = c.rows; i < 5; ++i)
            due->GetAlert(i)->Shown = false;
        EXPECT_EQ(due->GetAlertText(7), QString::fromUtf8(c.first)); // kind 4 rows are not listed
    }
}

TEST_F(Reminders, PostponingByHalfADayAndComingBackAfterIt)
{
    Item(QStringLiteral("Porada"));
    Occurrence(101, At(2024, 5, 14, 9, 0));
    Reminder(11, 101, 7, 1, 6, At(2024, 5, 13, 9, 0), 0);   // due at 10:00
    Reminder(12, 101, 7, 1, 1, At(2024, 5, 14, 8, 45), 0);  // due by 22:00? no: stays
    Reminder(13, 101, 8, 1, 6, At(2024, 5, 13, 9, 0), 0);   // another user's: stays
    auto due = Due(At(2024, 5, 13, 10));
    ASSERT_EQ(due->ShownCount(), 1);
    due->SnoozeRow(*due->GetAlert(0), 10, At(2024, 5, 13, 10)); // code 10: 12 hours
    EXPECT_FALSE(due->GetAlert(0)->Shown);
    EXPECT_EQ(Committed(QStringLiteral("SELECT ident, CAST(calalr AS VARCHAR(24)), finish FROM calmsg WHERE calpol=101 ORDER BY ident")),
              (QStringList{QStringLiteral("11|2024-05-13 22:00:00.0000|2"), QStringLiteral("12|2024-05-14 08:45:00.0000|0"),
                           QStringLiteral("13|2024-05-13 09:00:00.0000|0")}));
    EXPECT_EQ(Due(At(2024, 5, 13, 21, 59))->Count(), 0);
    EXPECT_EQ(Due(At(2024, 5, 13, 22, 0))->ShownCount(), 1);

    // Ignoring finishes the user's due reminders of the occurrence.
    auto again = Due(At(2024, 5, 13, 22, 0));
    again->IgnoreRow(*again->GetAlert(0), At(2024, 5, 13, 22, 0));
    EXPECT_EQ(Due(At(2024, 5, 13, 23, 0))->Count(), 0);
    EXPECT_EQ(Due(At(2024, 5, 14, 9, 0))->ShownCount(), 1); // the 8:45 one still comes
}

TEST_F(Reminders, PastOccurrencesComeWithFinishedReminders)
{
    // A weekly series made today that started three months ago: its past occurrences announce
    // nothing, the coming ones wait.
    auto calendar = Calendar(1, At(2024, 2, 12), At(2024, 5, 27));
    TKobCalitmItem* item = NewItem(*calendar, QStringLiteral("Týdně"), At(2024, 2, 12, 10), At(2024, 2, 12, 11),
                                   RepeatKind::Weekly, 1, RepeatBits::Monday);
    EXPECT_EQ(Committed(QStringLiteral("SELECT m.finish, COUNT(*) AS n FROM calmsg m WHERE m.calitm=%1 AND m.calpol>0 GROUP BY "
                                       "m.finish ORDER BY m.finish").arg(item->Ident())),
              (QStringList{QStringLiteral("0|3"), QStringLiteral("1|13")}));
    auto due = Due(At(2024, 5, 13, 9, 50));
    EXPECT_EQ(due->ShownCount(), 1); // today's 10:00 only
}

TEST_F(Reminders, FinishingAnOccurrenceIsStoredWithItsReminders)
{
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 14));
    TKobCalitmItem* item = NewItem(*calendar, QStringLiteral("Hotovo"), At(2024, 5, 13, 10), At(2024, 5, 13, 11));
    TKobCalpolItem* occurrence = item->GetOccurrences().GetOccurrence(0);
    occurrence->BeginEdit();
    occurrence->SetDone(true);
    occurrence->EndEdit();
    occurrence->Save();
    EXPECT_EQ(Committed(QStringLiteral("SELECT p.endoff, m.finish, CAST(m.calalr AS VARCHAR(24)) FROM calpol p JOIN calmsg m ON "
                                       "m.calpol=p.ident WHERE p.calitm=%1").arg(item->Ident())),
              QStringList{QStringLiteral("2|1|2024-05-13 08:00:00.0000")});
    EXPECT_TRUE(item->AllDone());
}

TEST_F(Reminders, TheCheckExpandsFarEnoughForTheLongestLead)
{
    // A weekly item expanded only to 14 May; its reminder a week ahead of 20 May is due on 13 May
    // at 10:00: the check expands first, so the reminder exists and fires on time.
    auto calendar = Calendar(1, At(2024, 5, 13), At(2024, 5, 14));
    TKobCalitmItem* item = NewItem(*calendar, QStringLiteral("Týdně"), At(2024, 5, 6, 10), At(2024, 5, 6, 11),
                                   RepeatKind::Weekly, 1, RepeatBits::Monday);
    item->GetAlertList().GetReminder(0)->FieldByName(QStringLiteral("msgtim"))->SetAsInteger(8); // a week
    item->Save();
    m_model->ExecScriptText(QStringLiteral("DELETE FROM calpol WHERE calitm=%1;\nDELETE FROM calmsg WHERE calpol>0;\n"
                                           "UPDATE calitm SET lstgen='2024-05-14' WHERE ident=%1;\n").arg(item->Ident()));
    EXPECT_EQ(Due(At(2024, 5, 13, 10))->Count(), 0);
    TKobCalmsgAlertList::ExpandForCheck(*m_model, At(2024, 5, 13, 10));
    auto due = Due(At(2024, 5, 13, 10));
    ASSERT_EQ(due->ShownCount(), 1);
    EXPECT_EQ(due->GetAlert(0)->OccurrenceFrom, At(2024, 5, 20, 10));
}

} // namespace
} // namespace beacon::caltest
