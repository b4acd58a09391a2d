/*
 * Keeps reminder rows (calmsg) and their alarm times, and turns due rows into the alert list the
 * user sees. Lead times from the ReminderLeadTimes code list are cached per database under a
 * mutex, and the cache is read again when a code is missing. A TKobCalmsgItem computes its calalr
 * from its owning list's base date and its lead, and on save it writes the list's scope into its
 * calendar, item and occurrence columns. TKobCalmsgAlertList expands repeating items ahead of a
 * check, then loads the due occurrence reminders together with their occurrence and item in one
 * query. It snoozes, ignores, finishes or deletes rows, each change in a bracket of its own.
 */
#include "calendar/records/reminders.h"

#include "base/appcontext.h"
#include "base/formatsettings.h"
#include "calendar/engine/recurrence.h"
#include "calendar/records/brackets.h"
#include "calendar/records/calendaritems.h"
#include "calendar/records/occurrences.h"
#include "db/dbmodel.h"
#include "definitions/codelists.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <cmath>
#include <map>

namespace beacon {

namespace {

const QString kFinish = QStringLiteral("finish");
const QString kCalalr = QStringLiteral("calalr");

// Code list 86 per database, read once per process.
QMutex g_leadMutex;
// Maps a database key to lead code and seconds; every read and write of it holds g_leadMutex.
std::map<QString, std::map<int, qint64>> g_leads;

// The key joins the connection type and the database name, so two connections to the same database
// share one cache entry.
QString DatabaseKey(const TZelDBModel& connection)
{
    return connection.ConnectionType + u'|' + connection.Database;
}

// Values with an empty valflo are skipped. Days are turned into whole seconds by rounding, e.g. a
// valflo of 0.25 gives a quarter of SecondsPerDay.
std::map<int, qint64> ReadLeads(TZelDBModel& connection)
{
    auto values = NewSQLObject<TQDMCisvalList>();
    values->SetModel(&connection);
    values->LoadSQL(QStringLiteral("SELECT * FROM cisval WHERE cislst=%1").arg(CodeList::ReminderLeadTimes));
    std::map<int, qint64> leads;
    for (int i = 0; i < values->Count(); ++i) {
        TQDMCisvalItem* value = values->GetValue(i);
        const TZelField* days = value->FieldByName(QStringLiteral("valflo"));
        if (!days || days->IsEmpty())
            continue;
        leads[value->Value()] = std::llround(days->GetAsFloat() * double(WallTime::SecondsPerDay));
    }
    return leads;
}

// The row's usride, or 0 when it is empty.
int UserOf(const TSQLItemObject& item)
{
    return IntegerOrZero(item, QStringLiteral("usride"));
}

// The instant a lead before a start: its whole days on the calendar, the rest in real time.
QDateTime AlarmInstant(WallTime start, qint64 lead)
{
    // The negated lead is split into whole days and remaining seconds, so the days land on the
    // same wall clock time and only the rest is counted in real time.
    const CalendarDuration before = SplitDays(-lead);
    return InstantAfter(start, before.days, before.seconds);
}

} // namespace

// Same split as AlarmInstant, but the result is a wall time rather than an instant. The two differ
// only across a clock change, and LoadDue compares them to tell a computed alarm from another one.
WallTime ReminderAlarm(WallTime start, qint64 leadSeconds)
{
    const CalendarDuration before = SplitDays(-leadSeconds);
    return AddCalendarDuration(start, before.days, before.seconds);
}

// A hit is served under the lock. On a miss the list is read outside the lock, because that is a
// database query, and then stored. A code still absent after the fresh read gives nullopt, so the
// caller leaves the alarm as it is.
std::optional<qint64> ReminderLeadSeconds(TZelDBModel& connection, int leadCode)
{
    const QString key = DatabaseKey(connection);
    {
        QMutexLocker lock(&g_leadMutex);
        const auto list = g_leads.find(key);
        if (list != g_leads.end()) {
            const auto lead = list->second.find(leadCode);
            if (lead != list->second.end())
                return lead->second;
        }
    }
    // Not read yet, or a value added since: read the list again.
    std::map<int, qint64> leads = ReadLeads(connection);
    QMutexLocker lock(&g_leadMutex);
    // The whole entry is replaced, so codes removed from the list drop out of the cache too.
    std::map<int, qint64>& stored = g_leads[key] = std::move(leads);
    const auto lead = stored.find(leadCode);
    return lead == stored.end() ? std::nullopt : std::optional<qint64>(lead->second);
}

qint64 LongestReminderLead(TZelDBModel& connection)
{
    // This always reads afresh and refreshes the cache as a side effect; an empty list gives 0.
    std::map<int, qint64> leads = ReadLeads(connection);
    qint64 longest = 0;
    for (const auto& [code, seconds] : leads)
        longest = std::max(longest, seconds);
    QMutexLocker lock(&g_leadMutex);
    g_leads[DatabaseKey(connection)] = std::move(leads);
    return longest;
}

void ForgetReminderLeads()
{
    QMutexLocker lock(&g_leadMutex);
    // Clears the entries of every database; the next lookup reads its list again.
    g_leads.clear();
}

// ------------------------------------------------------------------------------------------------
// TKobCalmsgItem

void TKobCalmsgItem::InitNew()
{
    // The defaults are a listed reminder, lead code 1, the current user (0 without an app context)
    // and the waiting state.
    TSQLItemObject::InitNew();
    FieldByName(QStringLiteral("msgtyp"))->SetAsInteger(ReminderKind::Listed);
    FieldByName(QStringLiteral("msgtim"))->SetAsInteger(1);
    const AppContext* context = CurrentAppContext();
    FieldByName(QStringLiteral("usride"))->SetAsInteger(context ? context->CurrentUserIdent() : 0);
    FieldByName(kFinish)->SetAsInteger(ReminderState::Waiting);
}

void TKobCalmsgItem::FieldChanged(TZelField& field)
{
    TSQLItemObject::FieldChanged(field);
    // Only a change of the lead code recomputes the alarm; edits of other fields leave calalr as
    // it is.
    if (field.Name().compare(QLatin1String("msgtim"), Qt::CaseInsensitive) == 0)
        ComputeAlarm();
}

TSQLObject* TKobCalmsgItem::GetOwner() const
{
    return OwnerList() ? OwnerList()->Owner() : nullptr;
}

void TKobCalmsgItem::ComputeAlarm()
{
    // Nothing happens without an owning reminder list that has a base date, or without a
    // connection.
    const auto* list = dynamic_cast<const TKobCalmsgList*>(OwnerList());
    if (!list || !list->BaseDate() || !Connection())
        return;
    if (list->Scope().Item == 0 && list->Scope().Occurrence == 0)
        return; // a calendar's default reminder has no time of its own
    // An unknown lead code leaves calalr and the state untouched. Otherwise the alarm is the lead
    // before the base, e.g. a base at 10:00 with a one-day lead gives 10:00 the day before, and
    // the state goes back to waiting, undoing a postponement.
    const std::optional<qint64> lead = ReminderLeadSeconds(*Connection(), IntegerOrZero(*this, QStringLiteral("msgtim")));
    if (!lead)
        return;
    SetTime(FieldByName(kCalalr), ReminderAlarm(*list->BaseDate(), *lead));
    FieldByName(kFinish)->SetAsInteger(ReminderState::Waiting);
}

void TKobCalmsgItem::Save()
{
    // With ScopeFlag set, the list's scope overwrites each of the three columns that is empty or
    // differs, so a reminder is stored under the scope of the list that holds it.
    if (const auto* list = dynamic_cast<const TKobCalmsgList*>(OwnerList()); list && ScopeFlag) {
        const TReminderScope& scope = list->Scope();
        for (const auto& [name, value] : {std::pair{"evical", scope.Calendar}, std::pair{"calitm", scope.Item},
                                          std::pair{"calpol", scope.Occurrence}}) {
            TZelField* field = FieldByName(QLatin1String(name));
            if (field && (field->IsEmpty() || IntegerOrZero(field) != value))
                field->SetAsInteger(value);
        }
    }
    TSQLItemObject::Save();
}

// ------------------------------------------------------------------------------------------------
// TKobCalmsgList

TKobCalmsgList::TKobCalmsgList()
{
    SetTableName(QStringLiteral("calmsg"));
    SetItemClass<TKobCalmsgItem>();
}

TKobCalmsgItem* TKobCalmsgList::GetReminder(int index) const
{
    return static_cast<TKobCalmsgItem*>(GetItem(index));
}

// The flag is kept for the list and pushed to every reminder loaded now; AddAlert sets it on each
// one added later.
void TKobCalmsgList::SetScopeFlag(bool on)
{
    m_scopeFlag = on;
    for (int i = 0; i < Count(); ++i)
        GetReminder(i)->ScopeFlag = on;
}

void TKobCalmsgList::SetBaseDate(WallTime base)
{
    // Each reminder's alarm follows the new base, which also puts every reminder with a known lead
    // back to waiting.
    m_base = base;
    Recompute();
}

void TKobCalmsgList::Recompute()
{
    for (int i = 0; i < Count(); ++i)
        GetReminder(i)->ComputeAlarm();
}

TKobCalmsgItem* TKobCalmsgList::AddAlert(int leadCode, int user, int kind)
{
    auto* reminder = static_cast<TKobCalmsgItem*>(NewItem());
    // If any step throws, the half-made reminder is freed from the list before the error goes on.
    try {
        reminder->SetModel(Connection());
        reminder->InitNew();
        reminder->SetNew(true);
        reminder->ScopeFlag = true;
        reminder->BeginEdit();
        reminder->FieldByName(QStringLiteral("evical"))->SetAsInteger(m_scope.Calendar);
        reminder->FieldByName(QStringLiteral("calitm"))->SetAsInteger(m_scope.Item);
        reminder->FieldByName(QStringLiteral("calpol"))->SetAsInteger(m_scope.Occurrence);
        reminder->FieldByName(QStringLiteral("usride"))->SetAsInteger(user);
        reminder->FieldByName(QStringLiteral("msgtyp"))->SetAsInteger(kind);
        reminder->FieldByName(QStringLiteral("msgtim"))->SetAsInteger(leadCode);
        reminder->EndEdit();
    } catch (...) {
        FreeItem(reminder);
        throw;
    }
    // Its alarm time, also when the lead was already the default value.
    reminder->ComputeAlarm();
    // The list is marked modified so that saving it writes the new reminder.
    SetModified(true);
    return reminder;
}

void TKobCalmsgList::ResetAll()
{
    // Only the field changes; nothing is saved here.
    for (int i = 0; i < Count(); ++i)
        GetReminder(i)->FieldByName(kFinish)->SetAsInteger(ReminderState::Waiting);
}

void TKobCalmsgList::FinishAll()
{
    // Only the field changes; nothing is saved here.
    for (int i = 0; i < Count(); ++i)
        GetReminder(i)->FieldByName(kFinish)->SetAsInteger(ReminderState::Finished);
}

void TKobCalmsgList::Assign(TSQLObject& source, int mode)
{
    TSQLListObject::Assign(source, mode);
    // The scope is copied as well, but only from another reminder list.
    if (const auto* other = dynamic_cast<const TKobCalmsgList*>(&source))
        m_scope = other->m_scope;
}

void TKobCalmsgList::AddCopiesOf(const TKobCalmsgList& source)
{
    // Only the lead, user and kind are copied; scope and alarm come from this list through
    // AddAlert.
    for (int i = 0; i < source.Count(); ++i) {
        const TKobCalmsgItem* from = source.GetReminder(i);
        AddAlert(IntegerOrZero(*from, QStringLiteral("msgtim")), UserOf(*from),
                 IntegerOrZero(*from, QStringLiteral("msgtyp")));
    }
}

void TKobCalmsgList::ReplaceWithCopiesOf(const TKobCalmsgList& source)
{
    // Without this guard DeleteAll would empty the source before it was copied.
    if (&source == this)
        return;
    DeleteAll();
    AddCopiesOf(source);
}

// ------------------------------------------------------------------------------------------------
// TKobCalmsgAlertList

TKobCalmsgAlertList::TKobCalmsgAlertList()
{
    SetItemClass<TKobCalmsgAlertItem>();
}

TKobCalmsgAlertItem* TKobCalmsgAlertList::GetAlert(int index) const
{
    return static_cast<TKobCalmsgAlertItem*>(GetItem(index));
}

void TKobCalmsgAlertList::ExpandForCheck(TZelDBModel& connection, WallTime now)
{
    // The window runs from now to now plus the longest lead plus a day, so every occurrence whose
    // reminder can fall due before the next check is made.
    const WallTime until = now.AddSeconds(LongestReminderLead(connection)).AddDays(1);
    auto items = NewSQLObject<TKobCalitmList>();
    items->SetModel(&connection);
    items->SetRangeFrom(now);
    items->SetRangeTo(until);
    BindTime(items->GetParamFields(), QStringLiteral("lstgen"), until);
    BindTime(items->GetParamFields(), QStringLiteral("repend"), now.StartOfDay());
    // Repeating items (i_reptyp > 1) are loaded when they are not generated past the window and
    // their repetition does not end before today; rows with sysgrp 1 are left out.
    items->LoadSQL(QStringLiteral("SELECT * FROM calitm WHERE i_reptyp>1 AND (lstgen IS NULL OR lstgen<=:lstgen) "
                                  "AND (i_repend IS NULL OR i_repend>:repend) AND (sysgrp IS NULL OR sysgrp<>1)"));
    // Each item in a transaction of its own; one that fails does not keep the others back.
    QString failure;
    for (int i = 0; i < items->Count(); ++i) {
        try {
            // GetOccurrences makes the missing occurrences of the item as a side effect of loading
            // them.
            items->GetCalitm(i)->GetOccurrences();
        } catch (const AbortError& e) {
            WriteLog(QStringLiteral("ERROR: ") + e.message());
            if (failure.isEmpty())
                failure = e.message();
        }
    }
    // Every item is tried first, then the first failure is raised.
    if (!failure.isEmpty())
        throw AbortError(failure);
}

void TKobCalmsgAlertList::LoadDue(int user, WallTime now)
{
    // The wall time is turned into an instant, and the instant overload does the work.
    LoadDue(user, now.ToInstant());
}

void TKobCalmsgAlertList::LoadDue(int user, const QDateTime& now)
{
    ClearItems();
    m_sound = false;
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    // The wall clock of an instant before now can show a later time than now's in the hour an
    // autumn change repeats: the query takes the rows a few hours on, and each is then held to its
    // instant.
    constexpr qint64 kRepeatedHours = 3 * WallTime::SecondsPerHour;
    BindInteger(GetParamFields(), QStringLiteral("usride"), user);
    // For example, at 02:10 in the second passage of a repeated hour, an alarm at 02:50 from the
    // first passage is already past, yet its wall time is later than now; the bound of 05:10 still
    // takes it.
    BindTime(GetParamFields(), kCalalr, WallTime::FromInstant(now).AddSeconds(kRepeatedHours));
    // One query instead of one per row: the reminder with its occurrence and item.
    LoadSQL(QStringLiteral(
        "SELECT calmsg.*, calpol.platod AS occfrom, calpol.platdo AS occto, calitm.i_subjec AS subjec, "
        "calitm.sysclr AS color FROM calmsg JOIN calpol ON calpol.ident=calmsg.calpol "
        "LEFT JOIN calitm ON calitm.ident=calpol.calitm "
        "WHERE calmsg.usride=:usride AND calmsg.finish<>1 AND calmsg.calalr<=:calalr AND calmsg.calpol>0 "
        "ORDER BY calmsg.calalr, calmsg.ident"));
    TZelDBModel* connection = Connection();
    // Rows come in alarm order, so the earliest due reminder of each occurrence is the one shown
    // and later ones are kept unshown.
    QSet<int> seen;
    // The index moves on only for a kept row, because FreeItem takes the dropped row out of the
    // list.
    for (int i = 0; i < Count();) {
        TKobCalmsgAlertItem* row = GetAlert(i);
        TZelFields& fields = row->GetFields();
        if (const std::optional<WallTime> from = TimeOf(fields.FindField(QStringLiteral("occfrom"))))
            row->OccurrenceFrom = *from;
        if (const std::optional<WallTime> to = TimeOf(fields.FindField(QStringLiteral("occto"))))
            row->OccurrenceTo = *to;
        if (const TZelField* subject = fields.FindField(QStringLiteral("subjec")))
            row->Subject = subject->GetText();
        row->Color = IntegerOrZero(fields.FindField(QStringLiteral("color")));
        // Saving the reminder writes only the columns of `calmsg`.
        for (const char* name : {"occfrom", "occto", "subjec", "color"})
            fields.RemoveField(QLatin1String(name));
        // Due when its instant has come: a waiting reminder's alarm is its lead before the
        // occurrence's start (which tells the two passages of a repeated hour apart); another one
        // (postponed, or its lead gone from the code list) is the first passage of its alarm time.
        const std::optional<WallTime> alarm = row->AlarmTime();
        std::optional<QDateTime> due = alarm ? std::optional<QDateTime>(alarm->ToInstant()) : std::nullopt;
        if (alarm && row->State() == ReminderState::Waiting && connection) {
            const std::optional<qint64> lead = ReminderLeadSeconds(*connection, IntegerOrZero(*row, QStringLiteral("msgtim")));
            if (lead && ReminderAlarm(row->OccurrenceFrom, *lead) == *alarm)
                due = AlarmInstant(row->OccurrenceFrom, *lead);
        }
        if (!due || due->toSecsSinceEpoch() > nowSeconds) {
            FreeItem(row);
            continue;
        }
        // Only the user's own sound reminders turn the sound on.
        if (IntegerOrZero(*row, QStringLiteral("msgtyp")) == ReminderKind::Sound && UserOf(*row) == user)
            m_sound = true;
        row->Shown = !seen.contains(row->OccurrenceIdent());
        seen.insert(row->OccurrenceIdent());
        ++i;
    }
}

int TKobCalmsgAlertList::ShownCount() const
{
    int shown = 0;
    for (int i = 0; i < Count(); ++i)
        shown += GetAlert(i)->Shown ? 1 : 0;
    return shown;
}

QString TKobCalmsgAlertList::GetAlertText(int user) const
{
    // The plural follows the count: 1 takes the first form, 2 to 4 the second, and 0 or 5 and more
    // the third.
    const int n = ShownCount();
    QString word;
    if (n == 1)
        word = Translate(QStringLiteral("calendar_alert_1"), QStringLiteral("novou událost"));
    else if (n >= 2 && n <= 4)
        word = Translate(QStringLiteral("calendar_alert_2_4"), QStringLiteral("nové události"));
    else
        word = Translate(QStringLiteral("calendar_alert_other"), QStringLiteral("nových událostí"));
    QString text = Translate(QStringLiteral("calendar_alert_text"), QStringLiteral("Upozornění na %d %s"));
    // The first "%d" and the first "%s" of the translated template take the count and the word,
    // e.g. 3 gives "Upozornění na 3 nové události".
    text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(n));
    text.replace(text.indexOf(QLatin1String("%s")), 2, word);
    for (int i = 0; i < Count(); ++i) {
        const TKobCalmsgAlertItem* row = GetAlert(i);
        // Only shown, listed reminders of this user add a line, each as "[from] subject" after a
        // CRLF.
        if (!row->Shown || UserOf(*row) != user || IntegerOrZero(*row, QStringLiteral("msgtyp")) != ReminderKind::Listed)
            continue;
        text += QStringLiteral("\r\n[") + DateTimeToStr(row->OccurrenceFrom.ToDays()) + QStringLiteral("] ") + row->Subject;
    }
    return text;
}

namespace {

// The user's reminders of an occurrence, loaded.
std::unique_ptr<TKobCalmsgList> RemindersOf(TZelDBModel& model, int occurrence, int user)
{
    auto reminders = NewSQLObject<TKobCalmsgList>();
    reminders->SetModel(&model);
    BindInteger(reminders->GetParamFields(), QStringLiteral("calpol"), occurrence);
    BindInteger(reminders->GetParamFields(), QStringLiteral("usride"), user);
    reminders->LoadSQL(QStringLiteral("SELECT * FROM calmsg WHERE calpol=:calpol AND usride=:usride"));
    return reminders;
}

// Changes each chosen reminder in a bracket of its own; one that fails is rolled back and the others
// go on; the first failure is raised afterwards.
void ChangeEach(TZelDBModel& model, TKobCalmsgList& reminders, const std::function<bool(TKobCalmsgItem&)>& chosen,
                const std::function<void(TKobCalmsgItem&)>& change)
{
    std::optional<AbortError> failure;
    for (int i = 0; i < reminders.Count(); ++i) {
        TKobCalmsgItem& reminder = *reminders.GetReminder(i);
        if (!chosen(reminder))
            continue;
        // A bracket wraps each reminder, so a failure rolls back only that one.
        try {
            InBracket(model, [&] {
                reminder.BeginEdit();
                change(reminder);
                reminder.EndEdit();
                reminder.Save();
            });
        } catch (const AbortError& e) {
            WriteLog(QStringLiteral("ERROR: ") + e.message());
            // Only the first failure is kept for raising; the later ones are just logged.
            if (!failure)
                failure = e;
        }
    }
    if (failure)
        throw *failure;
}

} // namespace

void TKobCalmsgAlertList::SnoozeRow(TKobCalmsgAlertItem& row, int leadCode, WallTime now)
{
    TZelDBModel& model = *Connection();
    const std::optional<qint64> lead = ReminderLeadSeconds(model, leadCode);
    if (!lead)
        throw AbortError(QStringLiteral("Doba odložení %1 není v číselníku").arg(leadCode));
    // The lead's days on the calendar, its hours in real time.
    const CalendarDuration after = SplitDays(*lead);
    // The new alarm is now plus the lead, e.g. now 09:00 with a one-hour lead gives 10:00.
    const WallTime until = AddCalendarDuration(now, after.days, after.seconds);
    auto reminders = RemindersOf(model, row.OccurrenceIdent(), UserOf(row));
    ChangeEach(
        model, *reminders,
        [&](TKobCalmsgItem& reminder) {
            const std::optional<WallTime> alarm = reminder.AlarmTime();
            // With until at 10:00, a reminder at 09:30 or with no alarm moves to 10:00 and is
            // marked postponed, while one at 11:00 keeps its time.
            return !alarm || *alarm <= until;
        },
        [&](TKobCalmsgItem& reminder) {
            SetTime(reminder.FieldByName(kCalalr), until);
            reminder.FieldByName(kFinish)->SetAsInteger(ReminderState::Postponed);
        });
    row.Shown = false;
}

void TKobCalmsgAlertList::IgnoreRow(TKobCalmsgAlertItem& row, WallTime now)
{
    TZelDBModel& model = *Connection();
    auto reminders = RemindersOf(model, row.OccurrenceIdent(), UserOf(row));
    ChangeEach(
        model, *reminders,
        [&](TKobCalmsgItem& reminder) {
            const std::optional<WallTime> alarm = reminder.AlarmTime();
            // Only reminders that are not finished and whose alarm has passed are finished; later
            // reminders of the occurrence stay waiting.
            return reminder.State() != ReminderState::Finished && alarm && *alarm <= now;
        },
        [&](TKobCalmsgItem& reminder) { reminder.FieldByName(kFinish)->SetAsInteger(ReminderState::Finished); });
    row.Shown = false;
}

void TKobCalmsgAlertList::FinishRow(TKobCalmsgAlertItem& row, bool moveToNow, WallTime now)
{
    TZelDBModel& model = *Connection();
    auto occurrence = NewSQLObject<TKobCalpolAlertItem>();
    occurrence->SetModel(&model);
    occurrence->LoadById(row.OccurrenceIdent());
    InBracket(model, [&] {
        occurrence->BeginEdit();
        const std::optional<WallTime> from = occurrence->From();
        const std::optional<WallTime> to = occurrence->To();
        // Only an occurrence that starts and ends on the same day moves to now; FinishedTimes gets
        // now and its length.
        if (moveToNow && from && to && from->Day() == to->Day()) {
            const Occurrence moved = FinishedTimes(now, *to - *from);
            occurrence->SetTimes(moved.from, moved.to);
        }
        // SetDone(true) also finishes the occurrence's reminders. IgnoreRow then finishes the
        // user's reminders that are already due, each in a bracket of its own.
        occurrence->SetDone(true);
        occurrence->EndEdit();
        occurrence->Save();
    });
    IgnoreRow(row, now);
}

void TKobCalmsgAlertList::DeleteRowOccurrence(TKobCalmsgAlertItem& row)
{
    TZelDBModel& model = *Connection();
    auto occurrence = NewSQLObject<TKobCalpolAlertItem>();
    occurrence->SetModel(&model);
    occurrence->LoadById(row.OccurrenceIdent());
    // Delete removes the occurrence row together with every reminder of the occurrence, inside one
    // bracket.
    InBracket(model, [&] { occurrence->Delete(); });
    row.Shown = false;
}

} // namespace beacon
