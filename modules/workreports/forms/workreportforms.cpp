/*
 * Qt forms for work reports: a dialog that edits one report, a list of reports with a lower grid
 * of the current report's linked records plus a printout, and a filter dialog for a worker and a
 * date range. EditWorkReport runs the dialog: SetItem loads users, units and offered times, binds
 * the item fields and fills the order and worker grids, and on OK the report is saved with
 * SaveInBracket. The report's start and end times flow both ways. ShowTimes writes the fields into
 * the date and time controls, guarded by m_showing and signal blockers. StoreTime writes the
 * controls back on every change and on Commit, and FieldChanged shows them again. The list form
 * refreshes its links grid on every row change and stores each link's index in its rows, so
 * sorting the grid never breaks the mapping back to the link.
 */
#include "modules/workreports/forms/workreportforms.h"

#include "base/appcontext.h"
#include "base/formatsettings.h"
#include "definitions/codelists.h"
#include "linker/objectlinker.h"
#include "modules/workreports/records/workreports.h"
#include "paramrecords/paramrecord.h"
#include "rights/users.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/frmreport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace beacon {

namespace {

// Builds a read-only grid with one column per caption, no row header, single whole-row selection
// and a stretched last column. It starts with zero rows, so callers must set the row count before
// filling it.
QTableWidget* NewGrid(QWidget* parent, const QStringList& captions, const char* name)
{
    auto* grid = new QTableWidget(0, captions.size(), parent);
    grid->setObjectName(QLatin1String(name));
    grid->setHorizontalHeaderLabels(captions);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

// Fills cells from column 0 onward, one per text. Columns past the list are left as they were, and
// the row must already exist through setRowCount.
void SetRow(QTableWidget& grid, int row, const QStringList& texts)
{
    for (int col = 0; col < texts.size(); ++col)
        grid.setItem(row, col, new QTableWidgetItem(texts[col]));
}

// Loads every value of one code list from cisval, passing the list number as the cislst parameter
// and ordering by cisord. The caller owns the returned list.
std::unique_ptr<TSQLListObject> CodeListRows(TZelDBModel* connection, int codeList)
{
    auto list = NewSQLObject<TSQLListObject>();
    list->SetTableName(QStringLiteral("cisval"));
    list->SetModel(connection);
    list->GetParamFields().AddField(QStringLiteral("cislst"), zft_integer)->SetAsInteger(codeList);
    list->LoadSQL(QStringLiteral("SELECT * FROM cisval WHERE cislst=:cislst ORDER BY cisord"));
    return list;
}

// The captions of a code list's values by value, read once per window or print.
QHash<int, QString> CodeListCaptions(TZelDBModel* connection, int codeList)
{
    QHash<int, QString> captions;
    // Without a connection the hash stays empty, so every lookup gives an empty caption.
    if (!connection)
        return captions;
    auto rows = CodeListRows(connection, codeList);
    // A missing cisval counts as zero, and a repeated value keeps the caption that comes last in
    // cisord order.
    for (int i = 0; i < rows->Count(); ++i)
        captions.insert(IntegerOrZero(*rows->GetItem(i), QStringLiteral("cisval")),
                        DisplayTextOrEmpty(*rows->GetItem(i), QStringLiteral("ciscap")));
    return captions;
}

// Without an application context prices count as hidden. The result decides both the dialog's
// price rows and the list's quantity column.
bool PricesShown()
{
    return CurrentAppContext() && App().HasRight(WorkReport::PricesRight);
}

// The day and the time of day of one of the report's times side by side. As a bound control it
// writes what it shows into the report when OK is pressed, so a time the user left as the window
// showed it is stored as shown.
class TDayAndTimeRow : public QWidget, public TBoundControl
{
public:
    TDayAndTimeRow(QWidget* parent, std::function<void()> store) : QWidget(parent), m_store(std::move(store)) {}
    // Always reports success, so storing the time never blocks OK.
    bool Commit() override
    {
        m_store();
        return true;
    }
    // Disables the date and the time together.
    void SetBoundReadOnly(bool readOnly) override { setEnabled(!readOnly); }

private:
    std::function<void()> m_store;
};

} // namespace

// --- the report dialog -------------------------------------------------------------------------------

TFrmipaymen::TFrmipaymen(QWidget* parent) : TFrmItemButtons(QStringLiteral("Frmipaymen"), QSize(560, 560), parent)
{
    setWindowTitle(QStringLiteral("Výkaz práce"));
    auto* layout = new QVBoxLayout(pDesktop);

    auto* links = new QGroupBox(QStringLiteral("  Zakázky"), pDesktop);
    auto* linksLayout = new QVBoxLayout(links);
    auto* search = new QFormLayout;
    // Each search row is an edit plus an add button. The button is not auto-default, so Enter in
    // the edit reaches eventFilter, which adds the order instead of pressing a button.
    const auto searchRow = [&](const QString& caption, QLineEdit*& edit, QPushButton*& button, const char* editName,
                               const char* buttonName) {
        auto* row = new QWidget(links);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        edit = new QLineEdit(row);
        edit->setObjectName(QLatin1String(editName));
        button = new QPushButton(QStringLiteral("přidat"), row);
        button->setObjectName(QLatin1String(buttonName));
        button->setAutoDefault(false);
        rowLayout->addWidget(edit, 1);
        rowLayout->addWidget(button);
        search->addRow(caption, row);
    };
    searchRow(QStringLiteral("č. zakázky:"), eciszak, btnZakazka, "eciszak", "btnZakazka");
    searchRow(QStringLiteral("č. produktu:"), eciskom, btnProdukt, "eciskom", "btnProdukt");
    linksLayout->addLayout(search);
    // One row per linked order, in the report's link order. Delete in eventFilter relies on that
    // order.
    GrdZakazky = NewGrid(links, {QStringLiteral("zakázka")}, "GrdZakazky");
    linksLayout->addWidget(GrdZakazky);

    auto* workers = new QGroupBox(QStringLiteral("  Zpracovatel"), pDesktop);
    auto* workersLayout = new QVBoxLayout(workers);
    auto* pick = new QFormLayout;
    // Filled in SetItem with a blank entry first. Picking a user adds them as a worker, and the
    // combo then returns to the blank entry.
    cUsride = new QComboBox(workers);
    cUsride->setObjectName(QStringLiteral("cUsride"));
    pick->addRow(QStringLiteral("určeno pro:"), cUsride);
    workersLayout->addLayout(pick);
    GrdUsers = NewGrid(workers, {QStringLiteral("login"), QStringLiteral("určení")}, "GrdUsers");
    workersLayout->addWidget(GrdUsers);

    auto* grids = new QHBoxLayout;
    grids->addWidget(links);
    grids->addWidget(workers);
    layout->addLayout(grids, 1);

    auto* form = new QFormLayout;
    enazpol = new TTvEdit(pDesktop);
    emnopol = new TTvEdit(pDesktop);
    ejedpol = new TPelComboBox(pDesktop);
    ejedcen = new TTvEdit(pDesktop);
    ecelcen = new TTvEdit(pDesktop);
    enazpol->setObjectName(QStringLiteral("enazpol"));
    emnopol->setObjectName(QStringLiteral("emnopol"));
    ejedpol->setObjectName(QStringLiteral("ejedpol"));
    ejedcen->setObjectName(QStringLiteral("ejedcen"));
    ecelcen->setObjectName(QStringLiteral("ecelcen"));
    form->addRow(QStringLiteral("název položky:"), enazpol);
    form->addRow(QStringLiteral("množství:"), emnopol);
    form->addRow(QStringLiteral("jednotka:"), ejedpol);
    // The caption label and the edit row are both kept in PriceControls, so SetItem can hide the
    // label together with the edit and its currency label.
    const auto priceRow = [&](const QString& caption, TTvEdit* edit) {
        auto* row = new QWidget(pDesktop);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(edit);
        rowLayout->addWidget(new QLabel(QStringLiteral("Kč"), row));
        auto* label = new QLabel(caption, pDesktop);
        form->addRow(label, row);
        PriceControls.push_back(label);
        PriceControls.push_back(row);
    };
    priceRow(QStringLiteral("cena za jed:"), ejedcen);
    priceRow(QStringLiteral("cena celkem:"), ecelcen);
    // Only the row named "platod" is the start. Its TDayAndTimeRow calls StoreTime for its own
    // side on Commit, so values shown but never touched are still written on OK.
    const auto timeRow = [&](const QString& caption, QDateEdit*& date, QComboBox*& time, const char* name) {
        const bool start = qstrcmp(name, "platod") == 0;
        auto* row = new TDayAndTimeRow(pDesktop, [this, start] { StoreTime(start); });
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        date = new QDateEdit(row);
        date->setObjectName(QStringLiteral("d") + QLatin1String(name));
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("d.M.yyyy"));
        time = new QComboBox(row);
        time->setObjectName(QStringLiteral("t") + QLatin1String(name));
        rowLayout->addWidget(date);
        rowLayout->addWidget(time);
        rowLayout->addStretch(1);
        form->addRow(caption, row);
    };
    timeRow(QStringLiteral("od:"), dplatod, tplatod, "platod");
    timeRow(QStringLiteral("do:"), dplatdo, tplatdo, "platdo");
    layout->addLayout(form);

    // The filter handles Enter in the number edits and Delete in the two grids.
    GrdZakazky->installEventFilter(this);
    eciszak->installEventFilter(this);
    eciskom->installEventFilter(this);
    GrdUsers->installEventFilter(this);
    connect(btnZakazka, &QPushButton::clicked, this, [this] { AddOrder(TWorkReportSearch::OrderNumber); });
    connect(btnProdukt, &QPushButton::clicked, this, [this] { AddOrder(TWorkReportSearch::ProductNumber); });
    // activated fires only on a user choice. The blank entry carries 0 and adds nobody.
    connect(cUsride, &QComboBox::activated, this, [this](int index) {
        const int user = cUsride->itemData(index).toInt();
        if (user > 0)
            AddWorker(user);
    });
    // Each date or time change is written into the report at once. StoreTime ignores these while
    // ShowTimes is filling the controls.
    connect(dplatod, &QDateEdit::dateChanged, this, [this] { StoreTime(true); });
    connect(dplatdo, &QDateEdit::dateChanged, this, [this] { StoreTime(false); });
    connect(tplatod, &QComboBox::currentIndexChanged, this, [this] { StoreTime(true); });
    connect(tplatdo, &QComboBox::currentIndexChanged, this, [this] { StoreTime(false); });
}

TFrmipaymen::~TFrmipaymen()
{
    // The unit combo is bound to its list: it goes first.
    delete ejedpol;
}

// Null when no item is set or the item is not a work report. Every method below checks for that
// first.
TQDMPaymenItem* TFrmipaymen::Report() const
{
    return dynamic_cast<TQDMPaymenItem*>(Item());
}

void TFrmipaymen::SetItem(TSQLItemObject* item)
{
    TFrmItemButtons::SetItem(item);
    TQDMPaymenItem* report = Report();
    if (!report)
        return;
    TZelDBModel* connection = report->Connection();
    // Loading errors are shown by RunShowingError. The code after it copes with m_users or m_units
    // left null.
    RunShowingError([&] {
        m_users = NewSQLObject<TQDMusrideList>();
        m_users->SetModel(connection);
        m_users->LoadSQL(QStringLiteral("SELECT * FROM usride WHERE sysusr IS NULL OR sysusr=0 ORDER BY realna"));
        m_units = CodeListRows(connection, WorkReport::UnitsCodeList);
        // Each time entry carries its valflo as a fraction of a day, and an empty valflo counts as
        // 0. For example, 0.5 stands for noon in the comparisons ShowTimes makes.
        auto times = CodeListRows(connection, WorkReport::TimesCodeList);
        // Without the blockers, clearing and refilling would fire currentIndexChanged. StoreTime
        // would then overwrite the stored times with the first entry.
        const QSignalBlocker blockStart(tplatod);
        const QSignalBlocker blockEnd(tplatdo);
        tplatod->clear();
        tplatdo->clear();
        for (int i = 0; i < times->Count(); ++i) {
            TSQLItemObject& row = *times->GetItem(i);
            const QString caption = DisplayTextOrEmpty(row, QStringLiteral("ciscap"));
            const TZelField* fraction = row.FieldByName(QStringLiteral("valflo"));
            const double value = fraction && !fraction->IsEmpty() ? fraction->GetAsFloat() : 0;
            tplatod->addItem(caption, value);
            tplatdo->addItem(caption, value);
        }
    });
    cUsride->clear();
    // Index 0 is the blank entry with data 0, which AddWorker resets to after each addition.
    cUsride->addItem(QString(), 0);
    for (int i = 0; m_users && i < m_users->Count(); ++i)
        cUsride->addItem(m_users->GetUser(i)->RealName(), m_users->GetUser(i)->Ident());
    enazpol->SetField(report->FieldByName(QStringLiteral("nazpol")));
    emnopol->SetField(report->FieldByName(QStringLiteral("mnopol")));
    ejedcen->SetField(report->FieldByName(QStringLiteral("jedcen")));
    ecelcen->SetField(report->FieldByName(QStringLiteral("celcen")));
    // The unit combo is bound only when the unit list loaded.
    if (m_units)
        ejedpol->Bind(m_units.get(), QStringLiteral("ciscap"), QStringLiteral("cisval"), report->FieldByName(QStringLiteral("jedpol")));
    const bool prices = PricesShown();
    for (QWidget* control : PriceControls)
        control->setVisible(prices);
    // The times are shown after the combos are filled, so the stored time of day can be matched to
    // an entry.
    ShowTimes();
    RefreshLinks();
    RefreshWorkers();
}

void TFrmipaymen::ShowTimes()
{
    TQDMPaymenItem* report = Report();
    if (!report)
        return;
    // Stops StoreTime from writing back while the controls are set, in addition to the signal
    // blockers.
    m_showing = true;
    // An end not known yet is shown as the start (the end of a report without a quantity), a start
    // not known as today.
    const TZelField* startField = report->FieldByName(QStringLiteral("platod"));
    const double start = startField && !startField->IsEmpty() ? startField->GetAsDateTime() : FormatSettings::Today();
    const auto show = [&](const char* name, QDateEdit* date, QComboBox* time) {
        const TZelField* field = report->FieldByName(QLatin1String(name));
        const double value = field && !field->IsEmpty() ? field->GetAsDateTime() : start;
        // The whole part of the value is the day and the rest is the time of day. For example,
        // 45000.75 gives day 45000 and fraction 0.75.
        const double day = std::floor(value);
        const QSignalBlocker blockDate(date);
        const QSignalBlocker blockTime(time);
        date->setDate(FormatSettings::ToQDate(day));
        int best = -1;
        for (int i = 0; i < time->count(); ++i) {
            // 1/2880 of a day is 30 seconds. The last entry within that tolerance wins. With no
            // match the index stays -1 and the combo shows empty, which StoreTime reads as "keep
            // the stored time".
            if (std::abs(time->itemData(i).toDouble() - (value - day)) < 1.0 / 2880)
                best = i;
        }
        time->setCurrentIndex(best);
    };
    show("platod", dplatod, tplatod);
    show("platdo", dplatdo, tplatdo);
    m_showing = false;
}

void TFrmipaymen::StoreTime(bool start)
{
    TQDMPaymenItem* report = Report();
    if (!report || m_showing)
        return;
    // Both the date and the time control are read for the side being stored, whichever one
    // changed.
    QDateEdit* date = start ? dplatod : dplatdo;
    QComboBox* time = start ? tplatod : tplatdo;
    TZelField* field = report->FieldByName(start ? QStringLiteral("platod") : QStringLiteral("platdo"));
    if (!field)
        return;
    // A time between the offered ones (an end after 2,75 hours) stays while only the day changes.
    double fraction = 0;
    // With an entry chosen, its fraction is used. With none, the stored time of day is kept, and
    // an empty field with nothing chosen gives midnight. For example, a stored 45000.6146 moved to
    // day 45001 becomes 45001.6146.
    if (time->currentIndex() >= 0) {
        fraction = time->currentData().toDouble();
    } else if (!field->IsEmpty()) {
        const double value = field->GetAsDateTime();
        fraction = value - std::floor(value);
    }
    field->SetAsDateTime(FormatSettings::FromQDate(date->date()) + fraction);
}

// A change to either time from anywhere, including StoreTime itself, shows both times again. An
// empty end therefore follows a changed start on screen.
void TFrmipaymen::FieldChanged(TZelField& field)
{
    TFrmItemButtons::FieldChanged(field);
    if (field.Name() == QLatin1String("platod") || field.Name() == QLatin1String("platdo"))
        ShowTimes();
}

// Adds the worker, resets the combo without firing it and refreshes the grid. If the item name is
// still empty, it copies the worker's paynaz into nazpol and payjed into jedpol.
void TFrmipaymen::AddWorker(int user)
{
    TQDMPaymenItem* report = Report();
    if (!report)
        return;
    const bool added = RunShowingError([&] {
        report->AddWorker(user);
        {
            const QSignalBlocker block(cUsride);
            cUsride->setCurrentIndex(0);
        }
        RefreshWorkers();
        TZelField* name = report->FieldByName(QStringLiteral("nazpol"));
        TQDMusrideItem* worker = m_users ? m_users->FindUser(user) : nullptr;
        if (name && worker && name->IsEmpty()) {
            name->SetText(TextOrEmpty(*worker, QStringLiteral("paynaz")));
            report->FieldByName(QStringLiteral("jedpol"))->SetText(TextOrEmpty(*worker, QStringLiteral("payjed")));
        }
    });
    // Focus moves to the quantity only when RunShowingError reports that the steps went through.
    if (added)
        emnopol->setFocus();
}

// Adds the order or product whose number is typed in the matching edit. A number that finds
// nothing raises an AbortError, which RunShowingError shows, and the grid is then left as it was.
void TFrmipaymen::AddOrder(TWorkReportSearch search)
{
    TQDMPaymenItem* report = Report();
    if (!report)
        return;
    const bool byOrder = search == TWorkReportSearch::OrderNumber;
    RunShowingError([&] {
        if (!AddOrderByNumber(*report, search, (byOrder ? eciszak : eciskom)->text()))
            throw AbortError(byOrder ? QStringLiteral("takové číslo zakázky neexistuje")
                                     : QStringLiteral("takové číslo produktu neexistuje"));
        RefreshLinks();
    });
}

// Rebuilds the grid from scratch, so grid row i is always link i.
void TFrmipaymen::RefreshLinks()
{
    TQDMPaymenItem* report = Report();
    if (!report)
        return;
    RunShowingError([&] {
        TQDMPayzakList& links = report->GetLinks();
        GrdZakazky->setRowCount(links.Count());
        for (int i = 0; i < links.Count(); ++i)
            SetRow(*GrdZakazky, i, {links.Link(i)->LinkNumber()});
    });
}

// A worker without a user record gets empty cells but keeps its row, so row i stays worker i.
void TFrmipaymen::RefreshWorkers()
{
    TQDMPaymenItem* report = Report();
    if (!report)
        return;
    RunShowingError([&] {
        TQDMPayusrList& workers = report->GetWorkers();
        GrdUsers->setRowCount(workers.Count());
        for (int i = 0; i < workers.Count(); ++i) {
            TQDMusrideItem* user = workers.Worker(i)->GetUser();
            SetRow(*GrdUsers, i, {user ? user->LoginName() : QString(), user ? user->RealName() : QString()});
        }
    });
}

bool TFrmipaymen::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are handled here. Everything else goes to the base filter.
    auto* key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
    TQDMPaymenItem* report = Report();
    // Enter after a typed number adds its order (it would otherwise press OK and close the dialog).
    if (key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (watched == eciszak || watched == eciskom)) {
        AddOrder(watched == eciszak ? TWorkReportSearch::OrderNumber : TWorkReportSearch::ProductNumber);
        return true;
    }
    // Delete removes the current row's link or worker by its index, which matches the list order
    // because the grids are rebuilt in that order. A read-only item ignores the key.
    if (key && key->key() == Qt::Key_Delete && report && !ItemReadOnly()) {
        auto* grid = qobject_cast<QTableWidget*>(watched);
        const int row = grid ? grid->currentRow() : -1;
        if (grid == GrdZakazky && row >= 0 && row < report->GetLinks().Count()) {
            report->GetLinks().DeleteItem(row);
            RefreshLinks();
            return true;
        }
        if (grid == GrdUsers && row >= 0 && row < report->GetWorkers().Count()) {
            report->GetWorkers().DeleteItem(row);
            RefreshWorkers();
            return true;
        }
    }
    return TFrmItemButtons::eventFilter(watched, event);
}

// The dialog lives on the stack, and Cancel returns false without saving. An AbortError from
// saving is shown in the dialog and also returns false. The caller must undo the item's edit in
// that case, as actVykazExecute does. Other exceptions pass to the caller.
bool EditWorkReport(TQDMPaymenItem& report, QWidget* parent)
{
    TFrmipaymen dialog;
    dialog.SetItem(&report);
    if (ExecModal(dialog, parent) != TModalResult::Ok)
        return false;
    TZelDBModel* connection = report.Connection();
    try {
        SaveInBracket(*connection, report);
    } catch (const AbortError& e) {
        dialog.ShowError(e.message());
        return false;
    }
    return true;
}

// The new report is owned here and destroyed on return whatever the outcome. The result only tells
// whether it was saved.
bool NewWorkReportForRecords(TZelDBModel& connection, const std::vector<int>& idents, int objectType, QWidget* parent)
{
    std::unique_ptr<TQDMPaymenItem> report = NewWorkReport(connection, idents, objectType);
    return EditWorkReport(*report, parent);
}

// --- the list ------------------------------------------------------------------------------------

TFrmlpaymen::TFrmlpaymen(QWidget* parent) : TFrmListObject(QStringLiteral("Frmlpaymen"), QSize(700, 480), parent)
{
    setWindowTitle(QStringLiteral("Výkaz práce"));
    GrdLinks = NewGrid(this,
                       {QStringLiteral("cíl"), QStringLiteral("termín"), QStringLiteral("typ zakázky"),
                        QStringLiteral("ukončena"), QStringLiteral("priorita")},
                       "GrdLinks");
    GrdLinks->setSortingEnabled(true);
    // With a box layout, the main grid and the links grid share a vertical splitter placed first
    // in the layout. Otherwise the links grid is only reparented next to the main grid.
    if (auto* layout = qobject_cast<QBoxLayout*>(this->layout())) {
        layout->removeWidget(GrdMain);
        auto* split = new QSplitter(Qt::Vertical, this);
        split->addWidget(GrdMain);
        split->addWidget(GrdLinks);
        layout->insertWidget(0, split, 1);
    } else {
        GrdLinks->setParent(GrdMain->parentWidget());
    }
    actVykaz = new QAction(QStringLiteral("Výkaz"), this);
    actVykaz->setObjectName(QStringLiteral("actVykaz"));
    actZakazka = new QAction(QStringLiteral("Zakázka"), this);
    actZakazka->setObjectName(QStringLiteral("actZakazka"));
    mPolozky->addAction(actVykaz);
    mPolozky->addAction(actZakazka);
    QMenu* print = AddMergedMenu(QStringLiteral("mTisk"), QStringLiteral("Tisk"));
    actPrint = print->addAction(QStringLiteral("Seznam"));
    actPrint->setObjectName(QStringLiteral("actPrint"));
    actAdd->setVisible(false);
    actSelect->setVisible(false);
    connect(actVykaz, &QAction::triggered, this, [this] { actVykazExecute(); });
    connect(actZakazka, &QAction::triggered, this, [this] { actZakazkaExecute(); });
    connect(actPrint, &QAction::triggered, this, [this] { actPrintExecute(); });
    // Double-clicking any cell opens that row's linked record.
    connect(GrdLinks, &QTableWidget::cellDoubleClicked, this, [this] { actZakazkaExecute(); });
    // Every row change rebuilds the links grid and updates the enabled state of the two actions.
    GrdMain->OnChangeRow = [this](int, int) { RefreshLinks(); };
}

void TFrmlpaymen::SetList(TSQLListObject* list)
{
    if (list && list->Connection()) {
        RunShowingError([&] {
            // The captions are read before the base SetList, so the cells drawn through
            // GetCellText already find unit and type captions.
            m_units = CodeListCaptions(list->Connection(), WorkReport::UnitsCodeList);
            m_types = CodeListCaptions(list->Connection(), CodeList::ObjectTypes);
            if (auto* reports = dynamic_cast<TQDMPaymenList*>(list))
                LoadWorkersOfList(*reports);
        });
    }
    TFrmListObject::SetList(list);
    // The first report is the current one, so its records show at once.
    if (RowCount() > 0 && GrdMain->ActiveRow() == 0)
        GrdMain->SetActiveRow(1);
    RefreshLinks();
}

int TFrmlpaymen::ShowModal()
{
    return ExecModal(*this) == TModalResult::Ok ? ModalResult::Ok : ModalResult::Cancel;
}

// The kdo column shows worker names supplied by GetCellText, not a stored text. The quantity
// column appears only with the price right.
void TFrmlpaymen::InitList()
{
    AddColumn(QStringLiteral("platod"), QStringLiteral("od"), zft_datetime, 125, wsFixed);
    AddColumn(QStringLiteral("platdo"), QStringLiteral("do"), zft_datetime, 125, wsFixed);
    AddColumn(QStringLiteral("usride"), QStringLiteral("kdo"), zft_string, 0, wsSpace);
    AddColumn(QStringLiteral("nazpol"), QStringLiteral("položka"), zft_string, 0, wsSpace);
    if (PricesShown())
        AddColumn(QStringLiteral("mnopol"), QStringLiteral("kolik"), zft_string, 80, wsFixed);
}

// The quantity is shown followed by a space and the unit caption looked up by jedpol, for example
// "3 " plus the caption of unit 2. An unknown unit leaves only the trailing space.
QString TFrmlpaymen::GetCellText(const QString& fieldName, const TZelField* field, TSQLItemObject& item)
{
    auto* report = dynamic_cast<TQDMPaymenItem*>(&item);
    if (report && fieldName == QLatin1String("usride"))
        return report->WorkerNames();
    if (report && fieldName == QLatin1String("mnopol"))
        return DisplayTextOrEmpty(field) + QLatin1Char(' ') + m_units.value(IntegerOrZero(*report, QStringLiteral("jedpol")));
    return TFrmListObject::GetCellText(fieldName, field, item);
}

TQDMPaymenItem* TFrmlpaymen::CurrentReport() const
{
    return dynamic_cast<TQDMPaymenItem*>(ItemOfRow(GrdMain->ActiveRow()));
}

// Both actions are disabled without a current report. Sorting is off while filling, otherwise rows
// would move as items are set. Column 0 of each row stores its link index under Qt::UserRole, so
// the link can still be found after the user sorts.
void TFrmlpaymen::RefreshLinks()
{
    TQDMPaymenItem* report = CurrentReport();
    actVykaz->setEnabled(report != nullptr);
    actZakazka->setEnabled(report != nullptr);
    GrdLinks->setSortingEnabled(false);
    GrdLinks->setRowCount(0);
    if (!report)
        return;
    RunShowingError([&] {
        TQDMPayzakList& links = report->GetLinks();
        GrdLinks->setRowCount(links.Count());
        for (int i = 0; i < links.Count(); ++i) {
            TQDMPayzakItem& link = *links.Link(i);
            SetRow(*GrdLinks, i,
                   {link.RecordCaption(), link.RecordParamText(QStringLiteral("termin")),
                    m_types.value(link.ObjectType()), link.RecordParamText(QStringLiteral("platdo")),
                    link.RecordParamText(QStringLiteral("priori"))});
            GrdLinks->item(i, 0)->setData(Qt::UserRole, i);
        }
    });
    GrdLinks->setSortingEnabled(true);
}

// Editing from the list opens the report dialog.
void TFrmlpaymen::actEditExecute()
{
    actVykazExecute();
}

void TFrmlpaymen::actVykazExecute()
{
    TQDMPaymenItem* report = CurrentReport();
    if (!report)
        return;
    // The edit is opened before the dialog and cancelled when the report is not saved, whether the
    // user cancelled or saving failed.
    report->BeginEdit();
    if (!EditWorkReport(*report, this))
        report->CancelEdit();
    RefreshRows();
    RefreshLinks();
}

void TFrmlpaymen::actZakazkaExecute()
{
    TQDMPaymenItem* report = CurrentReport();
    // The visual row can differ from the link index after sorting, so the index is read from the
    // row's first cell.
    const int row = GrdLinks->currentRow();
    if (!report || row < 0 || !GrdLinks->item(row, 0))
        return;
    const int index = GrdLinks->item(row, 0)->data(Qt::UserRole).toInt();
    RunShowingError([&] {
        TQDMPayzakItem* link = report->GetLinks().Link(index);
        TQDMParametryItem* record = link ? link->GetRecord() : nullptr;
        if (!record)
            throw AbortError(QStringLiteral("Připojený záznam již neexistuje"));
        // The grid is refreshed afterwards because editing may change the record's caption, term,
        // finish and priority.
        Linker().EditRecord(*record, nullptr, true);
    });
    RefreshLinks();
}

void TFrmlpaymen::actPrintExecute()
{
    auto* list = dynamic_cast<TQDMPaymenList*>(List());
    if (!list)
        return;
    auto report = std::make_unique<TFormReport>();
    // Ownership of the report object is released only when filling succeeded. On failure the
    // unique_ptr deletes it.
    if (RunShowingError([&] { FillWorkReportPrint(*report, *list); }))
        report.release()->ShowReport();
}

// Loads the template and adds the caption and header bands once, then one row band per report in
// list order. The variables for each band are set just before it is added. Times use Czech
// formatting and print empty when missing, and the unit prints as its caption.
void FillWorkReportPrint(TFormReport& report, TQDMPaymenList& list)
{
    const FormatSettings& format = FormatSettings::Czech();
    const QHash<int, QString> units = CodeListCaptions(list.Connection(), WorkReport::UnitsCodeList);
    report.ResetReport();
    report.LoadTemplate(QStringLiteral("vykaz.ar"));
    report.SetTitle(QStringLiteral("Výkaz práce"));
    report.AddBand(QStringLiteral("caption"));
    report.AddBand(QStringLiteral("header"));
    for (int i = 0; i < list.Count(); ++i) {
        TQDMPaymenItem& item = *list.ItemAt(i);
        report.SetFieldVariables(item.GetFields());
        const auto time = [&](const char* name) {
            const TZelField* field = item.FieldByName(QLatin1String(name));
            return field && !field->IsEmpty() ? format.DateTimeToStr(field->GetAsDateTime()) : QString();
        };
        report.SetVariable(QStringLiteral("platod"), time("platod"));
        report.SetVariable(QStringLiteral("platdo"), time("platdo"));
        report.SetVariable(QStringLiteral("usride"), item.WorkerNames());
        report.SetVariable(QStringLiteral("evizak"), item.LinkedNumbers());
        report.SetVariable(QStringLiteral("jedpol"), units.value(IntegerOrZero(item, QStringLiteral("jedpol"))));
        report.AddBand(QStringLiteral("row"));
    }
}

// --- the filter ----------------------------------------------------------------------------------

TFrmChoseUsride::TFrmChoseUsride(QWidget* parent)
    : TFrmItemButtons(QStringLiteral("FrmChoseUsride"), QSize(360, 180), parent)
{
    setWindowTitle(QStringLiteral("Výkaz práce"));
    auto* form = new QFormLayout(pDesktop);
    cUsride = new TPelComboBox(pDesktop);
    cUsride->setObjectName(QStringLiteral("cUsride"));
    // The null entry has value "0" and caption " ", so the worker filter can be left unset.
    cUsride->UseNull = true;
    cUsride->NullValue = QStringLiteral("0");
    cUsride->NullCaption = QStringLiteral(" ");
    dOd = new QDateEdit(pDesktop);
    dDo = new QDateEdit(pDesktop);
    for (QDateEdit* date : {dOd, dDo}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("d.M.yyyy"));
    }
    dOd->setObjectName(QStringLiteral("dOd"));
    dDo->setObjectName(QStringLiteral("dDo"));
    form->addRow(QStringLiteral("zpracovatel:"), cUsride);
    form->addRow(QStringLiteral("od:"), dOd);
    form->addRow(QStringLiteral("do:"), dDo);
    // Writes the chosen day into prn_od or prn_do of the current item right away. With no item, or
    // no such field, nothing is stored.
    const auto store = [this](const char* name, QDateEdit* date) {
        if (TSQLItemObject* item = Item()) {
            if (TZelField* field = item->FieldByName(QLatin1String(name)))
                field->SetAsDate(FormatSettings::FromQDate(date->date()));
        }
    };
    connect(dOd, &QDateEdit::dateChanged, this, [store, this] { store("prn_od", dOd); });
    connect(dDo, &QDateEdit::dateChanged, this, [store, this] { store("prn_do", dDo); });
}

TFrmChoseUsride::~TFrmChoseUsride()
{
    delete cUsride;
}

void TFrmChoseUsride::SetItem(TSQLItemObject* item)
{
    TFrmItemButtons::SetItem(item);
    if (!item)
        return;
    RunShowingError([&] {
        // The list is read through the application's connection, not the item's. It is kept in
        // m_users only after binding, because the combo stays bound to it.
        auto users = NewSQLObject<TSQLListObject>();
        users->SetTableName(QStringLiteral("usride"));
        users->SetModel(&App().GetConnection());
        users->LoadSQL(QStringLiteral("SELECT ident, realna FROM usride WHERE sysusr IS NULL OR sysusr=0 ORDER BY realna"));
        cUsride->Bind(users.get(), QStringLiteral("realna"), QStringLiteral("ident"), item->FieldByName(QStringLiteral("prnusr")));
        m_users = std::move(users);
    });
    // An empty field shows today, but with signals blocked it stays empty unless the user changes
    // the date.
    const auto show = [&](const char* name, QDateEdit* date) {
        const TZelField* field = item->FieldByName(QLatin1String(name));
        const double value = field && !field->IsEmpty() ? field->GetAsDate() : FormatSettings::Today();
        const QSignalBlocker block(date);
        date->setDate(FormatSettings::ToQDate(value));
    };
    show("prn_od", dOd);
    show("prn_do", dDo);
}

int TFrmChoseUsride::ShowModal()
{
    return ExecModal(*this) == TModalResult::Ok ? ModalResult::Ok : ModalResult::Cancel;
}

void TFrmChoseUsride::SetOkEnabled(bool enabled)
{
    actOK->setEnabled(enabled);
}

// Registration is skipped when TFrmlpaymen is already known, so repeated calls register both
// classes only once.
void RegisterWorkReportFormClasses()
{
    if (TMyClasses::Instance().FindClass(QStringLiteral("TFrmlpaymen")))
        return;
    RegisterFormClass<TFrmlpaymen>(QStringLiteral("TFrmlpaymen"));
    RegisterFormClass<TFrmChoseUsride>(QStringLiteral("TFrmChoseUsride"));
}

} // namespace beacon
