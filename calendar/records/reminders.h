#pragma once
// Reminders (table `calmsg`): a user is told a lead time before an occurrence starts. Three levels,
// told apart by which idents a row holds: a calendar's default reminders (calendar only), an item's
// templates (calendar and item), and each occurrence's reminders (all three), copied from the
// templates when the occurrence is made. Only occurrence reminders fire.
//
// A row: the user (`usride`), the delivery kind (`msgtyp`, code list 85: 1 listed in the balloon,
// 4 with the "lock" sound), the lead (`msgtim`, code list 86, whose `valflo` is the lead in days),
// the alarm time (`calalr`: the lead before the base, the occurrence's or item's from), and the
// state (`finish`: 0 waiting, 1 finished, 2 postponed). A lead is kept in real time across the
// daylight-saving changes, as RFC 5545 counts a length: its whole days on the calendar (a day
// before 10:00 is 10:00 the day before), the rest in real time (an hour before 03:00 on the spring
// day is 01:00, two real hours before 03:00 on the autumn day is the second 01:00... the wall time
// of that instant). The due check compares instants, so a reminder of the repeated autumn hour
// falls due in the passage it belongs to.
//
// The due reminders of a user at a time come from one joined query (reminder, occurrence, item):
// not finished, alarm time come, occurrence still there; one row is shown per occurrence. Before
// the query the repeating items are expanded up to the time + the longest lead + 1 day, so a long
// lead fires on time although nobody looked at the calendar that far ahead.
#include "calendar/engine/walltime.h"
#include "calendar/records/fieldtimes.h"
#include "records/recordbase.h"

#include <optional>

namespace beacon {

class TZelDBModel;

// Delivery kinds (code list 85) and states of reminders.
namespace ReminderKind {
inline constexpr int Listed = 1;
inline constexpr int Sound = 4;
} // namespace ReminderKind
namespace ReminderState {
inline constexpr int Waiting = 0;
inline constexpr int Finished = 1;
inline constexpr int Postponed = 2;
} // namespace ReminderState

// The alarm time of a reminder with a lead (seconds) before a start: the wall time of the instant
// its whole days on the calendar and its rest in real time before.
WallTime ReminderAlarm(WallTime start, qint64 leadSeconds);

// The lead of a value of code list 86 in seconds; none when the list has no such value. Read once
// per database and process (safe from any thread); a value not known yet reads the list again.
std::optional<qint64> ReminderLeadSeconds(TZelDBModel& connection, int leadCode);
// The longest lead of code list 86 (0 when it is empty).
qint64 LongestReminderLead(TZelDBModel& connection);
// Forgets what was read (after code list 86 was edited).
void ForgetReminderLeads();

// The scope a list's rows take: calendar, item, occurrence (0 where the level has none).
struct TReminderScope
{
    int Calendar = 0;
    int Item = 0;
    int Occurrence = 0;
    bool operator==(const TReminderScope&) const = default;
};

class TKobCalmsgItem : public TSQLItemObject
{
public:
    QString GetTableName() const override { return QStringLiteral("calmsg"); }
    // Inherited; `msgtyp` 1, `msgtim` 1, the current user, waiting.
    void InitNew() override;
    // A changed lead computes the alarm time again.
    void FieldChanged(TZelField& field) override;
    // With the scope flag the list's scope goes into `evical`, `calitm`, `calpol`; then the row.
    void Save() override;
    // calalr := the list's base - the lead, waiting again; nothing for a default reminder, without a
    // base date or without the lead's code-list value.
    void ComputeAlarm();
    bool ScopeFlag = false;
    // The object whose reminders the list holds (calendar, item or occurrence).
    TSQLObject* GetOwner() const;
    std::optional<WallTime> AlarmTime() const { return TimeOf(FieldByName(QStringLiteral("calalr"))); }
    int State() const { return IntegerOrZero(*this, QStringLiteral("finish")); }
};

class TKobCalmsgList : public TSQLListObject
{
public:
    TKobCalmsgList();
    TKobCalmsgItem* GetReminder(int index) const;

    const TReminderScope& Scope() const { return m_scope; }
    void SetScope(const TReminderScope& scope) { m_scope = scope; }
    bool ScopeFlag() const { return m_scopeFlag; }
    // The list's flag and every reminder's.
    void SetScopeFlag(bool on);
    std::optional<WallTime> BaseDate() const { return m_base; }
    // Stores the base date and computes every alarm time again.
    void SetBaseDate(WallTime base);
    void Recompute();
    // A new reminder with the list's scope, for the user, of the kind, with the lead.
    TKobCalmsgItem* AddAlert(int leadCode, int user, int kind);
    // `finish` := 0 / 1 on every reminder.
    void ResetAll();
    void FinishAll();
    // The list assign, then the source's scope.
    void Assign(TSQLObject& source, int mode) override;
    // New reminders of the same users, kinds and leads as the source's, taking this list's scope
    // when saved.
    void AddCopiesOf(const TKobCalmsgList& source);
    // Every reminder removed (its row deleted when the list is saved), then copies of the source's.
    void ReplaceWithCopiesOf(const TKobCalmsgList& source);

private:
    TReminderScope m_scope;
    bool m_scopeFlag = false;
    std::optional<WallTime> m_base;
};

// A due reminder with what the check joined to it.
class TKobCalmsgAlertItem : public TKobCalmsgItem
{
public:
    bool Shown = true;
    int OccurrenceIdent() const { return IntegerOrZero(*this, QStringLiteral("calpol")); }
    WallTime OccurrenceFrom;
    WallTime OccurrenceTo;
    QString Subject;
    int Color = 0;
};

// The current user's due reminders.
class TKobCalmsgAlertList : public TKobCalmsgList
{
public:
    TKobCalmsgAlertList();
    TKobCalmsgAlertItem* GetAlert(int index) const;

    // Expands the repeating items the user may read up to now + the longest lead + 1 day, each in
    // its own transaction (FillCalpol), so that every reminder due by then exists.
    static void ExpandForCheck(TZelDBModel& connection, WallTime now);
    // The user's reminders not finished whose alarm instant is not after now and whose occurrence
    // exists, with the occurrence's times and the item's subject and colour, by alarm time; the
    // first row of each occurrence is shown, the others not; a shown row of kind 4 for the user
    // sets the sound flag. Now as an instant (CalendarInstant()), or as a wall time taken as its
    // first passage.
    void LoadDue(int user, const QDateTime& now);
    void LoadDue(int user, WallTime now);
    int ShownCount() const;
    bool SoundFlag() const { return m_sound; }
    // The balloon text: "Upozornění na %d %s" (1 "novou událost", 2-4 "nové události", else
    // "nových událostí", translated), then a line "[from] subject" for each shown row of the user
    // of kind 1.
    QString GetAlertText(int user) const;

    // What the due-alert window does with a row, each reminder in a bracket of its own:
    // postpone: the user's reminders of the row's occurrence due by now + the lead (its days on the
    // calendar, the rest in real time) become due at that time, postponed; the row leaves.
    void SnoozeRow(TKobCalmsgAlertItem& row, int leadCode, WallTime now);
    // the user's due reminders of the row's occurrence finished; the row leaves.
    void IgnoreRow(TKobCalmsgAlertItem& row, WallTime now);
    // the occurrence done with its reminders finished (moved to end now when it lies within one
    // day and `moveToNow`), saved and committed; then IgnoreRow.
    void FinishRow(TKobCalmsgAlertItem& row, bool moveToNow, WallTime now);
    // the occurrence deleted with its reminders; the row leaves.
    void DeleteRowOccurrence(TKobCalmsgAlertItem& row);

private:
    bool m_sound = false;
};

} // namespace beacon
