#pragma once
// Demo mail connectors for a new database: one per member of the own staff, pointing at servers
// that do not exist and switched off, so a new user sees how a connector is filled in without the
// program ever reaching out.
namespace beacon {

class TZelDBModel;

// Adds the connectors in one bracket and returns true; false and nothing written when there are
// connectors already. The records belong to the user `owner`. AbortError when anything fails.
bool FillMailConnectorDemo(TZelDBModel& connection, int owner);

} // namespace beacon
