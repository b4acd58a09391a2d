#pragma once
// Occurrences of calendar items (table `calpol`): one stored row per occurrence with its item,
// calendar, from, to, length (`durati`, days), kind (`lesson`: 1 when made, then the item's record
// kind) and flags (`endoff`, bit 1 = done). The views, the agenda, reminders (only occurrence
// reminders fire), done flags and re-planned task pieces all hang on these rows; nothing computes
// occurrences while drawing.
//
// Saving an occurrence stores its reminders as they are (a finished or postponed reminder stays
// so); only when the occurrence is new or its from changed are the alarm times computed again from
// the new from, and then the reminders of an occurrence that is already over are finished at once.
#include "calendar/engine/walltime.h"
#include "calendar/records/fieldtimes.h"
#include "records/recordbase.h"

#include <memory>

namespace beacon {

class TKobCalitmItem;
class TKobCalmsgList;

class TKobCalpolItem : public TSQLItemObject
{
public:
    TKobCalpolItem();
    ~TKobCalpolItem() override;

    QString GetTableName() const override { return QStringLiteral("calpol"); }
    // The columns; `lesson` 1, `endoff` 0.
    void InitNew() override;
    // `durati` follows `platod` and `platdo`.
    void FieldChanged(TZelField& field) override;
    // The item and calendar when made in an item's list; the row; the reminders (see the header);
    // the owner record of a task when loaded.
    void Save() override;
    // The row and every reminder of the occurrence.
    void Delete() override;
    // Inherited, and every loaded reminder marked deleted.
    bool Remove() override;

    // The item: the owning list's owner.
    virtual TKobCalitmItem* GetEvent();
    // The item when it is at hand without loading it.
    virtual TKobCalitmItem* LoadedEvent();
    std::optional<WallTime> From() const { return TimeOf(FieldByName(QStringLiteral("platod"))); }
    std::optional<WallTime> To() const { return TimeOf(FieldByName(QStringLiteral("platdo"))); }
    void SetTimes(WallTime from, WallTime to);
    bool IsDone() const;
    // Done, with the reminders finished (calalr := now) when asked; a task of a record tells the
    // record (TaskDateChanged). Nothing when already done.
    void SetDone(bool finishReminders);
    // From at midnight and to at least a day after its day.
    bool IsAllDay() const;
    // Whether the task planner may move it (set when made).
    bool BlocksTime = true;

    // The reminders of the occurrence (calmsg rows with its ident), loaded on first use.
    TKobCalmsgList& GetAlertList();
    bool AlertListLoaded() const { return m_alerts != nullptr; }

private:
    std::unique_ptr<TKobCalmsgList> m_alerts;
};

// An occurrence outside an item's list: its item is loaded by `calitm` on first use.
class TKobCalpolAlertItem : public TKobCalpolItem
{
public:
    TKobCalpolAlertItem();
    ~TKobCalpolAlertItem() override;
    TKobCalitmItem* GetEvent() override;
    TKobCalitmItem* LoadedEvent() override;

private:
    std::unique_ptr<TKobCalitmItem> m_event;
};

// An occurrence for drawing: the item's colour, subject, description and kind from the joined row.
class TKobCalpolShowItem : public TKobCalpolAlertItem
{
public:
    int Color = 0;
    QString Subject;
    QString Description;
    int Kind = 0;
};

class TKobCalpolList : public TSQLListObject
{
public:
    TKobCalpolList();
    TKobCalpolItem* GetOccurrence(int index) const;
    // The item whose occurrences the list holds (0 for a list of several items).
    int ItemIdent() const { return m_item; }
    void SetItemIdent(int ident) { m_item = ident; }
    // Every loaded occurrence removed, and every stored one of the item deleted now with its
    // reminders.
    void DeleteAll() override;
    // The loaded occurrences from the day on removed, and the stored ones deleted now with their
    // reminders (the day is a bound parameter).
    void DeleteOccurrencesFrom(int itemIdent, qint64 day);

private:
    int m_item = 0;
};

// Deletes every stored occurrence of the item with the occurrences' reminders (the item's reminder
// templates, calpol 0, stay).
void DeleteStoredOccurrences(TZelDBModel& model, int itemIdent);

class TKobCalpolAgendaList : public TKobCalpolList
{
public:
    TKobCalpolAgendaList();
};

// The occurrences the planners and the agenda show, loaded with columns of their items joined
// ("color", "subjec", "descpt", "typpla"), which the items keep and drop from their rows.
class TKobCalpolShowList : public TKobCalpolAgendaList
{
public:
    TKobCalpolShowList();
    bool AcceptItem(TSQLItemObject& item) override;
};

} // namespace beacon
