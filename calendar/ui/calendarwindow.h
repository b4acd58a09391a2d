#pragma once
// The calendar window: the occurrences of the visible calendars on a month, a week, a day and an
// agenda page, the calendars with their show/hide state, favourite views, and the timers that
// re-plan tasks and check due reminders.
//
// Occurrences are stored rows (calendar/records); the window only expands the repeating items up
// to the end of the range it shows, then loads the shown occurrences of the calendars the user may
// read. The agenda expands up to the end of its range before it searches, so an occurrence months
// ahead is found although nobody looked there yet.
//
// Jobs (re-planning and the due-alert check) keep their own connection and lists and hand their
// result to the window by a queued call on the GUI thread; a reload asked for while a dialog of the
// window edits an occurrence waits until the dialog closes.
#include "calendar/engine/walltime.h"
#include "calendar/exchange/importedevents.h"
#include "linker/classregistry.h"
#include "calendar/ui/duealerts.h"
#include "shell/forms/frmlist.h"

#include <QPointer>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace beacon {

namespace planner {
class DayPlanner;
class MonthPlanner;
struct PlannerItem;
} // namespace planner

class TKobEvicalList;
class TKobEvicalCreateList;
class TKobEvicalItem;
class TKobCalvieList;
class TKobCalpolShowList;
class TKobCalpolShowItem;
class TKobCalpolItem;
class TKobCalitmItem;
class TKobCalmsgAlertList;
class TKobCalmsgAlertItem;
class TFrmListCallst;
class TSpoolThread;
class TZelDBModel;
class TWRMainXML;

namespace CalendarPage {
inline constexpr int Month = 0;
inline constexpr int Week = 1;
inline constexpr int Day = 2;
inline constexpr int Agenda = 3;
} // namespace CalendarPage

// Agenda filter (code list 88).
namespace AgendaFilter {
inline constexpr int All = 1;
inline constexpr int Open = 2;
inline constexpr int Done = 3;
} // namespace AgendaFilter

class TFrmCalendar : public TFrmCustomList, public TKOBListWindow
{
    Q_OBJECT
public:
    explicit TFrmCalendar(QWidget* parent = nullptr);
    ~TFrmCalendar() override;

    // --- the linker's list window --------------------------------------------------------------
    void SetList(TSQLListObject* list) override { SetObject(list); }
    void ShowError(const QString& message) override { TFrmCustom::ShowError(message); }
    int ShowModal() override;
    // The readable calendars (a TKobEvicalList the caller keeps): views, calendars, today, the
    // default calendar; the loading follows on the event loop (GoToDate, ApplyView, the alert
    // timer armed at 5 s).
    void SetObject(TSQLObject* object) override;
    void AddTrayMenuItems(QMenu& menu) override;

    // --- navigation and loading ---------------------------------------------------------------
    int ActivePage() const;
    void SetActivePage(int page);
    qint64 CurrentDay() const { return m_day; }
    qint64 WeekMonday() const { return m_monday; }
    void GoToDate(qint64 day);
    void GoBack();
    void GoForward();
    // A month, week or day (by the page) forward (1) or back (-1).
    void Step(int direction);
    // Reload and redraw on the event loop (posted once however often asked).
    void Refresh();
    // Reload and redraw now (waits, like Refresh, while a dialog edits an occurrence).
    void RefreshNow();
    // The range the active page shows: [from, to).
    std::pair<WallTime, WallTime> ShownRange() const;
    void ReloadOccurrences();
    // Expands the repeating items of the visible calendars up to `to`, then loads the occurrences
    // of [from, to) the user may read into the shown list.
    void LoadOccurrences(WallTime from, WallTime to);
    void FillPlanners();
    void SearchAgenda();
    // The agenda's range and search text and filter.
    void SetAgenda(qint64 fromDay, qint64 toDay, const QString& text, int filter);
    void LoadViews();
    void ApplyView();
    // The first and last (exclusive) visible half-hour rows of the day and week pages.
    void SetVisibleRows(int first, int last);
    void RefreshCalendars();
    void ToggleCalendar(int row);
    void InvertCalendars();
    void ScrollToNow();
    // The occurrence of the selected planner item of the active page (the agenda's chosen row).
    TKobCalpolShowItem* SelectedOccurrence() const;
    // Restarts the re-planning timer to fire in that many seconds.
    void PlanSoon(int seconds);
    // Whether a re-planning job runs now.
    bool PlanningBusy() const { return m_planning.load(); }

    // --- actions ------------------------------------------------------------------------------
    void actCalAddExecute();
    void actCalEdiExecute();
    void actCalDelExecute();
    void actItmAddExecute();
    void actItmAddFreeExecute();
    void actItmAddNowExecute();
    void actItmAddTaskExecute();
    void actMakeTaskExecute();
    void actAlertExecute();
    void actItemFinishedExecute();
    void actItemFinishedNowExecute();
    void actItemEditExecute();
    // A double click: as "Upravit" without asking for the right first.
    void EditSelected(bool checkRight);
    void actItemRemoveExecute();
    void actCopyItemExecute();
    void actItemClearAlertExecute();
    void actItemEndAlertExecute();
    void actAgeFinishExecute();
    void actAgeFindExecute() { SearchAgenda(); }
    void actPrintExecute();
    void actViewAddExecute();
    void actViewEditExecute();
    void actViewDelExecute();
    void actViewAllDayExecute();
    // Exchange of the calendar chosen in the calendar list.
    void actExportIcsExecute();
    void actExportIcalXmlExecute();
    void actImportIcsExecute();
    void actImportIcalXmlExecute();
    void actConvertIcsToXmlExecute();
    void actConvertXmlToIcsExecute();
    void actExportOwnXmlExecute();
    void actImportOwnXmlExecute();
    void actImportFeedExecute();
    void actRefreshFromUrlExecute();
    TKobEvicalItem* ChosenCalendar() const;
    // Tray entries: new items in the calendar of that ident.
    void NewAllDayItem(int calendar);
    void NewItemNow(int calendar);
    void NewFreeItem(int calendar);
    void NewTask(int calendar);
    void ShowWindow();

    // --- due alerts ---------------------------------------------------------------------------
    // Starts the check (the action "Kontrola událostí" and the alert timer).
    void CheckAlerts();
    // The check's result on the GUI thread: sound, balloon, refresh.
    void ShowAlertBalloons(std::shared_ptr<TKobCalmsgAlertList> alerts);
    void OpenAlertWindow();
    TFrmListCallst* AlertWindow() const { return m_alertWindow.data(); }
    TKobCalmsgAlertList* Alerts() const { return m_alerts.get(); }

    // --- for printing, tests and scenes -------------------------------------------------------
    planner::MonthPlanner& MonthView() const { return *cMonth; }
    planner::DayPlanner& WeekView() const { return *cWeek; }
    planner::DayPlanner& DayView() const { return *cDay; }
    QTableWidget& AgendaGrid() const { return *GrdAgenda; }
    QListWidget& CalendarGrid() const { return *grdCalendars; }
    TKobCalpolShowList& Shown() const { return *m_shown; }
    TKobEvicalList* Calendars() const { return m_calendars; }
    TKobEvicalCreateList& CreatableCalendars();
    TKobCalvieList& Views();
    int DefaultCalendar() const { return m_evical; }
    void SetDefaultCalendar(int evical);
    // The default-calendar combo filled with the creatable calendars; the default stays while it is
    // among them, else the first one becomes the default (none without any).
    void FillDefaultCalendars();
    int ChosenView() const { return m_calvie; }
    void SetChosenView(int ident);
    QTimer& TasksTimer() const { return *TTasksRefresh; }
    QTimer& AlertTimer() const { return *tmrAlert; }
    // The names of the calendars shown, joined by ", ".
    QString VisibleCalendarNames() const;
    // The week and day pages' dates texts as printed.
    QString WeekText() const;
    QString DayText() const;
    // The caption of a month (code list 81), as the month combo shows it.
    QString MonthCaption(int month) const;
    // Whether a reload waits for a dialog to close.
    bool ReloadWaiting() const { return m_reloadWaiting; }

    // The calendar of the ident among those the user may create in (the missing-calendar message
    // when none).
    TKobEvicalItem* CreatableCalendar(int ident);

signals:
    // A reload finished and the pages were drawn.
    void Redrawn();
    // An import ended (its failure, if any, is shown after this).
    void ImportFinished(int count);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The Delete key on the agenda grid.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildActions();
    void PageChanged(int page);
    void FillDayPlanner(planner::DayPlanner& planner, qint64 firstDay, int positions);
    void FillAgendaGrid();
    void FillMonth();
    void ExpandRepeating(WallTime from, WallTime to, const QString& calendarCondition);
    QString CalendarCondition(bool forOccurrences) const;
    planner::PlannerItem ItemOf(TKobCalpolShowItem& occurrence, bool weekPage) const;
    std::pair<QColor, QColor> ColoursOf(int colour) const;
    QString CalendarName(int evical) const;
    QString Translated(const QString& key, const QString& text) const;
    QString WeekdayCaption(int weekday) const;
    void RunTasksJob();
    // Times from the selection of the active page; nothing for the week's untouched selection.
    std::optional<std::pair<WallTime, WallTime>> SelectionTimes(bool keepInitial) const;
    // A new item of the calendar in edit (nullptr with the missing-calendar message).
    TKobCalitmItem* StartNewItem(TKobEvicalItem& calendar);
    // Shows the new item in its window; refresh and re-planning on OK.
    void FinishNewItem(TKobCalitmItem& item, TKobEvicalItem& calendar, bool planSoon);
    void NewItemFromSelection(int how);
    void MarkDone(TKobCalpolItem& occurrence, bool moveToNow);
    // Runs a dialog of the window: a reload asked for meanwhile waits until it closes.
    void WithDialog(const std::function<void()>& dialog);
    void NewItemInCalendar(int calendar, int how);
    void RunViewWizard(bool newView);
    // After calendars changed: the list read again (when asked), the creatable ones forgotten, redrawn.
    void CalendarsChanged(bool reload);
    // The chosen calendar's export to a file chosen in the save dialog.
    void ExportFile(const QString& mask, const QString& suffix, const std::function<void(TKobEvicalItem&, const QString&)>& write);
    // The selected occurrence's item when the user has the right on it (nullptr otherwise).
    TKobCalitmItem* SelectedItemWith(const QString& right, TKobCalpolShowItem*& occurrence) const;
    // The event dialog of the occurrence, or the window of the record a task belongs to; true on OK.
    bool EditOccurrenceDialog(TKobCalpolItem& occurrence);
    bool OpenAlertOccurrence(TKobCalmsgAlertItem& row);
    // An import into the calendar as a spooled job in the mode (0 at once, 1 queued) behind the
    // wait window with the text: a connection and the calendar of the job's own, then the items
    // anew, a reload and a failure shown (ImportEnded).
    using ImportJob = std::function<int(TKobEvicalItem& calendar, const ImportProgress& progress)>;
    // ended (when set) runs on the window's thread after the import's end has been told.
    void ImportInto(TKobEvicalItem& calendar, int mode, const ImportJob& import, const QString& key, const QString& caption,
                    const std::function<void()>& ended = {});
    // The chosen calendar's import of a file chosen in the open dialog, read whole by `load` and
    // imported by `import`, both in the job.
    using TreeLoad = std::function<std::unique_ptr<TWRMainXML>(const QString& path)>;
    using TreeImport = std::function<int(TKobEvicalItem& calendar, TWRMainXML& tree, const ImportProgress& progress)>;
    void ImportFile(const QString& mask, const QString& suffix, const TreeLoad& load, const TreeImport& import,
                    const std::function<void()>& ended = {});
    void ImportEnded(int calendar, int count, const QString& failure);

    // Filter fields.
    int m_evical = 0;
    int m_evirok = 0;
    int m_evimes = 0;
    qint64 m_ageFrom = 0;
    qint64 m_ageTo = 0;
    QString m_ageText;
    int m_typkon = AgendaFilter::All;
    int m_calvie = 0;

    qint64 m_day = 0;
    qint64 m_monday = 0;
    qint64 m_monthDay = 0;
    int m_page = CalendarPage::Month; // the page shown, until a change has been handled
    int m_firstRow = 0;
    int m_lastRow = 48;
    bool m_loaded = false;
    bool m_refreshPosted = false;
    int m_dialogs = 0;
    bool m_reloadWaiting = false;
    std::atomic<bool> m_planning{false};

    TKobEvicalList* m_calendars = nullptr;
    std::unique_ptr<TKobCalpolShowList> m_shown;
    std::unique_ptr<TKobEvicalCreateList> m_creatable;
    std::unique_ptr<TKobCalvieList> m_views;
    std::shared_ptr<TKobCalmsgAlertList> m_alerts;
    QPointer<TFrmListCallst> m_alertWindow;
    std::unique_ptr<TSpoolThread> m_spooler;
    QHash<int, std::pair<QColor, QColor>> m_colours;
    QString m_lastFeed;
    bool m_alertCheckWaiting = false; // a check came while the due-alert window acted


    // Controls.
    QListWidget* grdCalendars = nullptr;
    QComboBox* ecalvie = nullptr;
    QComboBox* eCalendar = nullptr;
    QTabWidget* PC = nullptr;
    planner::MonthPlanner* cMonth = nullptr;
    planner::DayPlanner* cWeek = nullptr;
    planner::DayPlanner* cDay = nullptr;
    QLabel* lWeek = nullptr;
    QLabel* lDay = nullptr;
    QComboBox* eevirok = nullptr;
    QComboBox* eevimes = nullptr;
    QDateEdit* eage_fr = nullptr;
    QDateEdit* eage_to = nullptr;
    QLineEdit* eagetxt = nullptr;
    QComboBox* etypkon = nullptr;
    QTableWidget* GrdAgenda = nullptr;
    QTimer* TTasksRefresh = nullptr;
    QTimer* tmrAlert = nullptr;
    QTimer* TRefresh = nullptr;
    QAction* actVisible = nullptr;
    QAction* actViewEdit = nullptr;
    QAction* actViewDel = nullptr;
    QMenu* ppItems = nullptr;
};

// Registers "TFrmCalendar" and "TFrmlcalitm" with the class registry, so the main window offers the
// calendar.
void RegisterCalendarWindows();

} // namespace beacon
