// Re-planning of tasks into free time on the database: whole tasks to the first gap, cut tasks
// into the gaps with their done pieces kept, what blocks time and what does not, nothing planned
// into the past, a second run changing nothing, and the job on a connection of its own.
#include "calendar/records/tasksplanner.h"
#include "calendar/records/tests/calendarfixture.h"

#include <thread>

namespace beacon::caltest {
namespace {

class TasksPlanner : public CalendarFixture
{
protected:
    // An item of record kind `kind` (2 whole task, 4 cut task, 0 an appointment), saved and expanded.
    int Item(const QString& subject, WallTime from, WallTime to, int kind = 0, int repeat = RepeatKind::Once)
    {
        auto calendar = Calendar(1, from.StartOfDay(), to.AddDays(1));
        return NewItem(*calendar, subject, from, to, repeat, 0, 0, std::nullopt, kind)->Ident();
    }

    void Plan(int calendar = 1)
    {
        auto maker = NewSQLObject<TKobCalpolTasksMaker>();
        maker->SetModel(m_model.get());
        maker->SetCalendarIdent(calendar);
        maker->MakeTasks();
    }

};

TEST_F(TasksPlanner, AWholeTaskFromThePastGoesToNowOrAfterWhatBlocks)
{
    m_clock.Set(At(2024, 5, 13, 10, 10));
    const int task = Item(QStringLiteral("Zpráva"), At(2024, 5, 10, 8, 0), At(2024, 5, 10, 10, 0), 2);
    Plan();
    EXPECT_EQ(Occurrences(task), QStringList{QStringLiteral("2024-05-13 10:00-12:00")});

    // A meeting at 11:00 leaves no two hours from 10:00: the task goes after it.
    Item(QStringLiteral("Porada"), At(2024, 5, 13, 11, 0), At(2024, 5, 13, 12, 0));
    Plan();
    EXPECT_EQ(Occurrences(task), QStringList{QStringLiteral("2024-05-13 12:00-14:00")});
}

TEST_F(TasksPlanner, ACutTaskFillsTheGapsAroundAMeeting)
{
    m_clock.Set(At(2024, 5, 13, 10, 0));
    Item(QStringLiteral("Porada"), At(2024, 5, 13, 11, 0), At(2024, 5, 13, 12, 0));
    const int task = Item(QStringLiteral("Inventura"), At(2024, 5, 13, 10, 0), At(2024, 5, 13, 13, 0), 4);
    Plan();
    EXPECT_EQ(Occurrences(task), (QStringList{QStringLiteral("2024-05-13 10:00-11:00"), QStringLiteral("2024-05-13 12:00-14:00")}));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calpol WHERE calitm=%1 AND lesson=4 AND endoff=0").arg(task)), 2);

    // Planning again changes nothing.
    Plan();
    EXPECT_EQ(Occurrences(task), (QStringList{QStringLiteral("2024-05-13 10:00-11:00"), QStringLiteral("2024-05-13 12:00-14:00")}));
}

TEST_F(TasksPlanner, DonePiecesStayAndOnlyTheRestIsPlannedFromNow)
{
    m_clock.Set(At(2024, 5, 13, 10, 0));
    const int meeting = Item(QStringLiteral("Porada"), At(2024, 5, 13, 11, 0), At(2024, 5, 13, 12, 0));
    const int task = Item(QStringLiteral("Inventura"), At(2024, 5, 13, 10, 0), At(2024, 5, 13, 13, 0), 4);
    Plan();
    // The first hour was done; the next day at 9:00 the rest (two hours) starts then, and the done
    // hour stays where it was.
    m_model->ExecSQL({QStringLiteral("UPDATE calpol SET endoff=2 WHERE calitm=%1 AND platod=CAST('2024-05-13 10:00' AS TIMESTAMP)").arg(task)});
    m_clock.Set(At(2024, 5, 14, 9, 0));
    Plan();
    EXPECT_EQ(Occurrences(task), (QStringList{QStringLiteral("2024-05-13 10:00-11:00"), QStringLiteral("2024-05-14 09:00-11:00")}));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calpol WHERE calitm=%1 AND endoff=2").arg(task)), 1);
    EXPECT_EQ(Occurrences(meeting), QStringList{QStringLiteral("2024-05-13 11:00-12:00")});
}

TEST_F(TasksPlanner, AllDayAndDoneOccurrencesNeverPushATask)
{
    m_clock.Set(At(2024, 5, 13, 9, 0));
    Item(QStringLiteral("Dovolená"), At(2024, 5, 13), At(2024, 5, 14));
    const int done = Item(QStringLiteral("Hotovo"), At(2024, 5, 13, 9, 0), At(2024, 5, 13, 10, 0), 2);
    m_model->ExecSQL({QStringLiteral("UPDATE calpol SET endoff=2 WHERE calitm=%1").arg(done)});
    const int task = Item(QStringLiteral("Zpráva"), At(2024, 5, 13, 8, 0), At(2024, 5, 13, 9, 0), 2);
    Plan();
    // The done task stays where it is and still blocks its hour (done work took that time).
    EXPECT_EQ(Occurrences(done), QStringList{QStringLiteral("2024-05-13 09:00-10:00")});
    EXPECT_EQ(Occurrences(task), QStringList{QStringLiteral("2024-05-13 10:00-11:00")});
}

TEST_F(TasksPlanner, EdgeCasesOfLengthsAndEmptyCalendars)
{
    m_clock.Set(At(2024, 5, 13, 9, 0));
    // Nothing to plan: no occurrence is written or changed.
    const int meeting = Item(QStringLiteral("Porada"), At(2024, 5, 13, 11, 0), At(2024, 5, 13, 12, 0));
    const int before = Count(QStringLiteral("SELECT COUNT(*) FROM calpol"));
    Plan();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM calpol")), before);
    EXPECT_EQ(Occurrences(meeting), QStringList{QStringLiteral("2024-05-13 11:00-12:00")});

    // A cut task shorter than a quarter of an hour rounds to no length: no piece at all.
    const int tiny = Item(QStringLiteral("Drobnost"), At(2024, 5, 13, 9, 0), At(2024, 5, 13, 9, 10), 4);
    m_model->ExecSQL({QStringLiteral("UPDATE calitm SET i_platdo=CAST('2024-05-13 09:10' AS TIMESTAMP) WHERE ident=%1").arg(tiny)});
    Plan();
    EXPECT_TRUE(Occurrences(tiny).isEmpty());

    // A meeting a quarter past a half hour after the start: the piece before it rounds to nothing,
    // and the planner moves on instead of standing still.
    m_clock.Set(At(2024, 5, 13, 9, 30));
    m_model->ExecSQL({QStringLiteral("UPDATE calpol SET platod=CAST('2024-05-13 09:45' AS TIMESTAMP), "
                                     "platdo=CAST('2024-05-13 10:00' AS TIMESTAMP) WHERE calitm=%1").arg(meeting)});
    const int task = Item(QStringLiteral("Inventura"), At(2024, 5, 13, 9, 30), At(2024, 5, 13, 10, 30), 4);
    Plan();
    EXPECT_EQ(Occurrences(task), QStringList{QStringLiteral("2024-05-13 10:00-11:00")});
}

TEST_F(TasksPlanner, ARepeatingMeetingNotYetExpandedStillBlocks)
{
    m_clock.Set(At(2024, 5, 20, 10, 0));
    // A daily 10:00-12:00 meeting made a week ago and expanded only to then.
    Item(QStringLiteral("Denní porada"), At(2024, 5, 13, 10, 0), At(2024, 5, 13, 12, 0), 0, RepeatKind::Daily);
    const int task = Item(QStringLiteral("Zpráva"), At(2024, 5, 20, 10, 0), At(2024, 5, 20, 11, 0), 2);
    Plan();
    EXPECT_EQ(Occurrences(task), QStringList{QStringLiteral("2024-05-20 12:00-13:00")});
}

TEST_F(TasksPlanner, AWorkingItemGoesToTheFirstFreeTime)
{
    Item(QStringLiteral("Porada"), At(2024, 5, 13, 9, 0), At(2024, 5, 13, 10, 0));
    Item(QStringLiteral("Oběd"), At(2024, 5, 13, 10, 0), At(2024, 5, 13, 10, 40));
    const Occurrence placed = PlaceInFirstFreeTime(*m_model, 1, At(2024, 5, 13, 9, 0), At(2024, 5, 13, 10, 0));
    EXPECT_EQ(placed.from, At(2024, 5, 13, 10, 30));
    EXPECT_EQ(placed.to, At(2024, 5, 13, 11, 30));
}

TEST_F(TasksPlanner, TheJobPlansEachCalendarOnItsOwnConnection)
{
    m_clock.Set(At(2024, 5, 13, 10, 10));
    const int task = Item(QStringLiteral("Zpráva"), At(2024, 5, 10, 8, 0), At(2024, 5, 10, 10, 0), 2);
    m_context.log.clear();
    std::thread worker([&] { MakeTasksJob({999999, 1}); });
    worker.join();
    EXPECT_EQ(Occurrences(task), QStringList{QStringLiteral("2024-05-13 10:00-12:00")});
    EXPECT_TRUE(m_context.log.contains(QStringLiteral("Found: 13.5.2024 10:00:00"))) << m_context.log.join(u'\n').toStdString();
}

} // namespace
} // namespace beacon::caltest
