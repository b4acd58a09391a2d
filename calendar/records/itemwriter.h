#pragma once
// New items of one calendar written in bulk: the rows that saving each as a new item of the
// calendar writes (TKobCalitmItem::Save: the item's row, the reminder templates copied from the
// calendar's default reminders, the first expansion's occurrences with the markers it leaves, and
// each occurrence's copies of the templates), without a record object per item.
//
// One item object, made once as NewEvent makes it (the calendar's colour, group and default
// reminders read once), is reused: before each item its fresh values come back, and the caller's
// fill sets the item's values through the item's own rules (the start on the half hour, the period
// of the kind, the place's location), as on a new item; then it is validated as Save would. The
// rows go through field lists made once and the connection's insert, whose statements are prepared
// once and reused for every item; the markers go into the item's insert (the row is new, so no
// other client can have moved them). The caller brackets the transaction and checks the create
// right before (CheckCanCreateIn), as for items made one by one. Items whose occurrences are
// changed after their save (exceptions deleted) are no work for this writer.
#include "calendar/records/calendaritems.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace beacon {

class TKobEvicalItem;
class TKobCalmsgList;
class TKobCalpolList;
class TKobCalpolItem;

class TKobCalitmWriter
{
public:
    explicit TKobCalitmWriter(TKobEvicalItem& calendar);
    ~TKobCalitmWriter();
    TKobCalitmWriter(const TKobCalitmWriter&) = delete;
    TKobCalitmWriter& operator=(const TKobCalitmWriter&) = delete;

    // A new item: `fill` sets its values on the fresh item, the item is validated (AbortError as
    // Validate raises it, nothing written), and its rows are written with its expansion up to
    // `expandTo` (the window's end, as SetRangeTo). Returns the item's ident.
    int Write(const std::function<void(TKobCalitmItem&)>& fill, std::optional<WallTime> expandTo);

private:
    TZelDBModel& m_model;
    int m_calendar = 0;
    std::unique_ptr<TKobCalitmList> m_list;
    TKobCalitmItem* m_item = nullptr;
    // The item's values as made, and the rows written (the item's columns and its markers).
    std::unique_ptr<TZelFields> m_freshItem;
    std::unique_ptr<TZelFields> m_itemRow;
    std::vector<std::pair<int, int>> m_itemColumns; // row column, item column
    std::unique_ptr<TKobCalpolList> m_occurrences;
    TKobCalpolItem* m_occurrence = nullptr;
    std::unique_ptr<TZelFields> m_freshOccurrence;
    std::unique_ptr<TZelFields> m_occurrenceRow;
    std::vector<std::pair<int, int>> m_occurrenceColumns;
    std::unique_ptr<TKobCalmsgList> m_occurrenceReminders;
};

} // namespace beacon
