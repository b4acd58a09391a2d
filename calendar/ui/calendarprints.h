#pragma once
// The calendar's prints: each builder loads its template from the application data folder's "ar",
// sets the title, variables and pictures, adds the bands in order and returns the report window
// (not shown yet; the caller shows, previews or exports it).
//  - PrintAgenda (agenda page): "caption", "header", then per occurrence a "new_day" band before
//    the first row of each day and a "row_kalendar" band.
//  - PrintCalendarItem (the event dialog): the item's parameters, its length, its calendar, and
//    with the map two snapshots of its place.
//  - PrintPlannerPage (week and day pages) and PrintMonth (month page): the dates, the names of the
//    calendars shown and the planner drawn as a picture.
#include <QString>

#include <memory>

namespace beacon {

class TFormReport;
class TFrmCalendar;
class TKobCalpolShowList;
class TKobCalitmItem;
class TKobEvicalList;
namespace planner {
class DayPlanner;
class MonthPlanner;
} // namespace planner

std::unique_ptr<TFormReport> PrintAgenda(const TKobCalpolShowList& occurrences, const TKobEvicalList* calendars);
std::unique_ptr<TFormReport> PrintCalendarItem(TKobCalitmItem& item, bool withMap);
std::unique_ptr<TFormReport> PrintPlannerPage(const QString& calendars, planner::DayPlanner& planner, const QString& dates);
std::unique_ptr<TFormReport> PrintMonth(const QString& calendars, planner::MonthPlanner& month, const QString& dates);
// The print of the window's active page, prepared as the page asks (taller header lanes while the
// week or day planner draws itself).
std::unique_ptr<TFormReport> PrintPage(TFrmCalendar& window);

} // namespace beacon
