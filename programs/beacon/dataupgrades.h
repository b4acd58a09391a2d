#pragma once
// The data upgrades that run after a good log-in: changes of data that an update script cannot
// make because they make records through the record classes. The log-in runs UpgradeData for every
// build above the database's last build up to the program's, in increasing order; builds without
// an upgrade do nothing.
//
// The three upgrades came with build 5 (kDataUpgradesBuild), so every database of builds 1-4 gets
// them once, in this order:
//   DefaultCalendars        the calendars "Zakázky" and "Účtárna", each with a default reminder for
//                           the user, and the definitions that named them by their old placeholders
//                           10 and 11 point at them (not for a calendar client, whose settings file
//                           is "calendar.ini"); a calendar of either name that is there already (the
//                           update scripts ship both) is used, not made again, and one that reminds
//                           the user already gets no second reminder
//   CashBookInvoiceLinks    every cash-book document the user may read that names an invoice number
//                           looks the invoice up again, so its link follows the number
//   OrdersReminderCalendar  the definition 187 takes the calendar "Zakázky" as its reminder calendar
//
// A failure of the calendars or of the definition is raised (the log-in stops, and the build runs
// again at the next start); a cash-book number that cannot be written back is left as it is.
#include <QString>

namespace beacon {

class TLNVGlobal;
class TZelDBModel;

// The build that brought the data upgrades; the program's build is never below it.
constexpr int kDataUpgradesBuild = 5;

enum class TDataUpgradeStep { DefaultCalendars, CashBookInvoiceLinks, OrdersReminderCalendar };

// Runs the upgrades of one build on the connection for the user; the settings file's name decides
// the calendars. Writes "Upgrade data: build N, <step>" to the log for each step it runs.
void UpgradeData(TZelDBModel& connection, int user, const QString& settingsFile, int build);
// One step of the upgrades alone.
void UpgradeDataStep(TZelDBModel& connection, int user, const QString& settingsFile, TDataUpgradeStep step);
// The same on the client's main connection for its current user and settings file.
void UpgradeData(TLNVGlobal& global, int build);

} // namespace beacon
