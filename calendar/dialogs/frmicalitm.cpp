/*
 * The event dialog for calendar items, and the edit of one occurrence of a series. TFrmiCalitm
 * builds its pages (main, map, recurrence, messages) around the inherited sheets and binds the
 * controls to the item's parameters in SetItem. It splits the item's `platod`/`platdo` timestamps
 * into separate date and time-of-day fields in `m_parts` and writes every edit of those parts back
 * into the item. OK runs CheckEntries before the inherited OK. EditOccurrence reloads the stored
 * row, edits a copy carrying the occurrence's values in an item dialog, asks TFrmiCalitmChose for
 * the scope of a repeating item, and applies the change in one bracket.
 */
#include "calendar/dialogs/frmicalitm.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "calendar/dialogs/calendardialogs.h"
#include "calendar/engine/timetexts.h"
#include "calendar/records/brackets.h"
#include "calendar/records/calendars.h"
#include "calendar/records/occurrences.h"
#include "calendar/records/reminders.h"
#include "definitions/codelists.h"
#include "linker/objectlinker.h"
#include "records/listcache.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/paramcontrols.h"
#include "shell/controls/paramsgrid.h"
#include "shell/gps/gpsbrowser.h"
#include "base/uiservices.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace beacon {

namespace {

// Names of the four split date/time fields in `m_parts`. DateTimePartChanged compares against them
// to tell a start part from an end part.
const QString kDplatod = QStringLiteral("dplatod");
const QString kTplatod = QStringLiteral("tplatod");
const QString kDplatdo = QStringLiteral("dplatdo");
const QString kTplatdo = QStringLiteral("tplatdo");

// One print callback, made on first use and shared by every dialog. SetCalendarItemPrint replaces
// it; while it is empty, SetItem hides both print actions and the print handlers do nothing.
TCalendarItemPrint& ItemPrint()
{
    static TCalendarItemPrint print;
    return print;
}

// Value field of the named parameter, or null when the record has no parameter of that name.
TZelField* ParamValue(TQDMParametryItem& record, const char* name)
{
    TQDMparamsItem* param = record.ParamByName(QString::fromLatin1(name));
    return param ? param->GetValueField() : nullptr;
}

// Sets the object name and returns the same pointer, so a control can be named inside the
// constructor's initializer list.
template <class Control>
Control* Named(Control* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

} // namespace

// Replaces the shared callback for all dialogs, including those already open, because each call
// reads ItemPrint() afresh.
void SetCalendarItemPrint(TCalendarItemPrint print)
{
    ItemPrint() = std::move(print);
}

// Whole days are counted only for a non-negative length; the rest is rounded to a half hour before
// TimeText formats it. For example, 93600 s with SecondsPerDay at 86400 gives days 1 and rest
// 7200, so the "den" form is used. A negative length keeps days at 0, and all of it goes to the
// hours text.
QString DurationText(qint64 lengthSeconds)
{
    const qint64 days = lengthSeconds >= 0 ? lengthSeconds / WallTime::SecondsPerDay : 0;
    const qint64 rest = RoundToHalfHour(WallTime::FromSeconds(lengthSeconds - days * WallTime::SecondsPerDay)).Seconds();
    const QString hours = TimeText(rest);
    // The text form is chosen by the day count: 0, 1, 2, or any other count.
    switch (days) {
    case 0:
        return CalendarText("duration_0_days", "%s hodin").replace(QLatin1String("%s"), hours);
    case 1:
        return CalendarText("duration_1_days", "%d den, %s hodin").replace(QLatin1String("%d"), QString::number(days)).replace(QLatin1String("%s"), hours);
    case 2:
        return CalendarText("duration_2_days", "%d dny, %s hodin").replace(QLatin1String("%d"), QString::number(days)).replace(QLatin1String("%s"), hours);
    default:
        return CalendarText("duration_more_days", "%d dnů, %s hodin").replace(QLatin1String("%d"), QString::number(days)).replace(QLatin1String("%s"), hours);
    }
}

// --- TFrmiCalitm ---------------------------------------------------------------------------------

TFrmiCalitm::TFrmiCalitm(QWidget* parent)
    : TFrmiparamsSheets(QStringLiteral("FrmiCalitm"), QSize(604, 480), parent)
    , tsMapa(Named(new QWidget, "tsMapa"))
    , tsOpakovani(Named(new QWidget, "tsOpakovani"))
    , tsZpravy(Named(new QWidget, "tsZpravy"))
    , eCalendar(Named(new TQDMApplsComboBox(tsMain), "eCalendar"))
    , esubjec(Named(new TQDMEdit(tsMain), "esubjec"))
    , ewheris(Named(new TQDMEdit(tsMain), "ewheris"))
    , estazan(Named(new TQDMComboBox(tsMain), "estazan"))
    , edescpt(Named(new TQdmMemo(tsMain), "edescpt"))
    , edplatod(Named(new TQDMDateEdit(tsMain), "dplatod"))
    , etplatod(Named(new TPelComboBox(tsMain), "tplatod"))
    , edplatdo(Named(new TQDMDateEdit(tsMain), "dplatdo"))
    , etplatdo(Named(new TPelComboBox(tsMain), "tplatdo"))
    , eDurati(Named(new QLabel(tsMain), "eDurati"))
    , ereptyp(Named(new TQDMComboBox(tsOpakovani), "ereptyp"))
    , erepper(Named(new TQDMEdit(tsOpakovani), "erepper"))
    , erepend(Named(new TQDMDateEdit(tsOpakovani), "erepend"))
    , etyppla(Named(new TQDMComboBox(tsOpakovani), "etyppla"))
    , nperiods(Named(new QStackedWidget(tsOpakovani), "nperiods"))
    , GrdCalmsg(Named(new TTvEventGrid(tsZpravy), "GrdCalmsg"))
{
    setWindowTitle(QStringLiteral("Úloha"));
    setMinimumHeight(480);
    // The parts start at "0", meaning no value. Each change of a part runs DateTimePartChanged,
    // which writes the joined value back into the item and refreshes the duration.
    m_parts.AddField(kDplatod, zft_date, QStringLiteral("0"));
    m_parts.AddField(kTplatod, zft_float, QStringLiteral("0"));
    m_parts.AddField(kDplatdo, zft_date, QStringLiteral("0"));
    m_parts.AddField(kTplatdo, zft_float, QStringLiteral("0"));
    for (const QString& name : {kDplatod, kTplatod, kDplatdo, kTplatdo})
        m_parts.FindField(name)->SetOnRecordChange([this](TZelField& field) { DateTimePartChanged(field); });
    etplatod->Rounded = 4;
    etplatdo->Rounded = 4;

    // Pages in order: main, files, map, recurrence, tasks (hidden), security, messages.
    PC->insertTab(PC->indexOf(tsFiles) + 1, tsMapa, QStringLiteral("&Mapa"));
    // The recurrence page is placed directly after the map page, so the two sit after the files
    // page in this order.
    PC->insertTab(PC->indexOf(tsMapa) + 1, tsOpakovani, QStringLiteral("&Opakování"));
    PC->addTab(tsZpravy, QStringLiteral("Z&právy"));
    // Each switch of tab goes through ShowSheet, which builds the map browser on first use and
    // reloads the reminders grid.
    connect(PC, &QTabWidget::currentChanged, this, [this](int index) { ShowSheet(PC->widget(index)); });

    // Main page.
    auto* main = new QGridLayout(tsMain);
    int row = 0;
    // Puts the label in column 0 and the control in columns 1 to `span`, then moves to the next
    // row.
    const auto line = [&](const QString& caption, QWidget* control, int span = 3) {
        main->addWidget(new QLabel(caption, tsMain), row, 0, Qt::AlignTop);
        main->addWidget(control, row, 1, 1, span);
        ++row;
    };
    line(QStringLiteral("Kalendář:"), eCalendar);
    line(QStringLiteral("Předmět:"), esubjec);
    line(QStringLiteral("Místo:"), ewheris);
    line(QStringLiteral("Stav:"), estazan);
    line(QStringLiteral("Podrobný popis:"), edescpt);
    // The description row, the last one added so far, takes any extra height.
    main->setRowStretch(row - 1, 1);
    main->addWidget(new QLabel(QStringLiteral("Od:"), tsMain), row, 0);
    main->addWidget(edplatod, row, 1);
    main->addWidget(etplatod, row, 2);
    ++row;
    main->addWidget(new QLabel(QStringLiteral("Do:"), tsMain), row, 0);
    main->addWidget(edplatdo, row, 1);
    main->addWidget(etplatdo, row, 2);
    ++row;
    line(QStringLiteral("Trvání:"), eDurati);
    // Column 3 takes the spare width, so the date and time controls in columns 1 and 2 keep their
    // own size.
    main->setColumnStretch(3, 1);
    eCalendar->ShowedField = QStringLiteral("nazkal");
    eCalendar->SetListFieldName(QStringLiteral("nazkal"));

    // Map page: the browser is made when the page is first shown.
    m_mapLayout = new QVBoxLayout(tsMapa);
    m_mapLayout->setContentsMargins(0, 0, 0, 0);

    // Recurrence page.
    auto* repeat = new QVBoxLayout(tsOpakovani);
    auto* repeatForm = new QFormLayout;
    repeatForm->addRow(QStringLiteral("Opakování:"), ereptyp);
    repeatForm->addRow(QStringLiteral("Perioda:"), erepper);
    // The item keeps the first day without an occurrence; the user sees and types the series'
    // last day, which still has its occurrence.
    erepend->SetShowsLastDay(true);
    repeatForm->addRow(QStringLiteral("Ukončit opakování:"), erepend);
    repeatForm->addRow(QStringLiteral("Druh záznamu:"), etyppla);
    repeat->addLayout(repeatForm);
    // The stack's pages are 0 for the hint, 1 for the weekdays and 2 for the month choices;
    // ShowPeriodPage picks them by these indices.
    repeat->addWidget(nperiods, 1);
    auto* hint = new QLabel(QStringLiteral("perioda opakování označuje jak často se bude událost opakovat"));
    hint->setObjectName(QStringLiteral("phint"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    nperiods->addWidget(hint);
    auto* pweek = Named(new QWidget, "pweek");
    auto* week = new QGridLayout(pweek);
    // Each box owns one bit of `repdet` (Monday is bit 2 … Saturday is bit 7, Sunday is bit 1).
    // The grid fills four rows per column, so Monday to Thursday go in column 0 and Friday to
    // Sunday in column 1.
    const std::pair<const char*, int> days[] = {{"pondělí", 2}, {"úterý", 3}, {"středa", 4}, {"čtvrtek", 5},
                                                {"pátek", 6},   {"sobota", 7}, {"neděle", 1}};
    int index = 0;
    for (const auto& [caption, bit] : days) {
        auto* box = new TTvBitCheckBox(QString::fromUtf8(caption), pweek);
        box->setObjectName(QStringLiteral("cbDay%1").arg(bit));
        box->Bit = bit;
        week->addWidget(box, index % 4, index / 4);
        DayBoxes.push_back(box);
        ++index;
    }
    week->setRowStretch(4, 1);
    nperiods->addWidget(pweek);
    auto* pmonth = Named(new QWidget, "pmonth");
    auto* month = new QVBoxLayout(pmonth);
    // The month choices are further bits of the same `repdet` field that the weekday boxes use.
    const std::pair<const char*, int> months[] = {{"den v pořadí od začátku měsíce", 10}, {"den v týdnu od začátku měsíce", 11}};
    for (const auto& [caption, bit] : months) {
        auto* box = new TTvBitCheckBox(QString::fromUtf8(caption), pmonth);
        box->setObjectName(QStringLiteral("cbMonth%1").arg(bit));
        box->Bit = bit;
        month->addWidget(box);
        MonthBoxes.push_back(box);
    }
    month->addStretch(1);
    nperiods->addWidget(pmonth);

    // Messages page.
    HdrCalmsg.SetReadOnly(true);
    actAddCalmsg = AddFormAction("actAddCalmsg", QStringLiteral("přidat..."), QKeySequence(), Qt::WidgetWithChildrenShortcut);
    actEdiCalmsg = AddFormAction("actEdiCalmsg", QStringLiteral("upravit..."), QKeySequence(), Qt::WidgetWithChildrenShortcut);
    actDelCalmsg = AddFormAction("actDelCalmsg", QStringLiteral("odstranit..."), QKeySequence(), Qt::WidgetWithChildrenShortcut);
    connect(actAddCalmsg, &QAction::triggered, this, &TFrmiCalitm::actAddCalmsgExecute);
    connect(actEdiCalmsg, &QAction::triggered, this, &TFrmiCalitm::actEdiCalmsgExecute);
    connect(actDelCalmsg, &QAction::triggered, this, &TFrmiCalitm::actDelCalmsgExecute);
    auto* messages = new QVBoxLayout(tsZpravy);
    messages->addWidget(GrdCalmsg, 1);
    auto* messageButtons = new QHBoxLayout;
    for (QAction* action : {actAddCalmsg, actEdiCalmsg, actDelCalmsg}) {
        auto* button = new QPushButton(action->text(), tsZpravy);
        // The button name is "b" plus the action name without "act", so "actAddCalmsg" gives
        // "bAddCalmsg".
        button->setObjectName(QStringLiteral("b") + action->objectName().mid(3));
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        messageButtons->addWidget(button);
    }
    messageButtons->addStretch(1);
    messages->addLayout(messageButtons);
    GrdCalmsg->OnDblClick = [this](int) { actEdiCalmsgExecute(); };
    // Grid rows 1 to Count map to reminders 0 to Count−1; any other row is left unfilled. Only
    // text headers receive a value.
    GrdCalmsg->OnGetCellData = [this](int, int row, TTvGrdHdr& header) {
        TKobCalitmItem* item = GetCalitm();
        if (!item || row < 1 || row > item->GetAlertList().Count())
            return;
        if (auto* textual = dynamic_cast<TTvGrdTextHdr*>(&header))
            textual->Value = m_texts.CellText(*item->GetAlertList().GetReminder(row - 1), header.FieldName());
    };

    // "Další funkce...": the map search and the prints.
    bAkce->show();
    // Clears the inherited "more functions" menu; it then holds only the map search and the two
    // prints.
    pmAkce->clear();
    actGPSLOC = pmAkce->addAction(QStringLiteral("Najít na mapě..."), this, &TFrmiCalitm::actGPSLOCExecute);
    actGPSLOC->setObjectName(QStringLiteral("actGPSLOC"));
    actPrnTask = pmAkce->addAction(QStringLiteral("Tisk události"), this, &TFrmiCalitm::actPrnTaskExecute);
    actPrnTask->setObjectName(QStringLiteral("actPrnTask"));
    actPrnTaskOutMap = pmAkce->addAction(QStringLiteral("Tisk události bez mapy"), this, &TFrmiCalitm::actPrnTaskOutMapExecute);
    actPrnTaskOutMap->setObjectName(QStringLiteral("actPrnTaskOutMap"));

    // OK is routed through OkRequested, so the bound controls are committed and CheckEntries runs
    // before the inherited OK closes the dialog.
    disconnect(actOK, &QAction::triggered, this, &TFrmItemButtons::actOKExecute);
    connect(actOK, &QAction::triggered, this, &TFrmiCalitm::OkRequested);
    PC->setCurrentWidget(tsMain);
    esubjec->setFocus();
}

// Clears the item's callback so that a later date change of the item cannot call into a destroyed
// dialog.
TFrmiCalitm::~TFrmiCalitm()
{
    if (TKobCalitmItem* item = GetCalitm())
        item->OnDateChange = {};
}

// Null both when no item is set and when the item is not a calendar item.
TKobCalitmItem* TFrmiCalitm::GetCalitm() const
{
    return dynamic_cast<TKobCalitmItem*>(Item());
}

// The inherited grids plus the messages header, so its captions are translated too.
std::vector<TTvGrdHdrList*> TFrmiCalitm::TranslatedGrids() const
{
    std::vector<TTvGrdHdrList*> grids = TFrmiparamsSheets::TranslatedGrids();
    grids.push_back(const_cast<TTvGrdHdrList*>(&HdrCalmsg));
    return grids;
}

// Besides the main page, this binds the recurrence page's controls; `repend` goes through
// Setparams so that the control shows the last day of the series.
void TFrmiCalitm::FillMainSheet(TQDMParametryItem& record)
{
    esubjec->SetParam(record.ParamByName(QStringLiteral("subjec")));
    ewheris->SetParam(record.ParamByName(QStringLiteral("wheris")));
    estazan->SetParam(record.ParamByName(QStringLiteral("stazan")));
    edescpt->SetParam(record.ParamByName(QStringLiteral("descpt")));
    ereptyp->SetParam(record.ParamByName(QStringLiteral("reptyp")));
    erepper->SetParam(record.ParamByName(QStringLiteral("repper")));
    erepend->Setparams(record.ParamByName(QStringLiteral("repend")));
    etyppla->SetParam(record.ParamByName(QStringLiteral("typpla")));
}

// The inherited SetItem runs first; a non-calendar item is refused with logic_error. Code-list and
// calendar-list failures are shown to the user and do not stop the binding.
void TFrmiCalitm::SetItem(TSQLItemObject* item)
{
    TFrmiparamsSheets::SetItem(item);
    TKobCalitmItem* record = GetCalitm();
    if (!record)
        throw std::logic_error("the event dialog shows calendar items");
    PC->setTabVisible(PC->indexOf(tsUkoly), false);
    actPrnTask->setVisible(static_cast<bool>(ItemPrint()));
    actPrnTaskOutMap->setVisible(static_cast<bool>(ItemPrint()));
    RunShowingError([&] {
        TQDMCisvalList* times = CodeListValues(CodeList::TimesOfDay, record->Connection(), m_own);
        // Both time combos list the times of day from the same code list, showing `ciscap` and
        // storing `valflo`.
        etplatod->Bind(times, QStringLiteral("ciscap"), QStringLiteral("valflo"), nullptr);
        etplatdo->Bind(times, QStringLiteral("ciscap"), QStringLiteral("valflo"), nullptr);
        m_texts.Load(record->Connection());
    });
    // Keeps the split fields in step when the item's dates change outside these controls.
    record->OnDateChange = [this](TKobCalitmItem&) { SplitDates(); };
    SplitDates();
    TZelField* details = ParamValue(*record, "repdet");
    // Every weekday and month box edits the same `repdet` field, each through its own bit.
    for (TTvBitCheckBox* box : DayBoxes)
        box->SetField(details);
    for (TTvBitCheckBox* box : MonthBoxes)
        box->SetField(details);
    eCalendar->SetField(record->FieldByName(QStringLiteral("evical")));
    RunShowingError([&] { eCalendar->SetParametry(&GetCreateCalendars()); });
    ShowPeriodPage();
    // The header is cleared before the columns are added, so a repeated SetItem does not add the
    // columns twice.
    HdrCalmsg.Clear();
    AddGridColumn(HdrCalmsg, QStringLiteral("ident"), CalendarText("caledar_calmsg_id", "id"), zft_string, 40, wsSpace);
    AddGridColumn(HdrCalmsg, QStringLiteral("usride"), CalendarText("caledar_calmsg_user", "uživatel"), zft_string, 100, wsSpace);
    AddGridColumn(HdrCalmsg, QStringLiteral("msgtyp"), CalendarText("caledar_calmsg_type", "způsob"), zft_string, 100, wsFixed);
    AddGridColumn(HdrCalmsg, QStringLiteral("msgtim"), CalendarText("caledar_calmsg_warning", "upozornit"), zft_string, 100, wsFixed);
    AddGridColumn(HdrCalmsg, QStringLiteral("calalr"), CalendarText("caledar_calmsg_date_time", "datum a čas"), zft_string, 150, wsFixed);
    AddGridColumn(HdrCalmsg, QStringLiteral("finish"), CalendarText("caledar_calmsg_finished", "hotovo"), zft_string, 150, wsFixed);
    GrdCalmsg->SetHeader(&HdrCalmsg);
    ShowDuration();
    if (ItemReadOnly())
        SetBoundControlsReadOnly(*this, true);
}

// Used for a record's task: the subject is fixed and the recurrence page hidden. When the task
// follows a date of the record, all four date and time controls are disabled.
void TFrmiCalitm::ShowAsRecordTask(bool followsDate)
{
    esubjec->setEnabled(false);
    PC->setTabVisible(PC->indexOf(tsOpakovani), false);
    for (QWidget* date : std::initializer_list<QWidget*>{edplatod, etplatod, edplatdo, etplatdo})
        date->setEnabled(!followsDate);
}

// Loaded on the first call on the application's main connection; later calls return the same list
// without reloading it.
TKobEvicalCreateList& TFrmiCalitm::GetCreateCalendars()
{
    if (!m_createCalendars) {
        auto list = std::make_unique<TKobEvicalCreateList>();
        list->Create(nullptr);
        list->SetModel(&App().GetConnection());
        list->LoadSQL(QStringLiteral("SELECT * FROM evical WHERE 1=1"));
        m_createCalendars = std::move(list);
    }
    return *m_createCalendars;
}

// With no item or no time, the date part becomes "0" and the time 0. Otherwise the date part gets
// the day number and the time part the fraction of the day: 13:30 gives 48600 s, or 0.5625 for a
// day of 86400 s.
void TFrmiCalitm::SplitDate(const char* param, TZelField& datePart, TZelField& timePart)
{
    TKobCalitmItem* item = GetCalitm();
    const std::optional<WallTime> time = item ? TimeOf(ParamValue(*item, param)) : std::nullopt;
    if (!time) {
        datePart.SetAsString(QStringLiteral("0"));
        timePart.SetAsFloat(0);
        return;
    }
    datePart.SetAsDateTime(time->StartOfDay().ToDays());
    timePart.SetAsFloat(double(time->SecondOfDay()) / WallTime::SecondsPerDay);
}

// `m_joining` is false while the parts are written, so their change handlers (JoinDate) do not
// write the same values back into the item. The controls are rebound afterwards so they show the
// new values.
void TFrmiCalitm::SplitDates()
{
    m_joining = false;
    SplitDate("platod", *m_parts.FindField(kDplatod), *m_parts.FindField(kTplatod));
    SplitDate("platdo", *m_parts.FindField(kDplatdo), *m_parts.FindField(kTplatdo));
    m_joining = true;
    edplatod->SetField(m_parts.FindField(kDplatod));
    edplatdo->SetField(m_parts.FindField(kDplatdo));
    etplatod->SetField(m_parts.FindField(kTplatod));
    etplatdo->SetField(m_parts.FindField(kTplatdo));
}

// Skipped while SplitDates is writing, and when there is no item. An empty date part leaves the
// item's time unchanged, so clearing the date in the control does not clear the item.
void TFrmiCalitm::JoinDate(const char* param, TZelField& datePart, TZelField& timePart)
{
    TKobCalitmItem* item = GetCalitm();
    if (!m_joining || !item)
        return;
    const std::optional<WallTime> day = TimeOf(&datePart);
    if (!day)
        return;
    // Whole days plus the seconds of the time of day: the wall clock the user chose, whatever the
    // daylight-saving state of that day.
    const qint64 seconds = qRound64(timePart.GetAsFloat() * WallTime::SecondsPerDay);
    SetTime(ParamValue(*item, param), WallTime::FromDay(day->Day(), seconds));
}

// Any part that is not one of the start's two is taken as the end's. The duration label is
// refreshed after either.
void TFrmiCalitm::DateTimePartChanged(TZelField& field)
{
    const QString name = field.Name();
    if (name == kDplatod || name == kTplatod)
        JoinDate("platod", *m_parts.FindField(kDplatod), *m_parts.FindField(kTplatod));
    else
        JoinDate("platdo", *m_parts.FindField(kDplatdo), *m_parts.FindField(kTplatdo));
    ShowDuration();
}

// The label is empty unless both ends are present.
void TFrmiCalitm::ShowDuration()
{
    TKobCalitmItem* item = GetCalitm();
    const std::optional<WallTime> from = item ? item->From() : std::nullopt;
    const std::optional<WallTime> to = item ? item->To() : std::nullopt;
    eDurati->setText(from && to ? DurationText(*to - *from) : QString());
}

// Weekly shows the weekday page and Monthly the month page; every other kind, and no item at all,
// shows the hint.
void TFrmiCalitm::ShowPeriodPage()
{
    TKobCalitmItem* item = GetCalitm();
    const int kind = item ? IntegerOrZero(ParamValue(*item, "reptyp")) : 0;
    nperiods->setCurrentIndex(kind == RepeatKind::Weekly ? 1 : kind == RepeatKind::Monthly ? 2 : 0);
}

// The inherited handling runs first; a change of either the `i_reptyp` or the `reptyp` field picks
// the period page again.
void TFrmiCalitm::FieldChanged(TZelField& field)
{
    TFrmiparamsSheets::FieldChanged(field);
    if (field.Name() == QLatin1String("i_reptyp") || field.Name() == QLatin1String("reptyp"))
        ShowPeriodPage();
}

// The inherited handling runs first. The messages page reloads the reminders on every showing. The
// map browser is made once, while the GPS callback is set again on each showing and the browser
// goes to the item's `gpsloc` text, or to an empty text when there is none.
void TFrmiCalitm::ShowSheet(QWidget* sheet)
{
    TFrmiparamsSheets::ShowSheet(sheet);
    TKobCalitmItem* item = GetCalitm();
    if (!item)
        return;
    if (sheet == tsZpravy) {
        ShowReminders();
    } else if (sheet == tsMapa) {
        if (!GPS) {
            GPS = new TGPSBrowser(tsMapa);
            GPS->setObjectName(QStringLiteral("GPS"));
            m_mapLayout->addWidget(GPS);
            // The page is asked for at the browser's size: the browser takes the page's first.
            m_mapLayout->activate();
            GPS->resize(tsMapa->contentsRect().size());
        }
        GPS->OnGetGPS = [this](double x, double y, const QString& text) { StoreGPS(x, y, text); };
        TZelField* location = ParamValue(*item, "gpsloc");
        RunShowingError([&] { GPS->Go(location ? location->GetText() : QString()); });
    }
}

// The row count stays 0 when there is no item or reading the reminders fails, so the grid then
// shows no rows.
void TFrmiCalitm::ShowReminders()
{
    TKobCalitmItem* item = GetCalitm();
    int rows = 0;
    RunShowingError([&] {
        if (!item)
            return;
        // The alarm times shown count from the item's start, also before the item was saved.
        TKobCalmsgList& reminders = item->GetAlertList();
        if (!reminders.BaseDate() && item->From())
            reminders.SetBaseDate(*item->From());
        rows = reminders.Count();
    });
    GrdCalmsg->SetRowLimit(rows);
    GrdCalmsg->Repaint();
}

// Stores the point as "x, y" with up to 10 significant digits each; the text argument is ignored.
// Nothing is stored when the item has no `gpsloc` parameter.
void TFrmiCalitm::StoreGPS(double x, double y, const QString&)
{
    if (TKobCalitmItem* item = GetCalitm())
        if (TZelField* location = ParamValue(*item, "gpsloc"))
            location->SetAsString(QStringLiteral("%1, %2").arg(x, 0, 'g', 10).arg(y, 0, 'g', 10));
}

// The grid's active row is 1-based; a row outside the reminders gives null.
TKobCalmsgItem* TFrmiCalitm::ActiveReminder() const
{
    TKobCalitmItem* item = GetCalitm();
    const int row = GrdCalmsg->ActiveRow();
    if (!item || row < 1 || row > item->GetAlertList().Count())
        return nullptr;
    return item->GetAlertList().GetReminder(row - 1);
}

// The new reminder is added for the current user, or for user 0 when there is no application
// context. The list is recomputed only when the reminder dialog is accepted, and the grid is
// reloaded in every case.
void TFrmiCalitm::actAddCalmsgExecute()
{
    TKobCalitmItem* item = GetCalitm();
    if (!item)
        return;
    RunShowingError([&] {
        TKobCalmsgList& reminders = item->GetAlertList();
        const AppContext* context = CurrentAppContext();
        TKobCalmsgItem* reminder = reminders.AddAlert(1, context ? context->CurrentUserIdent() : 0, ReminderKind::Listed);
        reminder->BeginEdit();
        if (EditReminder(*reminder, this))
            reminders.Recompute();
    });
    ShowReminders();
}

// Same as adding, for the reminder on the active row; nothing happens when no reminder is active.
void TFrmiCalitm::actEdiCalmsgExecute()
{
    TKobCalmsgItem* reminder = ActiveReminder();
    if (!reminder)
        return;
    RunShowingError([&] {
        reminder->BeginEdit();
        if (EditReminder(*reminder, this))
            GetCalitm()->GetAlertList().Recompute();
    });
    ShowReminders();
}

// The grid is reloaded even when no row was active.
void TFrmiCalitm::actDelCalmsgExecute()
{
    if (TKobCalmsgItem* reminder = ActiveReminder())
        RunShowingError([&] { reminder->Remove(); });
    ShowReminders();
}

// A cancelled input leaves `gpsloc` unchanged. When the map page is already current, ShowSheet is
// called directly because setCurrentWidget would not emit currentChanged.
void TFrmiCalitm::actGPSLOCExecute()
{
    TKobCalitmItem* item = GetCalitm();
    if (!item)
        return;
    const std::optional<QString> place =
        Ui().InputText(CalendarText("map_find_title", "Vyhledat na mapě"), CalendarText("map_find_caption", "Zadejte hledané místo"),
                        CalendarText("map_find_loc", "Brno"));
    if (!place)
        return;
    if (TZelField* location = ParamValue(*item, "gpsloc"))
        location->SetAsString(*place);
    if (PC->currentWidget() == tsMapa)
        ShowSheet(tsMapa);
    else
        PC->setCurrentWidget(tsMapa);
}

// The second argument asks the print callback to include the map.
void TFrmiCalitm::actPrnTaskExecute()
{
    if (ItemPrint() && GetCalitm())
        RunShowingError([&] { ItemPrint()(*GetCalitm(), true, this); });
}

// The same print without the map.
void TFrmiCalitm::actPrnTaskOutMapExecute()
{
    if (ItemPrint() && GetCalitm())
        RunShowingError([&] { ItemPrint()(*GetCalitm(), false, this); });
}

// An empty text means the entries are accepted; otherwise the first failing rule's message is
// returned. The end may equal the start but not precede it. A repeating kind needs a period of at
// least 1, and Weekly also needs at least one weekday bit in `repdet`.
QString TFrmiCalitm::CheckEntries()
{
    TKobCalitmItem* item = GetCalitm();
    if (!item)
        return {};
    const std::optional<WallTime> from = item->From();
    const std::optional<WallTime> to = item->To();
    if (from && to && *to < *from)
        return CalendarText("error_event_end_before_start", "Konec události nesmí být před jejím začátkem");
    const int kind = IntegerOrZero(ParamValue(*item, "reptyp"));
    if (kind >= RepeatKind::Daily && kind <= RepeatKind::Yearly) {
        if (IntegerOrZero(ParamValue(*item, "repper")) < 1)
            return CalendarText("error_event_period", "Perioda opakování musí být alespoň 1");
        const quint32 details = quint32(IntegerOrZero(ParamValue(*item, "repdet")));
        if (kind == RepeatKind::Weekly && (details & RepeatBits::Weekdays) == 0)
            return CalendarText("error_event_no_weekday", "Vyberte alespoň jeden den v týdnu, kdy se má událost opakovat");
    }
    return {};
}

// In a read-only dialog OK does nothing. A failed commit or a refusal keeps the dialog open; only
// after both succeed does the inherited OK run.
void TFrmiCalitm::OkRequested()
{
    if (ItemReadOnly() || !CommitBoundControls(*this))
        return;
    const QString refusal = CheckEntries();
    if (!refusal.isEmpty()) {
        ShowError(refusal);
        return;
    }
    actOKExecute();
}

// Detaches the item's and the browser's callbacks before the inherited close.
TModalResult TFrmiCalitm::FormClose()
{
    if (TKobCalitmItem* item = GetCalitm())
        item->OnDateChange = {};
    if (GPS)
        GPS->OnGetGPS = {};
    return TFrmiparamsSheets::FormClose();
}

// --- TFrmiCalitmChose ----------------------------------------------------------------------------

TFrmiCalitmChose::TFrmiCalitmChose(QWidget* parent)
    : TFrmItem(QStringLiteral("FrmiCalitmChose"), QSize(460, 130), parent)
    , lCaption(new QLabel(QStringLiteral("Změná položka kalendáře má nastavené opakování. Zvolte, kde se mají tyto změny provést?"),
                          pDesktop))
    , bAll(new QPushButton(QStringLiteral("všem"), pButtons))
    , bLater(new QPushButton(QStringLiteral("všem následujícím"), pButtons))
    , bThis(new QPushButton(QStringLiteral("pouze této"), pButtons))
    , bCancel(new QPushButton(QStringLiteral("storno"), pButtons))
{
    setWindowTitle(QStringLiteral("Provedení změn"));
    lCaption->setObjectName(QStringLiteral("lCaption"));
    lCaption->setWordWrap(true);
    lCaption->setAlignment(Qt::AlignCenter);
    auto* desktop = new QVBoxLayout(pDesktop);
    desktop->addWidget(lCaption);
    auto* buttons = new QHBoxLayout(pButtons);
    buttons->setContentsMargins(6, 2, 6, 4);
    buttons->addStretch(1);
    // Each button closes the dialog with its scope. "This and later" is bold, default and focused,
    // so Enter picks it.
    const std::pair<QPushButton*, int> choices[] = {{bAll, OccurrenceScope::All},
                                                    {bLater, OccurrenceScope::ThisAndLater},
                                                    {bThis, OccurrenceScope::ThisOne},
                                                    {bCancel, OccurrenceScope::Cancel}};
    for (const auto& [button, scope] : choices) {
        buttons->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, scope = scope] { Choose(scope); });
    }
    bAll->setObjectName(QStringLiteral("bAll"));
    bLater->setObjectName(QStringLiteral("bLater"));
    bThis->setObjectName(QStringLiteral("bThis"));
    bCancel->setObjectName(QStringLiteral("bCancel"));
    QFont bold = bLater->font();
    bold.setBold(true);
    bLater->setFont(bold);
    bLater->setDefault(true);
    bLater->setFocus();
}

// Cancel closes with the Cancel modal result; every other scope closes with Ok. Result() returns
// the scope that was stored.
void TFrmiCalitmChose::Choose(int scope)
{
    m_result = scope;
    CloseWindow(scope == OccurrenceScope::Cancel ? TModalResult::Cancel : TModalResult::Ok);
}

// --- EditOccurrence ------------------------------------------------------------------------------

namespace {

// A record of the item class made for the edit and freed with it: in the item's list when it has
// one (so it expands over the list's date window), else on its own.
class TWorkRecord
{
public:
    // When the list's NewItem gives a calendar item, the list owns it and the destructor frees it
    // there. Otherwise `m_list` is cleared, so the destructor frees nothing, and `m_own` holds the
    // record alone.
    explicit TWorkRecord(TSQLListObject* list) : m_list(list)
    {
        if (m_list)
            m_item = dynamic_cast<TKobCalitmItem*>(m_list->NewItem());
        if (!m_item) {
            m_list = nullptr;
            m_own = NewSQLObject<TKobCalitmItem>();
            m_item = m_own.get();
        }
    }
    ~TWorkRecord()
    {
        if (m_list)
            m_list->FreeItem(m_item);
    }
    TWorkRecord(const TWorkRecord&) = delete;
    TWorkRecord& operator=(const TWorkRecord&) = delete;
    TKobCalitmItem* operator->() const { return m_item; }
    TKobCalitmItem& operator*() const { return *m_item; }

private:
    TSQLListObject* m_list;
    TKobCalitmItem* m_item = nullptr;
    std::unique_ptr<TKobCalitmItem> m_own;
};

// Uses the linker's form class for the type when it makes an item window, moving its ownership out
// with release; any other window is destroyed when `window` goes out of scope. Without a linker or
// an item window, it falls back to a TFrmiCalitm created without a parent.
std::unique_ptr<TKOBItemWindow> ItemDialog(int type)
{
    if (TKOBLinker* linker = CurrentLinker()) {
        std::unique_ptr<TKOBWindow> window = linker->GetItemFormClass(type).NewWindow(nullptr);
        if (auto* itemWindow = dynamic_cast<TKOBItemWindow*>(window.get())) {
            window.release();
            return std::unique_ptr<TKOBItemWindow>(itemWindow);
        }
    }
    auto dialog = std::make_unique<TFrmiCalitm>();
    dialog->Create(nullptr);
    return dialog;
}

} // namespace

bool EditOccurrence(TKobCalpolItem& occurrence, TKobCalitmItem& item, QWidget* parent)
{
    // Without a connection nothing is loaded and AbortError is raised.
    TZelDBModel* connection = item.Connection();
    if (!connection)
        throw AbortError(QStringLiteral("Záznam nemá spojení s databází"));
    // The working item is the stored row read again: the change of the series works on it, so a
    // failed change leaves the window's item as it was, and it is never taken for a new record.
    // Both it and the copy leave the item's list when the edit ends (the window reloads after it).
    TWorkRecord working(item.OwnerList());
    working->SetModel(connection);
    working->LoadById(item.Ident());

    TWorkRecord copy(item.OwnerList());
    copy->SetModel(connection);
    // The copy starts as a new record and takes the working row's fields, the occurrence's
    // reminders and the working row's calendar.
    copy->InitNew();
    copy->AssignRecord(*working, 0);
    copy->UseOccurrenceReminders(occurrence);
    copy->BeginEdit();
    copy->SetCalendar(working->Calendar());
    // Only occurrences whose `lesson` is 1 or 3 and that have both ends bring their own times; any
    // other occurrence leaves the copy with the series' times.
    const int kind = IntegerOrZero(occurrence, QStringLiteral("lesson"));
    if ((kind == 1 || kind == 3) && occurrence.From() && occurrence.To()) {
        // The end first, then the start (which keeps the length it finds).
        SetTime(copy->ParamByName(QStringLiteral("platdo"))->GetValueField(), *occurrence.To());
        SetTime(copy->ParamByName(QStringLiteral("platod"))->GetValueField(), *occurrence.From());
        // Setting the start moves the end to keep the length, so the occurrence's end is set again
        // afterwards.
        SetTime(copy->ParamByName(QStringLiteral("platdo"))->GetValueField(), *occurrence.To());
    }
    // The edit the dialog compares against begins with the occurrence's values in place, so only
    // what the user changes counts as a change.
    copy->EndEdit();
    copy->SetModified(false);
    copy->BeginEdit();

    // Stays Cancel unless the dialog returns something else.
    int result = ModalResult::Cancel;
    {
        // An item of object type 0 uses the calendar items' type. The window lives only in this
        // block, so it is destroyed before the scope dialog and the change.
        std::unique_ptr<TKOBItemWindow> window = ItemDialog(item.ObjectType() ? item.ObjectType() : TKobCalitmList::kObjectType);
        // The window is given a parent only when it is a TFrmiparams and `parent` is given.
        if (auto* widget = dynamic_cast<TFrmiparams*>(window.get()); widget && parent)
            widget->Create(dynamic_cast<TKOBWindow*>(parent));
        window->SetItem(&*copy);
        // Cleared after SetItem, together with the occurrence's fields, so that only what the user
        // edits in the dialog marks the copy as modified.
        copy->SetModified(false);
        for (int i = 0; i < occurrence.GetFields().Count(); ++i)
            occurrence.GetFields().GetField(i)->SetModified(false);
        result = window->ShowModal();
    }
    // A cancelled dialog or an unchanged copy returns false with nothing applied.
    if (result != ModalResult::Ok || !copy->IsModified())
        return false;
    // A non-repeating item skips the scope dialog and applies to this occurrence only.
    int scope = OccurrenceScope::ThisOne;
    if (working->IsRepeating()) {
        TFrmiCalitmChose chooser;
        chooser.lCaption->setText(CalendarText("caledar_update_type", "vyberte rozsah?"));
        ExecModal(chooser, parent);
        scope = chooser.Result();
    }
    if (scope == OccurrenceScope::Cancel)
        return false;
    // The series change works on the reloaded row with the copy and the occurrence, all on the
    // item's connection.
    RunInBracket(*connection, [&] { TKobCalitmItem::ApplyToOccurrence(*working, *copy, occurrence, scope); });
    return true;
}

} // namespace beacon
