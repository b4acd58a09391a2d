/*
 * Builds the report windows for the calendar's prints, each starting from a template, a title and
 * its bands added in order. The agenda and item prints copy record values into report variables
 * band by band. The month, week and day prints record the live planner widget into a fixed-size
 * QPicture that the report places in its "calendar" picture. PrintPage chooses the print from the
 * calendar window's active page. It changes the planner's drawing settings only while the picture
 * is recorded and puts them back on both the normal and the exception path.
 */
#include "calendar/ui/calendarprints.h"

#include "calendar/engine/timetexts.h"
#include "calendar/records/calendaritems.h"
#include "calendar/records/calendars.h"
#include "calendar/records/occurrences.h"
#include "calendar/ui/calendarwindow.h"
#include "base/appcontext.h"
#include "shell/forms/frmreport.h"
#include "dayplanner.h"
#include "monthplanner.h"

#include <QLocale>

#include <functional>
#include <QPainter>
#include <QPicture>

namespace beacon {

namespace {

// The rectangle every planner is rendered into and clipped to, so a print's picture has the same
// size whatever the window's size.
constexpr int kPictureWidth = 750;
constexpr int kPictureHeight = 700;

// Loads the template before setting the title; callers then add variables, pictures and bands,
// which appear in the order they are added.
std::unique_ptr<TFormReport> NewReport(const QString& templateName, const QString& title)
{
    auto report = std::make_unique<TFormReport>();
    report->LoadTemplate(templateName);
    report->SetTitle(title);
    return report;
}

// DayName hands the lambda a weekday number that indexes names from 1, so weekday 1 takes the
// first name and 7 the last; the key "calendar_day_N" is translated when an application context
// exists.
QString Weekday(qint64 day)
{
    static const char* names[] = {"pondělí", "úterý", "středa", "čtvrtek", "pátek", "sobota", "neděle"};
    return DayName(day, [](int weekday) {
        return CurrentAppContext() ? Translate(QStringLiteral("calendar_day_%1").arg(weekday), QString::fromUtf8(names[weekday - 1]))
                                   : QString::fromUtf8(names[weekday - 1]);
    });
}

// The view drawn into the picture every page print shows.
QPicture DrawnView(const std::function<void(QPainter&, const QRect&)>& draw)
{
    // The painter records into the picture, not onto a device; end() finishes the recording before
    // the picture is returned by value.
    QPicture picture;
    QPainter painter(&picture);
    const QRect target(0, 0, kPictureWidth, kPictureHeight);
    painter.setClipRect(target);
    draw(painter, target);
    painter.end();
    return picture;
}

// The header, the dates and calendars, the caption and the drawn view: what the page prints share.
std::unique_ptr<TFormReport> PagePrint(const QString& templateName, const QString& calendars, const QString& dates,
                                       const std::function<void(QPainter&, const QRect&)>& draw)
{
    // Every page print shares the title "Kalendář", with bands in the order header, caption, then
    // the row that carries the drawn view.
    auto report = NewReport(templateName, QStringLiteral("Kalendář"));
    report->AddBand(QStringLiteral("header"));
    report->SetVariable(QStringLiteral("dates"), dates);
    report->SetVariable(QStringLiteral("calendars"), calendars);
    report->AddBand(QStringLiteral("caption"));
    report->SetPicture(QStringLiteral("calendar"), DrawnView(draw));
    report->AddBand(QStringLiteral("row"));
    return report;
}

// Day, month and year without leading zeros, so day 5 of month 3 prints as "5.3.yyyy".
QString DateText(qint64 day)
{
    return DateOfDay(day).toString(QStringLiteral("d.M.yyyy"));
}

} // namespace

// Prints the occurrences in list order; the day headings rely on that order being by start, as the
// window's loaders sort by calpol.platod.
std::unique_ptr<TFormReport> PrintAgenda(const TKobCalpolShowList& occurrences, const TKobEvicalList* calendars)
{
    auto report = NewReport(QStringLiteral("cal_agenda.ar"), QStringLiteral("Agenda"));
    report->AddBand(QStringLiteral("caption"));
    report->AddBand(QStringLiteral("header"));
    // The day of the last heading; empty until the first row, so the first occurrence always gets
    // a heading.
    std::optional<qint64> lastDay;
    for (int i = 0; i < occurrences.Count(); ++i) {
        auto& occurrence = *static_cast<TKobCalpolShowItem*>(occurrences.GetItem(i));
        // A missing start falls back to a default WallTime, and a missing end to the start, so the
        // row shows a zero-length span.
        const WallTime from = occurrence.From().value_or(WallTime());
        const WallTime to = occurrence.To().value_or(from);
        // A heading is added only when the day grows: for rows on days 10, 10 and 11 the "new_day"
        // band comes before the first and the third row.
        if (!lastDay || from.Day() > *lastDay) {
            lastDay = from.Day();
            report->SetVariable(QStringLiteral("day"), QStringLiteral("%1, %2").arg(Weekday(from.Day()), DateText(from.Day())));
            report->AddBand(QStringLiteral("new_day"));
        }
        report->SetVariable(QStringLiteral("platod"), TimeText(from));
        report->SetVariable(QStringLiteral("platdo"), TimeText(to));
        report->SetVariable(QStringLiteral("subjec"), occurrence.Subject);
        report->SetVariable(QStringLiteral("descpt"), occurrence.Description);
        QString name;
        // The calendar's name stays empty when no calendar list is given or the occurrence's
        // "evical" is not found in it.
        if (calendars) {
            if (TKobEvicalItem* calendar = calendars->FindCalendar(IntegerOrZero(occurrence, QStringLiteral("evical"))))
                name = calendar->Name();
        }
        report->SetVariable(QStringLiteral("nazkal"), name);
        report->AddBand(QStringLiteral("row_kalendar"));
    }
    return report;
}

std::unique_ptr<TFormReport> PrintCalendarItem(TKobCalitmItem& item, bool withMap)
{
    // The subject becomes the report's title; the item is expected to have a "subjec" parameter,
    // as its result is used without a check.
    const QString subject = item.ParamByName(QStringLiteral("subjec"))->GetText();
    auto report = NewReport(QStringLiteral("cal_task.ar"), subject);
    // The item's parameters become report variables before the caption and header bands are added,
    // and again before the detail row.
    report->SetRecordVariables(item);
    report->AddBand(QStringLiteral("caption"));
    report->AddBand(QStringLiteral("header"));
    report->SetRecordVariables(item);
    const auto from = item.From();
    const auto to = item.To();
    // The length is printed only when both ends exist; an item from 9:00 to 10:30 passes a
    // difference of ninety minutes to PeriodText.
    report->SetVariable(QStringLiteral("doba"), from && to ? PeriodText(*to - *from) : QString());
    // With the map, the text variables are blanked and two snapshots of the same place are set as
    // pictures, differing only in the last argument (15 and 11); a missing "gpsloc" parameter
    // gives an empty place.
    if (withMap) {
        const QString place = item.ParamByName(QStringLiteral("gpsloc")) ? item.ParamByName(QStringLiteral("gpsloc"))->GetText()
                                                                         : QString();
        report->SetVariable(QStringLiteral("gpsloc"), QString());
        report->SetPicture(QStringLiteral("gpsloc"), report->MapSnapshot(place, 720, 15));
        report->SetVariable(QStringLiteral("gpsloc2"), QString());
        report->SetPicture(QStringLiteral("gpsloc2"), report->MapSnapshot(place, 720, 11));
    }
    // An item without a calendar prints an empty calendar name; the weekday texts below are blank
    // for a missing end.
    TKobEvicalItem* calendar = item.GetCalendar();
    report->SetVariable(QStringLiteral("evical"), calendar ? calendar->Name() : QString());
    report->SetVariable(QStringLiteral("platod_txt"), from ? Weekday(from->Day()) : QString());
    report->SetVariable(QStringLiteral("platdo_txt"), to ? Weekday(to->Day()) : QString());
    report->AddBand(QStringLiteral("row"));
    return report;
}

std::unique_ptr<TFormReport> PrintPlannerPage(const QString& calendars, planner::DayPlanner& planner, const QString& dates)
{
    return PagePrint(QStringLiteral("cal_day.ar"), calendars, dates,
                     [&planner](QPainter& painter, const QRect& target) { planner.render(&painter, target); });
}

std::unique_ptr<TFormReport> PrintMonth(const QString& calendars, planner::MonthPlanner& month, const QString& dates)
{
    // The month planner draws at most nine items per day while it is recorded; the window's own
    // limit is put back on both paths before the bands are added.
    const int previous = month.maxItemsPerDay();
    month.setMaxItemsPerDay(9);
    std::unique_ptr<TFormReport> report;
    try {
        report = PagePrint(QStringLiteral("cal_month.ar"), calendars, dates,
                           [&month](QPainter& painter, const QRect& target) { month.render(&painter, target); });
    } catch (...) {
        month.setMaxItemsPerDay(previous);
        throw;
    }
    month.setMaxItemsPerDay(previous);
    // The month template is followed by one "hrow" band and five "rrow" bands.
    report->AddBand(QStringLiteral("hrow"));
    for (int i = 0; i < 5; ++i)
        report->AddBand(QStringLiteral("rrow"));
    return report;
}

std::unique_ptr<TFormReport> PrintPage(TFrmCalendar& window)
{
    // Names of the calendars not hidden, joined with ", ", as they stand in the window's list.
    const QString calendars = window.VisibleCalendarNames();
    switch (window.ActivePage()) {
    case CalendarPage::Month: {
        planner::MonthPlanner& month = window.MonthView();
        // For the month the dates text is "year, month caption", the caption taken from the month
        // combo's item text.
        const QString dates = QStringLiteral("%1, %2").arg(month.year()).arg(window.MonthCaption(month.month()));
        return PrintMonth(calendars, month, dates);
    }
    case CalendarPage::Week:
    case CalendarPage::Day: {
        // Week and day share one path; only the planner, its header text height (60 for the week,
        // 0 for the day) and the dates text differ.
        const bool week = window.ActivePage() == CalendarPage::Week;
        planner::DayPlanner& planner = week ? window.WeekView() : window.DayView();
        // Taller header lanes while printing, the window's own afterwards.
        const int textHeight = planner.headerTextHeight();
        const int itemHeight = planner.headerItemHeight();
        planner.setHeaderTextHeight(week ? 60 : 0);
        planner.setHeaderItemHeight(50);
        std::unique_ptr<TFormReport> report;
        try {
            report = PrintPlannerPage(calendars, planner, week ? window.WeekText() : window.DayText());
        } catch (...) {
            planner.setHeaderTextHeight(textHeight);
            planner.setHeaderItemHeight(itemHeight);
            throw;
        }
        // The window's own header heights come back once the picture is recorded, so the screen
        // planner looks as before.
        planner.setHeaderTextHeight(textHeight);
        planner.setHeaderItemHeight(itemHeight);
        return report;
    }
    // Any page other than month, week or day prints the agenda from the occurrences the window
    // currently shows.
    default: return PrintAgenda(window.Shown(), window.Calendars());
    }
}

} // namespace beacon
