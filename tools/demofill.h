#pragma once
// The demo content of the modules, made through their record classes as the program would make it:
// organisations with their structure, contacts and correspondence, the cash book, invoices, mail
// connectors, calendars with a week of items, orders, panels, budgets, an installation, small
// assets and work reports. beacon-demo fills a database with it; the tests that walk the client
// on a demo database fill theirs in the same way.
#include <QString>

#include <functional>

namespace beacon {

class TZelDBModel;

// The administrator of the login (full rights level, every right in every group), made now with
// the password when there is none; his ident. made says whether he was made.
int EnsureDemoAdministrator(TZelDBModel& model, const QString& login, const QString& password, bool& made);

// Fills what is missing, owned by the user (0: by no user): a module whose records are there
// already is left as it is, so a second run adds nothing. Each step says what it did through
// report. AbortError on a failure.
void FillDemoDatabase(TZelDBModel& model, int owner, const std::function<void(const QString&)>& report);

} // namespace beacon
