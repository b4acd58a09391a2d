/*
 * Plans a calendar's tasks into the free time its other occurrences leave. `MakeTasks` computes
 * the planning range from the task items, expands repeating series so their occurrences exist to
 * block time, and loads the range's occurrences; `AcceptItem` marks every loaded occurrence except
 * an open task as blocking. Task occurrences are then taken in the order of their items' from. A
 * whole task (kind 2) moves to the first free slot, and a cut task (kind 4) has its open pieces
 * rebuilt across the gaps. Each placed piece then blocks time for the tasks after it, so earlier
 * items get the earlier slots.
 */
#include "calendar/records/tasksplanner.h"

#include "base/appcontext.h"
#include "base/formatsettings.h"
#include "calendar/engine/clock.h"
#include "calendar/engine/timetexts.h"
#include "calendar/records/brackets.h"
#include "calendar/records/calendaritems.h"
#include "db/dbmodel.h"
#include "paramrecords/paramservices.h"
#include "db/statements.h"
#include "records/recordbase.h"

#include <algorithm>
#include <set>
#include <utility>

namespace beacon {

namespace {

constexpr int kWholeTask = 2; // record kind and `lesson` of a task moved whole
constexpr int kCutTask = 4;   // ... of a task cut into the gaps
constexpr int kDoneBit = 2;   // `endoff` bit 1

// Formats a wall time by converting it to days for `DateTimeToStr`, for the log only.
QString StampText(WallTime time)
{
    return DateTimeToStr(time.ToDays());
}

} // namespace

bool IsOpenTask(const TKobCalpolItem& occurrence)
{
    // A task occurrence counts as open only while not done; a done one keeps its time and blocks
    // others like any meeting.
    const int lesson = IntegerOrZero(occurrence, QStringLiteral("lesson"));
    return (lesson == kWholeTask || lesson == kCutTask) && !occurrence.IsDone();
}

TKobCalpolTasksMaker::TKobCalpolTasksMaker()
{
    GetSortFields().AddField(QStringLiteral("platod"), zft_integer)->SetAsInteger(-1);
}

// Drops an occurrence whose ident is already listed, so a row met twice is not counted twice. Each
// accepted occurrence blocks time unless it is an open task, which stays free to be moved.
bool TKobCalpolTasksMaker::AcceptItem(TSQLItemObject& item)
{
    if (item.Ident() > 0 && FindById(item.Ident()))
        return false;
    auto& occurrence = static_cast<TKobCalpolItem&>(item);
    occurrence.BlocksTime = !IsOpenTask(occurrence);
    return TKobCalpolList::AcceptItem(item);
}

namespace {
// Occurrences that are tasks (whole or cut) of the calendar bound as :sevical, in a look-up of one
// item's occurrences ("ident IN (SELECT calitm FROM calpol WHERE ...)"). The calendar is compared as
// an expression so that the look-up goes by the item's own index: with the calendar's index the
// engine intersects every occurrence of the calendar with each item's look-up, a cost that grows with the
// square of the calendar's items.
const QString kTaskOccurrences = QStringLiteral("(lesson=2 OR lesson=4) AND evical+0=:sevical");
// A task occurrence not yet marked done.
const QString kOpenOccurrence = QStringLiteral("(endoff=0 OR endoff IS NULL)");
} // namespace

void TKobCalpolTasksMaker::ComputeRange()
{
    // Sets `m_start`/`m_end` from the items' own from and to, not the occurrences'. With no open
    // tasks the range starts at the start of today and ends five days later, and any task item,
    // done or not, can then only widen it.
    TZelDBModel& model = *Connection();
    const WallTime today = CalendarNow().StartOfDay();
    // The earliest start and latest end of the task items whose occurrences meet the condition.
    const auto rangeOf = [&](const QString& occurrences) {
        const QString sql = QStringLiteral("SELECT MAX(i_platdo) AS platdo, MIN(i_platod) AS platod FROM calitm WHERE ident IN "
                                           "(SELECT calitm FROM calpol WHERE %1) AND sysgrp<>1")
                                .arg(occurrences);
        WriteLog(sql);
        TZelSelector range(&model);
        range.SQL << sql;
        BindInteger(range.GetParams(), QStringLiteral("sevical"), m_calendar);
        range.Execute();
        std::pair<std::optional<WallTime>, std::optional<WallTime>> fromTo;
        if (!range.Rows.IsEmpty()) {
            fromTo.first = TimeOf(range.Rows.GetRow(0)->FindField(QStringLiteral("platod")));
            fromTo.second = TimeOf(range.Rows.GetRow(0)->FindField(QStringLiteral("platdo")));
        }
        return fromTo;
    };
    const auto [openFrom, openTo] = rangeOf(kTaskOccurrences + QStringLiteral(" AND ") + kOpenOccurrence);
    m_start = openFrom.value_or(today);
    m_end = openTo.value_or(today.AddDays(5));
    // Every task item of the calendar, done or not, widens the range.
    const auto [anyFrom, anyTo] = rangeOf(kTaskOccurrences);
    if (anyFrom)
        m_start = std::min(m_start, *anyFrom);
    if (anyTo)
        m_end = std::max(m_end, *anyTo);
}

void TKobCalpolTasksMaker::LoadRange(WallTime to, WallTime from)
{
    TZelFields& params = GetParamFields();
    BindTime(params, QStringLiteral("afrom"), from);
    BindTime(params, QStringLiteral("ato"), to);
    BindInteger(params, QStringLiteral("sevical"), m_calendar);
    // Takes the occurrences meeting [from, to], plus any open task starting by `to` whatever its
    // end, so an overdue task is planned again. Rows of items with `sysgrp` 1 are left out. Note
    // that `to` comes before `from` in the arguments.
    const QString sql = QStringLiteral(
        "SELECT calpol.*  FROM calpol LEFT JOIN calitm ON (calitm.ident=calpol.calitm)  WHERE ((calpol.platdo>=:afrom OR "
        "((calpol.lesson=4 OR calpol.lesson=2) AND (calpol.endoff=0 OR calpol.endoff IS NULL))) AND (calpol.platod<=:ato)) "
        "AND calpol.evical=:sevical AND calitm.sysgrp<>1  ORDER BY calpol.platod");
    WriteLog(QStringLiteral("AddRozsah: ") + sql);
    LoadSQL(sql);
    WriteLog(QStringLiteral("AddRozsah: %1").arg(Count()));
}

std::vector<BusyTime> TKobCalpolTasksMaker::BusyTimes() const
{
    // Only blocking, timed occurrences with both times count; all-day ones leave the day free. The
    // result is sorted by from for the gap search.
    std::vector<BusyTime> busy;
    for (int i = 0; i < Count(); ++i) {
        const TKobCalpolItem* occurrence = GetOccurrence(i);
        if (!occurrence->BlocksTime || occurrence->IsAllDay())
            continue;
        const auto from = occurrence->From();
        const auto to = occurrence->To();
        if (from && to)
            busy.push_back(BusyTime{*from, *to});
    }
    std::stable_sort(busy.begin(), busy.end(), [](const BusyTime& a, const BusyTime& b) { return a.from < b.from; });
    return busy;
}

WallTime TKobCalpolTasksMaker::FindFirstFreeTime(WallTime from, qint64 length) const
{
    return beacon::FindFirstFreeTime(BusyTimes(), from, length);
}

void TKobCalpolTasksMaker::MakeTasks()
{
    // The range is clipped to now so nothing is planned in the past. The series and occurrences
    // are read up to five days past the end, so a task pushed beyond the end still sees the
    // meetings there.
    if (!Connection())
        throw std::logic_error("TKobCalpolTasksMaker::MakeTasks without a connection");
    TZelDBModel& model = *Connection();
    const WallTime now = CalendarNow();
    ComputeRange();
    m_start = std::max(m_start, now);
    WriteLog(QStringLiteral("AddRozsah: ") + StampText(m_start) + u' ' + StampText(m_end));

    // A repeating meeting not yet expanded up to the planning end would not block time.
    {
        // Only series with `i_reptyp` above 1 whose last expansion (`lstgen`) is missing or not
        // past the read end are expanded.
        auto series = NewSQLObject<TKobCalitmList>();
        series->SetModel(&model);
        series->SetCalendar(m_calendar);
        series->SetRangeFrom(m_start);
        series->SetRangeTo(m_end.AddDays(5));
        TZelFields& params = series->GetParamFields();
        BindInteger(params, QStringLiteral("sevical"), m_calendar);
        BindTime(params, QStringLiteral("sto"), m_end.AddDays(5));
        series->LoadSQL(QStringLiteral("SELECT * FROM calitm WHERE evical=:sevical AND (sysgrp IS NULL OR sysgrp<>1) AND "
                                       "i_reptyp>1 AND (lstgen IS NULL OR lstgen<=:sto)"));
        series->FillAll();
    }

    LoadRange(m_end.AddDays(5), m_start);

    // One entry per task occurrence, ordered by the from of its item (0 when it cannot be loaded).
    struct Entry
    {
        int occurrence = 0; // ident
        int item = 0;
        WallTime itemFrom;
    };
    std::vector<Entry> entries;
    // The items of the task occurrences just loaded, read in one statement under the same
    // conditions.
    auto items = NewSQLObject<TKobCalitmList>();
    items->SetModel(&model);
    {
        TZelFields& params = items->GetParamFields();
        BindTime(params, QStringLiteral("afrom"), m_start);
        BindTime(params, QStringLiteral("ato"), m_end.AddDays(5));
        BindInteger(params, QStringLiteral("sevical"), m_calendar);
        // Same occurrence conditions as `LoadRange`, so each loaded task occurrence's item is
        // found here in one statement instead of one per occurrence.
        items->LoadSQL(QStringLiteral(
            "SELECT * FROM calitm WHERE sysgrp<>1 AND ident IN (SELECT calitm FROM calpol WHERE %1 "
            "AND (platdo>=:afrom OR %2) AND platod<=:ato)").arg(kTaskOccurrences, kOpenOccurrence));
    }
    const auto findItem = [&](int ident) { return static_cast<const TKobCalitmItem*>(items->FindById(ident)); };
    std::set<int> logged;
    for (int i = 0; i < Count(); ++i) {
        TKobCalpolItem* occurrence = GetOccurrence(i);
        const int lesson = IntegerOrZero(*occurrence, QStringLiteral("lesson"));
        if (lesson != kWholeTask && lesson != kCutTask)
            continue;
        const int itemIdent = IntegerOrZero(*occurrence, QStringLiteral("calitm"));
        const TKobCalitmItem* item = findItem(itemIdent);
        // Each item is logged once, even when it has several pieces.
        if (logged.insert(itemIdent).second) {
            if (item)
                WriteLog(item->FieldByName(QStringLiteral("i_subjec"))->GetText());
            else
                WriteLog(QStringLiteral("ERROR: Nebyl nalezen záznam %1 tabulky calitm").arg(itemIdent));
        }
        // Entries without a loadable item sort first with the default time and are skipped later.
        // The stable sort keeps the load's `platod` order among equal froms.
        entries.push_back(Entry{occurrence->Ident(), itemIdent, item && item->From() ? *item->From() : WallTime()});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.itemFrom < b.itemFrom; });
    WriteLog(QStringLiteral("COUNT: %1").arg(Count()));
    WriteLog(QStringLiteral("POM COunt : %1").arg(entries.size()));

    std::set<int> cutDone; // kind-4 items planned in this run
    for (const Entry& entry : entries) {
        WriteLog(QStringLiteral("ID : %1").arg(entry.item));
        // Looked up again by ident because `CutIntoGaps` frees pieces from the list during this
        // loop. A freed piece is not found, and an occurrence placed earlier in this run now
        // blocks time, so either is skipped.
        auto* occurrence = static_cast<TKobCalpolItem*>(FindById(entry.occurrence));
        const TKobCalitmItem* item = findItem(entry.item);
        if (!occurrence || occurrence->BlocksTime || !item || cutDone.contains(entry.item))
            continue;
        const std::optional<WallTime> from = item->From();
        const std::optional<WallTime> to = item->To();
        if (!from || !to)
            continue;
        // The length is taken from the item, so a task keeps its planned duration wherever it
        // moves.
        const qint64 length = *to - *from;
        const QString subject = item->FieldByName(QStringLiteral("i_subjec"))->GetText();
        // The planning kind comes from the item's `i_typpla`, not from the occurrence's `lesson`.
        const int kind = IntegerOrZero(item->FieldByName(QStringLiteral("i_typpla")));
        try {
            if (kind == kWholeTask) {
                WriteLog(QStringLiteral("PŘEDMĚT : ") + subject);
                MoveWhole(*occurrence, *from, length);
            } else if (kind == kCutTask) {
                WriteLog(QStringLiteral("PŘEDMĚT : ") + subject);
                // Recorded before the cut, so the item's other pieces are skipped even if the cut
                // fails.
                cutDone.insert(entry.item);
                CutIntoGaps(entry.item, item->Calendar() ? item->Calendar() : m_calendar, *from, length);
            }
        } catch (const std::exception& e) {
            // Another client planning the same task, or a failure of this one: its old plan stays.
            WriteLog(QStringLiteral("ERROR"));
            WriteLog(ErrorText(e));
        }
    }
}

void TKobCalpolTasksMaker::MoveWhole(TKobCalpolItem& occurrence, WallTime itemFrom, qint64 length)
{
    // Searched from the item's from or now, whichever is later, rounded to the half hour. For
    // example, an item from 09:10 planned at 11:40 starts its search at the rounded 11:40.
    const WallTime t = RoundToHalfHour(std::max(itemFrom, CalendarNow()));
    WriteLog(QStringLiteral("FindFirstFreeTime: ") + StampText(t) + u' ' + PeriodText(length));
    const WallTime p = FindFirstFreeTime(t, length);
    WriteLog(QStringLiteral("Found: ") + StampText(p));
    // Set before the early return, so an occurrence left in place still blocks time for the tasks
    // after it.
    occurrence.BlocksTime = true;
    if (occurrence.From() == p && occurrence.To() == p.AddSeconds(length))
        return; // already there: nothing to write
    occurrence.GetAlertList(); // its reminders follow the new from
    occurrence.SetTimes(p, p.AddSeconds(length));
    // Only this occurrence's save runs in the bracket, so another task's failure does not undo it.
    InBracket(*Connection(), [&] { occurrence.Save(); });
    Sort();
}

void TKobCalpolTasksMaker::CutIntoGaps(int itemIdent, int calendar, WallTime itemFrom, qint64 length)
{
    TZelDBModel& model = *Connection();
    // The open pieces leave the plan; the done ones stay and block time.
    for (int i = Count() - 1; i >= 0; --i) {
        TKobCalpolItem* occurrence = GetOccurrence(i);
        if (IntegerOrZero(*occurrence, QStringLiteral("calitm")) == itemIdent && !occurrence->IsDone())
            FreeItem(occurrence);
    }
    std::vector<TKobCalpolItem*> made;
    // Pieces made in this attempt are removed from the list when it fails, so they neither block
    // time nor stay listed as planned.
    const auto dropMade = [&] {
        for (TKobCalpolItem* piece : made)
            FreeItem(piece);
    };
    try {
        InBracket(model, [&] {
            // What is done counts: as stored now, so a piece another client finished is not planned again.
            qint64 doneLength = 0;
            TZelSelector done(&model);
            done.SQL << QStringLiteral("SELECT platod, platdo, endoff FROM calpol WHERE calitm=:scalitm");
            BindInteger(done.GetParams(), QStringLiteral("scalitm"), itemIdent);
            done.Execute();
            for (const auto& row : done.Rows) {
                const auto from = TimeOf(row->FindField(QStringLiteral("platod")));
                const auto to = TimeOf(row->FindField(QStringLiteral("platdo")));
                if ((IntegerOrZero(row.get(), QStringLiteral("endoff")) & kDoneBit) && from && to)
                    doneLength += *to - *from;
            }
            const QString id = QString::number(itemIdent);
            // Reminders go first: their subquery finds the open pieces only while those rows still
            // exist, so deleting the pieces first would leave their reminders behind.
            model.ExecSQL({QStringLiteral("DELETE FROM calmsg WHERE calpol IN (SELECT ident FROM calpol WHERE calitm=%1 AND "
                                          "(endoff IS NULL OR BIN_AND(endoff, %2)=0))").arg(id).arg(kDoneBit)});
            model.ExecSQL({QStringLiteral("DELETE FROM calpol WHERE calitm=%1 AND (endoff IS NULL OR BIN_AND(endoff, %2)=0)")
                               .arg(id).arg(kDoneBit)});
            // The planned length is the item's length rounded to the half hour less the done time.
            // For example, a 3-hour task with a done 1-hour piece leaves 2 hours, which may become
            // a 1h30 piece and a 30-minute one in two gaps.
            qint64 remaining = RoundToHalfHour(WallTime::FromSeconds(length)).Seconds() - doneLength;
            WallTime t = std::max(RoundToHalfHour(itemFrom), CalendarNow());
            while (remaining > 0) {
                const FreePiece piece = FindGap(BusyTimes(), RoundToHalfHour(t), remaining);
                remaining -= piece.length;
                auto* occurrence = static_cast<TKobCalpolItem*>(NewItem());
                made.push_back(occurrence);
                occurrence->SetModel(&model);
                occurrence->InitNew();
                occurrence->SetNew(true);
                occurrence->BeginEdit();
                occurrence->FieldByName(QStringLiteral("evical"))->SetAsInteger(calendar);
                occurrence->FieldByName(QStringLiteral("calitm"))->SetAsInteger(itemIdent);
                // The piece's end is rounded to the half hour, but `remaining` and `t` go by the
                // gap's own length.
                occurrence->SetTimes(piece.from, RoundToHalfHour(piece.from.AddSeconds(piece.length)));
                occurrence->FieldByName(QStringLiteral("lesson"))->SetAsInteger(kCutTask);
                occurrence->FieldByName(QStringLiteral("endoff"))->SetAsInteger(0);
                occurrence->EndEdit();
                // Marked blocking and sorted in before the next search, so the next `FindGap` sees
                // this piece as busy and looks after it.
                occurrence->BlocksTime = true;
                Sort();
                t = piece.from.AddSeconds(piece.length);
                occurrence->Save();
            }
        });
    } catch (...) {
        dropMade();
        throw;
    }
}

Occurrence PlaceInFirstFreeTime(TZelDBModel& connection, int calendar, WallTime from, WallTime to)
{
    // A standalone maker with no planning range: only the occurrences from `from` to five days
    // past `to` are loaded, and open tasks among them do not block. The slot search starts at
    // `from` unrounded, and both ends of the result are rounded to the half hour.
    auto maker = NewSQLObject<TKobCalpolTasksMaker>();
    maker->SetModel(&connection);
    maker->SetCalendarIdent(calendar);
    maker->LoadRange(to.AddDays(5), from);
    const qint64 length = to - from;
    const WallTime p = maker->FindFirstFreeTime(from, length);
    return Occurrence{RoundToHalfHour(p), RoundToHalfHour(p.AddSeconds(length))};
}

void MakeTasksJob(const QList<int>& calendars)
{
    // The job has its own connection, so it does not share a connection's transactions with the
    // caller.
    std::unique_ptr<TZelDBModel> connection = App().NewConnection();
    // Records of this thread read definitions and code lists of its own, on its connection.
    const TThreadParamServices services;
    for (const int calendar : calendars) {
        // Each calendar gets a fresh maker, and a failure is logged so the remaining calendars are
        // still planned.
        try {
            auto maker = NewSQLObject<TKobCalpolTasksMaker>();
            maker->SetModel(connection.get());
            maker->SetCalendarIdent(calendar);
            maker->MakeTasks();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("ERROR"));
            WriteLog(ErrorText(e));
        }
    }
}

} // namespace beacon
