#pragma once
// Demo content of organisations, contacts and correspondence for a new database: the own firm
// (organisation 1) with two members of staff, three business partners with their people, and a few
// letters and e-mails, one of them a reply made the way the correspondence window makes it. Every
// record is made and saved through the record classes, so the demo shows what the program itself
// writes.
class QString;

namespace beacon {

class TZelDBModel;

// Fills the database in one bracket and returns true; returns false and writes nothing when it
// holds organisations already (the demo belongs to a new database, where the own firm becomes
// organisation 1). The records belong to the user `owner` (0: to no user; the groups of their
// object types still grant rights to the members). AbortError when anything fails (rolled back).
bool FillOrganizationDemo(TZelDBModel& connection, int owner);

} // namespace beacon
