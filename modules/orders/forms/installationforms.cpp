/*
 * Windows and prints for installation orders. TFrmievizakBlank shows a customer combo and the
 * customer's address and number labels. TFrmievizakDenik adds a diary page and a cash page: each
 * is a read-only grid rebuilt from one of the order's child lists after every add, edit or
 * removal, and its OK action may change "sysclr" before the normal save runs. TFrmievizakMontaz
 * rebuilds a panel of the order's own fields each time an item is set. TFrmiEvimon edits one diary
 * row and picks its worker from the organisation tree, while TFrmlRQMmontaz lists orders and shows
 * each customer's name. The report fillers build the installation sheet and the settlement from
 * the order's variables, diary rows and cash entries.
 */
#include "modules/orders/forms/installationforms.h"

#include "modules/invoices/cashbookforms/cashbookprints.h"
#include "modules/orders/forms/formparts.h"

#include "modules/orders/records/installations.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/organisations.h"
#include "modules/organizations/records/orgstructure.h"
#include "modules/organizations/structure/orgstructureforms.h"

#include "base/errors.h"
#include "base/formatsettings.h"
#include "base/uiservices.h"
#include "calendar/engine/clock.h"
#include "calendar/engine/walltime.h"
#include "db/fields.h"
#include "linker/objectlinker.h"
#include "shell/controls/paramcontrols.h"
#include "shell/forms/frmreport.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace beacon {

namespace {

// A plain named label. It lacks the frame, minimum width and mouse selection that
// orderparts::ValueLabel adds.
QLabel* ValueLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Sets the grid to one row per list item and writes row r from list item r, so grid rows and list
// indexes match. The row that was current is kept, clamped to the new range: a current row of 5
// with a list of 3 becomes row 2, and no current row (-1) becomes row 0. An empty list leaves no
// current cell.
void Fill(QTableWidget* grid, TQDMParametryList& list, const std::function<QStringList(TQDMParametryItem&)>& row)
{
    const int current = grid->currentRow();
    grid->setRowCount(list.Count());
    for (int r = 0; r < list.Count(); ++r) {
        const QStringList cells = row(*list.GetParamItem(r));
        for (int c = 0; c < cells.size(); ++c)
            SetGridCell(grid, r, c, cells.at(c));
    }
    if (list.Count() > 0)
        grid->setCurrentCell(std::clamp(current, 0, list.Count() - 1), 0);
}

QDate Today()
{
    // Date part of the calendar engine's current time. New diary rows and cash entries are stamped
    // with it.
    return CalendarNow().ToDateTime().date();
}

// The organisation tree as a modal picker.
TRQMTreeItem* PickInTree(QWidget* parent, TRQMTreeItem& root)
{
    TFrmlevitre tree;
    tree.SetObject(&root);
    tree.SetPicker(true);
    // Only an Ok close returns the selected node. Any other close returns null.
    return ExecModal(tree, parent) == TModalResult::Ok ? tree.SelectedNode() : nullptr;
}

} // namespace

// --- prints ---------------------------------------------------------------------------------------

namespace {

// The order's variables with the own firm's ("t") and the customer's ("f").
void OrderVariables(TFormReport& report, TRQMEvizakDenikItem& order)
{
    // The order's own fields are set first. The own firm's and the customer's fields are then
    // added under their prefixes.
    report.SetRecordVariables(order);
    auto own = NewSQLObject<TQDMeviorgItem>();
    own->SetModel(order.Connection());
    try {
        // If loading the own firm aborts, the report simply gets no "t" variables and is still
        // built.
        own->LoadById(Organisation::OwnIdent);
        report.AddRecordVariables(QStringLiteral("t"), *own);
    } catch (const AbortError&) {
    }
    // A customer ident above 0 marks a stored customer. Without one, the "f" variables are not
    // added.
    if (order.GetCustomer().Ident() > 0)
        report.AddRecordVariables(QStringLiteral("f"), order.GetCustomer());
}

QString StartYear(TRQMEvizakDenikItem& order)
{
    // Returns the year of the "platod" date as text. It returns an empty string when the order
    // lacks the parameter or the value is blank.
    const TQDMparamsItem* start = order.FindParam(QStringLiteral("platod"));
    if (!start || start->GetValueField()->GetText().isEmpty())
        return QString();
    return QString::number(FormatSettings::ToQDate(start->GetValueField()->GetAsDateTime()).year());
}

} // namespace

void FillInstallationSheet(TFormReport& report, TRQMEvizakDenikItem& order)
{
    // The order of calls matters here: variables are set before the band that uses them is added.
    // The template, title and header come first.
    report.ResetReport();
    report.LoadTemplate(QStringLiteral("ml.ar"));
    report.SetTitle(QStringLiteral("Montážní list ") + order.Text(QStringLiteral("ciszak")));
    report.AddBand(QStringLiteral("header"));
    OrderVariables(report, order);
    report.AddBand(QStringLiteral("ml"));
    report.AddBand(QStringLiteral("h_md"));
    TRQMEvimonList& diary = order.GetDiary();
    // Each diary row sets its own variables and then adds one "md" band, so there is one band per
    // row.
    for (int i = 0; i < diary.Count(); ++i) {
        TRQMEvimonItem& row = *diary.GetRow(i);
        report.SetRecordVariables(row);
        // "k" holds the worker's fields. They are added only when the row links a stored worker
        // (ident above 0).
        if (row.GetWorker().Ident() > 0)
            report.AddRecordVariables(QStringLiteral("k"), row.GetWorker());
        report.AddBand(QStringLiteral("md"));
    }
    // Variables are cleared before the four extra "md" bands, so those bands carry no diary row's
    // values.
    report.ClearVariables();
    for (int i = 0; i < 4; ++i)
        report.AddBand(QStringLiteral("md"));
    report.AddBand(QStringLiteral("f_md"));
    // The order's variables are set again because the loop and the clear replaced them before the
    // "prace" band.
    OrderVariables(report, order);
    report.AddBand(QStringLiteral("prace"));
    report.SetVariable(QStringLiteral("evirok"), StartYear(order));
}

void FillSettlementReport(TFormReport& report, TRQMEvizakDenikItem& order)
{
    report.ResetReport();
    report.LoadTemplate(QStringLiteral("ML-vyuctovani.AR"));
    report.SetTitle(QStringLiteral("Vyúčtování ML č. ") + order.Text(QStringLiteral("ciszak")));
    report.AddBand(QStringLiteral("header"));
    OrderVariables(report, order);
    report.AddBand(QStringLiteral("ml"));
    report.AddBand(QStringLiteral("prace"));
    // The settlement is computed once. Its materials, hours, labour and total fill the closing
    // bands.
    const TSettlement settlement = ComputeSettlement(order);
    TRQMpendenList& entries = order.GetCashEntries();
    for (int i = 0; i < entries.Count(); ++i) {
        TQDMParametryItem& entry = *entries.GetParamItem(i);
        const TQDMparamsItem* kind = entry.FindParam(QStringLiteral("privyd"));
        // Only entries whose "privyd" rounds to Installation::Received get an "rprace" band.
        // Entries without that parameter are skipped.
        if (!kind || RoundedIntegerOrZero(kind->GetValueField()) != Installation::Received)
            continue;
        report.SetRecordVariables(entry);
        report.AddBand(QStringLiteral("rprace"));
    }
    report.SetVariable(QStringLiteral("cenmat"), FloatToStr(settlement.materials));
    report.AddBand(QStringLiteral("fprace"));
    OrderVariables(report, order);
    // The totals are set after the order's variables are added again and before the "rek" band
    // that follows.
    report.SetVariable(QStringLiteral("pochod"), FloatToStr(settlement.hours));
    report.SetVariable(QStringLiteral("cenhod"), FloatToStr(settlement.labour));
    report.SetVariable(QStringLiteral("cenmat"), FloatToStr(settlement.materials));
    report.SetVariable(QStringLiteral("cencel"), FloatToStr(settlement.total));
    report.AddBand(QStringLiteral("rek"));
    OrderVariables(report, order);
    report.SetVariable(QStringLiteral("evirok"), StartYear(order));
}

void CreateInstallationSheet(TRQMEvizakDenikItem& order)
{
    // If filling throws, the unique_ptr deletes the report. Once filled, it is released and no
    // longer deleted here.
    auto report = std::make_unique<TFormReport>();
    FillInstallationSheet(*report, order);
    report.release()->ShowModalReport();
}

void CreateSettlementReport(TRQMEvizakDenikItem& order)
{
    auto report = std::make_unique<TFormReport>();
    FillSettlementReport(*report, order);
    report.release()->ShowModalReport();
}

// --- TFrmievizakBlank ------------------------------------------------------------------------------

TFrmievizakBlank::TFrmievizakBlank(const QString& name, QWidget* parent)
    : TFrmiparamsSheets(name, QSize(640, 480), parent)
    , eevifir(new TQDMApplsComboBox(tsMain))
    , bAddCustomer(NamedButton(tsMain, QStringLiteral("přidat..."), "bAddCustomer"))
    , bEditCustomer(NamedButton(tsMain, QStringLiteral("upravit..."), "bEditCustomer"))
    , ladresa(ValueLabel(tsMain, "ladresa"))
    , ladrpsc(ValueLabel(tsMain, "ladrpsc"))
    , ladrmes(ValueLabel(tsMain, "ladrmes"))
    , lfirico(ValueLabel(tsMain, "lfirico"))
    , lfirdic(ValueLabel(tsMain, "lfirdic"))
{
    setWindowTitle(QStringLiteral("Zakázka"));
    // The combo lists customers by their "nazfir" field.
    eevifir->setObjectName(QStringLiteral("eevifir"));
    eevifir->SetListFieldName(QStringLiteral("nazfir"));
    // The form is installed on tsMain. Its rows are: the customer combo with its two buttons, the
    // address labels, and the number labels.
    auto* form = new QFormLayout(tsMain);
    auto* row = new QHBoxLayout;
    row->addWidget(eevifir, 1);
    row->addWidget(bAddCustomer);
    row->addWidget(bEditCustomer);
    form->addRow(QStringLiteral("Objednatel:"), row);
    auto* address = new QHBoxLayout;
    address->addWidget(ladresa, 2);
    address->addWidget(new QLabel(QStringLiteral("PSČ:"), tsMain));
    address->addWidget(ladrpsc);
    address->addWidget(new QLabel(QStringLiteral("Město:"), tsMain));
    address->addWidget(ladrmes, 1);
    form->addRow(QStringLiteral("Adresa:"), address);
    auto* numbers = new QHBoxLayout;
    numbers->addWidget(lfirico, 1);
    numbers->addWidget(new QLabel(QStringLiteral("DIČ:"), tsMain));
    numbers->addWidget(lfirdic, 1);
    form->addRow(QStringLiteral("IČO:"), numbers);
    connect(bAddCustomer, &QPushButton::clicked, this, [this] { RunShowingError([this] { actAddCustomerExecute(); }); });
    connect(bEditCustomer, &QPushButton::clicked, this, [this] { RunShowingError([this] { actEditCustomerExecute(); }); });
}

TFrmievizakBlank::~TFrmievizakBlank()
{
    // Detaches the combo from m_customers. m_customers is destroyed right after this body, while
    // the combo, as a child widget, lives on until QWidget's destructor, so otherwise it would
    // point at a freed list.
    eevifir->SetParametry(nullptr);
}

QLayout* TFrmievizakBlank::MainLayout() const
{
    return tsMain->layout();
}

TKOBEvizakBlankItem* TFrmievizakBlank::BlankOrder() const
{
    // Null when no item is set or the item is not a blank order. Every handler returns early in
    // that case.
    return dynamic_cast<TKOBEvizakBlankItem*>(GetItem());
}

void TFrmievizakBlank::ReloadCustomers()
{
    TKOBEvizakBlankItem* order = BlankOrder();
    if (!order)
        return;
    // The combo is detached before m_customers is replaced, because the assignment frees the list
    // it points to. Every eviorg row is loaded, then the combo is bound to the order's "evifir".
    eevifir->SetParametry(nullptr);
    m_customers = NewSQLObject<TQDMeviorgList>();
    m_customers->SetModel(order->Connection());
    m_customers->LoadSQL(QStringLiteral("SELECT * FROM eviorg WHERE 1=1"));
    eevifir->SetParametry(m_customers.get());
    eevifir->SetParam(order->FindParam(QStringLiteral("evifir")));
}

void TFrmievizakBlank::SetItem(TSQLItemObject* item)
{
    // The customer list is reloaded for each item because it comes from that item's connection.
    // The labels are then refreshed from the new customer.
    TFrmiparamsSheets::SetItem(item);
    ReloadCustomers();
    RefreshCustomer();
}

void TFrmievizakBlank::FieldChanged(TZelField& field)
{
    TFrmiparamsSheets::FieldChanged(field);
    // The name test ignores case. Any spelling of "evifir" refreshes the labels.
    if (field.Name().compare(QStringLiteral("evifir"), Qt::CaseInsensitive) == 0)
        RefreshCustomer();
}

void TFrmievizakBlank::RefreshCustomer()
{
    TKOBEvizakBlankItem* order = BlankOrder();
    if (!order)
        return;
    TQDMeviorgItem& customer = order->GetCustomer();
    // An ident above 0 marks a stored customer. Otherwise every label is blanked and editing is
    // disabled.
    const bool known = customer.Ident() > 0;
    const auto show = [&](QLabel* label, const char* name) {
        label->setText(known ? ParamText(customer, QLatin1String(name)) : QString());
    };
    show(ladresa, "adresa");
    show(ladrpsc, "adrpsc");
    show(ladrmes, "adrmes");
    show(lfirico, "firico");
    show(lfirdic, "firdic");
    bEditCustomer->setEnabled(known);
}

void TFrmievizakBlank::actAddCustomerExecute()
{
    TKOBEvizakBlankItem* order = BlankOrder();
    if (!order)
        return;
    // Only a stored new record (ident above 0) is written into "evifir". A cancelled or unsaved
    // add changes nothing.
    std::unique_ptr<TQDMParametryItem> customer = Linker().NewRecord(Organisation::ObjectType, this, true);
    if (customer && customer->Ident() > 0) {
        order->SetNumber(QStringLiteral("evifir"), customer->Ident());
        // The list is reloaded so the combo contains the organisation just added before the labels
        // read it.
        ReloadCustomers();
        RefreshCustomer();
    }
}

void TFrmievizakBlank::actEditCustomerExecute()
{
    TKOBEvizakBlankItem* order = BlankOrder();
    if (!order || order->GetCustomer().Ident() <= 0)
        return;
    // The list and labels are reloaded whatever the editor returns, so a renamed customer shows
    // its new name.
    Linker().EditRecord(order->GetCustomer(), this, true);
    ReloadCustomers();
    RefreshCustomer();
}

// --- TFrmievizakDenik ------------------------------------------------------------------------------

TFrmievizakDenik::TFrmievizakDenik(const QString& name, QWidget* parent)
    : TFrmievizakBlank(name, parent)
    , tsDiary(new QWidget)
    , tsCash(new QWidget)
    , GrdDiary(ReadOnlyGrid(tsDiary, {QStringLiteral("datum"), QStringLiteral("pracovník"), QStringLiteral("hodin")}, "GrdDiary"))
    , GrdCash(ReadOnlyGrid(tsCash, {QStringLiteral("druh"), QStringLiteral("částka"), QStringLiteral("pracovník"), QStringLiteral("předmět")},
                   "GrdCash"))
    , lcelpri(ValueLabel(tsCash, "lcelpri"))
    , lcelvyd(ValueLabel(tsCash, "lcelvyd"))
{
    tsDiary->setObjectName(QStringLiteral("tsDiary"));
    tsCash->setObjectName(QStringLiteral("tsCash"));
    // ReadOnlyGrid stretches column 0. Here the diary stretches its worker column and the cash
    // grid its subject column, leaving the first columns resizable.
    GrdDiary->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    GrdCash->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    GrdDiary->setColumnWidth(0, 80);
    GrdDiary->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    GrdDiary->setColumnWidth(2, 80);
    GrdCash->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    // Turns a member action into a slot that runs the action inside RunShowingError. Every diary
    // and cash button uses it.
    const auto run = [this](void (TFrmievizakDenik::*action)()) {
        return [this, action] { RunShowingError([this, action] { (this->*action)(); }); };
    };
    QPushButton* addRow = NamedButton(tsDiary, QStringLiteral("přidat..."), "bAddRow");
    QPushButton* editRow = NamedButton(tsDiary, QStringLiteral("upravit..."), "bEditRow");
    QPushButton* removeRow = NamedButton(tsDiary, QStringLiteral("odstranit"), "bRemoveRow");
    QPushButton* sheet = NamedButton(tsDiary, QStringLiteral("montážní list..."), "bSheet");
    QPushButton* settlement = NamedButton(tsDiary, QStringLiteral("vyúčtování..."), "bSettlement");
    GridPage(tsDiary, GrdDiary, {addRow, editRow, removeRow, sheet, settlement});
    connect(sheet, &QPushButton::clicked, this, [this] {
        RunShowingError([this] {
            // Both prints do nothing when the item is not a diary order.
            if (TRQMEvizakDenikItem* order = DiaryOrder())
                CreateInstallationSheet(*order);
        });
    });
    connect(settlement, &QPushButton::clicked, this, [this] {
        RunShowingError([this] {
            if (TRQMEvizakDenikItem* order = DiaryOrder())
                CreateSettlementReport(*order);
        });
    });
    connect(addRow, &QPushButton::clicked, this, run(&TFrmievizakDenik::actAddRowExecute));
    connect(editRow, &QPushButton::clicked, this, run(&TFrmievizakDenik::actEditRowExecute));
    connect(removeRow, &QPushButton::clicked, this, run(&TFrmievizakDenik::actRemoveRowExecute));
    // A double-click on a diary row opens the same editor as the edit button.
    connect(GrdDiary, &QTableWidget::cellDoubleClicked, this, run(&TFrmievizakDenik::actEditRowExecute));

    QPushButton* advance = NamedButton(tsCash, QStringLiteral("vydat zálohu..."), "bAdvance");
    QPushButton* settle = NamedButton(tsCash, QStringLiteral("vyúčtovat..."), "bSettle");
    QPushButton* editEntry = NamedButton(tsCash, QStringLiteral("upravit..."), "bEditEntry");
    QPushButton* receipt = NamedButton(tsCash, QStringLiteral("tisk dokladu"), "bReceipt");
    // GridPage gives back the page's vertical layout. The totals row is appended under the grid
    // and buttons.
    QVBoxLayout* cash = GridPage(tsCash, GrdCash, {advance, settle, editEntry, receipt});
    auto* totals = new QHBoxLayout;
    totals->addStretch(1);
    totals->addWidget(new QLabel(QStringLiteral("přijato celkem:"), tsCash));
    totals->addWidget(lcelpri);
    totals->addWidget(new QLabel(QStringLiteral("Kč    vydáno celkem:"), tsCash));
    totals->addWidget(lcelvyd);
    totals->addWidget(new QLabel(QStringLiteral("Kč"), tsCash));
    cash->addLayout(totals);
    connect(advance, &QPushButton::clicked, this, run(&TFrmievizakDenik::actAdvanceExecute));
    connect(settle, &QPushButton::clicked, this, run(&TFrmievizakDenik::actSettleExecute));
    connect(editEntry, &QPushButton::clicked, this, run(&TFrmievizakDenik::actEditEntryExecute));
    connect(receipt, &QPushButton::clicked, this, run(&TFrmievizakDenik::actReceiptExecute));
    connect(GrdCash, &QTableWidget::cellDoubleClicked, this, run(&TFrmievizakDenik::actEditEntryExecute));

    // The diary and cash pages are inserted at 1 and 2, after the page at index 0.
    PC->insertTab(1, tsDiary, QStringLiteral("Vý&kaz"));
    PC->insertTab(2, tsCash, QStringLiteral("&Výdaje/příjmy"));
    // The base OK handler is disconnected because actDiaryOKExecute calls actOKExecute itself.
    // Left connected, the save would also run without the colour question.
    disconnect(actOK, &QAction::triggered, this, &TFrmItemButtons::actOKExecute);
    connect(actOK, &QAction::triggered, this, &TFrmievizakDenik::actDiaryOKExecute);
}

TRQMEvizakDenikItem* TFrmievizakDenik::DiaryOrder() const
{
    return dynamic_cast<TRQMEvizakDenikItem*>(GetItem());
}

void TFrmievizakDenik::SetItem(TSQLItemObject* item)
{
    // Both grids are rebuilt for each new item.
    TFrmievizakBlank::SetItem(item);
    RefreshDiary();
    RefreshCash();
}

void TFrmievizakDenik::ShowSheet(QWidget* sheet)
{
    // The page being shown is rebuilt, so it reflects changes made while another page was active.
    TFrmievizakBlank::ShowSheet(sheet);
    if (sheet == tsDiary)
        RefreshDiary();
    else if (sheet == tsCash)
        RefreshCash();
}

void TFrmievizakDenik::RefreshDiary()
{
    if (TRQMEvizakDenikItem* order = DiaryOrder())
        Fill(GrdDiary, order->GetDiary(), [](TQDMParametryItem& record) {
            // The cast relies on the diary list holding only TRQMEvimonItem rows.
            auto& row = static_cast<TRQMEvimonItem&>(record);
            return QStringList{ParamText(row, QStringLiteral("platod")), row.GetWorker().GetCaption(), ParamText(row, QStringLiteral("pochod"))};
        });
}

void TFrmievizakDenik::RefreshCash()
{
    TRQMEvizakDenikItem* order = DiaryOrder();
    if (!order)
        return;
    Fill(GrdCash, order->GetCashEntries(), [](TQDMParametryItem& record) {
        auto& entry = static_cast<TRQMpendenItem&>(record);
        // A worker's caption is shown only when "evikon" rounds above 0. A missing parameter
        // counts as 0.
        const bool worker = RoundedIntegerOrZero(entry.FindParam(QStringLiteral("evikon")) ? entry.FindParam(QStringLiteral("evikon"))->GetValueField() : nullptr) > 0;
        return QStringList{ParamText(entry, QStringLiteral("privyd")), ParamText(entry, QStringLiteral("castka")),
                           worker ? entry.GetWorker().GetCaption() : QString(), ParamText(entry, QStringLiteral("subjec"))};
    });
    // The totals are read from the order's own "celpri" and "celvyd".
    lcelpri->setText(ParamText(*order, QStringLiteral("celpri")));
    lcelvyd->setText(ParamText(*order, QStringLiteral("celvyd")));
}

void TFrmievizakDenik::actAddRowExecute()
{
    TRQMEvizakDenikItem* order = DiaryOrder();
    if (!order)
        return;
    TRQMEvimonList& diary = order->GetDiary();
    // The new row's "subjec" takes the order's "nazzak" and its "datadd" takes today's date. Each
    // is set only when the row type has that parameter.
    TQDMParametryItem* row = Linker().NewItemInList(Installation::DiaryType, diary);
    if (TQDMparamsItem* subject = row->FindParam(QStringLiteral("subjec")))
        subject->SetText(order->Text(QStringLiteral("nazzak")));
    if (TQDMparamsItem* added = row->FindParam(QStringLiteral("datadd")))
        added->GetValueField()->SetAsDate(FormatSettings::FromQDate(Today()));
    int result = ModalResult::Cancel;
    // Only an Ok close keeps the new row. If the editor throws, the row is freed before the
    // exception goes on, and any other result frees it too. The grid is refreshed either way.
    try {
        result = Linker().EditRecord(*row, this, false);
    } catch (...) {
        diary.FreeItem(row);
        throw;
    }
    if (result != ModalResult::Ok)
        diary.FreeItem(row);
    RefreshDiary();
}

void TFrmievizakDenik::actEditRowExecute()
{
    TRQMEvizakDenikItem* order = DiaryOrder();
    const int row = GrdDiary->currentRow();
    // The grid's current row indexes the diary directly, because Fill writes list item r into grid
    // row r. No selection (-1) or an index past the list does nothing.
    if (!order || row < 0 || row >= order->GetDiary().Count())
        return;
    Linker().EditRecord(*order->GetDiary().GetRow(row), this, false);
    RefreshDiary();
}

void TFrmievizakDenik::actRemoveRowExecute()
{
    TRQMEvizakDenikItem* order = DiaryOrder();
    const int row = GrdDiary->currentRow();
    if (!order || row < 0 || row >= order->GetDiary().Count())
        return;
    // The row is removed through its own Remove, then the grid is rebuilt from the list.
    order->GetDiary().GetRow(row)->Remove();
    RefreshDiary();
}

void TFrmievizakDenik::NewEntry(bool advance)
{
    TRQMEvizakDenikItem* order = DiaryOrder();
    if (!order)
        return;
    TRQMpendenList& entries = order->GetCashEntries();
    // advance is true for the advance button and false for the settle button. NewCashEntry creates
    // the entry dated today.
    TRQMpendenItem& entry = NewCashEntry(*order, advance, Today());
    int result = ModalResult::Cancel;
    // As with diary rows, the new entry survives only an Ok close. It is freed on a throw or any
    // other result.
    try {
        result = Linker().EditRecord(entry, this, false);
    } catch (...) {
        entries.FreeItem(&entry);
        throw;
    }
    if (result != ModalResult::Ok)
        entries.FreeItem(&entry);
    // Totals are recomputed before the page is refilled, so the total labels match the entries
    // kept.
    order->UpdateTotals();
    RefreshCash();
}

void TFrmievizakDenik::actAdvanceExecute()
{
    NewEntry(true);
}

void TFrmievizakDenik::actSettleExecute()
{
    NewEntry(false);
}

void TFrmievizakDenik::actEditEntryExecute()
{
    TRQMEvizakDenikItem* order = DiaryOrder();
    const int row = GrdCash->currentRow();
    if (!order || row < 0 || row >= order->GetCashEntries().Count())
        return;
    Linker().EditRecord(*order->GetCashEntries().GetParamItem(row), this, false);
    // Totals are recomputed even when the edit was cancelled.
    order->UpdateTotals();
    RefreshCash();
}

void TFrmievizakDenik::actReceiptExecute()
{
    TRQMEvizakDenikItem* order = DiaryOrder();
    const int row = GrdCash->currentRow();
    if (!order || row < 0 || row >= order->GetCashEntries().Count())
        return;
    // A receipt is printed only for TRQMpendenItem entries. Any other entry is silently skipped.
    auto* entry = dynamic_cast<TRQMpendenItem*>(order->GetCashEntries().GetParamItem(row));
    if (!entry)
        return;
    auto report = std::make_unique<TFormReport>();
    FillReceiptRqm(*report, *entry, ReportOwnOrganisation());
    report.release()->ShowModalReport();
}

void TFrmievizakDenik::actDiaryOKExecute()
{
    TRQMEvizakDenikItem* order = DiaryOrder();
    // The question is asked only when the order is editable, has cash entries and "sysclr" is 1.
    // Only a Yes sets "sysclr" to 5. The normal OK runs in every case, including after No.
    if (order && !ItemReadOnly() && order->GetCashEntries().Count() > 0 && IntegerOrZero(*order, QStringLiteral("sysclr")) == 1 &&
        Ui().Ask(QStringLiteral("Montáž již obsahuje výkaz. Přejete si nastavit barevné zvýraznění?")) == UiAnswer::Yes)
        order->FieldByName(QStringLiteral("sysclr"))->SetAsInteger(5);
    actOKExecute();
}

// --- TFrmievizakMontaz -----------------------------------------------------------------------------

TFrmievizakMontaz::TFrmievizakMontaz(QWidget* parent) : TFrmievizakDenik(QStringLiteral("FrmievizakMontaz"), parent)
{
    setWindowTitle(QStringLiteral("Montáž"));
}

void TFrmievizakMontaz::SetItem(TSQLItemObject* item)
{
    TFrmievizakDenik::SetItem(item);
    TRQMEvizakDenikItem* order = DiaryOrder();
    if (!order)
        return;
    setWindowTitle(QStringLiteral("Montáž"));
    // The field panel is rebuilt for each item because each control is bound to that item's
    // parameters.
    delete m_fields;
    m_fields = new QWidget(tsMain);
    auto* layout = new QVBoxLayout(m_fields);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Č. zakázky:"), ParamField(*order, QStringLiteral("ciszak"), m_fields));
    auto* street = new QHBoxLayout;
    street->addWidget(ParamField(*order, QStringLiteral("adruli"), m_fields), 3);
    street->addWidget(new QLabel(QStringLiteral("č.p.:"), m_fields));
    street->addWidget(ParamField(*order, QStringLiteral("adrccp"), m_fields), 1);
    form->addRow(QStringLiteral("Ulice:"), street);
    auto* dates = new QHBoxLayout;
    dates->addWidget(ParamField(*order, QStringLiteral("platod"), m_fields));
    dates->addWidget(new QLabel(QStringLiteral("Dokončeno:"), m_fields));
    dates->addWidget(ParamField(*order, QStringLiteral("platdo"), m_fields));
    form->addRow(QStringLiteral("Zahájení:"), dates);
    auto* prices = new QHBoxLayout;
    prices->addWidget(ParamField(*order, QStringLiteral("cendoh"), m_fields));
    prices->addWidget(new QLabel(QStringLiteral("Kč  Hodinová sazba:"), m_fields));
    prices->addWidget(ParamField(*order, QStringLiteral("sazhod"), m_fields));
    prices->addWidget(new QLabel(QStringLiteral("Kč  Ostatní náklady:"), m_fields));
    prices->addWidget(ParamField(*order, QStringLiteral("sazost"), m_fields));
    prices->addWidget(new QLabel(QStringLiteral("Kč"), m_fields));
    form->addRow(QStringLiteral("Dohodnutá cena:"), prices);
    layout->addLayout(form);
    // The two work texts share the width equally.
    auto* texts = new QHBoxLayout;
    // Two memo columns get equal stretch. Each memo's height cap is lifted and it expands, so the
    // pair fills the panel height below the form.
    for (const auto& [name, caption] : {std::pair{"descpt", "  Požadovaná práce"}, std::pair{"poppro", "  Provedená práce"}}) {
        auto* column = new QVBoxLayout;
        auto* heading = new QLabel(QString::fromUtf8(caption), m_fields);
        heading->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        column->addWidget(heading);
        QWidget* memo = ParamField(*order, QLatin1String(name), m_fields);
        memo->setMaximumHeight(QWIDGETSIZE_MAX);
        memo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(memo, 1);
        texts->addLayout(column, 1);
    }
    layout->addLayout(texts, 1);
    // The cast relies on MainLayout being the QFormLayout that the blank order window installs on
    // tsMain. The panel is added as a full-width row.
    static_cast<QFormLayout*>(MainLayout())->addRow(m_fields);
}

// --- TFrmiEvimon -----------------------------------------------------------------------------------

TFrmiEvimon::TFrmiEvimon(QWidget* parent)
    : TFrmiparamsSheets(QStringLiteral("FrmiEvimon"), QSize(480, 320), parent)
    , PickNode(PickInTree)
    , eevikon(new TQDMApplsComboBox(tsMain))
    , bPickWorker(NamedButton(tsMain, QStringLiteral("přidat..."), "bPickWorker"))
{
    setWindowTitle(QStringLiteral("Montážní deník"));
    eevikon->setObjectName(QStringLiteral("eevikon"));
    eevikon->SetListFieldName(QStringLiteral("jmepri"));
    // The empty vertical layout is installed on tsMain. SetItem appends the field panel to it.
    new QVBoxLayout(tsMain);
    connect(bPickWorker, &QPushButton::clicked, this, [this] { RunShowingError([this] { actPickWorkerExecute(); }); });
}

TFrmiEvimon::~TFrmiEvimon()
{
    // Detaches the combo before m_workers is freed, for the same reason as in the order window.
    eevikon->SetParametry(nullptr);
}

void TFrmiEvimon::ReloadWorkers()
{
    TQDMParametryItem* row = GetItem();
    if (!row)
        return;
    eevikon->SetParametry(nullptr);
    m_workers = NewSQLObject<TQDMevikonList>();
    m_workers->SetModel(row->Connection());
    // The list holds contacts with eviorg 1 plus the row's current worker. A current worker
    // outside that set therefore still shows: with "evikon" 42 the query adds "OR ident=42", and
    // with no worker it adds "OR ident=0".
    const int current = RoundedIntegerOrZero(row->FindParam(QStringLiteral("evikon")) ? row->FindParam(QStringLiteral("evikon"))->GetValueField() : nullptr);
    m_workers->LoadSQL(QStringLiteral("SELECT * FROM evikon WHERE eviorg=1 OR ident=%1").arg(current));
    eevikon->SetParametry(m_workers.get());
    eevikon->SetParam(row->FindParam(QStringLiteral("evikon")));
}

void TFrmiEvimon::SetItem(TSQLItemObject* item)
{
    TFrmiparamsSheets::SetItem(item);
    TQDMParametryItem* row = GetItem();
    if (!row)
        return;
    setWindowTitle(QStringLiteral("Montážní deník"));
    delete m_fields;
    m_fields = new QWidget(tsMain);
    auto* form = new QFormLayout(m_fields);
    form->setContentsMargins(0, 0, 0, 0);
    auto* worker = new QHBoxLayout;
    // The combo and button were created on tsMain and are moved into the panel so they sit in its
    // worker row.
    eevikon->setParent(m_fields);
    bPickWorker->setParent(m_fields);
    worker->addWidget(eevikon, 1);
    worker->addWidget(bPickWorker);
    form->addRow(QStringLiteral("Pracovník:"), worker);
    form->addRow(QStringLiteral("Provedeno dne:"), ParamField(*row, QStringLiteral("platod"), m_fields));
    form->addRow(QStringLiteral("Počet hodin:"), ParamField(*row, QStringLiteral("pochod"), m_fields));
    form->addRow(new QLabel(QStringLiteral("  Poznámky"), m_fields));
    form->addRow(ParamField(*row, QStringLiteral("descpt"), m_fields));
    tsMain->layout()->addWidget(m_fields);
    // Workers are loaded last, binding the combo to the new row's "evikon".
    ReloadWorkers();
}

void TFrmiEvimon::actPickWorkerExecute()
{
    TQDMParametryItem* row = GetItem();
    if (!row || !PickNode)
        return;
    // The tree root lives only for this call. The picked node is read before it goes.
    std::unique_ptr<TRQMevitreItem> root = CreateOrgStructureRoot(row->Connection());
    TRQMTreeItem* node = PickNode(this, *root);
    // Only an employee picks: a link to a stored contact.
    if (!node || node->GetDetailType() != Contact::ObjectType || node->GetDetailIdent() <= 0)
        return;
    // The contact's ident is stored in "evikon", then the list is reloaded so the combo contains
    // that worker.
    row->FindParam(QStringLiteral("evikon"))->GetValueField()->SetAsInteger(node->GetDetailIdent());
    ReloadWorkers();
}

// --- TFrmlRQMmontaz --------------------------------------------------------------------------------

TFrmlRQMmontaz::TFrmlRQMmontaz(QWidget* parent) : TFrmlParams(QStringLiteral("FrmlRQMmontaz"), parent)
{
    setWindowTitle(QStringLiteral("Montáže"));
    // There are four sortable columns: the order number and house number have fixed widths, and
    // street and customer share the rest. The customer column's text comes from GetParamText.
    AddColumn(QStringLiteral("ciszak"), QStringLiteral("č. zakázky"), wsFixed, 80, zft_string)->Sorted = true;
    AddColumn(QStringLiteral("adruli"), QStringLiteral("ulice"), wsSpace, 0, zft_string)->Sorted = true;
    AddColumn(QStringLiteral("adrccp"), QStringLiteral("č.p."), wsFixed, 30, zft_string)->Sorted = true;
    AddColumn(QStringLiteral("evifir"), QStringLiteral("objednatel"), wsSpace, 0, zft_string)->Sorted = true;
}

void TFrmlRQMmontaz::GetParamText(TQDMParametryItem* record, const QString& name, QString& text)
{
    // For blank orders, the "evifir" column shows the customer's name, or nothing when there is no
    // stored customer. Other columns and record types keep the text they were given.
    if (auto* order = dynamic_cast<TKOBEvizakBlankItem*>(record); order && name == QLatin1String("evifir"))
        text = order->GetCustomer().Ident() > 0 ? order->GetCustomer().GetName() : QString();
}

void RegisterInstallationForms()
{
    // Installation classes are registered on every call. The form classes are registered only
    // once, and the presence of "TFrmievizakMontaz" marks them as done.
    RegisterInstallationClasses();
    if (TMyClasses::Instance().FindClass(QStringLiteral("TFrmievizakMontaz")))
        return;
    RegisterFormClass<TFrmievizakMontaz>(QStringLiteral("TFrmievizakMontaz"));
    RegisterFormClass<TFrmievizakDenik>(QStringLiteral("TFrmievizakDenik"));
    RegisterFormClass<TFrmiEvimon>(QStringLiteral("TFrmiEvimon"));
    RegisterFormClass<TFrmlRQMmontaz>(QStringLiteral("TFrmlRQMmontaz"));
}

} // namespace beacon
