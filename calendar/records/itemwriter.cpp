#include "calendar/records/itemwriter.h"

#include "calendar/engine/clock.h"
#include "calendar/records/calendars.h"
#include "calendar/records/occurrences.h"
#include "calendar/records/reminders.h"
#include "db/dbmodel.h"
#include "linker/objectlinker.h"
#include "paramrecords/paramvalues.h"

namespace beacon {

namespace {

const QString kIdent = QStringLiteral("ident");

// The record's values as made back into it. A date goes in through its value (a date field keeps
// its last value beside its text), so its change still reaches the record's rules.
void TakeValuesQuietly(TZelFields& target, const TZelFields& source)
{
    if (target.Count() != source.Count())
        throw std::logic_error("the reused record of the item writer changed its columns");
    for (int i = 0; i < target.Count(); ++i)
        CopyValueQuietly(*target.GetField(i), *source.GetField(i));
}

// The list of the row an insert writes: the record's columns, its key drawn from the generator
// (as the record's save makes it).
std::unique_ptr<TZelFields> RowOf(const TZelFields& record)
{
    auto row = std::make_unique<TZelFields>();
    row->Assign(record);
    if (TZelField* key = row->FindField(kIdent); key && key->Kind() != zft_autoinc) {
        row->RemoveField(kIdent);
        row->AddField(kIdent, zft_autoinc);
    }
    return row;
}

// Where each of the record's columns lies in the row (the key left out: the insert draws it).
std::vector<std::pair<int, int>> RowColumns(const TZelFields& row, const TZelFields& record)
{
    std::vector<std::pair<int, int>> columns;
    for (int i = 0; i < record.Count(); ++i) {
        const QString& name = record.GetField(i)->Name();
        if (name.compare(kIdent, Qt::CaseInsensitive) == 0)
            continue;
        for (int j = 0; j < row.Count(); ++j) {
            if (row.GetField(j)->Name() == name) {
                columns.emplace_back(j, i);
                break;
            }
        }
    }
    return columns;
}

// The record's values into the reused row (an empty one empties what the last item left).
void CopyIntoRow(TZelFields& row, const TZelFields& record, const std::vector<std::pair<int, int>>& columns)
{
    for (const auto& [to, from] : columns) {
        if (from >= record.Count())
            throw std::logic_error("the reused record of the item writer changed its columns");
        CopyValueQuietly(*row.GetField(to), *record.GetField(from));
    }
}

int InsertRow(TZelDBModel& model, TZelFields& row, const QString& table)
{
    model.Insert(row, table);
    return model.LastId;
}

} // namespace

TKobCalitmWriter::TKobCalitmWriter(TKobEvicalItem& calendar)
    : m_model(calendar.Connection() ? *calendar.Connection() : throw std::logic_error("TKobCalitmWriter: the calendar has no connection")),
      m_calendar(calendar.Ident())
{
    // The item as NewEvent makes it in the calendar's events: in a list of the calendar with its
    // window, the calendar set (its colour, group and default reminders).
    m_list = NewSQLObject<TKobCalitmList>(&calendar);
    m_list->SetModel(&m_model);
    m_list->SetCalendar(m_calendar);
    m_list->SetRangeFrom(calendar.Window().From);
    m_list->SetRangeTo(calendar.Window().To);
    m_item = dynamic_cast<TKobCalitmItem*>(Linker().NewItemInList(TKobCalitmList::kObjectType, *m_list));
    if (!m_item)
        throw AbortError(QStringLiteral("Třída záznamů typu %1 není položka kalendáře").arg(TKobCalitmList::kObjectType));
    m_item->SetCalendar(m_calendar);
    m_freshItem = std::make_unique<TZelFields>();
    m_freshItem->Assign(m_item->GetFields());
    m_itemRow = RowOf(m_item->GetFields());
    m_itemRow->AddField(QStringLiteral("lstgen"), zft_datetime);
    m_itemRow->AddField(QStringLiteral("fstgen"), zft_datetime);
    m_itemColumns = RowColumns(*m_itemRow, m_item->GetFields());

    // An occurrence as the item's expansion makes one.
    m_occurrences = NewSQLObject<TKobCalpolList>();
    m_occurrences->SetModel(&m_model);
    m_occurrence = static_cast<TKobCalpolItem*>(m_occurrences->NewItem());
    m_occurrence->SetModel(&m_model);
    m_occurrence->InitNew();
    m_occurrence->SetNew(true);
    m_freshOccurrence = std::make_unique<TZelFields>();
    m_freshOccurrence->Assign(m_occurrence->GetFields());
    m_occurrenceRow = RowOf(m_occurrence->GetFields());
    m_occurrenceColumns = RowColumns(*m_occurrenceRow, m_occurrence->GetFields());
    m_occurrenceReminders = NewSQLObject<TKobCalmsgList>();
    m_occurrenceReminders->SetModel(&m_model);
}

TKobCalitmWriter::~TKobCalitmWriter() = default;

int TKobCalitmWriter::Write(const std::function<void(TKobCalitmItem&)>& fill, std::optional<WallTime> expandTo)
{
    TKobCalitmItem& item = *m_item;
    // A new item again: its reminder templates with the calendar's scope (so that its times,
    // coming back, compute no alarm on them, as on a new item), its values as made, unsaved, not
    // expanded, created now.
    if (item.AlertListLoaded())
        item.GetAlertList().SetScope(TReminderScope{m_calendar, 0, 0});
    TakeValuesQuietly(item.GetFields(), *m_freshItem);
    item.SetNew(true);
    item.m_expansionStart = 0;
    SetTime(item.Column("platod"), CalendarNow());
    fill(item);
    item.Validate();

    // The row as Save writes it, with the markers its first expansion leaves.
    m_list->SetRangeTo(expandTo);
    const TKobCalitmItem::FirstExpansion expansion = item.ExpandFirst();
    item.SetCalendar(m_calendar);
    SetTime(item.Column("platdo"), CalendarNow());
    if (TZelField* type = item.FieldByName(QStringLiteral("typobj")))
        type->SetAsInteger(item.ObjectType());
    CopyIntoRow(*m_itemRow, item.GetFields(), m_itemColumns);
    for (const auto& [name, day] : {std::pair{QStringLiteral("lstgen"), expansion.until}, std::pair{QStringLiteral("fstgen"), expansion.from}}) {
        TZelField* marker = m_itemRow->FindField(name);
        marker->SetAsDateTime(day ? WallTime::FromDay(*day).ToDays() : 0);
    }
    const int ident = InsertRow(m_model, *m_itemRow, item.GetTableName());

    TKobCalmsgList* templates = item.AlertListLoaded() ? &item.GetAlertList() : nullptr;
    if (templates) {
        templates->SetScope(TReminderScope{m_calendar, ident, 0});
        templates->SetScopeFlag(true);
        templates->Save();
    }
    if (!expansion.until)
        return ident;

    // The occurrences as the expansion's list saves them (from the last), each with copies of the
    // templates whose alarms follow its start, finished at once when it is already over.
    const int kind = IntegerOrZero(item.ParamField("typpla"));
    const WallTime now = CalendarNow();
    for (auto each = expansion.occurrences.rbegin(); each != expansion.occurrences.rend(); ++each) {
        TKobCalpolItem& occurrence = *m_occurrence;
        TakeValuesQuietly(occurrence.GetFields(), *m_freshOccurrence);
        occurrence.SetTimes(each->from, each->to);
        if (kind > 0)
            occurrence.FieldByName(QStringLiteral("lesson"))->SetAsInteger(kind);
        occurrence.FieldByName(QStringLiteral("calitm"))->SetAsInteger(ident);
        occurrence.FieldByName(QStringLiteral("evical"))->SetAsInteger(item.Calendar());
        CopyIntoRow(*m_occurrenceRow, occurrence.GetFields(), m_occurrenceColumns);
        const int occurrenceIdent = InsertRow(m_model, *m_occurrenceRow, occurrence.GetTableName());
        if (!templates || templates->Count() == 0)
            continue;
        TKobCalmsgList& reminders = *m_occurrenceReminders;
        reminders.ClearItems();
        reminders.SetScope(TReminderScope{});
        reminders.AddCopiesOf(*templates);
        reminders.SetScope(TReminderScope{item.Calendar(), ident, occurrenceIdent});
        reminders.SetBaseDate(each->from);
        if (each->to < now)
            reminders.FinishAll();
        reminders.Save();
    }
    return ident;
}

} // namespace beacon
