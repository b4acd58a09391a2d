#pragma once
// The calendar's record and list classes in the class registry: the program's `main` calls
// RegisterCalendarClasses() once at start-up, before anything makes records by object type.
namespace beacon {

void RegisterCalendarClasses();

} // namespace beacon
