/*
 * Keeps calendar items (rows of calitm) together with the occurrences they expand into (calpol)
 * and their reminder templates (calmsg). An item's date and repetition parameters make a
 * recurrence rule, and FillCalpol expands that rule over the window of the list the item belongs
 * to. Two day markers, lstgen and fstgen, record which days were already examined. They are held
 * in memory and moved in the database by a compare-and-set update, so the occurrences of a day are
 * stored once even when two clients expand the same item. Saving an item writes its row, moves its
 * stored rows when its calendar changed, saves its reminder templates and then expands it. The
 * static scope functions apply an edit or deletion made on one occurrence to that occurrence, to
 * the whole series, or to that occurrence and the later ones.
 */
#include "calendar/records/calendaritems.h"

#include "base/appcontext.h"
#include "calendar/engine/clock.h"
#include "calendar/records/brackets.h"
#include "calendar/records/calendars.h"
#include "calendar/records/occurrences.h"
#include "calendar/records/reminders.h"
#include "calendar/records/rowlocks.h"
#include "db/dbmodel.h"
#include "linker/classregistry.h"
#include "linker/objectlinker.h"
#include "records/storedfiles.h"
#include "rights/recordrights.h"
#include "xml/xmldocument.h"

#include <QDomNode>
#include <QScopedValueRollback>
#include <algorithm>
#include <limits>

namespace beacon {

namespace {

// Column names of the expansion markers. lstgen holds the first day a forward expansion has not
// examined yet. fstgen holds the earliest day expanded, and stays unset when the first expansion
// began on the series' first day. Both are kept as day numbers in m_lstgen and m_fstgen, not among
// the record's fields.
const QString kLstgen = QStringLiteral("lstgen");
const QString kFstgen = QStringLiteral("fstgen");

// Counting the rows an update changes, for one statement.
class RowCount
{
public:
    // Switches on the model's row counting for the lifetime of this object and puts back the
    // setting it found, so the caller's own setting survives. MoveExpansionMarkers needs the count
    // to tell whether its compare-and-set hit the row.
    explicit RowCount(TZelDBModel& model) : m_model(model), m_previous(model.CountAffectedRows)
    {
        model.CountAffectedRows = true;
    }
    ~RowCount() { m_model.CountAffectedRows = m_previous; }
    // A negative count means the back-end did not count the rows. The compare-and-set cannot be
    // judged then, so this throws rather than report a miss.
    int Rows() const
    {
        const int rows = m_model.RowsAffected();
        if (rows < 0)
            throw std::logic_error("the database back-end does not count the rows an update changes");
        return rows;
    }

private:
    TZelDBModel& m_model;
    bool m_previous;
};

} // namespace

// ------------------------------------------------------------------------------------------------
// TKobCalitmList

TKobCalitmList::TKobCalitmList()
{
    SetTableName(QStringLiteral("calitm"));
    SetItemClass<TKobCalitmItem>();
    SetObjectType(kObjectType);
}

TKobCalitmItem* TKobCalitmList::GetCalitm(int index) const
{
    return static_cast<TKobCalitmItem*>(GetItem(index));
}

// The calendar is kept for items created later, which Create reads from the list. It is also
// pushed into each loaded item now; each item writes evical only where the value differs.
void TKobCalitmList::SetCalendar(int evical)
{
    m_calendar = evical;
    for (int i = 0; i < TSQLListObject::Count(); ++i)
        static_cast<TKobCalitmItem*>(TSQLListObject::GetItem(i))->SetCalendar(evical);
}

// Runs FillCalpol on every loaded item over the list's window. An item already expanded, with no
// occurrence on its pending days, returns without a transaction.
void TKobCalitmList::FillAll()
{
    for (int i = 0; i < TSQLListObject::Count(); ++i) {
        // The expansion reads an item's stored occurrences only when it has some to add.
        static_cast<TKobCalitmItem*>(TSQLListObject::GetItem(i))->FillCalpol();
    }
}

// Loads the items that still need expansion for the range from `from` to `to`, from the calendars
// that calendarCondition selects, and expands each one. calendarCondition is an SQL condition put
// into the query as it stands. The list's window is set to the range, so reads and expansion use
// it. The placeholders lstgen to lstgen4 all take `to`, and repend, repend2 and fstgen all take
// `from`; each name occurs once in the query.
void ExpandItemsForRange(TZelDBModel& connection, WallTime from, WallTime to, const QString& calendarCondition)
{
    auto items = NewSQLObject<TKobCalitmList>();
    items->SetModel(&connection);
    items->SetRangeFrom(from);
    items->SetRangeTo(to);
    TZelFields& params = items->GetParamFields();
    BindTime(params, QStringLiteral("lstgen"), to);
    BindTime(params, QStringLiteral("repend"), from);
    BindTime(params, QStringLiteral("lstgen2"), to);
    BindTime(params, QStringLiteral("repend2"), from);
    BindTime(params, QStringLiteral("lstgen3"), to);
    BindTime(params, QStringLiteral("fstgen"), from);
    BindTime(params, QStringLiteral("lstgen4"), to);
    // Repeating items not expanded to the end yet (also those never expanded, as rows stored by an
    // import or another program), one-time items never expanded whose time lies in the range
    // (saved while another range was shown), which would otherwise never show, and series whose
    // past was left for later that the range looks back at. Items in the recycle group stay
    // unexpanded: their occurrences went with their removal.
    items->LoadSQL(QStringLiteral("SELECT * FROM calitm WHERE %1 AND (((lstgen<=:lstgen OR lstgen IS NULL) AND i_reptyp>1 AND "
                                  "(i_repend>=:repend OR i_repend IS NULL) AND i_platod<:lstgen3) OR (lstgen IS NULL AND "
                                  "i_platod<:lstgen2 AND i_platdo>:repend2) OR (fstgen>:fstgen AND i_platod<:lstgen4)) AND "
                                  "(sysgrp IS NULL OR sysgrp<>1)")
                       .arg(calendarCondition));
    WriteLog(QStringLiteral("Generate repeated items: %1").arg(items->Count()));
    items->FillAll();
}

// Ties every task in the list to the list's record through reftyp and refeid before saving. A
// field is written only when its text differs, so a task already carrying the values keeps its
// fields unmodified.
void TKobCalitmEventList::Save()
{
    for (int i = 0; i < TSQLListObject::Count(); ++i) {
        TSQLItemObject* task = TSQLListObject::GetItem(i);
        if (TZelField* f = task->FieldByName(QStringLiteral("reftyp")); f && f->GetText() != QString::number(m_reftyp))
            f->SetAsInteger(m_reftyp);
        if (TZelField* f = task->FieldByName(QStringLiteral("refeid")); f && f->GetText() != QString::number(m_refeid))
            f->SetAsInteger(m_refeid);
    }
    TKobCalitmList::Save();
}

// Returns the first task whose fldend names parameterName and which is not all done, or null when
// there is none. AllDone expands the task's occurrences when they are not read yet, and a task
// with no occurrences counts as open.
TKobCalitmItem* TKobCalitmEventList::FindOpenTask(const QString& parameterName)
{
    for (int i = 0; i < TSQLListObject::Count(); ++i) {
        auto* task = static_cast<TKobCalitmItem*>(TSQLListObject::GetItem(i));
        const TZelField* followed = task->FieldByName(QStringLiteral("fldend"));
        if (followed && followed->GetText() == parameterName && !task->AllDone())
            return task;
    }
    return nullptr;
}

// ------------------------------------------------------------------------------------------------
// TKobCalitmItem: the record

TKobCalitmItem::TKobCalitmItem() = default;
TKobCalitmItem::~TKobCalitmItem() = default;

void TKobCalitmItem::Create(TSQLObject* owner)
{
    TKOBParametryItem::Create(owner);
    SetObjectType(TKobCalitmList::kObjectType);
    SetTableCode(TKobCalitmList::kTableCode);
    // An item created inside a calendar item list takes that list's calendar, which
    // TKobCalitmList::SetCalendar stored there.
    if (const auto* list = dynamic_cast<const TKobCalitmList*>(owner))
        m_calendar = list->Calendar();
}

TZelField* TKobCalitmItem::Column(const char* name) const
{
    return FieldByName(QLatin1String(name));
}

// Item parameters live in columns prefixed with i_. For example, ParamField("platod") is the
// column i_platod, while Column("platod") is the unprefixed column platod.
TZelField* TKobCalitmItem::ParamField(const char* name) const
{
    return FieldByName(QStringLiteral("i_") + QLatin1String(name));
}

void TKobCalitmItem::SetParamTime(const char* name, WallTime time)
{
    SetTime(ParamField(name), time);
}

// The item's start and end come from the i_platod and i_platdo parameters; each is empty when
// TimeOf finds no time in the field.
std::optional<WallTime> TKobCalitmItem::From() const
{
    return TimeOf(ParamField("platod"));
}

std::optional<WallTime> TKobCalitmItem::To() const
{
    return TimeOf(ParamField("platdo"));
}

// A new record starts without markers and with its start at the current time, written both to the
// platod column and to the i_platod parameter. The marker fields are taken out of the field set,
// as SetFields does.
void TKobCalitmItem::InitNew()
{
    TKOBParametryItem::InitNew();
    for (const QString& name : {kLstgen, kFstgen}) {
        if (TZelField* marker = GetFields().FindField(name))
            GetFields().TakeField(marker);
    }
    m_lstgen.reset();
    m_fstgen.reset();
    const WallTime now = CalendarNow();
    SetTime(Column("platod"), now);
    SetParamTime("platod", now);
}

void TKobCalitmItem::SetFields(const TZelFields& fields)
{
    TKOBParametryItem::SetFields(fields);
    // Each load turns the lstgen and fstgen columns into day numbers in m_lstgen and m_fstgen and
    // drops the columns from the fields; a NULL column leaves its marker unset. In this file the
    // stored markers change only through MoveExpansionMarkers and ClearOccurrences.
    for (auto [name, marker] : {std::pair{kLstgen, &m_lstgen}, std::pair{kFstgen, &m_fstgen}}) {
        marker->reset();
        if (TZelField* field = GetFields().FindField(name)) {
            if (const std::optional<WallTime> day = TimeOf(field))
                *marker = day->Day();
            GetFields().TakeField(field);
        }
    }
}

void TKobCalitmItem::SetNew(bool flag)
{
    TKOBParametryItem::SetNew(flag);
    if (!flag)
        return;
    // A new row: never expanded, no occurrences of its own yet, its own reminder rows.
    m_lstgen.reset();
    m_fstgen.reset();
    m_occurrences.reset();
    // Loaded reminder templates are all marked new, so saving them inserts rows in the scope Save
    // sets. A copy saved as a new item thus gets reminders of its own.
    if (m_alerts) {
        m_alerts->SetAllNew(true);
        m_alerts->SetScopeFlag(true);
    }
}

// evical is written only when it differs. FieldChanged calls this with the field's own value, so
// the check keeps that change from firing again.
void TKobCalitmItem::SetCalendar(int evical)
{
    m_calendar = evical;
    TZelField* column = Column("evical");
    if (column && IntegerOrZero(column) != evical)
        column->SetAsInteger(evical);
}

// A change of evical outside AssignRecord moves the item to that calendar. The item takes the
// calendar's colour (sysclr) and group (sysgrp), and its reminder templates are replaced with
// copies of the calendar's. Without a connection, or with a calendar that cannot be found, only
// m_calendar and the column change.
void TKobCalitmItem::FieldChanged(TZelField& field)
{
    TKOBParametryItem::FieldChanged(field);
    if (m_assigning || field.Name().compare(QLatin1String("evical"), Qt::CaseInsensitive) != 0)
        return;
    const int evical = IntegerOrZero(&field);
    SetCalendar(evical);
    if (!Connection())
        return;
    TKobEvicalItem* calendar = FindCalendar(*Connection(), evical);
    if (!calendar)
        return;
    if (TZelField* colour = Column("sysclr"))
        colour->SetAsInteger(IntegerOrZero(*calendar, QStringLiteral("sysclr")));
    if (TZelField* group = Column("sysgrp"))
        group->SetAsInteger(IntegerOrZero(*calendar, QStringLiteral("sysgrp")));
    CopyCalendarAlerts(*calendar);
}

// Sets the duration that later start edits keep. It comes from the stored dates, or is half an
// hour when a date is missing or the end is not after the start. Example: 10:00 to 11:30 gives
// 5400 seconds.
void TKobCalitmItem::HookFields()
{
    TKOBParametryItem::HookFields();
    m_calendar = IntegerOrZero(*this, QStringLiteral("evical"));
    const std::optional<WallTime> from = From();
    const std::optional<WallTime> to = To();
    m_duration = from && to && *to > *from ? *to - *from : WallTime::SecondsPerHalfHour;
}

// A subject and both dates are required; each missing one aborts with a translated message.
void TKobCalitmItem::Validate()
{
    TKOBParametryItem::Validate();
    const TZelField* subject = ParamField("subjec");
    if (!subject || subject->IsEmpty())
        throw AbortError(Translate(QStringLiteral("enter_subject"), QStringLiteral("Není zadán předmět")));
    if (!From())
        throw AbortError(Translate(QStringLiteral("enter_date_from"), QStringLiteral("není zadán termín od")));
    if (!To())
        throw AbortError(Translate(QStringLiteral("enter_date_to"), QStringLiteral("není zadán termín do")));
}

void TKobCalitmItem::ParamChanged(TQDMparamsItem& parameter)
{
    TKOBParametryItem::ParamChanged(parameter);
    const QString name = parameter.GetName();
    // An end of repetition is cut back to the start of its day. The second change this causes
    // finds second 0 and goes no further.
    if (name == QLatin1String("repend")) {
        TZelField* end = ParamField("repend");
        if (const std::optional<WallTime> day = TimeOf(end); day && day->SecondOfDay() != 0)
            SetTime(end, day->StartOfDay());
    } else if (name == QLatin1String("wheris")) {
        const QString place = ParamField("wheris") ? ParamField("wheris")->GetText() : QString();
        if (TZelField* location = ParamField("gpsloc"))
            location->SetAsString(place.toLower().contains(QLatin1String("cz")) ? place : QStringLiteral("cz, ") + place);
    } else if (name == QLatin1String("reptyp")) {
        const int kind = IntegerOrZero(ParamField("reptyp"));
        if (TZelField* period = ParamField("repper"))
            period->SetAsInteger(kind >= RepeatKind::Daily && kind <= RepeatKind::Yearly ? 1 : 0);
    } else if (name == QLatin1String("platod")) {
        const std::optional<WallTime> from = From();
        if (!from)
            return;
        const WallTime rounded = RoundToHalfHour(*from);
        if (rounded != *from) {
            SetParamTime("platod", rounded); // the change comes back here with the rounded value
            return;
        }
        // A duration of zero or less would put the end at or before the start.
        if (m_duration <= 0)
            m_duration = WallTime::SecondsPerHalfHour;
        SetParamTime("platdo", rounded.AddSeconds(m_duration));
        if (OnDateChange)
            OnDateChange(*this);
        if (m_alerts)
            m_alerts->SetBaseDate(rounded);
    }
    // After either date changes, the gap becomes the duration kept for the next start change; an
    // end at or before the start gives half an hour. With the start at 14:00, setting the end to
    // 16:00 makes the duration 7200 seconds.
    if (name == QLatin1String("platod") || name == QLatin1String("platdo")) {
        const std::optional<WallTime> from = From();
        const std::optional<WallTime> to = To();
        if (from && to)
            m_duration = *to > *from ? *to - *from : WallTime::SecondsPerHalfHour;
    }
}

void TKobCalitmItem::AssignRecord(TQDMParametryItem& source, int mode)
{
    {
        // The calendar column comes with the record: no calendar move (colour, group and default
        // reminders) while the fields are copied.
        const QScopedValueRollback<bool> assigning(m_assigning, true);
        TKOBParametryItem::AssignRecord(source, mode);
    }
    // The rest applies only when the source is a calendar item: its reminder list, duration,
    // calendar and markers come over too.
    auto* other = dynamic_cast<TKobCalitmItem*>(&source);
    if (!other)
        return;
    // Into the list as it is in memory: the ident just taken must not load another record's rows.
    if (other->AlertListLoaded())
        AlertList(false).Assign(other->GetAlertList(), mode);
    // The markers come over with the record. A caller that wants the result expanded anew clears
    // them afterwards, as ApplyToOccurrence's ThisOne branch does with m_lstgen.
    m_duration = other->m_duration;
    m_calendar = other->m_calendar;
    m_lstgen = other->m_lstgen;
    m_fstgen = other->m_fstgen;
}

// Writes an Appointment element with one child per parameter; each child is named after its
// parameter and holds the parameter's text. The second argument is not used.
void TKobCalitmItem::WriteXML(TWRXMLList& xmlList, int)
{
    TWRXMLItem* appointment = xmlList.AddNode(QStringLiteral("Appointment"), QDomNode::ElementNode);
    TQDMparamsList& params = GetParams();
    for (int i = 0; i < params.Count(); ++i) {
        TQDMparamsItem* parameter = params.GetParam(i);
        const QString name = parameter->GetName();
        const QString text = parameter->GetText();
        appointment->GetChildren().AddNode(name, QDomNode::ElementNode)->SetText(text);
    }
}

// Writes the item and then what hangs on it, in this order: the row, the calendar move of its
// stored occurrences and reminders, the reminder templates, and the expansion. wasNew,
// datesChanged and moved are all read before TKOBParametryItem::Save writes the row.
void TKobCalitmItem::Save()
{
    const auto modified = [this](const char* name) {
        const TZelField* f = ParamField(name);
        return f && f->Modified();
    };
    const bool wasNew = IsNew();
    // A new item counts as having changed dates, so its first save runs FillCalpol.
    const bool datesChanged = wasNew || modified("platod") || modified("platdo");
    SetCalendar(m_calendar);
    const TZelField* calendar = Column("evical");
    const bool moved = !IsNew() && calendar && calendar->Modified();
    // The platdo column, not the i_platdo parameter, takes the current time at each save.
    SetTime(Column("platdo"), CalendarNow());
    TKOBParametryItem::Save();
    if (moved && Connection()) {
        // The stored occurrences and reminders go with the item into its new calendar (the views
        // find occurrences by their calendar). The numbers are the item's own.
        for (const char* table : {"calpol", "calmsg"})
            Connection()->ExecSQL({QStringLiteral("UPDATE %1 SET evical=%2 WHERE calitm=%3")
                                       .arg(QLatin1String(table))
                                       .arg(m_calendar)
                                       .arg(Ident())});
    }
    // The templates are saved after the row, with a scope built from Ident() as it is at that
    // point.
    if (m_alerts) {
        m_alerts->SetScope(TReminderScope{m_calendar, Ident(), 0});
        m_alerts->SetScopeFlag(true);
        m_alerts->Save();
    }
    // A new item has no stored occurrences: its list starts empty instead of being read.
    if (wasNew)
        OccurrenceList(false);
    // Expansion runs when the dates changed or the item was never expanded. An item already
    // expanded whose dates did not change is not examined here.
    if (datesChanged || !m_lstgen)
        FillCalpol();
    // The list is saved here as well, so occurrences added through AddOccurrence or
    // NextOccurrence, or edited in the list, are written. FillCalpol saves its own additions
    // inside its bracket.
    if (m_occurrences) {
        WriteLog(QStringLiteral("Save calpol"));
        m_occurrences->Save();
        WriteLog(QStringLiteral("Save calpol finish"));
    }
}

bool TKobCalitmItem::Remove()
{
    if (!HasRight(Right::Delete))
        return false;
    // The occurrences and their reminders go now, whether the item is recycled or deleted, and the
    // item counts as never expanded (taken back from the recycle group, it is expanded anew); the
    // templates go with the row.
    if (!IsNew() && Ident() > 0) {
        // ClearOccurrences also keeps the old fstgen in m_expansionStart, so an item taken back is
        // expanded from where it began before.
        ClearOccurrences();
        GetAlertList().DeleteAll();
    }
    return RemoveRecordWithRight(*this);
}

// Deletes the stored reminders and then the occurrences by SQL before the row itself. It then
// drops the cached lists and markers that described those rows.
void TKobCalitmItem::Delete()
{
    if (!IsNew() && Ident() > 0 && Connection()) {
        const QString id = QString::number(Ident());
        Connection()->ExecSQL({QStringLiteral("DELETE FROM calmsg WHERE calitm=") + id});
        Connection()->ExecSQL({QStringLiteral("DELETE FROM calpol WHERE calitm=") + id});
        m_occurrences.reset();
        m_alerts.reset();
        m_lstgen.reset();
        m_fstgen.reset();
    }
    TKOBParametryItem::Delete();
}

// ------------------------------------------------------------------------------------------------
// TKobCalitmItem: calendar, window, owner record

TKobEvicalItem* TKobCalitmItem::GetCalendar()
{
    // Inside a calendar's own item list, the calendar is the list's owner. Otherwise it is loaded
    // by m_calendar and cached, and loaded again once m_calendar names another calendar. The
    // result is null when m_calendar is not positive.
    if (TSQLListObject* list = OwnerList()) {
        if (auto* calendar = dynamic_cast<TKobEvicalItem*>(list->Owner()))
            return calendar;
    }
    if (m_calendar <= 0)
        return nullptr;
    if (!m_ownCalendar || m_ownCalendar->Ident() != m_calendar) {
        auto calendar = NewSQLObject<TKobEvicalItem>();
        calendar->SetModel(Connection());
        calendar->LoadById(m_calendar);
        m_ownCalendar = std::move(calendar);
    }
    return m_ownCalendar.get();
}

TKobCalitmAlertItem::TKobCalitmAlertItem() = default;
TKobCalitmAlertItem::~TKobCalitmAlertItem() = default;

// Uses the same cache-by-ident as the item's GetCalendar, keyed on the reminder's Calendar(); the
// result is null when that value is not positive.
TKobEvicalItem* TKobCalitmAlertItem::GetCalendar()
{
    if (Calendar() <= 0)
        return nullptr;
    if (!m_calendarById || m_calendarById->Ident() != Calendar()) {
        auto calendar = NewSQLObject<TKobEvicalItem>();
        calendar->SetModel(Connection());
        calendar->LoadById(Calendar());
        m_calendarById = std::move(calendar);
    }
    return m_calendarById.get();
}

// Returns the window used for expansion and for reading occurrences. When the item is in a list,
// that list's window is used. Otherwise the item has a list of its own whose window runs from its
// start to five days past its end, or ends at the start when there is no end.
TKobCalitmList& TKobCalitmItem::GetRangeList()
{
    if (auto* list = dynamic_cast<TKobCalitmList*>(OwnerList()))
        return *list;
    if (!m_ownRange) {
        m_ownRange = NewSQLObject<TKobCalitmList>();
        m_ownRange->SetModel(Connection());
    }
    // The item's own window follows its dates.
    const std::optional<WallTime> from = From();
    const std::optional<WallTime> to = To();
    m_ownRange->SetRangeFrom(from);
    m_ownRange->SetRangeTo(to ? std::optional<WallTime>(to->AddDays(5)) : from);
    return *m_ownRange;
}

// Returns the record the item belongs to. When the item sits in a TKobCalitmEventList, that is the
// list's owner. Otherwise it is the record named by refeid and reftyp, made by the class
// registered for reftyp and loaded once; a later change of refeid does not reload it. The result
// is null when refeid is not positive.
TQDMParametryItem* TKobCalitmItem::GetOwnerRecord()
{
    if (auto* tasks = dynamic_cast<TKobCalitmEventList*>(OwnerList())) {
        if (auto* record = dynamic_cast<TQDMParametryItem*>(tasks->Owner()))
            return record;
    }
    const int refeid = IntegerOrZero(*this, QStringLiteral("refeid"));
    const int reftyp = IntegerOrZero(*this, QStringLiteral("reftyp"));
    if (refeid <= 0)
        return nullptr;
    if (!m_ownerRecord) {
        // The new object stays in the unique_ptr until the cast succeeds, so an object of the
        // wrong type is freed before the abort.
        std::unique_ptr<TSQLObject> made = Linker().GetItemClass(reftyp).NewObject(nullptr);
        auto* record = dynamic_cast<TQDMParametryItem*>(made.get());
        if (!record)
            throw AbortError(QStringLiteral("Objekt typu %1 není záznam s parametry").arg(reftyp));
        made.release();
        m_ownerRecord.reset(record);
        m_ownerRecord->SetObjectType(reftyp);
        m_ownerRecord->SetModel(Connection());
        m_ownerRecord->LoadById(refeid);
    }
    return m_ownerRecord.get();
}

// Saves the cached record and drops it, so the next GetOwnerRecord reads it again. A record
// reached through an event list is not saved here.
void TKobCalitmItem::SaveOwnerRecord()
{
    if (!m_ownerRecord)
        return;
    m_ownerRecord->Save();
    m_ownerRecord.reset();
}

// ------------------------------------------------------------------------------------------------
// TKobCalitmItem: recurrence

bool TKobCalitmItem::IsRepeating() const
{
    return IntegerOrZero(ParamField("reptyp")) > RepeatKind::Once;
}

// Tests bit `bit` of repdet. For example, repdet 5 (binary 101) gives true for bits 0 and 2 and
// false for bit 1.
bool TKobCalitmItem::RepeatDay(int bit) const
{
    return (quint32(IntegerOrZero(ParamField("repdet"))) >> bit) & 1u;
}

// Without an end, an occurrence ends at its start. endDay stays unset when there is no repend,
// which leaves the series open.
RecurrenceRule TKobCalitmItem::Rule() const
{
    RecurrenceRule rule;
    rule.kind = IntegerOrZero(ParamField("reptyp"));
    rule.period = IntegerOrZero(ParamField("repper"));
    rule.details = quint32(IntegerOrZero(ParamField("repdet")));
    rule.from = From().value_or(WallTime());
    rule.to = To().value_or(rule.from);
    if (const std::optional<WallTime> end = TimeOf(ParamField("repend")))
        rule.endDay = end->Day();
    return rule;
}

// The list is made once and then returned as it is, so `load` counts only on the first call. A new
// or unsaved item's list starts empty.
TKobCalpolList& TKobCalitmItem::OccurrenceList(bool load)
{
    if (!m_occurrences) {
        auto list = NewSQLObject<TKobCalpolList>(this);
        list->SetModel(Connection());
        list->SetItemIdent(Ident());
        list->GetSortFields().AddField(QStringLiteral("platod"), zft_integer, QStringLiteral("-1"));
        if (load && !IsNew() && Ident() > 0)
            LoadOccurrences(*list);
        m_occurrences = std::move(list);
    }
    return *m_occurrences;
}

// With both ends of the window set, only occurrences overlapping it are read: those ending after
// its start and starting before its end. One that ends exactly at the window's start is left out.
// A window open on either side reads every occurrence of the item.
void TKobCalitmItem::LoadOccurrences(TKobCalpolList& list)
{
    list.SetItemIdent(Ident());
    BindInteger(list.GetParamFields(), QStringLiteral("scalitm"), Ident());
    const TCalendarWindow& window = GetRangeList().Window();
    if (window.From && window.To) {
        BindTime(list.GetParamFields(), QStringLiteral("splatod"), *window.From);
        BindTime(list.GetParamFields(), QStringLiteral("splatdo"), *window.To);
        list.LoadSQL(QStringLiteral("SELECT * FROM calpol WHERE calitm=:scalitm AND (platdo>:splatod AND "
                                    "platod<:splatdo) ORDER BY platod"));
    } else {
        list.LoadSQL(QStringLiteral("SELECT * FROM calpol WHERE calitm=:scalitm ORDER BY platod"));
    }
}

// The first call also expands the item, so the list holds the window's occurrences; later calls
// return the list as it is.
TKobCalpolList& TKobCalitmItem::GetOccurrences()
{
    const bool first = !m_occurrences;
    OccurrenceList();
    if (first)
        FillCalpol();
    return *m_occurrences;
}

// A compare-and-set of both markers: the update changes the row only while lstgen and fstgen still
// hold `expected`. It returns true when exactly one row changed; false means another client moved
// the markers first. Day numbers are stored as datetimes through WallTime.
bool TKobCalitmItem::MoveExpansionMarkers(const ExpansionMarkers& expected, const ExpansionMarkers& next)
{
    TZelDBModel& model = *Connection();
    TZelFields values;
    TZelFields where;
    where.AddField(QStringLiteral("ident"), zft_integer, QString::number(Ident()));
    for (const auto& [name, old, now] : {std::tuple{kLstgen, expected.until, next.until}, std::tuple{kFstgen, expected.from, next.from}}) {
        TZelField* value = values.AddField(name, zft_datetime);
        if (now)
            value->SetAsDateTime(WallTime::FromDay(*now).ToDays());
        TZelField* was = where.AddField(name, zft_datetime);
        if (old)
            was->SetAsDateTime(WallTime::FromDay(*old).ToDays());
    }
    RowCount count(model);
    model.Update(values, &where, GetTableName());
    return count.Rows() == 1;
}

// Reads the markers the database holds now. A missing row aborts, since the item was deleted
// meanwhile.
TKobCalitmItem::ExpansionMarkers TKobCalitmItem::StoredExpansionMarkers()
{
    TZelSelector selector(Connection());
    selector.SQL << QStringLiteral("SELECT lstgen, fstgen FROM calitm WHERE ident=:ident");
    BindInteger(selector.GetParams(), QStringLiteral("ident"), Ident());
    selector.Execute();
    if (selector.Rows.IsEmpty())
        throw AbortError(QStringLiteral("Položka kalendáře %1 už neexistuje").arg(Ident()));
    ExpansionMarkers markers;
    if (const std::optional<WallTime> until = TimeOf(selector.Rows.GetRow(0)->FindField(kLstgen)))
        markers.until = until->Day();
    if (const std::optional<WallTime> from = TimeOf(selector.Rows.GetRow(0)->FindField(kFstgen)))
        markers.from = from->Day();
    return markers;
}

void TKobCalitmItem::LockSeries()
{
    // An update that changes nothing: it takes the row's lock until the transaction ends. The number
    // is the item's own.
    TZelDBModel& model = *Connection();
    // ClearOccurrences and both ThisAndLater branches take this lock before deleting occurrences.
    // A MoveExpansionMarkers from another client updates the same row, so one of the two waits for
    // the other's commit.
    const QStringList statement{QStringLiteral("UPDATE calitm SET lstgen=lstgen WHERE ident=%1").arg(Ident())};
    RetryOnLockConflict([&] { model.ExecSQL(statement); });
}

// Parses exdays as comma-separated ISO dates. Blanks around an entry are trimmed and entries that
// do not parse are skipped. The result is sorted with duplicates removed, which StoredForm's
// binary search needs. A missing column gives an empty list.
std::vector<qint64> TKobCalitmItem::ExceptionDays() const
{
    std::vector<qint64> days;
    const TZelField* field = Column("exdays");
    if (!field)
        return days;
    for (const QString& text : field->GetText().split(u',', Qt::SkipEmptyParts)) {
        const QDate date = QDate::fromString(text.trimmed(), Qt::ISODate);
        if (date.isValid())
            days.push_back(DayOfDate(date));
    }
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

// Writes the days sorted and once each, as ISO dates joined by commas; an empty vector gives an
// empty text. Without the column this throws.
void TKobCalitmItem::SetExceptionDays(const std::vector<qint64>& days)
{
    TZelField* field = Column("exdays");
    if (!field)
        throw std::logic_error("the calendar items have no column exdays");
    std::vector<qint64> sorted = days;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QStringList texts;
    for (const qint64 day : sorted)
        texts << DateOfDay(day).toString(Qt::ISODate);
    field->SetAsString(texts.join(u','));
}

// Works out which days the next expansion has to examine. These are a forward range from first to
// last, a backward range from backFirst to backLast that is set only when the window looks back,
// and next, the fstgen the markers should hold afterwards. An item without a start gets the
// default result.
TKobCalitmItem::PendingDays TKobCalitmItem::Pending(const ExpansionMarkers& markers)
{
    PendingDays pending;
    const std::optional<WallTime> from = From();
    if (!from)
        return pending;
    const qint64 firstDay = from->Day();
    const TCalendarWindow& window = GetRangeList().Window();
    // Looking back: the window's first day, never before the series' first (a window without a
    // start looks back at nothing).
    const qint64 lookBack = window.From ? std::max(firstDay, window.From->Day()) : std::numeric_limits<qint64>::max();
    // The item was expanded before, so forward expansion continues at lstgen. When the window
    // looks back before the earliest expanded day, the days from lookBack to the day before it are
    // expanded too and fstgen moves to lookBack. Example: a series from day 100 with fstgen 150,
    // lstgen 160 and a window from day 120 to day 130 gives the back range 120 to 149, the forward
    // range 160 to 130 (empty) and next.from 120.
    if (markers.until) {
        pending.first = *markers.until;
        const qint64 begin = markers.from.value_or(firstDay);
        if (lookBack < begin && (!window.To || window.To->Day() >= lookBack)) {
            pending.backFirst = lookBack;
            pending.backLast = begin - 1;
            pending.next.from = lookBack;
        } else {
            pending.next.from = markers.from;
        }
    } else {
        // The first expansion: from the first day, or from the day it is told to begin on when
        // that is later (the window, when it starts before, still has its days).
        pending.first = std::min(std::max(firstDay, m_expansionStart), lookBack);
        if (pending.first > firstDay)
            pending.next.from = pending.first;
    }
    // Without a window end, only the first day is examined.
    pending.last = window.To ? window.To->Day() : pending.first;
    return pending;
}

// Expands the item over its pending days and stores the new occurrences and their reminders in one
// bracket, together with the move of the markers. The markers are claimed first by
// compare-and-set. A client that loses the race re-reads the markers, expands only what is left
// and reloads the list with the winner's rows.
void TKobCalitmItem::FillCalpol()
{
    // Days without an occurrence need no transaction, nor the item's stored occurrences read: the
    // markers of an item expanded before stay and the days are examined again next time (a
    // computation; what the markers guard is that nothing is stored twice). So a view over many
    // one-time items past their day reads and writes nothing for them.
    if (m_lstgen && !IsNew() && Ident() > 0 && From()) {
        const PendingDays pending = Pending(ExpansionMarkers{m_lstgen, m_fstgen});
        const RecurrenceRule rule = Rule();
        if ((pending.first > pending.last || Expand(rule, pending.first, pending.last).occurrences.empty())
            && (pending.backFirst > pending.backLast || Expand(rule, pending.backFirst, pending.backLast).occurrences.empty()))
            return;
    }
    // The stored occurrences of the window are read before anything is added. Their modified flag
    // is cleared, so only this run's additions make the list save at the end.
    TKobCalpolList& list = OccurrenceList();
    list.SetModified(false);
    // A recycled item is never expanded: its occurrences went with its removal.
    if (IsNew() || Ident() <= 0 || !Connection() || IntegerOrZero(*this, QStringLiteral("sysgrp")) == kRecycleGroup)
        return;
    if (!From())
        return;
    PendingDays pending = Pending(ExpansionMarkers{m_lstgen, m_fstgen});
    WriteLog(QStringLiteral("FillCalpol items count: %1").arg(pending.last - pending.first));
    if (pending.first > pending.last && pending.backFirst > pending.backLast) {
        WriteLog(QStringLiteral("FillCalpol exit"));
        return;
    }

    // The markers as they were read, put back if the bracket fails.
    const ExpansionMarkers before{m_lstgen, m_fstgen};
    try {
        InBracket(*Connection(), [&] {
            const RecurrenceRule rule = Rule();
            std::vector<Occurrence> made;
            bool otherClient = false;
            for (int attempt = 0;; ++attempt) {
                made.clear();
                // next starts from the fstgen that Pending chose and from the current lstgen. A
                // forward range that examined days moves lstgen to forward.nextDay.
                ExpansionMarkers next = pending.next;
                next.until = m_lstgen;
                if (pending.backFirst <= pending.backLast)
                    made = Expand(rule, pending.backFirst, pending.backLast).occurrences;
                if (pending.first <= pending.last) {
                    const Expansion forward = Expand(rule, pending.first, pending.last);
                    if (forward.examined)
                        next.until = forward.nextDay;
                    made.insert(made.end(), forward.occurrences.begin(), forward.occurrences.end());
                }
                // A never expanded item that examined nothing, or markers that would not move,
                // leave nothing to claim. The occurrences made in this pass are dropped with them.
                if (!next.until || (next.until == m_lstgen && next.from == m_fstgen)) {
                    made.clear();
                    break;
                }
                // Another client expanding the item right now holds its row: wait for its commit.
                bool moved = false;
                // The expected values are the markers this object holds now; the call is retried
                // while another client holds the row's lock.
                RetryOnLockConflict([&] { moved = MoveExpansionMarkers(ExpansionMarkers{m_lstgen, m_fstgen}, next); });
                // The days are claimed; the occurrences made above are stored below, in the same
                // bracket as the marker move.
                if (moved) {
                    m_lstgen = next.until;
                    m_fstgen = next.from;
                    break;
                }
                // The markers are not what this object read: another client expanded the item. Only
                // what is left is expanded here, and the list is read again with that client's rows.
                otherClient = true;
                const ExpansionMarkers stored = StoredExpansionMarkers();
                m_lstgen = stored.until;
                m_fstgen = stored.from;
                WriteLog(QStringLiteral("FillCalpol %1: expanded by another client up to %2").arg(Ident()).arg(m_lstgen.value_or(0)));
                pending = Pending(stored);
                // Attempts 0 to 12 may each fail, so there are at most 13 compare-and-set tries
                // before the run aborts.
                if (attempt >= 12)
                    throw AbortError(QStringLiteral("Položku kalendáře právě rozepisuje jiný uživatel, zkuste to prosím znovu."));
                // The other client covered every pending day, so nothing is stored here.
                if (pending.first > pending.last && pending.backFirst > pending.backLast) {
                    made.clear();
                    break;
                }
            }
            if (otherClient) {
                list.ClearItems();
                LoadOccurrences(list);
            }
            // A positive typpla goes into each new occurrence's lesson column.
            const int kind = IntegerOrZero(ParamField("typpla"));
            for (const Occurrence& occurrence : StoredForm(std::move(made))) {
                TKobCalpolItem* occurrenceMade = AddOccurrence(occurrence.from, occurrence.to);
                if (kind > 0)
                    occurrenceMade->FieldByName(QStringLiteral("lesson"))->SetAsInteger(kind);
            }
            WriteLog(QStringLiteral("FillCalpol finish"));
            if (list.Modified()) {
                list.Save();
                WriteLog(QStringLiteral("FillCalpol save"));
            }
        });
    } catch (...) {
        // What this run stored is gone with the transaction: the markers and the rows are read
        // again on next use.
        m_lstgen = before.until;
        m_fstgen = before.from;
        m_occurrences.reset();
        throw;
    }
    WriteLog(QStringLiteral("FillCalpol exit"));
}

// Drops every occurrence that starts on an exception day, found by binary search in the sorted
// days. Each remaining occurrence is then put on the local clock with OnTheLocalClock.
std::vector<Occurrence> TKobCalitmItem::StoredForm(std::vector<Occurrence> made) const
{
    if (const std::vector<qint64> exceptions = ExceptionDays(); !exceptions.empty()) {
        std::erase_if(made, [&](const Occurrence& o) { return std::binary_search(exceptions.begin(), exceptions.end(), o.from.Day()); });
    }
    for (Occurrence& each : made)
        each = OnTheLocalClock(each);
    return made;
}

TKobCalitmItem::FirstExpansion TKobCalitmItem::ExpandFirst()
{
    // As FillCalpol's first run on the saved item: its markers move by the days examined forward
    // (a first expansion looks back at nothing), and it stores nothing when it examined none.
    FirstExpansion result;
    if (IntegerOrZero(*this, QStringLiteral("sysgrp")) == kRecycleGroup || !From())
        return result;
    const PendingDays pending = Pending(ExpansionMarkers{});
    if (pending.first > pending.last)
        return result;
    // Only the forward range is expanded. result.until is where lstgen would move, and result.from
    // is the fstgen Pending chose.
    Expansion forward = Expand(Rule(), pending.first, pending.last);
    if (!forward.examined)
        return result;
    result.until = forward.nextDay;
    result.from = pending.next.from;
    result.occurrences = StoredForm(std::move(forward.occurrences));
    return result;
}

// Asks the rule for the first occurrence from `day` on and adds it to the list, with typpla as its
// lesson when positive. Returns the day to resume from; the list is not saved here.
qint64 TKobCalitmItem::NextOccurrence(qint64 day)
{
    const DayResult result = beacon::NextOccurrence(Rule(), day);
    if (result.occurrence) {
        TKobCalpolItem* made = AddOccurrence(result.occurrence->from, result.occurrence->to);
        if (const int kind = IntegerOrZero(ParamField("typpla")); kind > 0)
            made->FieldByName(QStringLiteral("lesson"))->SetAsInteger(kind);
    }
    return result.resumeDay;
}

// The new occurrence copies the item's reminder templates, loading them when they are not loaded
// yet. On any failure the occurrence is freed from the list, so no half-made row stays in it. The
// list is marked modified for its next save.
TKobCalpolItem* TKobCalitmItem::AddOccurrence(WallTime from, WallTime to)
{
    TKobCalpolList& list = OccurrenceList();
    auto* occurrence = static_cast<TKobCalpolItem*>(list.NewItem());
    try {
        occurrence->SetModel(Connection());
        occurrence->InitNew();
        occurrence->SetNew(true);
        occurrence->BeginEdit();
        occurrence->SetTimes(from, to);
        TKobCalmsgList& reminders = occurrence->GetAlertList();
        reminders.AddCopiesOf(GetAlertList());
        occurrence->EndEdit();
    } catch (...) {
        list.FreeItem(occurrence);
        throw;
    }
    list.SetModified(true);
    return occurrence;
}

void TKobCalitmItem::ClearOccurrences()
{
    m_occurrences.reset();
    if (!IsNew() && Ident() > 0 && Connection()) {
        // The lock comes first, so a marker move by another client waits for this transaction, or
        // this waits for that client's.
        LockSeries();
        DeleteStoredOccurrences(*Connection(), Ident());
        Connection()->ExecSQL({QStringLiteral("UPDATE calitm SET lstgen=NULL, fstgen=NULL WHERE ident=%1").arg(Ident())});
    }
    // Made anew from where it began before: a series whose past was left for later keeps it so.
    if (m_fstgen)
        m_expansionStart = *m_fstgen;
    m_lstgen.reset();
    m_fstgen.reset();
}

// True only when there is at least one occurrence and every one is done; reading them may expand
// the item first.
bool TKobCalitmItem::AllDone()
{
    TKobCalpolList& occurrences = GetOccurrences();
    if (occurrences.Count() == 0)
        return false;
    for (int i = 0; i < occurrences.Count(); ++i) {
        if (!occurrences.GetOccurrence(i)->IsDone())
            return false;
    }
    return true;
}

// Works only for items that start and end on the same day. Each occurrence gets the times
// FinishedTimes derives from `time` and the item's duration, is marked done, and is saved one by
// one.
void TKobCalitmItem::FinishAt(WallTime time)
{
    const std::optional<WallTime> from = From();
    const std::optional<WallTime> to = To();
    if (!from || !to || from->Day() != to->Day())
        return;
    const Occurrence finished = FinishedTimes(time, *to - *from);
    TKobCalpolList& occurrences = GetOccurrences();
    for (int i = 0; i < occurrences.Count(); ++i) {
        TKobCalpolItem* occurrence = occurrences.GetOccurrence(i);
        occurrence->BeginEdit();
        occurrence->SetTimes(finished.from, finished.to);
        occurrence->SetDone(true);
        occurrence->EndEdit();
        occurrence->Save();
    }
}

// ------------------------------------------------------------------------------------------------
// TKobCalitmItem: reminder templates

TKobCalmsgList& TKobCalitmItem::GetAlertList()
{
    return AlertList(true);
}

// The list is made once. It reads the stored templates, the rows whose calpol is 0, only when
// loadStored is set and the item is stored; otherwise it starts empty. Its scope and base date
// come from the item as it is when the list is made.
TKobCalmsgList& TKobCalitmItem::AlertList(bool loadStored)
{
    if (!m_alerts) {
        auto list = NewSQLObject<TKobCalmsgList>(this);
        list->SetModel(Connection());
        list->SetScope(TReminderScope{m_calendar, Ident(), 0});
        if (const std::optional<WallTime> from = From())
            list->SetBaseDate(*from);
        if (loadStored && !IsNew() && Ident() > 0) {
            BindInteger(list->GetParamFields(), QStringLiteral("scalitm"), Ident());
            list->LoadSQL(QStringLiteral("SELECT * FROM calmsg WHERE calitm=:scalitm AND calpol=0"));
        }
        m_alerts = std::move(list);
    }
    return *m_alerts;
}

void TKobCalitmItem::UseOccurrenceReminders(TKobCalpolItem& occurrence)
{
    // The item's templates are discarded without saving. The list is then made without reading
    // stored rows, before the occurrence's reminders are assigned into it.
    m_alerts.reset();
    TKobCalmsgList& own = AlertList(false);
    TKobCalmsgList& reminders = occurrence.GetAlertList();
    own.Assign(reminders, 1);
    // The same rows: an edit saves into the occurrence's reminders.
    for (int i = 0; i < own.Count(); ++i) {
        TSQLItemObject* reminder = own.GetItem(i);
        if (const TSQLItemObject* stored = reminders.FindById(reminder->Ident()))
            reminder->SetNew(stored->IsNew());
    }
}

void TKobCalitmItem::CopyCalendarAlerts(TKobEvicalItem& calendar)
{
    // Replaces the item's templates with copies of the calendar's, loading the item's own
    // templates first.
    GetAlertList().ReplaceWithCopiesOf(calendar.GetAlertList());
}

// ------------------------------------------------------------------------------------------------
// Scopes

void TKobCalitmItem::ApplyToOccurrence(TKobCalitmItem& item, TKobCalitmItem& copy, TKobCalpolItem& occurrence,
                                       int scope)
{
    // Applies the edit held in `copy` to `item` and `occurrence` according to the scope; Cancel
    // changes nothing.
    if (scope == OccurrenceScope::Cancel)
        return;
    if (item.IsNew() || item.Ident() <= 0)
        throw std::logic_error("ApplyToOccurrence works on the stored item, not on a new record");
    // The occurrence's reminders as edited with the copy.
    if (copy.AlertListLoaded())
        copy.GetAlertList().Save();
    switch (scope) {
    case OccurrenceScope::ThisOne:
        // A one-time item has a single occurrence, so the item itself takes the edit and is
        // expanded anew.
        if (!item.IsRepeating()) {
            item.ClearOccurrences();
            if (copy.FilesLoaded())
                copy.GetFiles().Save();
            item.AssignRecord(copy, 1);
            if (copy.AlertListLoaded())
                item.GetAlertList().ReplaceWithCopiesOf(copy.GetAlertList());
            // AssignRecord took the copy's markers. Cleared here, Save runs FillCalpol's first
            // expansion.
            item.m_lstgen.reset();
            item.Save();
        } else {
            // For a repeating item, the edit becomes a new one-time item, and the edited
            // occurrence leaves the series.
            copy.BeginEdit();
            // SetNew clears the copy's markers and occurrences and marks its templates new, so the
            // copy saves as an item of its own.
            copy.SetNew(true);
            if (TZelField* kind = copy.ParamField("reptyp"))
                kind->SetAsInteger(RepeatKind::Once);
            copy.EndEdit();
            copy.Save();
            if (occurrence.Remove()) {
                occurrence.OwnerList()->Save();
            } else {
                occurrence.Delete();
            }
        }
        break;
    case OccurrenceScope::All: {
        if (copy.FilesLoaded())
            copy.GetFiles().Save();
        // The series' start is read before the copy is assigned, because SeriesTimesFromEdit
        // derives the new series times from it and from the edited occurrence's times.
        const std::optional<WallTime> seriesFrom = item.From();
        item.AssignRecord(copy, 1);
        if (seriesFrom && copy.From() && copy.To()) {
            const Occurrence times = SeriesTimesFromEdit(*seriesFrom, *copy.From(), *copy.To());
            // m_duration goes first: setting platod makes ParamChanged set platdo from it, and
            // platdo is then set exactly.
            item.m_duration = times.to - times.from;
            item.SetParamTime("platod", times.from);
            item.SetParamTime("platdo", times.to);
        }
        // The old occurrences and markers go. The save below expands the series anew, starting
        // from the old fstgen kept in m_expansionStart.
        item.ClearOccurrences();
        if (copy.AlertListLoaded())
            item.GetAlertList().ReplaceWithCopiesOf(copy.GetAlertList());
        item.SetModified(true);
        item.Save();
        break;
    }
    case OccurrenceScope::ThisAndLater: {
        const std::optional<WallTime> own = occurrence.From();
        const std::optional<WallTime> moved = copy.From();
        if (!own || !moved)
            throw AbortError(QStringLiteral("Termín výskytu není zadán"));
        // From the earlier of the two days: an occurrence moved to a later day must not stay behind.
        const qint64 cut = std::min(own->Day(), moved->Day());
        // Example: an occurrence on day 200 moved to day 203 gives a cut at day 200, so the stored
        // occurrence on day 200 goes too.
        item.LockSeries();
        item.OccurrenceList().DeleteOccurrencesFrom(item.Ident(), cut);
        const std::optional<WallTime> oldEnd = TimeOf(item.ParamField("repend"));
        // The old series ends at the cut day, and its previous end of repetition is kept for the
        // new series.
        item.SetParamTime("repend", WallTime::FromDay(cut));
        item.SetModified(true);
        item.Save();
        copy.BeginEdit();
        copy.SetNew(true);
        // The new series keeps the old end of repetition, or none when the old series was open.
        if (TZelField* end = copy.ParamField("repend")) {
            if (oldEnd)
                SetTime(end, *oldEnd);
            else
                end->SetText(QString());
        }
        copy.EndEdit();
        copy.Save();
        break;
    }
    default: throw std::logic_error("unknown scope of an occurrence change");
    }
}

// Deletes according to the scope: one occurrence, the whole item through Remove, or the occurrence
// and all later ones, which ends the series at the occurrence's day.
void TKobCalitmItem::DeleteOccurrence(TKobCalitmItem& item, TKobCalpolItem& occurrence, int scope)
{
    switch (scope) {
    case OccurrenceScope::Cancel: return;
    case OccurrenceScope::ThisOne:
        if (occurrence.Remove())
            occurrence.OwnerList()->Save();
        else
            occurrence.Delete();
        return;
    case OccurrenceScope::All: item.Remove(); return;
    case OccurrenceScope::ThisAndLater: {
        const std::optional<WallTime> from = occurrence.From();
        if (!from)
            throw AbortError(QStringLiteral("Termín výskytu není zadán"));
        // Under the series' lock, the occurrences from the occurrence's day on are deleted, and
        // repend is set to the start of that day.
        item.LockSeries();
        item.OccurrenceList().DeleteOccurrencesFrom(item.Ident(), from->Day());
        item.SetParamTime("repend", from->StartOfDay());
        item.SetModified(true);
        item.Save();
        return;
    }
    default: throw std::logic_error("unknown scope of an occurrence deletion");
    }
}

} // namespace beacon
