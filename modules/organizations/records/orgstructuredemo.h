#pragma once
// Demo content of the organisation structure for a new database: departments with a nested team,
// and the own firm's staff linked into them as employees. Made and saved through the record
// classes, as the tree window makes them.
namespace beacon {

class TZelDBModel;

// Fills the tree in one bracket and returns true; returns false and writes nothing when the tree
// has nodes already. The nodes belong to the user `owner`. AbortError when anything fails (rolled
// back).
bool FillOrgStructureDemo(TZelDBModel& connection, int owner);

} // namespace beacon
