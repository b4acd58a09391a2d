/*
 * Runs the calendar window: a side panel of calendars, views and new-event buttons next to month,
 * week, day and agenda pages. Navigation, combos and view changes update the current day, Monday,
 * month or agenda range and then call Refresh, which posts one queued RefreshNow; that reloads the
 * occurrences of the shown range into m_shown (or reruns the agenda search) and fills the active
 * page from them. Calendars flagged Selected are treated as hidden and left out of every query. A
 * task job on the spooler runs ten seconds after showing and then every ten minutes, and a
 * due-alert check runs after five seconds and then every five minutes, its result returning to the
 * GUI thread. While WithDialog counts an open dialog, reloads are held back and run once the last
 * dialog ends.
 */
#include "calendar/ui/calendarwindow.h"

#include "calendar/engine/clock.h"
#include "calendar/engine/timetexts.h"
#include "calendar/records/calendaritems.h"
#include "calendar/records/calendars.h"
#include "calendar/records/occurrences.h"
#include "calendar/records/reminders.h"
#include "calendar/records/tasksplanner.h"
#include "calendar/ui/calendardialogs.h"
#include "calendar/ui/calendarprints.h"
#include "calendar/ui/duealerts.h"
#include "base/appcontext.h"
#include "base/errors.h"
#include "base/uiservices.h"
#include "db/statements.h"
#include "definitions/codelists.h"
#include "linker/objectlinker.h"
#include "paramrecords/paramservices.h"
#include "rights/recordrights.h"
#include "shell/controls/paramsgrid.h"
#include "shell/jobs/jobspooler.h"
#include "records/listcache.h"
#include "db/dbmodel.h"
#include "shell/tray/notifyicon.h"
#include "monthplanner.h"
#include "dayplanner.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QKeyEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace beacon {

namespace {

// Intervals in milliseconds: ten minutes between task jobs, five seconds before the first alert
// check, five minutes between later checks, and two seconds from a task job to the redraw.
constexpr int kTasksInterval = 600000;
constexpr int kAlertFirst = 5000;
constexpr int kAlertInterval = 300000;
constexpr int kRedrawDelay = 2000;

// Shown when no creatable calendar matches, so a new event has nowhere to go.
const QString kNoCalendar = QStringLiteral("Není vytvořen žádný kalendář. Nejdříve Přidejte položku kalendáře a "
                                           "pokračujte přidáním události.");

// SQL fragment that keeps rows whose calendar item the user owns or that belongs to a group where
// the user has isread=1; the same user number fills both placeholders.
QString ReadRightsOfItems(int user)
{
    return QStringLiteral(" calitm IN (SELECT ident FROM calitm WHERE ((usride=%1) OR (sysgrp IN (SELECT sysgrp FROM "
                          "grpusr WHERE usride=%2 AND isread=1))))")
        .arg(user)
        .arg(user);
}

// The colour mixed `percent` % toward white.
QColor Lightened(const QColor& colour, int percent)
{
    // Percent is the share of the original colour that is kept: at 30 a channel of 100 becomes
    // (3000 + 17850) / 100 = 208, at 100 the colour is unchanged and at 0 it is white.
    auto mix = [percent](int c) { return (c * percent + 255 * (100 - percent)) / 100; };
    return QColor(mix(colour.red()), mix(colour.green()), mix(colour.blue()));
}

double ParamFloat(TQDMParametryItem& record, const char* name)
{
    // Returns 0.0 when the parameter, its value field or its value is missing or empty, so a
    // caller cannot tell an absent value from zero.
    TQDMparamsItem* parameter = record.ParamByName(QString::fromLatin1(name));
    const TZelField* value = parameter ? parameter->GetValueField() : nullptr;
    return value && !value->IsEmpty() ? value->GetAsFloat() : 0.0;
}

int ParamNumber(TQDMParametryItem& record, const char* name)
{
    // Rounds half away from zero, so 2.5 gives 3 and -0.5 gives -1.
    return int(std::lround(ParamFloat(record, name)));
}

QString DateText(qint64 day)
{
    return DateOfDay(day).toString(QStringLiteral("d.M.yyyy"));
}

QString DateTimeText(const std::optional<WallTime>& time)
{
    if (!time)
        return {};
    // Date and time joined by a space, e.g. "5.3.yyyy " followed by TimeText; an occurrence
    // without that end shows an empty cell.
    return time->Date().toString(QStringLiteral("d.M.yyyy")) + u' ' + TimeText(*time);
}

} // namespace

TFrmCalendar::TFrmCalendar(QWidget* parent) : TFrmCustomList(QStringLiteral("FrmCalendar"), QSize(980, 680), parent)
{
    // Fields get their defaults before any control exists; SetObject sets the dates again once the
    // data is attached.
    setWindowTitle(QStringLiteral("Kalendář"));
    m_shown = NewSQLObject<TKobCalpolShowList>();
    m_spooler = std::make_unique<TSpoolThread>(this);
    m_day = CalendarNow().Day();
    // DayOfWeek counts from 1, so a day whose DayOfWeek is 3 puts m_monday two days earlier.
    m_monday = m_day - DayOfWeek(m_day) + 1;
    m_monthDay = m_day;
    m_evirok = DateOfDay(m_day).year();
    m_evimes = DateOfDay(m_day).month();
    // The agenda range covers five days: the current day through the fourth day after it, both
    // included.
    m_ageFrom = m_day;
    m_ageTo = m_day + 4;
    m_typkon = AgendaFilter::All;
    // BuildActions finds the side buttons and the new-button layout through properties that
    // BuildControls sets, so the two must run in this order.
    BuildControls();
    BuildActions();
}

TFrmCalendar::~TFrmCalendar()
{
    // Only a positive view ident is saved; the spooler goes last so a job still running finishes
    // while the window's members exist.
    if (CurrentAppContext() && m_calvie > 0)
        App().SetSetting(QStringLiteral("lst-view"), QString::number(m_calvie));
    if (m_alertWindow)
        m_alertWindow->close();
    m_spooler.reset(); // lets a running job finish first
}

int TFrmCalendar::ShowModal()
{
    // Any result of ExecModal other than Ok is reported as Cancel.
    SetFreesOnClose(false);
    return ExecModal(*this) == TModalResult::Ok ? ModalResult::Ok : ModalResult::Cancel;
}

// --- controls -------------------------------------------------------------------------------------

void TFrmCalendar::BuildControls()
{
    // Creates and wires the widgets only; nothing is loaded until SetObject attaches the calendar
    // list.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* splitter = new QSplitter(this);
    layout->addWidget(splitter);

    auto* side = new QWidget(splitter);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(new QLabel(QStringLiteral("kalendář"), side));
    grdCalendars = new QListWidget(side);
    grdCalendars->setObjectName(QStringLiteral("grdCalendars"));
    sideLayout->addWidget(grdCalendars, 1);
    auto* calendarButtons = new QHBoxLayout;
    auto* bVisible = new QToolButton(side);
    bVisible->setObjectName(QStringLiteral("bVisible"));
    calendarButtons->addWidget(bVisible);
    auto* ddEvical = new QToolButton(side);
    ddEvical->setObjectName(QStringLiteral("ddEvical"));
    ddEvical->setText(QStringLiteral("další..."));
    ddEvical->setPopupMode(QToolButton::InstantPopup);
    calendarButtons->addWidget(ddEvical);
    sideLayout->addLayout(calendarButtons);
    sideLayout->addWidget(new QLabel(QStringLiteral("pohledy"), side));
    auto* viewRow = new QHBoxLayout;
    ecalvie = new QComboBox(side);
    ecalvie->setObjectName(QStringLiteral("ecalvie"));
    viewRow->addWidget(ecalvie, 1);
    auto* ddViews = new QToolButton(side);
    ddViews->setObjectName(QStringLiteral("ddViews"));
    ddViews->setText(QStringLiteral("pohledy"));
    ddViews->setPopupMode(QToolButton::InstantPopup);
    viewRow->addWidget(ddViews);
    sideLayout->addLayout(viewRow);
    sideLayout->addWidget(new QLabel(QStringLiteral("  Události"), side));
    eCalendar = new QComboBox(side);
    eCalendar->setObjectName(QStringLiteral("eCalendar"));
    sideLayout->addWidget(eCalendar);
    auto* newButtons = new QVBoxLayout;
    sideLayout->addLayout(newButtons);
    // The layout for the new-event buttons is carried as a raw pointer on the side widget;
    // BuildActions reads it back and fills it.
    side->setProperty("newButtons", QVariant::fromValue<void*>(newButtons));

    // ActivePage compares the tab index with CalendarPage values, so the tabs are added in that
    // order: month, week, day, agenda.
    PC = new QTabWidget(splitter);
    PC->setObjectName(QStringLiteral("PC"));
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 780});

    // Month.
    auto* tsMonth = new QWidget;
    auto* monthLayout = new QVBoxLayout(tsMonth);
    auto* monthBar = new QHBoxLayout;
    auto* today = new QPushButton(QStringLiteral("Dnes"), tsMonth);
    auto* back = new QPushButton(QStringLiteral("<"), tsMonth);
    auto* forward = new QPushButton(QStringLiteral(">"), tsMonth);
    // The year and month combos list code lists 40 and 81 (SetObject).
    eevirok = new QComboBox(tsMonth);
    eevirok->setObjectName(QStringLiteral("eevirok"));
    eevimes = new QComboBox(tsMonth);
    eevimes->setObjectName(QStringLiteral("eevimes"));
    for (QWidget* w : {static_cast<QWidget*>(today), static_cast<QWidget*>(back), static_cast<QWidget*>(forward),
                       static_cast<QWidget*>(eevirok), static_cast<QWidget*>(eevimes)})
        monthBar->addWidget(w);
    monthBar->addStretch();
    monthLayout->addLayout(monthBar);
    cMonth = new planner::MonthPlanner(tsMonth);
    cMonth->setObjectName(QStringLiteral("cMonth"));
    monthLayout->addWidget(cMonth, 1);
    PC->addTab(tsMonth, QStringLiteral("Měsíční"));

    // Builds the week page (seven positions) and the day page (one), each with its own Today, back
    // and forward buttons and a bold caption label named "l" plus the page name.
    auto dayPage = [this, today, back, forward](planner::DayPlanner*& planner, QLabel*& label, const QString& name,
                                                  int positions) {
        auto* page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        auto* bar = new QHBoxLayout;
        auto* t = new QPushButton(QStringLiteral("Dnes"), page);
        auto* b = new QPushButton(QStringLiteral("<"), page);
        auto* f = new QPushButton(QStringLiteral(">"), page);
        connect(t, &QPushButton::clicked, this, [this] { GoToDate(CalendarNow().Day()); });
        connect(b, &QPushButton::clicked, this, [this] { GoBack(); });
        connect(f, &QPushButton::clicked, this, [this] { GoForward(); });
        label = new QLabel(page);
        label->setObjectName(QStringLiteral("l") + name);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        for (QWidget* w : {static_cast<QWidget*>(t), static_cast<QWidget*>(b), static_cast<QWidget*>(f),
                           static_cast<QWidget*>(label)})
            bar->addWidget(w);
        bar->addStretch();
        pageLayout->addLayout(bar);
        planner = new planner::DayPlanner(page);
        planner->setObjectName(QStringLiteral("c") + name);
        planner->setPositions(positions);
        planner->setSidebarWidth(35);
        // Rows are 30 pixels high on the single-day page and 25 on the week page.
        planner->setRowHeight(positions == 1 ? 30 : 25);
        pageLayout->addWidget(planner, 1);
        (void)today;
        (void)back;
        (void)forward;
        return page;
    };
    PC->addTab(dayPage(cWeek, lWeek, QStringLiteral("Week"), 7), QStringLiteral("Týdenní"));
    PC->addTab(dayPage(cDay, lDay, QStringLiteral("Day"), 1), QStringLiteral("Denní"));
    // The day page has no header text lane; PrintPage also uses 0 for it while printing.
    cDay->setHeaderTextHeight(0);

    // Agenda.
    auto* tsAgenda = new QWidget;
    auto* agendaLayout = new QVBoxLayout(tsAgenda);
    auto* agendaBar = new QHBoxLayout;
    eage_fr = new QDateEdit(tsAgenda);
    eage_fr->setObjectName(QStringLiteral("eage_fr"));
    eage_to = new QDateEdit(tsAgenda);
    eage_to->setObjectName(QStringLiteral("eage_to"));
    // Both agenda date edits open a calendar popup and show dates as d.M.yyyy, matching the grid
    // and print texts.
    for (QDateEdit* edit : {eage_fr, eage_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("d.M.yyyy"));
    }
    eagetxt = new QLineEdit(tsAgenda);
    eagetxt->setObjectName(QStringLiteral("eagetxt"));
    // The agenda filter lists code list 88 (SetObject).
    etypkon = new QComboBox(tsAgenda);
    etypkon->setObjectName(QStringLiteral("etypkon"));
    auto* find = new QPushButton(QStringLiteral("hledat"), tsAgenda);
    find->setObjectName(QStringLiteral("bFind"));
    agendaBar->addWidget(new QLabel(QStringLiteral("od"), tsAgenda));
    agendaBar->addWidget(eage_fr);
    agendaBar->addWidget(new QLabel(QStringLiteral("do"), tsAgenda));
    agendaBar->addWidget(eage_to);
    agendaBar->addWidget(eagetxt, 1);
    agendaBar->addWidget(etypkon);
    agendaBar->addWidget(find);
    agendaLayout->addLayout(agendaBar);
    GrdAgenda = new QTableWidget(tsAgenda);
    GrdAgenda->setObjectName(QStringLiteral("GrdAgenda"));
    // FillAgendaGrid fills the five columns in this order, and SelectedOccurrence reads the ident
    // from the first column's cell.
    GrdAgenda->setColumnCount(5);
    GrdAgenda->setHorizontalHeaderLabels({Translated(QStringLiteral("caledar_grid_calendar"), QStringLiteral("kalendář")),
                                          Translated(QStringLiteral("caledar_grid_from"), QStringLiteral("začátek")),
                                          Translated(QStringLiteral("caledar_grid_to"), QStringLiteral("ukončení")),
                                          Translated(QStringLiteral("caledar_grid_subj"), QStringLiteral("předmět")),
                                          Translated(QStringLiteral("caledar_grid_desc"), QStringLiteral("podrobnosti"))});
    GrdAgenda->setColumnWidth(0, 120);
    GrdAgenda->setColumnWidth(1, 120);
    GrdAgenda->setColumnWidth(2, 120);
    GrdAgenda->setColumnWidth(3, 150);
    GrdAgenda->horizontalHeader()->setStretchLastSection(true);
    GrdAgenda->verticalHeader()->hide();
    GrdAgenda->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdAgenda->setSelectionMode(QAbstractItemView::SingleSelection);
    GrdAgenda->setEditTriggers(QAbstractItemView::NoEditTriggers);
    agendaLayout->addWidget(GrdAgenda, 1);
    PC->addTab(tsAgenda, QStringLiteral("Agenda"));

    // Day names and captions.
    QStringList days;
    // Translation keys for the short day names, Monday first, with the Czech abbreviations as
    // fallbacks.
    for (const char* key : {"calendar_mo", "calendar_tu", "calendar_we", "calendar_th", "calendar_fr", "calendar_sa",
                            "calendar_su"})
        days << QString::fromLatin1(key);
    const QStringList shortNames{QStringLiteral("po."), QStringLiteral("út."), QStringLiteral("st."),
                                 QStringLiteral("čt."), QStringLiteral("pá."), QStringLiteral("so."),
                                 QStringLiteral("ne.")};
    QStringList names;
    for (int i = 0; i < 7; ++i)
        names << Translated(days[i], shortNames[i]);
    cMonth->setDayNames(names);
    cMonth->setWeekCaption(Translated(QStringLiteral("caledar_week_short"), QStringLiteral("týd.")));

    // Timers.
    TTasksRefresh = new QTimer(this);
    // The task timer fires once and RunTasksJob restarts it; the alert timer repeats; TRefresh
    // fires once, two seconds after each task job is queued.
    TTasksRefresh->setObjectName(QStringLiteral("TTasksRefresh"));
    TTasksRefresh->setInterval(kTasksInterval);
    TTasksRefresh->setSingleShot(true);
    tmrAlert = new QTimer(this);
    tmrAlert->setObjectName(QStringLiteral("tmrAlert"));
    tmrAlert->setInterval(kAlertFirst);
    TRefresh = new QTimer(this);
    TRefresh->setObjectName(QStringLiteral("TRefresh"));
    TRefresh->setInterval(kRedrawDelay);
    TRefresh->setSingleShot(true);
    // The task job is posted to the event queue rather than run inside the timeout handler.
    connect(TTasksRefresh, &QTimer::timeout, this, [this] { QMetaObject::invokeMethod(this, [this] { RunTasksJob(); }, Qt::QueuedConnection); });
    connect(tmrAlert, &QTimer::timeout, this, [this] { CheckAlerts(); });
    connect(TRefresh, &QTimer::timeout, this, [this] { Refresh(); });

    // Signals of the controls.
    connect(today, &QPushButton::clicked, this, [this] { GoToDate(CalendarNow().Day()); });
    connect(back, &QPushButton::clicked, this, [this] { GoBack(); });
    connect(forward, &QPushButton::clicked, this, [this] { GoForward(); });
    connect(find, &QPushButton::clicked, this, [this] { actAgeFindExecute(); });
    connect(eagetxt, &QLineEdit::returnPressed, this, [this] { actAgeFindExecute(); });
    connect(PC, &QTabWidget::currentChanged, this, [this](int page) { PageChanged(page); });
    // The combos' item data are the year and month numbers; either choice moves the month planner
    // and reloads.
    connect(eevirok, &QComboBox::activated, this, [this] {
        m_evirok = eevirok->currentData().toInt();
        cMonth->setYearMonth(m_evirok, m_evimes);
        Refresh();
    });
    connect(eevimes, &QComboBox::activated, this, [this] {
        m_evimes = eevimes->currentData().toInt();
        cMonth->setYearMonth(m_evirok, m_evimes);
        Refresh();
    });
    // The month planner's own navigation reports its year and month, and the fields and combos
    // follow it before the reload.
    connect(cMonth, &planner::MonthPlanner::monthChanged, this, [this](int year, int month) {
        m_evirok = year;
        m_evimes = month;
        eevirok->setCurrentIndex(eevirok->findData(year));
        eevimes->setCurrentIndex(eevimes->findData(month));
        Refresh();
    });
    // A left click in the week makes its column's day current; the rows clicked stay the selection
    // (a click on the header selects the whole day in the planner itself).
    connect(cWeek, &planner::DayPlanner::positionClicked, this, [this](int position) { m_day = m_monday + position; });
    // Choosing a view applies its page, hidden calendars, default calendar and working rows.
    connect(ecalvie, &QComboBox::activated, this, [this] {
        m_calvie = ecalvie->currentData().toInt();
        ApplyView();
    });
    connect(eCalendar, &QComboBox::activated, this, [this] { m_evical = eCalendar->currentData().toInt(); });
    // Double-clicking a calendar toggles whether it is hidden.
    connect(grdCalendars, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { ToggleCalendar(grdCalendars->row(item)); });
    // A new current row only updates the hide/show caption; RefreshCalendars blocks the list's
    // signals, so rebuilding the rows does not call back into it.
    connect(grdCalendars, &QListWidget::currentRowChanged, this, [this](int) { RefreshCalendars(); });
    // All three planners share these handlers; the item index they send is ignored because
    // EditSelected and the delete action read the planner's own selection.
    for (planner::PlannerView* view : {static_cast<planner::PlannerView*>(cMonth), static_cast<planner::PlannerView*>(cWeek),
                                       static_cast<planner::PlannerView*>(cDay)}) {
        connect(view, &planner::PlannerView::itemDoubleClicked, this, [this](int) { EditSelected(false); });
        connect(view, &planner::PlannerView::deleteRequested, this, [this](int) { actItemRemoveExecute(); });
        connect(view, &planner::PlannerView::itemContextMenu, this, [this](int, const QPoint& at) {
            if (ppItems)
                ppItems->popup(at);
        });
    }
    connect(cWeek, &planner::PlannerView::insertRequested, this, [this] { actItmAddExecute(); });
    connect(cDay, &planner::PlannerView::insertRequested, this, [this] { actItmAddExecute(); });
    connect(GrdAgenda, &QTableWidget::cellDoubleClicked, this, [this](int, int) { EditSelected(false); });
    // The Delete key on the agenda's rows deletes the chosen occurrence, as on the planners.
    GrdAgenda->installEventFilter(this);
    // The tool buttons are handed over through properties so BuildActions can attach actions and
    // menus without member fields.
    bVisible->setProperty("pending", true);
    grdCalendars->setProperty("bVisible", QVariant::fromValue<QObject*>(bVisible));
    ddEvical->setProperty("menuOwner", true);
    ddViews->setProperty("menuOwner", true);
    grdCalendars->setProperty("ddEvical", QVariant::fromValue<QObject*>(ddEvical));
    grdCalendars->setProperty("ddViews", QVariant::fromValue<QObject*>(ddViews));
}

void TFrmCalendar::BuildActions()
{
    // Every action made with this helper runs its handler inside RunShowingError; actVisible and
    // actInvert are connected directly instead.
    auto add = [this](const char* name, const QString& caption, void (TFrmCalendar::*handler)(),
                      const QKeySequence& key = {}) {
        QAction* action = AddFormAction(name, caption, key, Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, handler] { RunShowingError([this, handler] { (this->*handler)(); }); });
        return action;
    };
    // Menus merged under the names "mCalendars" and "mEvents"; events actions are added to the
    // second further down.
    QMenu* calendars = AddMergedMenu(QStringLiteral("mCalendars"), QStringLiteral("Kalendáře"));
    QMenu* events = AddMergedMenu(QStringLiteral("mEvents"), QStringLiteral("Události"));
    QAction* calAdd = add("actCalAdd", QStringLiteral("přidat..."), &TFrmCalendar::actCalAddExecute);
    QAction* calEdit = add("actCalEdi", QStringLiteral("upravit..."), &TFrmCalendar::actCalEdiExecute);
    QAction* calDel = add("actCalDel", QStringLiteral("odstranit"), &TFrmCalendar::actCalDelExecute);
    actVisible = AddFormAction("actVisible", Translated(QStringLiteral("caledar_b_hide"), QStringLiteral("skrýt")), {},
                               Qt::WindowShortcut);
    connect(actVisible, &QAction::triggered, this, [this] { ToggleCalendar(grdCalendars->currentRow()); });
    QAction* invert = AddFormAction("actInvert", QStringLiteral("Obrátit výběr"), {}, Qt::WindowShortcut);
    connect(invert, &QAction::triggered, this, [this] { InvertCalendars(); });
    for (QAction* a : {calAdd, calEdit, calDel, actVisible, invert})
        calendars->addAction(a);
    calendars->addSeparator();
    // Name, caption and handler of the import, export and conversion actions; captions are UTF-8
    // text and each action joins the calendars menu.
    for (const auto& [name, caption, handler] :
         {std::tuple{"actExpIcs", "Export iCalendar (*.ics)", &TFrmCalendar::actExportIcsExecute},
          std::tuple{"actExpIcx", "Export iCalendar (*.xml)", &TFrmCalendar::actExportIcalXmlExecute},
          std::tuple{"actImpIcs", "Import iCalendar (*.ics)", &TFrmCalendar::actImportIcsExecute},
          std::tuple{"actImpIcx", "Import iCalendar (*.xml)", &TFrmCalendar::actImportIcalXmlExecute},
          std::tuple{"actConvIcsXml", "Převod (*.ics -> *.xml ala iCalendar)", &TFrmCalendar::actConvertIcsToXmlExecute},
          std::tuple{"actConvXmlIcs", "Převod (*.xml ala iCalendar -> *.ics)", &TFrmCalendar::actConvertXmlToIcsExecute},
          std::tuple{"actExpXml", "Export oBeacon (*.xml)", &TFrmCalendar::actExportOwnXmlExecute},
          std::tuple{"actImpXml", "Import oBeacon (*.xml)", &TFrmCalendar::actImportOwnXmlExecute},
          std::tuple{"actImpFeed", "Importovat z XML", &TFrmCalendar::actImportFeedExecute},
          std::tuple{"actRefreshUrl", "Aktualizovat z URL", &TFrmCalendar::actRefreshFromUrlExecute}})
        calendars->addAction(add(name, QString::fromUtf8(caption), handler));
    // These casts depend on BuildControls having run: without its properties they give null and
    // the next line fails.
    auto* bVisible = qobject_cast<QToolButton*>(grdCalendars->property("bVisible").value<QObject*>());
    bVisible->setDefaultAction(actVisible);
    auto* ddEvical = qobject_cast<QToolButton*>(grdCalendars->property("ddEvical").value<QObject*>());
    auto* calendarMenu = new QMenu(this);
    for (QAction* a : {calAdd, calEdit, calDel, invert})
        calendarMenu->addAction(a);
    ddEvical->setMenu(calendarMenu);
    // A right click on the calendar list shows exactly the actions added to it.
    grdCalendars->setContextMenuPolicy(Qt::ActionsContextMenu);
    grdCalendars->addActions({actVisible, calAdd, calEdit, calDel, invert});

    QAction* itmAdd = add("actItmAdd", QStringLiteral("nová standardní..."), &TFrmCalendar::actItmAddExecute);
    QAction* itmFree = add("actItmAddFree", QStringLiteral("nová pracovní..."), &TFrmCalendar::actItmAddFreeExecute);
    itmFree->setToolTip(QStringLiteral("nalezne první volnou příležitost  v pracovní době od  počátku výběru  v délce výběru"));
    QAction* itmNow = add("actItmAddNow", QStringLiteral("nová událost teď"), &TFrmCalendar::actItmAddNowExecute);
    QAction* itmTask = add("actItmAddTask", QStringLiteral("aktivní úkol"), &TFrmCalendar::actItmAddTaskExecute);
    QAction* makeTask = add("actMakeTask", QStringLiteral("Přerovnat úkoly"), &TFrmCalendar::actMakeTaskExecute,
                            QKeySequence(Qt::CTRL | Qt::Key_R));
    QAction* alert = add("actAlert", QStringLiteral("Kontrola událostí"), &TFrmCalendar::actAlertExecute,
                         QKeySequence(Qt::CTRL | Qt::Key_T));
    QAction* finished = add("actItemFinished", QStringLiteral("Označit jako dokončené"), &TFrmCalendar::actItemFinishedExecute);
    QAction* finishedNow = add("actItemFinishedNow", QStringLiteral("Označit jako právě dokončené"),
                               &TFrmCalendar::actItemFinishedNowExecute);
    QAction* edit = add("actItemEdit", QStringLiteral("Upravit"), &TFrmCalendar::actItemEditExecute);
    QAction* remove = add("actItemRemove", QStringLiteral("Odstranit"), &TFrmCalendar::actItemRemoveExecute);
    QAction* copy = add("actCopyItem", QStringLiteral("Kopírovat..."), &TFrmCalendar::actCopyItemExecute);
    QAction* clearAlert = add("actItemClearAlert", QStringLiteral("Znovu upozornit"), &TFrmCalendar::actItemClearAlertExecute);
    QAction* endAlert = add("actItemEndAlert", QStringLiteral("Ukončit upozornění"), &TFrmCalendar::actItemEndAlertExecute);
    QAction* ageFinish = add("actAgeFinish", QStringLiteral("Dokončeno"), &TFrmCalendar::actAgeFinishExecute);
    QAction* print = add("actPrint", QStringLiteral("tisknout..."), &TFrmCalendar::actPrintExecute);
    for (QAction* a : {itmAdd, itmFree, itmNow, itmTask, makeTask, alert, print})
        events->addAction(a);
    // The planners open this menu from their itemContextMenu signal; the agenda grid shows its own
    // smaller set of actions on right click.
    ppItems = new QMenu(this);
    ppItems->setObjectName(QStringLiteral("ppItems"));
    for (QAction* a : {edit, remove, copy, finished, finishedNow, clearAlert, endAlert})
        ppItems->addAction(a);
    GrdAgenda->setContextMenuPolicy(Qt::ActionsContextMenu);
    GrdAgenda->addActions({edit, remove, ageFinish});

    // New-item buttons under the default calendar.
    auto* newButtons = static_cast<QVBoxLayout*>(
        grdCalendars->parentWidget()->property("newButtons").value<void*>());
    // One full-width, text-only button per new-event action, placed under the default calendar
    // combo in the side panel.
    for (QAction* a : {itmAdd, itmFree, itmNow, itmTask}) {
        auto* button = new QToolButton(grdCalendars->parentWidget());
        button->setDefaultAction(a);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        newButtons->addWidget(button);
    }

    // The view edit and delete actions are kept as members because LoadViews enables them by the
    // number of views.
    QAction* viewAdd = add("actViewAdd", QStringLiteral("nový pohled..."), &TFrmCalendar::actViewAddExecute);
    actViewEdit = add("actViewEdit", QStringLiteral("upravit pohled..."), &TFrmCalendar::actViewEditExecute);
    actViewDel = add("actViewDel", QStringLiteral("odstranit"), &TFrmCalendar::actViewDelExecute);
    QAction* allDay = add("actViewAllDay", QStringLiteral("zobrazit celý den"), &TFrmCalendar::actViewAllDayExecute);
    auto* ddViews = qobject_cast<QToolButton*>(grdCalendars->property("ddViews").value<QObject*>());
    auto* viewMenu = new QMenu(this);
    for (QAction* a : {viewAdd, actViewEdit, actViewDel, allDay})
        viewMenu->addAction(a);
    ddViews->setMenu(viewMenu);
}

// --- set-up ---------------------------------------------------------------------------------------

void TFrmCalendar::SetObject(TSQLObject* object)
{
    // The object is the list of calendars; when it is of another type m_calendars stays null and
    // loading, searching and expansion do nothing.
    TFrmCustomList::SetObject(object);
    m_calendars = dynamic_cast<TKobEvicalList*>(object);
    if (m_calendars)
        m_shown->SetModel(m_calendars->Connection());
    // The saved view ident; an empty or non-numeric setting gives 0, and LoadViews then falls back
    // to the first view.
    const QString lastView = CurrentAppContext() ? App().GetSetting(QStringLiteral("lst-view")) : QString();
    m_calvie = lastView.toInt();
    // Views load before the calendar rows are built, but the chosen view is applied only in the
    // queued step below.
    LoadViews();
    RefreshCalendars();
    // The dates are taken again from the clock, so a window reused for another object starts at
    // today.
    m_day = CalendarNow().Day();
    m_monday = m_day - DayOfWeek(m_day) + 1;
    m_monthDay = m_day;
    m_ageFrom = m_day;
    m_ageTo = m_day + 4;
    TZelDBModel* connection = m_calendars ? m_calendars->Connection() : nullptr;
    // The year, month and agenda-filter combos are filled from code lists before SetAgenda selects
    // the filter in its combo.
    FillFromCodeList(*eevirok, CodeList::Years, connection);
    FillFromCodeList(*eevimes, CodeList::Months, connection);
    FillFromCodeList(*etypkon, CodeList::AgendaFilters, connection);
    SetAgenda(m_ageFrom, m_ageTo, m_ageText, m_typkon);
    FillDefaultCalendars();
    ScrollToNow();
    // Runs after SetObject returns: m_loaded is set first, so the page change that ApplyView may
    // cause loads data; then the alert timer starts with its first, short interval.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_loaded = true;
            GoToDate(m_day);
            ApplyView();
            tmrAlert->setInterval(kAlertFirst);
            tmrAlert->start();
        },
        Qt::QueuedConnection);
}

bool TFrmCalendar::eventFilter(QObject* watched, QEvent* event)
{
    // Only Delete without modifiers is taken from the agenda grid; other keys go on to the base
    // class.
    if (watched == GrdAgenda && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete
        && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        RunShowingError([this] { actItemRemoveExecute(); });
        return true;
    }
    return TFrmCustomList::eventFilter(watched, event);
}

void TFrmCalendar::showEvent(QShowEvent* event)
{
    TFrmCustomList::showEvent(event);
    // The task job is planned ten seconds after each showing of the window.
    PlanSoon(10);
}

void TFrmCalendar::closeEvent(QCloseEvent* event)
{
    // Disconnecting first keeps the alert window's Closed signal from asking this closing window
    // to reload.
    if (m_alertWindow) {
        disconnect(m_alertWindow, nullptr, this, nullptr);
        m_alertWindow->close();
    }
    m_alerts.reset();
    TFrmCustomList::closeEvent(event);
}

TKobEvicalCreateList& TFrmCalendar::CreatableCalendars()
{
    // Loaded on first use with every row of evical and then kept; the connection is set only when
    // the calendar list is attached.
    if (!m_creatable) {
        m_creatable = NewSQLObject<TKobEvicalCreateList>();
        if (m_calendars)
            m_creatable->SetModel(m_calendars->Connection());
        m_creatable->LoadSQL(QStringLiteral("SELECT * FROM evical WHERE 1=1"));
    }
    return *m_creatable;
}

TKobCalvieList& TFrmCalendar::Views()
{
    // Loaded on first use; LoadViews clears m_views to force a new query.
    if (!m_views) {
        m_views = NewSQLObject<TKobCalvieList>();
        if (m_calendars)
            m_views->SetModel(m_calendars->Connection());
        m_views->LoadSQL(QStringLiteral("SELECT * FROM calvie WHERE 1=1"));
    }
    return *m_views;
}

void TFrmCalendar::FillDefaultCalendars()
{
    // The combo lists the creatable calendars with their idents as data.
    TKobEvicalCreateList& creatable = CreatableCalendars();
    eCalendar->clear();
    for (int i = 0; i < creatable.Count(); ++i) {
        TKobEvicalItem* calendar = creatable.GetCalendar(i);
        eCalendar->addItem(calendar->Name(), calendar->Ident());
    }
    // The previous default stays when it can still be created; otherwise the first creatable
    // calendar is used, or 0 when there is none.
    if (creatable.FindCalendar(m_evical))
        SetDefaultCalendar(m_evical);
    else
        SetDefaultCalendar(creatable.Count() > 0 ? creatable.GetCalendar(0)->Ident() : 0);
}

void TFrmCalendar::SetDefaultCalendar(int evical)
{
    m_evical = evical;
    // An ident missing from the combo gives index -1 and leaves the combo without a current item,
    // while m_evical still takes the ident.
    eCalendar->setCurrentIndex(eCalendar->findData(evical));
}

void TFrmCalendar::SetChosenView(int ident)
{
    m_calvie = ident;
    ecalvie->setCurrentIndex(ecalvie->findData(ident));
    ApplyView();
}

TKobEvicalItem* TFrmCalendar::CreatableCalendar(int ident)
{
    // Returns null after telling the user when no creatable calendar has this ident.
    TKobEvicalItem* calendar = CreatableCalendars().FindCalendar(ident);
    if (!calendar)
        Ui().ShowMessage(Translated(QStringLiteral("caledar_cannot_create_calendar"), kNoCalendar));
    return calendar;
}

QString TFrmCalendar::Translated(const QString& key, const QString& text) const
{
    return CurrentAppContext() ? beacon::Translate(key, text) : text;
}

QString TFrmCalendar::WeekdayCaption(int weekday) const
{
    static const char* names[] = {"pondělí", "úterý", "středa", "čtvrtek", "pátek", "sobota", "neděle"};
    // The weekday's caption comes from the Weekdays code list entry whose cisval equals the
    // number; without a connection or a match the built-in names are used.
    if (m_calendars && m_calendars->Connection()) {
        std::unique_ptr<TListCache> own;
        if (TQDMCisvalList* values = CodeListValues(CodeList::Weekdays, m_calendars->Connection(), own)) {
            for (int i = 0; i < values->Count(); ++i) {
                const TSQLItemObject& value = *values->GetItem(i);
                if (IntegerOrZero(value, QStringLiteral("cisval")) == weekday)
                    return DisplayTextOrEmpty(value, QStringLiteral("ciscap"));
            }
        }
    }
    // (weekday + 6) % 7 maps 1 to the first name and 7 to the last; a 0 also lands on the last
    // name.
    return QString::fromUtf8(names[(weekday + 6) % 7]);
}

std::pair<QColor, QColor> TFrmCalendar::ColoursOf(int colour) const
{
    // The cache is filled once, on the first call that has a connection; if the code list yields
    // no entries the lookup is tried again on the next call.
    if (m_colours.isEmpty() && m_calendars && m_calendars->Connection()) {
        std::unique_ptr<TListCache> own;
        if (TQDMCisvalList* values = CodeListValues(CodeList::Colours, m_calendars->Connection(), own)) {
            // The cache is filled from a const method, hence the const_cast; each entry maps
            // cisval to the background from valint and the text colour from the rounded valflo.
            auto& colours = const_cast<QHash<int, std::pair<QColor, QColor>>&>(m_colours);
            for (int i = 0; i < values->Count(); ++i) {
                const TSQLItemObject& value = *values->GetItem(i);
                colours.insert(IntegerOrZero(value, QStringLiteral("cisval")),
                               {ColourOfWindowsValue(IntegerOrZero(value, QStringLiteral("valint"))),
                                ColourOfWindowsValue(RoundedIntegerOrZero(value, QStringLiteral("valflo")))});
            }
        }
    }
    const auto found = m_colours.constFind(colour);
    // Colours missing from the code list draw pale blue with black text.
    if (found == m_colours.constEnd())
        return {QColor(200, 220, 255), Qt::black};
    return *found;
}

QString TFrmCalendar::CalendarName(int evical) const
{
    if (!m_calendars)
        return {};
    TKobEvicalItem* calendar = m_calendars->FindCalendar(evical);
    return calendar ? calendar->Name() : QString();
}

QString TFrmCalendar::VisibleCalendarNames() const
{
    // Selected marks a hidden calendar here, so only calendars not Selected are named, in list
    // order.
    QStringList names;
    if (m_calendars) {
        for (int i = 0; i < m_calendars->Count(); ++i) {
            TKobEvicalItem* calendar = m_calendars->GetCalendar(i);
            if (!calendar->Selected())
                names << calendar->Name();
        }
    }
    return names.join(QStringLiteral(", "));
}

// --- calendars and views -------------------------------------------------------------------------

void TFrmCalendar::RefreshCalendars()
{
    // Rebuilds the rows from the calendar list, keeping the current row when it still exists.
    const int current = grdCalendars->currentRow();
    // currentRowChanged is connected back to this method, so signals are blocked while the rows
    // are rebuilt and reselected.
    QSignalBlocker block(grdCalendars);
    grdCalendars->clear();
    if (m_calendars) {
        for (int i = 0; i < m_calendars->Count(); ++i) {
            TKobEvicalItem* calendar = m_calendars->GetCalendar(i);
            auto* row = new QListWidgetItem(calendar->Name(), grdCalendars);
            const auto [background, font] = ColoursOf(IntegerOrZero(*calendar, QStringLiteral("sysclr")));
            row->setBackground(background);
            row->setForeground(font);
            QFont struck = grdCalendars->font();
            struck.setStrikeOut(calendar->Selected());
            row->setFont(struck);
            row->setData(Qt::UserRole, calendar->Ident());
        }
    }
    // The old row is clamped into the new count: row 5 in a list of three becomes row 2, and no
    // current row (-1) becomes row 0.
    if (grdCalendars->count() > 0)
        grdCalendars->setCurrentRow(std::clamp(current, 0, grdCalendars->count() - 1));
    const int row = grdCalendars->currentRow();
    // Row i stands for calendar i, as the rows were built in list order; the action offers show
    // for a hidden calendar and hide otherwise.
    const bool hidden = m_calendars && row >= 0 && m_calendars->GetCalendar(row)->Selected();
    actVisible->setText(hidden ? Translated(QStringLiteral("caledar_b_show"), QStringLiteral("zobrazit"))
                               : Translated(QStringLiteral("caledar_b_hide"), QStringLiteral("skrýt")));
    actVisible->setEnabled(grdCalendars->count() > 0);
}

void TFrmCalendar::ToggleCalendar(int row)
{
    // Rows outside the calendar list are ignored, including -1 when no row is current.
    if (!m_calendars || row < 0 || row >= m_calendars->Count())
        return;
    TKobEvicalItem* calendar = m_calendars->GetCalendar(row);
    calendar->SetSelected(!calendar->Selected());
    RefreshCalendars();
    Refresh();
}

void TFrmCalendar::InvertCalendars()
{
    // Every calendar's hidden flag is flipped, then the list and the shown occurrences are
    // rebuilt.
    if (!m_calendars)
        return;
    for (int i = 0; i < m_calendars->Count(); ++i) {
        TKobEvicalItem* calendar = m_calendars->GetCalendar(i);
        calendar->SetSelected(!calendar->Selected());
    }
    RefreshCalendars();
    Refresh();
}

void TFrmCalendar::LoadViews()
{
    // Dropping the cached views makes Views() query the table again.
    m_views.reset();
    TKobCalvieList& views = Views();
    // The combo is rebuilt without emitting activated, so rebuilding never applies a view.
    QSignalBlocker block(ecalvie);
    ecalvie->clear();
    for (int i = 0; i < views.Count(); ++i) {
        auto* view = static_cast<TQDMParametryItem*>(views.GetItem(i));
        ecalvie->addItem(view->ParamByName(QStringLiteral("namvie"))->GetText(), view->Ident());
    }
    // A saved ident no longer among the views is replaced by the first view's ident.
    if (views.Count() > 0 && ecalvie->findData(m_calvie) < 0)
        m_calvie = views.GetItem(0)->Ident();
    ecalvie->setCurrentIndex(ecalvie->findData(m_calvie));
    // Editing needs one view and deleting needs two, so the last view cannot be deleted.
    actViewEdit->setEnabled(views.Count() > 0);
    actViewDel->setEnabled(views.Count() >= 2);
}

void TFrmCalendar::ApplyView()
{
    // Does nothing until the views are loaded; with an unknown ident it only reloads.
    if (!m_views)
        return;
    auto* view = dynamic_cast<TKobCalvieItem*>(m_views->FindById(m_calvie));
    if (!view) {
        Refresh();
        return;
    }
    // defvie counts pages from 1: 1 gives the month page, 4 the agenda; a missing value (0) gives
    // -1, clamped to the month page.
    const int page = std::clamp(ParamNumber(*view, "defvie") - 1, 0, 3);
    // The view's default calendar is taken only when it is positive and creatable.
    const int calendar = ParamNumber(*view, "newcal");
    if (calendar > 0 && CreatableCalendars().FindCalendar(calendar))
        SetDefaultCalendar(calendar);
    if (m_calendars) {
        // The view's hidden list overwrites every calendar's hidden flag, replacing toggles made
        // by hand.
        TKobCaldisList& hidden = view->GetHiddenList();
        for (int i = 0; i < m_calendars->Count(); ++i) {
            TKobEvicalItem* item = m_calendars->GetCalendar(i);
            item->SetSelected(hidden.IsHidden(item->Ident()));
        }
    }
    const double from = ParamFloat(*view, "workfr");
    const double to = ParamFloat(*view, "workto");
    // The working hours are fractions scaled to 48 rows: 0.25 gives row 12 and 0.75 row 36;
    // missing values give 0 and 0, which fail the check and show all 48 rows.
    int first = int(std::lround(from * 48));
    int last = int(std::lround(to * 48));
    if (first < 0 || last > 48 || first >= last) {
        first = 0;
        last = 48;
    }
    // The rows are set before the page changes, so the page is filled with them.
    SetVisibleRows(first, last);
    RefreshCalendars();
    // Changing the tab emits currentChanged, which runs PageChanged before this method's Refresh.
    if (page != ActivePage())
        SetActivePage(page);
    Refresh();
}

void TFrmCalendar::SetVisibleRows(int first, int last)
{
    // Kept so FillDayPlanner can set the same rows again whenever it refills a planner.
    m_firstRow = first;
    m_lastRow = last;
    cWeek->setVisibleRows(first, last);
    cDay->setVisibleRows(first, last);
}

// --- navigation ------------------------------------------------------------------------------------

int TFrmCalendar::ActivePage() const
{
    // The tab index is the page number compared with CalendarPage.
    return PC->currentIndex();
}

void TFrmCalendar::SetActivePage(int page)
{
    PC->setCurrentIndex(page);
}

void TFrmCalendar::PageChanged(int page)
{
    // What the page left behind: the month's first selected day is remembered, the week's
    // selected column becomes the current day.
    if (m_page == CalendarPage::Month)
        m_monthDay = cMonth->selection().firstDay();
    else if (m_page == CalendarPage::Week) {
        const int position = cWeek->selection().position;
        if (position >= 0 && position < 7)
            m_day = m_monday + position;
    }
    // m_page is the page being left the next time this runs.
    m_page = page;
    // The agenda starts at the month's remembered day and ends four days after the current day, so
    // the two ends may come from different pages.
    if (page == CalendarPage::Agenda) {
        m_ageFrom = m_monthDay;
        m_ageTo = m_day + 4;
        eage_fr->setDate(DateOfDay(m_ageFrom));
        eage_to->setDate(DateOfDay(m_ageTo));
        // Before SetObject's queued step has run, changing pages only updates fields and controls.
        if (m_loaded)
            SearchAgenda();
    }
    if (m_loaded) {
        GoToDate(m_day);
        ScrollToNow();
    }
}

void TFrmCalendar::GoToDate(qint64 day)
{
    // Only the month and week pages have more state to align; the day and agenda pages use m_day
    // alone.
    m_day = day;
    switch (ActivePage()) {
    case CalendarPage::Month: {
        const QDate date = DateOfDay(day);
        m_evirok = date.year();
        m_evimes = date.month();
        {
            // Blocked so setting the date does not emit monthChanged, whose handler would set the
            // fields and combos a second time.
            QSignalBlocker block(cMonth);
            cMonth->setDate(date);
        }
        eevirok->setCurrentIndex(eevirok->findData(m_evirok));
        eevimes->setCurrentIndex(eevimes->findData(m_evimes));
        break;
    }
    case CalendarPage::Week: {
        // The week is the one containing the day, starting at the day whose DayOfWeek is 1.
        m_monday = day - DayOfWeek(day) + 1;
        // The day's column is the one selected (leaving the page keeps it current).
        planner::RowSelection selection = cWeek->selection();
        // The column index is 0 to 6; for a day with DayOfWeek 4 it is 3.
        selection.position = int(day - m_monday);
        cWeek->setSelection(selection);
        break;
    }
    default:
        break;
    }
    // Refresh is coalesced, so several calls in one pass of the event loop lead to one reload.
    Refresh();
}

void TFrmCalendar::GoBack()
{
    Step(-1);
}

void TFrmCalendar::GoForward()
{
    Step(1);
}

void TFrmCalendar::Step(int direction)
{
    switch (ActivePage()) {
    case CalendarPage::Month: {
        // Months are counted from year 0 so carries fall out: year Y and month 1 stepped back give
        // Y*12 - 1, which divides to Y - 1 with remainder 11, i.e. month 12.
        const int months = m_evirok * 12 + (m_evimes - 1) + direction;
        // The planner's monthChanged is blocked because the fields and combos are set here.
        QSignalBlocker block(cMonth);
        cMonth->setYearMonth(months / 12, months % 12 + 1);
        m_evirok = months / 12;
        m_evimes = months % 12 + 1;
        eevirok->setCurrentIndex(eevirok->findData(m_evirok));
        eevimes->setCurrentIndex(eevimes->findData(m_evimes));
        break;
    }
    case CalendarPage::Week:
        // The week moves by seven days, and the current day moves with it so it stays in the same
        // column.
        m_monday += 7 * direction;
        m_day += 7 * direction;
        break;
    default:
        // Day and agenda pages move the current day by one; the agenda's own date range is not
        // changed by this.
        m_day += direction;
        break;
    }
    Refresh();
}

void TFrmCalendar::ScrollToNow()
{
    const WallTime now = CalendarNow();
    // Scrolls to a tenth of the day's seconds before now, never before midnight, so the current
    // hour shows with some earlier rows above it.
    const QTime time = QTime(0, 0).addSecs(int(std::max<qint64>(0, now.SecondOfDay() - WallTime::SecondsPerDay / 10)));
    cWeek->scrollToTime(time);
    cDay->scrollToTime(time);
}

// --- loading ---------------------------------------------------------------------------------------

void TFrmCalendar::Refresh()
{
    // One queued RefreshNow at a time: calls while one is posted do nothing, and the flag is
    // cleared just before the reload runs.
    if (m_refreshPosted)
        return;
    m_refreshPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refreshPosted = false;
            RefreshNow();
        },
        Qt::QueuedConnection);
}

void TFrmCalendar::RefreshNow()
{
    // While a dialog counted by WithDialog is open, the reload is only noted; WithDialog calls
    // Refresh again when the last dialog ends.
    if (m_dialogs > 0) {
        m_reloadWaiting = true;
        return;
    }
    m_reloadWaiting = false;
    // Errors from the search are logged and the window still emits Redrawn.
    if (ActivePage() == CalendarPage::Agenda) {
        // The agenda's rows are its search's: searched again, so a change shows at once.
        try {
            SearchAgenda();
        } catch (const std::exception& error) {
            WriteLog(QStringLiteral("SearchAgenda: ") + QString::fromUtf8(error.what()));
        }
        emit Redrawn();
        return;
    }
    // A failed reload is logged, and the planners are filled from whatever m_shown holds.
    try {
        ReloadOccurrences();
    } catch (const std::exception& error) {
        WriteLog(QStringLiteral("ReloadOccurrences: ") + QString::fromUtf8(error.what()));
    }
    FillPlanners();
    emit Redrawn();
}

std::pair<WallTime, WallTime> TFrmCalendar::ShownRange() const
{
    switch (ActivePage()) {
    case CalendarPage::Month: {
        // The month page covers MonthCells days from the first cell's day, which may fall in the
        // previous month; every range here ends at the start of the day after its last day.
        const qint64 first = planner::firstShownDayOfMonth(m_evirok, m_evimes);
        return {WallTime::FromDay(first), WallTime::FromDay(first + planner::MonthCells)};
    }
    case CalendarPage::Week:
        return {WallTime::FromDay(m_monday), WallTime::FromDay(m_monday + 7)};
    case CalendarPage::Agenda:
        return {WallTime::FromDay(m_ageFrom), WallTime::FromDay(m_ageTo + 1)};
    default:
        return {WallTime::FromDay(m_day), WallTime::FromDay(m_day + 1)};
    }
}

void TFrmCalendar::ReloadOccurrences()
{
    // The agenda loads through SearchAgenda, not here.
    if (!m_calendars || ActivePage() == CalendarPage::Agenda)
        return;
    const auto [from, to] = ShownRange();
    // The calendar list is given the same range before the occurrences are loaded.
    m_calendars->SetRangeFrom(from);
    m_calendars->SetRangeTo(to);
    WriteLog(QStringLiteral("Execute Thread: _RealoadPlanner"));
    LoadOccurrences(from, to);
}

QString TFrmCalendar::CalendarCondition(bool forOccurrences) const
{
    QStringList idents;
    if (m_calendars) {
        for (int i = 0; i < m_calendars->Count(); ++i) {
            TKobEvicalItem* calendar = m_calendars->GetCalendar(i);
            if (!calendar->Selected())
                idents << QString::number(calendar->Ident());
        }
    }
    // With no calendar collected, occurrences get no extra clause and the expansion gets "1=1", so
    // the caller's SQL stays well formed.
    if (idents.isEmpty())
        return forOccurrences ? QString() : QStringLiteral("1=1");
    // The occurrence form is appended after the range test with its own AND; the expansion form is
    // a bare clause on evical.
    return forOccurrences ? QStringLiteral(" AND calpol.evical IN (%1)").arg(idents.join(u','))
                          : QStringLiteral("evical IN (%1)").arg(idents.join(u','));
}

void TFrmCalendar::ExpandRepeating(WallTime from, WallTime to, const QString& calendarCondition)
{
    TZelDBModel* connection = m_calendars ? m_calendars->Connection() : nullptr;
    // Without a connection no repeating items are expanded.
    if (!connection)
        return;
    ExpandItemsForRange(*connection, from, to, calendarCondition);
}

void TFrmCalendar::LoadOccurrences(WallTime from, WallTime to)
{
    if (!m_calendars || !m_calendars->Connection())
        return;
    // Repeating items are expanded into the range before the query, so their occurrences are in
    // calpol when it is read.
    ExpandRepeating(from, to, CalendarCondition(false));
    const int user = CurrentUser();
    // The list is cleared and its model set before its parameters are bound.
    m_shown->ClearAll();
    m_shown->SetModel(m_calendars->Connection());
    TZelFields& params = m_shown->GetParamFields();
    // Rows overlapping the range are read: for a range from day D 0:00 to D+1 0:00 an occurrence
    // from 23:00 of D-1 to 1:00 of D is read, while one ending exactly at D 0:00 is not.
    BindTime(params, QStringLiteral("splatdo"), to);
    BindTime(params, QStringLiteral("splatod"), from);
    // The rows are found by their end (index on platdo): those ending after the start are the
    // future and the range, never the history; the start is only compared (+0 keeps its index out).
    const QString sql = QStringLiteral("SELECT calpol.*, sysclr AS color, i_subjec AS subjec, i_descpt AS descpt, i_typpla AS "
                                       "typpla FROM calpol LEFT JOIN calitm ON (calitm.ident=calitm) WHERE "
                                       "(calpol.platod+0<:splatdo AND calpol.platdo>:splatod) %1 AND %2 ORDER BY calpol.platod, "
                                       "calpol.platdo")
                            .arg(CalendarCondition(true), ReadRightsOfItems(user));
    WriteLog(QStringLiteral("Open Agenda: ") + sql);
    m_shown->LoadSQL(sql);
    WriteLog(QStringLiteral("Agenda is opened %1").arg(m_shown->Count()));
}

void TFrmCalendar::SetAgenda(qint64 fromDay, qint64 toDay, const QString& text, int filter)
{
    // Stores the agenda's range, text and filter and shows them in the controls; it does not
    // search.
    m_ageFrom = fromDay;
    m_ageTo = toDay;
    m_ageText = text;
    m_typkon = filter;
    eage_fr->setDate(DateOfDay(fromDay));
    eage_to->setDate(DateOfDay(toDay));
    eagetxt->setText(text);
    etypkon->setCurrentIndex(etypkon->findData(filter));
}

void TFrmCalendar::SearchAgenda()
{
    if (!m_calendars || !m_calendars->Connection())
        return;
    // The range, text and filter are read from the controls, so edits count even when no search
    // button was pressed.
    m_ageFrom = DayOfDate(eage_fr->date());
    m_ageTo = DayOfDate(eage_to->date());
    m_ageText = eagetxt->text();
    m_typkon = etypkon->currentData().toInt();
    const WallTime from = WallTime::FromDay(m_ageFrom);
    // The last day chosen is searched whole.
    const WallTime to = WallTime::FromDay(m_ageTo + 1);
    // The range is expanded first: an occurrence not made yet is found as well.
    ExpandRepeating(from, to, CalendarCondition(false));
    QString kind;
    // The Open filter keeps rows with endoff 0 or NULL, Done keeps endoff 2, and any other filter
    // adds no clause.
    if (m_typkon == AgendaFilter::Open)
        kind = QStringLiteral(" AND (endoff=0 OR endoff IS NULL)");
    else if (m_typkon == AgendaFilter::Done)
        kind = QStringLiteral(" AND endoff=2 ");
    const int user = CurrentUser();
    m_shown->ClearAll();
    m_shown->SetModel(m_calendars->Connection());
    TZelFields& params = m_shown->GetParamFields();
    BindTime(params, QStringLiteral("sage_to"), to);
    BindTime(params, QStringLiteral("sage_fr"), from);
    // Unlike the planners, an occurrence ending exactly at the start of the first day is included
    // (platdo >= start).
    m_shown->LoadSQL(QStringLiteral("SELECT calpol.*, sysclr AS color, i_subjec AS subjec, i_descpt AS descpt, i_typpla AS "
                                    "typpla FROM calpol LEFT JOIN calitm ON (calitm.ident=calitm) WHERE "
                                    "(calpol.platod+0<:sage_to AND calpol.platdo>=:sage_fr) %1 %2 AND %3 ORDER BY "
                                    "calpol.platod, calpol.platdo")
                         .arg(kind, CalendarCondition(true), ReadRightsOfItems(user)));
    // The text is matched here, case-insensitively, in whatever script it is written.
    const QString needle = m_ageText.toLower();
    // An empty search text keeps every row the query returned.
    if (!needle.isEmpty()) {
        // Rows are removed from the end backwards so a deletion never shifts a row not yet tested.
        for (int i = m_shown->Count() - 1; i >= 0; --i) {
            auto* row = static_cast<TKobCalpolShowItem*>(m_shown->GetItem(i));
            if (!row->Subject.toLower().contains(needle) && !row->Description.toLower().contains(needle))
                m_shown->DeleteItem(i);
        }
        m_shown->ClearDeleted(); // rows left out of the view, not rows to delete
    }
    FillAgendaGrid();
}

// --- drawing ---------------------------------------------------------------------------------------

planner::PlannerItem TFrmCalendar::ItemOf(TKobCalpolShowItem& occurrence, bool weekPage) const
{
    // A missing start or end becomes a default WallTime's seconds.
    planner::PlannerItem item;
    item.from = occurrence.From().value_or(WallTime()).Seconds();
    item.to = occurrence.To().value_or(WallTime()).Seconds();
    item.caption = occurrence.Subject;
    item.text = occurrence.Description;
    const auto [background, font] = ColoursOf(occurrence.Color);
    item.color = background;
    item.bandColor = background;
    item.fontColor = font;
    const int lesson = IntegerOrZero(occurrence, QStringLiteral("lesson"));
    // Lessons 2 and 4 draw red with white text, unless the done state below replaces the colour.
    if (lesson == 2 || lesson == 4) {
        item.color = QColor(255, 0, 0);
        item.fontColor = Qt::white;
    }
    // Done occurrences draw light grey on the week page and in the button colour elsewhere, with
    // black text.
    if (occurrence.IsDone()) {
        item.color = weekPage ? QColor(196, 196, 196) : QApplication::palette().color(QPalette::Button);
        item.fontColor = Qt::black;
    }
    // The tag carries the occurrence's ident; SelectedOccurrence maps a selected item back to its
    // row through it.
    item.tag = occurrence.Ident();
    return item;
}

void TFrmCalendar::FillDayPlanner(planner::DayPlanner& planner, qint64 firstDay, int positions)
{
    // Colours, items and visible rows are reset each time, so a planner shows only what m_shown
    // holds now.
    planner.setStartDate(DateOfDay(firstDay));
    planner.clearCellColors(Qt::white);
    planner.clearItems();
    planner.setVisibleRows(m_firstRow, m_lastRow);
    QList<planner::PlannerItem> items;
    const bool week = positions == 7;
    for (int i = 0; i < m_shown->Count(); ++i) {
        auto& occurrence = *static_cast<TKobCalpolShowItem*>(m_shown->GetItem(i));
        planner::PlannerItem item = ItemOf(occurrence, week);
        // Kind 3 becomes a busy band: its cells are tinted, with 30 % of the calendar colour kept,
        // instead of adding an item.
        if (occurrence.Kind == 3) {
            // A busy band: its rows painted in its colour, lightened, instead of an item.
            const QColor band = Lightened(ColoursOf(occurrence.Color).first, 30);
            // dayPieces splits the span by day within the shown days; a band from 22:00 of the
            // first day to 2:00 of the next gives two pieces, coloured in columns 0 and 1.
            for (const planner::DayPiece& piece :
                 planner::dayPieces({item.from, item.to}, firstDay, firstDay + positions - 1)) {
                for (int row = piece.beginRow; row < piece.endRow; ++row)
                    planner.setCellColor(int(piece.day - firstDay), row, band);
            }
            continue;
        }
        items << item;
    }
    // Bands never reach setItems, so they cannot be selected, edited or deleted through the
    // planner.
    planner.setItems(items);
}

void TFrmCalendar::FillMonth()
{
    QList<planner::PlannerItem> items;
    for (int i = 0; i < m_shown->Count(); ++i) {
        auto& occurrence = *static_cast<TKobCalpolShowItem*>(m_shown->GetItem(i));
        // Busy bands (kind 3) are left out of the month page.
        if (occurrence.Kind != 3)
            items << ItemOf(occurrence, false);
    }
    cMonth->setItems(items);
}

QString TFrmCalendar::MonthCaption(int month) const
{
    // The month's caption as shown in the months combo; a month not in the combo gives an empty
    // text.
    return eevimes->itemText(eevimes->findData(month));
}

QString TFrmCalendar::WeekText() const
{
    // Week caption for the week print, e.g. "týden 12" with the ISO week of the week's first day.
    return Translated(QStringLiteral("caledar_full_week"), QStringLiteral("týden")) +
           QStringLiteral(" %1").arg(IsoWeekOfYear(m_monday).week);
}

QString TFrmCalendar::DayText() const
{
    // Day caption such as "weekday, 5.3.yyyy [týden 10]", the weekday named by WeekdayCaption.
    return QStringLiteral("%1, %2 [%3 %4]")
        .arg(DayName(m_day, [this](int weekday) { return WeekdayCaption(weekday); }), DateText(m_day),
             Translated(QStringLiteral("caledar_week"), QStringLiteral("týden")))
        .arg(IsoWeekOfYear(m_day).week);
}

void TFrmCalendar::FillPlanners()
{
    WriteLog(QStringLiteral("Refresh Planner start"));
    switch (ActivePage()) {
    case CalendarPage::Month:
        FillMonth();
        break;
    case CalendarPage::Week:
        // Each column's header is the weekday's caption and, on a second line, its date.
        for (int i = 0; i < 7; ++i)
            cWeek->setPositionCaption(i, WeekdayCaption(i + 1) + u'\n' + DateText(m_monday + i));
        lWeek->setText(Translated(QStringLiteral("caledar_week"), QStringLiteral("týden")) +
                       QStringLiteral(" %1").arg(IsoWeekOfYear(m_monday).week));
        FillDayPlanner(*cWeek, m_monday, 7);
        break;
    case CalendarPage::Day:
        lDay->setText(DayText());
        FillDayPlanner(*cDay, m_day, 1);
        break;
    default:
        FillAgendaGrid();
        break;
    }
    WriteLog(QStringLiteral("Refresh Planner exit"));
}

void TFrmCalendar::FillAgendaGrid()
{
    // The row count is set first; every cell is then replaced by a new item.
    GrdAgenda->setRowCount(m_shown->Count());
    for (int i = 0; i < m_shown->Count(); ++i) {
        auto& occurrence = *static_cast<TKobCalpolShowItem*>(m_shown->GetItem(i));
        const QStringList texts{CalendarName(IntegerOrZero(occurrence, QStringLiteral("evical"))),
                                DateTimeText(occurrence.From()), DateTimeText(occurrence.To()), occurrence.Subject,
                                occurrence.Description};
        auto [background, font] = ColoursOf(occurrence.Color);
        // Done occurrences draw in the button colour with black text, as on the planners.
        if (occurrence.IsDone()) {
            background = QApplication::palette().color(QPalette::Button);
            font = Qt::black;
        }
        for (int column = 0; column < texts.size(); ++column) {
            auto* cell = new QTableWidgetItem(texts[column]);
            cell->setBackground(background);
            cell->setForeground(font);
            // Every cell holds the ident, but SelectedOccurrence reads the first column's cell.
            cell->setData(Qt::UserRole, occurrence.Ident());
            GrdAgenda->setItem(i, column, cell);
        }
    }
    // The first row is the chosen one until the user chooses another.
    if (m_shown->Count() > 0 && GrdAgenda->currentRow() < 0)
        GrdAgenda->setCurrentCell(0, 0);
}

TKobCalpolShowItem* TFrmCalendar::SelectedOccurrence() const
{
    int ident = 0;
    switch (ActivePage()) {
    case CalendarPage::Month:
        if (cMonth->selectedItem() >= 0)
            ident = int(cMonth->items().at(cMonth->selectedItem()).tag);
        break;
    case CalendarPage::Week:
        if (cWeek->selectedItem() >= 0)
            ident = int(cWeek->items().at(cWeek->selectedItem()).tag);
        break;
    case CalendarPage::Day:
        if (cDay->selectedItem() >= 0)
            ident = int(cDay->items().at(cDay->selectedItem()).tag);
        break;
    default:
        if (GrdAgenda->currentRow() >= 0 && GrdAgenda->item(GrdAgenda->currentRow(), 0))
            ident = GrdAgenda->item(GrdAgenda->currentRow(), 0)->data(Qt::UserRole).toInt();
        break;
    }
    // Null when nothing is selected or the ident is no longer among the rows shown.
    return ident > 0 ? static_cast<TKobCalpolShowItem*>(m_shown->FindById(ident)) : nullptr;
}

// --- timers and jobs -------------------------------------------------------------------------------

void TFrmCalendar::PlanSoon(int seconds)
{
    // QTimer::start with an interval also replaces the timer's interval, until RunTasksJob
    // restarts it with ten minutes.
    TTasksRefresh->start(seconds * 1000);
}

void TFrmCalendar::RunTasksJob()
{
    // Both timers stop while the job is queued; the job gets a copy of the creatable calendars'
    // idents, so it reads no widget state on its own thread.
    TTasksRefresh->stop();
    TRefresh->stop();
    QList<int> calendars;
    TKobEvicalCreateList& creatable = CreatableCalendars();
    for (int i = 0; i < creatable.Count(); ++i)
        calendars << creatable.GetCalendar(i)->Ident();
    WriteLog(QStringLiteral("Execute Thread: _MakeTasks"));
    try {
        QPointer<TFrmCalendar> self(this);
        m_spooler->SpoolJob(
            1, std::any(),
            [self, calendars, busy = &m_planning](std::any&) {
                // The flag lives as long as the window, and the window's spooler ends before it.
                if (busy->exchange(true)) {
                    WriteLog(QStringLiteral("Currently in task progress"));
                    return;
                }
                WriteLog(QStringLiteral("make tasks"));
                try {
                    MakeTasksJob(calendars);
                } catch (...) {
                    busy->store(false);
                    throw;
                }
                busy->store(false);
                WriteLog(QStringLiteral("make tasks finished"));
            },
            {});
    } catch (const std::exception& error) {
        WriteLog(QStringLiteral("Except Thread: _MakeTasks ") + QString::fromUtf8(error.what()));
    }
    WriteLog(QStringLiteral("Finally Thread: _MakeTasks"));
    // The next task job is ten minutes away, and a redraw follows two seconds from now.
    TTasksRefresh->start(kTasksInterval);
    TRefresh->start();
}

void TFrmCalendar::actMakeTaskExecute()
{
    // The task job is queued one second from now.
    PlanSoon(1);
}

void TFrmCalendar::actAlertExecute()
{
    CheckAlerts();
}

void TFrmCalendar::CheckAlerts()
{
    // After the first check the timer repeats every five minutes; a check started from the menu
    // also sets this interval.
    tmrAlert->setInterval(kAlertInterval);
    // Alerts are checked only when the setting "show_alerts" is exactly "true".
    if (!CurrentAppContext() || App().GetSetting(QStringLiteral("show_alerts")) != QStringLiteral("true"))
        return;
    // The due-alert window acting on its rows (perhaps waiting in a dialog it opened) keeps them
    // until it is done: the check follows then.
    if (m_alertWindow && m_alertWindow->Acting()) {
        m_alertCheckWaiting = true;
        return;
    }
    m_alertCheckWaiting = false;
    // The old window is disconnected and closed, and the old list dropped, before a new check
    // starts.
    if (m_alertWindow) {
        disconnect(m_alertWindow, nullptr, this, nullptr);
        m_alertWindow->close();
    }
    m_alerts.reset();
    const int user = CurrentUser();
    // Each check fills a list of its own, which reaches the window with the check's completion:
    // two checks under way never share one.
    auto result = std::make_shared<std::shared_ptr<TKobCalmsgAlertList>>();
    QPointer<TFrmCalendar> self(this);
    m_spooler->SpoolJob(
        1, std::any(),
        [result, user](std::any&) {
            // Its own connection, opened and closed on the thread that runs the job.
            WriteLog(QStringLiteral("START _CheckAlerts"));
            std::unique_ptr<TZelDBModel> connection = App().NewConnection();
            WriteLog(QStringLiteral("CONNECTED _CheckAlerts"));
            // Records of this thread read definitions and code lists of its own, on its connection.
            const TThreadParamServices services;
            // The list becomes shared because it is handed from the job to this window and from
            // there to the alert window.
            auto alerts = std::shared_ptr<TKobCalmsgAlertList>(NewSQLObject<TKobCalmsgAlertList>().release());
            alerts->SetModel(connection.get());
            // What falls due goes by real time: now as an instant (the wall clock shows the hour an
            // autumn change repeats twice).
            TKobCalmsgAlertList::ExpandForCheck(*connection, CalendarNow());
            alerts->LoadDue(user, CalendarInstant());
            WriteLog(QStringLiteral("DISCONNECTING _CheckAlerts %1/%2").arg(alerts->ShownCount()).arg(alerts->Count()));
            // The list is detached from the job's connection before that connection is destroyed;
            // ShowAlertBalloons attaches the window's connection.
            alerts->SetModel(nullptr);
            connection.reset();
            WriteLog(QStringLiteral("DISCONNECT _CheckAlerts"));
            *result = std::move(alerts);
        },
        [self, result](TSpooledThread*) {
            // The completion handler posts to the application object so the result is handled on
            // the GUI thread, and only while this window exists.
            QMetaObject::invokeMethod(
                qApp,
                [self, result] {
                    if (self && *result)
                        self->ShowAlertBalloons(*result);
                },
                Qt::QueuedConnection);
        });
}

void TFrmCalendar::ShowAlertBalloons(std::shared_ptr<TKobCalmsgAlertList> alerts)
{
    WriteLog(QStringLiteral("SHOWING _CheckAlerts BALLONS"));
    if (!alerts)
        return;
    // The rows from the job get the window's connection before any action uses them.
    if (m_calendars)
        alerts->SetModel(m_calendars->Connection());
    // The window holds the list it acts on; this one replaces the window's own only afterwards.
    m_alerts = std::move(alerts);
    WriteLog(QStringLiteral("STOP _CheckAlerts"));
    // Every check offers what is due until the user has handled it in the due-alert window.
    if (m_alerts->SoundFlag())
        Ui().PlaySound(skLock);
    // A list with its sound flag has already played the lock sound; otherwise a knock follows the
    // balloon.
    if (m_alerts->ShownCount() > 0) {
        Ui().ShowBalloon(biWarning, QStringLiteral("Office Calendar"), m_alerts->GetAlertText(CurrentUser()));
        // The balloon's click handler is replaced on every check and opens the alert window only
        // while this window exists.
        if (TNotifyIcon* icon = GlobalNotifyIcon())
            icon->OnBalloonClick = [self = QPointer<TFrmCalendar>(this)] {
                if (self)
                    self->OpenAlertWindow();
            };
        if (!m_alerts->SoundFlag())
            Ui().PlaySound(skKnock);
    }
    // The planners reload after each check.
    Refresh();
}

void TFrmCalendar::OpenAlertWindow()
{
    // Does nothing until a check has produced a list.
    if (!m_alerts)
        return;
    if (!m_alertWindow) {
        // Created once, with this window's top-level window as parent, and then reused.
        m_alertWindow = new TFrmListCallst(window());
        connect(m_alertWindow, &TFrmListCallst::Closed, this, [this] { Refresh(); });
        connect(m_alertWindow, &TFrmListCallst::ActionEnded, this, [this] {
            if (m_alertCheckWaiting)
                QMetaObject::invokeMethod(this, [this] { CheckAlerts(); }, Qt::QueuedConnection);
        });
        // Opening a row's occurrence counts as a dialog, so reloads wait until it is closed.
        m_alertWindow->OpenItem = [this](TKobCalmsgAlertItem& row) {
            bool ok = false;
            WithDialog([&] { ok = OpenAlertOccurrence(row); });
            return ok;
        };
    }
    // A window acting on its rows keeps them; it comes to the front.
    if (!m_alertWindow->Acting() && m_alertWindow->List() != m_alerts.get())
        m_alertWindow->SetList(m_alerts);
    m_alertWindow->show();
    m_alertWindow->raise();
    m_alertWindow->activateWindow();
}

void TFrmCalendar::WithDialog(const std::function<void()>& dialog)
{
    // Counts nested dialogs; when the count drops back to 0 after a reload was held back, one
    // Refresh runs, also when the dialog throws, and the exception is then passed on.
    ++m_dialogs;
    try {
        dialog();
    } catch (...) {
        --m_dialogs;
        if (m_dialogs == 0 && m_reloadWaiting)
            Refresh();
        throw;
    }
    --m_dialogs;
    if (m_dialogs == 0 && m_reloadWaiting)
        Refresh();
}

} // namespace beacon
