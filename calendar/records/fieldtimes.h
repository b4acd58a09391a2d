#pragma once
// Date-time fields at the calendar's boundary: a field holds a date-time number (or nothing); the
// calendar computes on WallTime. A field that is empty or holds 0 (30 December 1899 00:00, the
// "no date" of the record core) has no time.
#include "calendar/engine/walltime.h"
#include "db/fields.h"

#include <optional>

namespace beacon {

inline std::optional<WallTime> TimeOf(const TZelField* field)
{
    if (!field || field->IsEmpty())
        return std::nullopt;
    const double value = field->GetAsDateTime();
    if (value == 0)
        return std::nullopt;
    return WallTime::FromDays(value);
}

inline void SetTime(TZelField* field, WallTime time)
{
    if (field)
        field->SetAsDateTime(time.ToDays());
}

// A query parameter holding the time.
inline void BindTime(TZelFields& params, const QString& name, WallTime time)
{
    TZelField* field = params.FindField(name);
    if (!field)
        field = params.AddField(name, zft_datetime);
    field->SetAsDateTime(time.ToDays());
    field->SetModified(true);
}

// The date window of a list: occurrences are loaded and expanded for it.
struct TCalendarWindow
{
    std::optional<WallTime> From;
    std::optional<WallTime> To;
};

} // namespace beacon
