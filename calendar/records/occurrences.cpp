/*
 * Handles occurrence records of calendar items (table `calpol`) and their lists. An occurrence
 * keeps its `durati` in step with its start and end, carries a done bit in `endoff`, and loads its
 * reminders on first use, scoped to its calendar, its item and itself. On save it moves their
 * alarm times with the start. LoadedEvent and GetEvent give the owning item: for a plain
 * occurrence this is the owner of its list, for the alert variant an item loaded by ident and
 * cached. The lists delete stored occurrences together with their reminders directly in the
 * database, either for a whole item or from a given day on.
 */
#include "calendar/records/occurrences.h"

#include "calendar/engine/clock.h"
#include "calendar/records/calendaritems.h"
#include "calendar/records/reminders.h"
#include "db/dbmodel.h"

namespace beacon {

namespace {

const QString kPlatod = QStringLiteral("platod");
const QString kPlatdo = QStringLiteral("platdo");
const QString kEndoff = QStringLiteral("endoff");
// SetDone ORs this bit into `endoff`, so other flags stay set; for example, 1 becomes 3.
constexpr int kDoneBit = 2;

} // namespace

// ------------------------------------------------------------------------------------------------
// TKobCalpolItem

TKobCalpolItem::TKobCalpolItem() = default;
TKobCalpolItem::~TKobCalpolItem() = default;

void TKobCalpolItem::InitNew()
{
    TSQLItemObject::InitNew();
    if (TZelField* kind = FieldByName(QStringLiteral("lesson")))
        kind->SetAsInteger(1);
    if (TZelField* flags = FieldByName(kEndoff))
        flags->SetAsInteger(0);
    BlocksTime = true;
}

void TKobCalpolItem::FieldChanged(TZelField& field)
{
    TSQLItemObject::FieldChanged(field);
    // Only a change of the start or end recomputes `durati`, in days: 9:00 to 10:30 is 5400 s /
    // 86400 = 0.0625. The duration is left alone while either time is empty.
    if (field.Name().compare(kPlatod, Qt::CaseInsensitive) != 0 && field.Name().compare(kPlatdo, Qt::CaseInsensitive) != 0)
        return;
    const std::optional<WallTime> from = From();
    const std::optional<WallTime> to = To();
    if (TZelField* length = FieldByName(QStringLiteral("durati")); length && from && to)
        length->SetAsFloat(double(*to - *from) / double(WallTime::SecondsPerDay));
}

void TKobCalpolItem::SetTimes(WallTime from, WallTime to)
{
    SetTime(FieldByName(kPlatod), from);
    SetTime(FieldByName(kPlatdo), to);
}

TKobCalitmItem* TKobCalpolItem::GetEvent()
{
    TSQLListObject* list = OwnerList();
    // Returns nullptr when the occurrence lies in no list or the list's owner is not an item.
    return list ? dynamic_cast<TKobCalitmItem*>(list->Owner()) : nullptr;
}

bool TKobCalpolItem::IsDone() const
{
    return IntegerOrZero(*this, kEndoff) & kDoneBit;
}

void TKobCalpolItem::SetDone(bool finishReminders)
{
    // The early return means the owner record is notified, and the reminders finished, only once.
    if (IsDone())
        return;
    if (TKobCalitmItem* item = GetEvent()) {
        if (TQDMParametryItem* record = item->GetOwnerRecord())
            record->TaskDateChanged(*item, *this);
    }
    if (finishReminders) {
        TKobCalmsgList& reminders = GetAlertList();
        const WallTime now = CalendarNow();
        // Calling GetAlertList loads the reminders first if needed. Each reminder is then marked
        // Finished and gets the current time in `calalr`.
        for (int i = 0; i < reminders.Count(); ++i) {
            TKobCalmsgItem* reminder = reminders.GetReminder(i);
            reminder->FieldByName(QStringLiteral("finish"))->SetAsInteger(ReminderState::Finished);
            SetTime(reminder->FieldByName(QStringLiteral("calalr")), now);
        }
    }
    if (TZelField* flags = FieldByName(kEndoff))
        flags->SetAsInteger(IntegerOrZero(flags) | kDoneBit);
}

bool TKobCalpolItem::IsAllDay() const
{
    const std::optional<WallTime> from = From();
    const std::optional<WallTime> to = To();
    // The occurrence must start at midnight and last at least one day. 0:00 to 0:00 the next day
    // gives true; 0:00 to 23:59 and 8:00 to 8:00 the next day give false.
    return from && to && from->SecondOfDay() == 0 && *to >= from->AddDays(1);
}

TKobCalmsgList& TKobCalpolItem::GetAlertList()
{
    // Only a stored occurrence (not new, ident > 0) loads rows by `calpol`. A new one starts with
    // an empty list, and Save gives its reminders the scope once the ident exists.
    if (!m_alerts) {
        auto list = NewSQLObject<TKobCalmsgList>(this);
        list->SetModel(Connection());
        list->SetScope(TReminderScope{IntegerOrZero(*this, QStringLiteral("evical")),
                                      IntegerOrZero(*this, QStringLiteral("calitm")), Ident()});
        if (const std::optional<WallTime> from = From())
            list->SetBaseDate(*from);
        if (!IsNew() && Ident() > 0) {
            BindInteger(list->GetParamFields(), QStringLiteral("scalpol"), Ident());
            list->LoadSQL(QStringLiteral("SELECT * FROM calmsg WHERE calpol=:scalpol"));
        }
        m_alerts = std::move(list);
    }
    return *m_alerts;
}

void TKobCalpolItem::Save()
{
    const TZelField* from = FieldByName(kPlatod);
    // Read before the base save, so the decision reflects the occurrence as it was before writing.
    const bool moved = IsNew() || (from && from->Modified());
    TKobCalitmItem* item = LoadedEvent();
    // Made in an item's list: the item and its calendar.
    if (item && item == TKobCalpolItem::GetEvent() && IntegerOrZero(*this, QStringLiteral("calitm")) == 0) {
        FieldByName(QStringLiteral("calitm"))->SetAsInteger(item->Ident());
        FieldByName(QStringLiteral("evical"))->SetAsInteger(item->Calendar());
    }
    TSQLItemObject::Save();
    if (m_alerts) {
        // The scope is set again after the base save, so a new occurrence's ident reaches its
        // reminders.
        m_alerts->SetScope(TReminderScope{IntegerOrZero(*this, QStringLiteral("evical")),
                                          IntegerOrZero(*this, QStringLiteral("calitm")), Ident()});
        // The reminders are stored as they are; their alarm times follow a new or moved occurrence
        // that is not done, and those of an occurrence already over are finished at once.
        if (moved && !IsDone()) {
            if (const std::optional<WallTime> start = From()) {
                m_alerts->SetBaseDate(*start);
                const std::optional<WallTime> end = To();
                if (end && *end < CalendarNow())
                    m_alerts->FinishAll();
            }
        }
        m_alerts->Save();
    }
    if (item && item->OwnerRecordLoaded())
        item->SaveOwnerRecord();
}

void TKobCalpolItem::Delete()
{
    // Whether the row is stored, and its ident, are read before the base delete.
    const bool stored = !IsNew() && Ident() > 0;
    const int ident = Ident();
    TSQLItemObject::Delete();
    if (stored && Connection()) {
        TZelFields where;
        where.AddField(QStringLiteral("calpol"), zft_integer, QString::number(ident));
        // The reminders of this occurrence are deleted by `calpol` whether or not they were
        // loaded.
        Connection()->Delete(&where, QStringLiteral("calmsg"));
    }
    m_alerts.reset();
}

bool TKobCalpolItem::Remove()
{
    // Only reminders already loaded are deleted here.
    const bool removed = TSQLItemObject::Remove();
    if (m_alerts)
        m_alerts->DeleteAll();
    return removed;
}

// ------------------------------------------------------------------------------------------------
// Occurrences outside an item's list

TKobCalpolAlertItem::TKobCalpolAlertItem() = default;
TKobCalpolAlertItem::~TKobCalpolAlertItem() = default;

TKobCalitmItem* TKobCalpolItem::LoadedEvent()
{
    return TKobCalpolItem::GetEvent();
}

TKobCalitmItem* TKobCalpolAlertItem::LoadedEvent()
{
    return m_event.get();
}

TKobCalitmItem* TKobCalpolAlertItem::GetEvent()
{
    const int ident = IntegerOrZero(*this, QStringLiteral("calitm"));
    if (ident <= 0)
        return nullptr;
    // The item is reloaded whenever `calitm` no longer matches the cached one.
    if (!m_event || m_event->Ident() != ident) {
        auto item = NewSQLObject<TKobCalitmAlertItem>();
        item->SetModel(Connection());
        item->LoadById(ident);
        m_event = std::move(item);
    }
    return m_event.get();
}

// ------------------------------------------------------------------------------------------------
// Lists

TKobCalpolList::TKobCalpolList()
{
    SetTableName(QStringLiteral("calpol"));
    SetItemClass<TKobCalpolItem>();
}

TKobCalpolItem* TKobCalpolList::GetOccurrence(int index) const
{
    return static_cast<TKobCalpolItem*>(GetItem(index));
}

void TKobCalpolList::DeleteAll()
{
    // Without an item ident or a connection, deletion is left to the base list.
    if (m_item <= 0 || !Connection()) {
        TSQLListObject::DeleteAll();
        return;
    }
    // The stored rows go now, those not loaded too; the loaded records have nothing left to delete.
    ClearItems();
    DeleteStoredOccurrences(*Connection(), m_item);
    SetModified(true);
}

void DeleteStoredOccurrences(TZelDBModel& model, int itemIdent)
{
    const QString id = QString::number(itemIdent);
    // Deletes the occurrences' reminders first. `calpol<>0` keeps the item's own templates, whose
    // `calpol` is 0.
    model.ExecSQL({QStringLiteral("DELETE FROM calmsg WHERE calitm=%1 AND calpol<>0").arg(id)});
    model.ExecSQL({QStringLiteral("DELETE FROM calpol WHERE calitm=%1").arg(id)});
}

void TKobCalpolList::DeleteOccurrencesFrom(int itemIdent, qint64 day)
{
    const WallTime from = WallTime::FromDay(day);
    // Goes from the end, so freeing an occurrence leaves the indices still to visit valid.
    // Occurrences with no start are kept.
    for (int i = Count() - 1; i >= 0; --i) {
        TKobCalpolItem* occurrence = GetOccurrence(i);
        const std::optional<WallTime> start = occurrence->From();
        if (start && start->Day() >= day)
            FreeItem(occurrence);
    }
    TZelDBModel& model = *Connection();
    // The reminders of those occurrences first, by the idents the bound query gives.
    TZelSelector selector(&model);
    selector.SQL << QStringLiteral("SELECT ident FROM calpol WHERE calitm=:calitm AND platod>=:platod");
    BindInteger(selector.GetParams(), QStringLiteral("calitm"), itemIdent);
    BindTime(selector.GetParams(), QStringLiteral("platod"), from);
    selector.Execute();
    QStringList idents;
    for (const auto& row : selector.Rows)
        idents << QString::number(IntegerOrZero(row.get(), QStringLiteral("ident")));
    // The idents go in chunks of 500: 1200 idents give three statements of 500, 500 and 200.
    for (qsizetype at = 0; at < idents.size(); at += 500) {
        model.ExecSQL({QStringLiteral("DELETE FROM calmsg WHERE calpol IN (%1)").arg(idents.mid(at, 500).join(u','))});
    }
    TZelFields where;
    where.AddField(QStringLiteral("calitm"), zft_integer, QString::number(itemIdent));
    TZelField* start = where.AddField(kPlatod, zft_datetime);
    start->SetAsDateTime(from.ToDays());
    start->SetOperator(QStringLiteral(">="));
    // Deletes the `calpol` rows whose start is at or after the first moment of `day`, using the
    // where field's ">=" operator.
    model.Delete(&where, QStringLiteral("calpol"));
    SetModified(true);
}

TKobCalpolAgendaList::TKobCalpolAgendaList()
{
    SetItemClass<TKobCalpolAlertItem>();
}

TKobCalpolShowList::TKobCalpolShowList()
{
    SetItemClass<TKobCalpolShowItem>();
}

bool TKobCalpolShowList::AcceptItem(TSQLItemObject& item)
{
    // Copies the joined item columns into the show item's members; rows of any other class pass
    // straight to the base list.
    if (auto* shown = dynamic_cast<TKobCalpolShowItem*>(&item)) {
        TZelFields& fields = shown->GetFields();
        const auto take = [&](const char* name) -> TZelField* { return fields.FindField(QLatin1String(name)); };
        if (TZelField* f = take("color"))
            shown->Color = IntegerOrZero(f);
        if (TZelField* f = take("subjec"))
            shown->Subject = f->GetText();
        if (TZelField* f = take("descpt"))
            shown->Description = f->GetText();
        if (TZelField* f = take("typpla"))
            shown->Kind = IntegerOrZero(f);
        // Saving the occurrence writes only the columns of `calpol`.
        for (const char* name : {"color", "subjec", "descpt", "typpla"})
            fields.RemoveField(QLatin1String(name));
    }
    return TKobCalpolAgendaList::AcceptItem(item);
}

} // namespace beacon
