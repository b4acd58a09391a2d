#pragma once
// The data upgrades that run after a good log-in: changes of data that an update script cannot
// make because they make records through the record classes. The log-in runs them for every build
// above the database's last build up to the program's, in increasing order; builds without an
// upgrade do nothing.
//
//   103  the calendars "Zakázky" and "Účtárna", each with a default reminder for the user, and the
//        definitions that named them by their old placeholders 10 and 11 point at them (not for a
//        calendar client, whose settings file is "calendar.ini"); a calendar of either name that
//        is there already (the update scripts ship both) is used, not made again
//   141  every cash-book document the user may read that names an invoice number looks the invoice
//        up again, so its link follows the number
//   148  the definition 187 takes the calendar "Zakázky" as its reminder calendar
//
// A failure of builds 103 and 148 is raised (the log-in stops); in build 141 a number that cannot
// be written back is left as it is.
#include <QString>

namespace beacon {

class TLNVGlobal;
class TZelDBModel;

// Runs the upgrade of one build on the connection for the user; the settings file's name decides
// build 103. Writes "Upgrade data: build N" to the log for a build that has an upgrade.
void UpgradeData(TZelDBModel& connection, int user, const QString& settingsFile, int build);
// The same on the client's main connection for its current user and settings file.
void UpgradeData(TLNVGlobal& global, int build);

} // namespace beacon
