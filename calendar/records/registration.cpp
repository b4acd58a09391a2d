/*
 * Registers each of the calendar's record and list classes in the class registry under a string
 * equal to its C++ name, so that code making records by name can find them.
 */
#include "calendar/records/registration.h"

#include "calendar/records/calendars.h"
#include "calendar/records/occurrences.h"
#include "linker/classregistry.h"

namespace beacon {

// A class left out of this list cannot be made through the registry by name; the fourteen
// registrations here cover calendars, items, views and occurrences.
void RegisterCalendarClasses()
{
    RegisterObjectClass<TKobEvicalList>(QStringLiteral("TKobEvicalList"));
    RegisterObjectClass<TKobEvicalCreateList>(QStringLiteral("TKobEvicalCreateList"));
    RegisterObjectClass<TKobEvicalItem>(QStringLiteral("TKobEvicalItem"));
    RegisterObjectClass<TKobCalitmList>(QStringLiteral("TKobCalitmList"));
    RegisterObjectClass<TKobCalitmItem>(QStringLiteral("TKobCalitmItem"));
    RegisterObjectClass<TKobCalitmEventList>(QStringLiteral("TKobCalitmEventList"));
    RegisterObjectClass<TKobCalitmAlertItem>(QStringLiteral("TKobCalitmAlertItem"));
    RegisterObjectClass<TKobCallstItem>(QStringLiteral("TKobCallstItem"));
    RegisterObjectClass<TKobCalvieList>(QStringLiteral("TKobCalvieList"));
    RegisterObjectClass<TKobCalvieItem>(QStringLiteral("TKobCalvieItem"));
    RegisterObjectClass<TKobCaldisList>(QStringLiteral("TKobCaldisList"));
    RegisterObjectClass<TKobCaldisItem>(QStringLiteral("TKobCaldisItem"));
    RegisterObjectClass<TKobCalpolList>(QStringLiteral("TKobCalpolList"));
    RegisterObjectClass<TKobCalpolItem>(QStringLiteral("TKobCalpolItem"));
}

} // namespace beacon
