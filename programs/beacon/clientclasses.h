#pragma once
// The classes of every part built into the client, registered in one place: the database
// back-ends, the records and windows of the modules and the calendar, the calendar's dialogs and
// its reminder tasks of records. The program calls it first; tests that walk the client's paths
// call it too, so they run on exactly the classes the program has.
namespace beacon {

// Registers once per process (a second call does nothing).
void RegisterClientClasses();

} // namespace beacon
