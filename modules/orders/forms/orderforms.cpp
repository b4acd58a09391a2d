/*
 * Builds the order windows and the helpers they share: the "Parametry" page, the editor of one
 * extra parameter, the order window with its devices and "Výdaje" page, the billboard, customer
 * and numbered-firm variants, and the order lists. Each window class derives from the one before
 * and adds its pages with PC->insertTab in its constructor, while SetItem rebuilds the widgets
 * that depend on the record. The list grids and their buttons are bound to the record's lists only
 * when their page is shown. Invoices are built in memory and edited modally, and the order side
 * changes only once the invoice is stored.
 */
#include "modules/orders/forms/orderforms.h"

#include "base/formatsettings.h"
#include "base/uiservices.h"
#include "calendar/engine/clock.h"
#include "linker/objectlinker.h"
#include "modules/invoices/records/invoices.h"
#include "modules/orders/forms/formparts.h"
#include "modules/orders/records/orders.h"
#include "modules/organizations/records/organisations.h"
#include "modules/workreports/forms/workreportforms.h"
#include "modules/workreports/records/workreports.h"
#include "paramrecords/extraparams.h"
#include "paramrecords/paramrecord.h"
#include "shell/controls/parambuttons.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/frmreport.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace beacon {

using namespace orderparts;

namespace {

// A page with the list buttons of a parameter list beside its grid.
struct ListPage
{
    // The grid named "Grd" + prefix, bound to the page's source.
    TKobParamsGrid* grid;
    // Always five buttons in the order Add, Edit, Delete, Select, Color; the constructors read
    // them by index 0 to 4.
    std::vector<TKobParamButton*> buttons;
    // The "další..." button, which has no parameter binding; its owner attaches a menu to it or
    // leaves it empty.
    QPushButton* other;
};

// Puts the grid on the left with stretch 1 and a column of buttons on the right, all bound to the
// same source. For example, prefix "Par" yields GrdPar, bParAdd … bParColor and bParOther. The
// caller keeps the returned pointers; the widgets belong to the page.
ListPage MakeListPage(QWidget* page, TKOBSourceParams& source, const char* prefix)
{
    auto* layout = new QHBoxLayout(page);
    auto* grid = Named<TKobParamsGrid>(page, QStringLiteral("Grd%1").arg(QLatin1String(prefix)));
    grid->setShowGrid(true);
    grid->SetSource(&source);
    layout->addWidget(grid, 1);
    auto* panel = new QVBoxLayout;
    ListPage made{grid, {}, nullptr};
    // The order of these pairs fixes the indexes that the constructors use for bXxxAdd …
    // bXxxColor.
    for (auto [type, name] : {std::pair{btAdd, "Add"}, {btEdit, "Edit"}, {btDelete, "Delete"}, {btSelect, "Select"},
                              {btColor, "Color"}}) {
        auto* button = Named<TKobParamButton>(page, QStringLiteral("b%1%2").arg(QLatin1String(prefix), QLatin1String(name)));
        button->SetButtonType(type);
        button->SetSource(&source);
        panel->addWidget(button);
        made.buttons.push_back(button);
    }
    made.other = Button(page, QStringLiteral("další..."), "bOther");
    // Button names it "bOther"; renaming gives each page its own name, e.g. bExpOther next to
    // bParOther on one window.
    made.other->setObjectName(QStringLiteral("b%1Other").arg(QLatin1String(prefix)));
    panel->addWidget(made.other);
    // The stretch keeps the buttons packed at the top of the column.
    panel->addStretch(1);
    layout->addLayout(panel);
    return made;
}

// Writes only when the record has the parameter and that parameter has a value field; an unknown
// name does nothing.
void SetValue(TQDMParametryItem& record, const char* name, double value)
{
    if (TQDMparamsItem* parameter = record.FindParam(QLatin1String(name)); parameter && parameter->GetValueField())
        parameter->GetValueField()->SetAsFloat(value);
}

// Copies the values of the parameters the two records share (not the ident: the copy is a new row).
void CopyParams(TQDMParametryItem& from, TQDMParametryItem& to)
{
    // Walks the source's parameters by index and looks each one up by name in the target.
    TQDMparamsList& params = from.GetParams();
    for (int i = 0; i < params.Count(); ++i) {
        TQDMparamsItem* source = params.GetParam(i);
        TQDMparamsItem* target = to.FindParam(source->GetName());
        // Skips parameters the target lacks and source values that are empty, so the target keeps
        // its own default there; values are copied as text.
        if (source->GetValueField() && target && target->GetValueField() && !source->GetValueField()->IsEmpty())
            target->GetValueField()->SetText(source->GetValueField()->GetText());
    }
}

// The line is created in the invoice's line list and left in edit mode; every caller must EndEdit
// it.
TQDMParametryItem* NewLine(TQDMevifakItem& invoice)
{
    TQDMParametryItem* line = Linker().NewItemInList(InvoiceLine::ObjectType, invoice.GetLines());
    line->BeginEdit();
    return line;
}

} // namespace

// --- the page "Parametry" ------------------------------------------------------------------------

TFrmiparamsSheetsEvipar::TFrmiparamsSheetsEvipar(const QString& name, QSize designSize, QWidget* parent)
    : TFrmiparamsSheets(name, designSize, parent), tsParams(new QWidget)
{
    setWindowTitle(QStringLiteral("Params"));
    tsParams->setObjectName(QStringLiteral("tsParams"));
    // The page is built around SrcParams; the grid and buttons only get a list later, in
    // ShowParams.
    ListPage page = MakeListPage(tsParams, SrcParams, "Par");
    GrdParams = page.grid;
    GrdParams->Saving = false;
    // Indexes follow the Add, Edit, Delete, Select, Color order of MakeListPage.
    bParAdd = page.buttons[0];
    bParEdit = page.buttons[1];
    bParDelete = page.buttons[2];
    bParSelect = page.buttons[3];
    bParColor = page.buttons[4];
    bParOther = page.other;
    GrdParams->AddColumn(QStringLiteral("skupar"), QStringLiteral("skupina"), wsFixed, 100, zft_string);
    GrdParams->AddColumn(QStringLiteral("nazpar"), QStringLiteral("parametr"), wsSpace, 70, zft_string);
    GrdParams->AddColumn(QStringLiteral("hodpar"), QStringLiteral("hodnota"), wsSpace, 70, zft_string);
    // The tab goes directly before the files page, wherever that page currently sits.
    PC->insertTab(PC->indexOf(tsFiles), tsParams, QStringLiteral("&Parametry"));
}

TFrmiparamsSheetsEvipar::~TFrmiparamsSheetsEvipar()
{
    // Unbinds the grid and the five list buttons from the record's extra-parameter list; the Other
    // button never had a binding.
    GrdParams->SetParams(nullptr);
    for (TKobParamButton* button : {bParAdd, bParEdit, bParDelete, bParSelect, bParColor})
        button->SetParams(nullptr);
}

void TFrmiparamsSheetsEvipar::ShowSheet(QWidget* sheet)
{
    // The base switches the page first, and only then is the "Parametry" page bound, so the
    // binding happens when the page is opened and not in SetItem.
    TFrmiparamsSheets::ShowSheet(sheet);
    if (sheet == tsParams)
        ShowParams();
}

void TFrmiparamsSheetsEvipar::ShowParams()
{
    // Without a record nothing is bound and the grid keeps its previous list.
    TQDMParametryItem* record = GetItem();
    if (!record)
        return;
    TQDMEviparList& extra = record->GetExtraParams();
    GrdParams->SetParams(&extra);
    // All five buttons act on the same list the grid shows.
    for (TKobParamButton* button : {bParAdd, bParEdit, bParDelete, bParSelect, bParColor})
        button->SetParams(&extra);
}

// --- one extra parameter -------------------------------------------------------------------------

TFrmiEviparItem::TFrmiEviparItem(QWidget* parent)
    : TFrmiparams(QStringLiteral("FrmiEviparItem"), QSize(420, 300), parent)
    , enazpar(Named<TPelComboBox>(pDesktop, QStringLiteral("enazpar")))
    , ehodpar(Named<QComboBox>(pDesktop, QStringLiteral("ehodpar")))
{
    setWindowTitle(QStringLiteral("Parametr"));
    // The name combo accepts typed text: a null entry with the prompt caption, and typed names
    // handed to NameTyped, which may create a catalogue row.
    enazpar->setEditable(true);
    enazpar->UseNull = true;
    enazpar->NullValue = QString();
    enazpar->NullCaption = QStringLiteral("<zadejte nebo vyberte název parametru>");
    enazpar->OnNewItem = [this](TPelComboBox&, const QString& text) { return NameTyped(text); };
    ehodpar->setEditable(true);
    // Every edit of the value combo is written straight into hodpar through ValueTyped.
    connect(ehodpar, &QComboBox::currentTextChanged, this, [this](const QString& text) { ValueTyped(text); });
}

TFrmiEviparItem::~TFrmiEviparItem()
{
    // The record's callback captures this window, so it is cleared before the window goes away.
    if (TQDMEviparItem* item = Param())
        item->OnListsChanged = nullptr;
}

TQDMEviparItem* TFrmiEviparItem::Param() const
{
    return dynamic_cast<TQDMEviparItem*>(GetItem());
}

void TFrmiEviparItem::SetItem(TSQLItemObject* item)
{
    // The base sets the record first; for anything that is not a TQDMEviparItem the form is left
    // as it was.
    TFrmiparams::SetItem(item);
    TQDMEviparItem* parameter = Param();
    if (!parameter)
        return;
    // The form is rebuilt for each record: eskupar and edescpt are made from this record's fields,
    // so the old ones are deleted, while enazpar and ehodpar survive and are re-added.
    delete pDesktop->layout();
    delete eskupar;
    delete edescpt;
    auto* form = new QFormLayout(pDesktop);
    eskupar = Control(*parameter, QStringLiteral("skupar"), pDesktop);
    form->addRow(QStringLiteral("Skupina:"), eskupar);
    form->addRow(QStringLiteral("Název parametru:"), enazpar);
    form->addRow(QStringLiteral("Hodnota:"), ehodpar);
    // The note where the database defines one.
    edescpt = parameter->FindParam(QStringLiteral("descpt")) ? Control(*parameter, QStringLiteral("descpt"), pDesktop) : nullptr;
    if (edescpt)
        form->addRow(QStringLiteral("Poznámka:"), edescpt);
    // Binds the name to the stored value before the suggestions are filled.
    BindName(false);
    FillValues();
    // Whenever the record reports its lists changed, the name binding and the value suggestions
    // are rebuilt from the new lists.
    parameter->OnListsChanged = [this](TQDMEviparItem&) {
        BindName(false);
        FillValues();
    };
    enazpar->setFocus();
}

// When empty is false, the catalogue is bound with the current name field selected. When empty is
// true, it is bound without the field, so the reload does not reselect the old name; the field is
// then attached with index 0 chosen both before and after.
void TFrmiEviparItem::BindName(bool empty)
{
    TQDMEviparItem* parameter = Param();
    TQDMparamsItem* name = parameter ? parameter->FindParam(QStringLiteral("nazpar")) : nullptr;
    // A record without "nazpar" leaves the combo unbound.
    if (!name)
        return;
    enazpar->Bind(&parameter->GetNameCatalogue(), QStringLiteral("nazpar"), QStringLiteral("ident"),
                  empty ? nullptr : name->GetValueField());
    if (empty) {
        enazpar->setCurrentIndex(0);
        enazpar->SetField(name->GetValueField());
        enazpar->setCurrentIndex(0);
    }
}

// Rebuilds the value suggestions and keeps the value already entered as the edit text.
void TFrmiEviparItem::FillValues()
{
    TQDMEviparItem* parameter = Param();
    if (!parameter)
        return;
    const QString current = ParamText(*parameter, QStringLiteral("hodpar"));
    // Blocks signals so that clear() and addItems() do not reach ValueTyped and overwrite hodpar
    // with the combo's temporary text.
    const QSignalBlocker quiet(ehodpar);
    ehodpar->clear();
    ehodpar->addItems(parameter->GetSuggestions());
    ehodpar->setEditText(current);
}

void TFrmiEviparItem::FieldChanged(TZelField& field)
{
    TFrmiparams::FieldChanged(field);
    TQDMEviparItem* parameter = Param();
    if (!parameter)
        return;
    // A new group means a different name catalogue. The catalogue is reloaded, the name is rebound
    // empty, and the suggestions follow.
    if (field.Name().compare(QStringLiteral("skupar"), Qt::CaseInsensitive) == 0) {
        parameter->ReloadNameCatalogue();
        BindName(true);
        FillValues();
    }
}

// Returns the catalogue row for the typed name, creating and storing one when the name is new.
// Blank text, the null caption or a missing record give nullptr. For example, typing " Barva " in
// group 3 of a list whose owner type is 12 finds "Barva", or else stores {typobj 12, skupar 3,
// nazpar "Barva"}.
TSQLItemObject* TFrmiEviparItem::NameTyped(const QString& typed)
{
    TQDMEviparItem* parameter = Param();
    const QString text = typed.trimmed();
    if (!parameter || text.isEmpty() || text == enazpar->NullCaption)
        return nullptr;
    TQDMcisparList& catalogue = parameter->GetNameCatalogue();
    if (TSQLItemObject* known = catalogue.FindByFieldValue(QStringLiteral("nazpar"), text))
        return known;
    TSQLItemObject* row = catalogue.NewItem();
    row->SetModel(parameter->Connection());
    row->SetNew(true);
    row->InitNew();
    row->BeginEdit();
    const TQDMEviparList* list = parameter->EviparList();
    // A parameter that belongs to no list gets object type 0.
    row->FieldByName(QStringLiteral("typobj"))->SetAsInteger(list ? list->OwnerType() : 0);
    const TQDMparamsItem* group = parameter->FindParam(QStringLiteral("skupar"));
    // A missing or empty group is stored as 0.
    row->FieldByName(QStringLiteral("skupar"))->SetAsInteger(group ? RoundedIntegerOrZero(group->GetValueField()) : 0);
    row->FieldByName(QStringLiteral("nazpar"))->SetText(text);
    row->EndEdit();
    // The row is stored before its ident is read; a new row has no usable ident until then.
    SaveInBracket(*parameter->Connection(), *row);
    const int ident = row->Ident();
    // The new name reloads the catalogue (the row made goes with the old one): the row is looked
    // up in the new one.
    parameter->ParamByName(QStringLiteral("nazpar"))->GetValueField()->SetText(QString::number(ident));
    return parameter->GetNameCatalogue().FindById(ident);
}

void TFrmiEviparItem::ValueTyped(const QString& text)
{
    if (TQDMEviparItem* parameter = Param()) {
        TQDMparamsItem* value = parameter->FindParam(QStringLiteral("hodpar"));
        // Writes only on a real change, so setting the same text again does not raise another
        // field change.
        if (value && value->GetText() != text)
            value->SetText(text);
    }
}

void TFrmiEviparItem::hideEvent(QHideEvent* event)
{
    // Hiding also drops the callback, so a hidden window is not rebuilt by list changes.
    if (TQDMEviparItem* parameter = Param())
        parameter->OnListsChanged = nullptr;
    TFrmiparams::hideEvent(event);
}

// --- invoices and the print ----------------------------------------------------------------------

int InvoiceFromExpenses(TQDMevizakItem& order, int activeRow, TKOBWindow* parent)
{
    // The invoice names the order it came from: an order not stored yet has nothing to name.
    if (order.IsNew() || order.Ident() <= 0)
        throw AbortError(QStringLiteral("Nejprve uložte zakázku."));
    // The invoice lives only in this unique_ptr until it is stored; a type that is not a
    // TQDMevifakItem gives 0 with nothing opened.
    std::unique_ptr<TQDMParametryItem> made = Linker().NewItemInList(Invoice::ObjectType);
    auto* invoice = dynamic_cast<TQDMevifakItem*>(made.get());
    if (!invoice)
        return 0;
    invoice->BeginEdit();
    // The customer of the order becomes the buyer, and the order's ident links the invoice back to
    // the order.
    SetValue(*invoice, "odbeid", order.NumParam(QStringLiteral("evifir")));
    SetValue(*invoice, "evizak", order.Ident());
    // Collects the expense lines marked as selected.
    std::vector<TQDMParametryItem*> copied;
    TQDMfakpolList& expenses = order.GetLines();
    for (int i = 0; i < expenses.Count(); ++i) {
        if (auto* expense = expenses.GetLine(i); expense && expense->Selected())
            copied.push_back(expense);
    }
    // With nothing marked, the active row is used. The row is 1-based: activeRow 3 copies line
    // index 2, while 0 or a row past the end copies nothing and the invoice opens without lines.
    if (copied.empty() && activeRow >= 1 && activeRow <= expenses.Count())
        copied.push_back(expenses.GetLine(activeRow - 1));
    for (TQDMParametryItem* expense : copied) {
        TQDMParametryItem* line = NewLine(*invoice);
        CopyParams(*expense, *line);
        line->EndEdit();
    }
    // Storno, or an invoice that is still new or has no ident after the dialog, gives 0 and leaves
    // the expenses untouched.
    if (Linker().EditRecord(*invoice, parent, true) != ModalResult::Ok || invoice->IsNew() || invoice->Ident() <= 0)
        return 0;
    // Only after the invoice is stored are the copied expenses recoloured with the done colour.
    for (TQDMParametryItem* expense : copied) {
        expense->BeginEdit();
        expense->FieldByName(QStringLiteral("sysclr"))->SetAsInteger(Order::DoneColour);
        expense->EndEdit();
    }
    return invoice->Ident();
}

int InvoiceFromWorkReports(TQDMevizakItem& order, TKOBWindow* parent)
{
    // Unlike the expenses path, this one does not require the order to be stored.
    std::unique_ptr<TQDMParametryItem> made = Linker().NewItemInList(Invoice::ObjectType);
    auto* invoice = dynamic_cast<TQDMevifakItem*>(made.get());
    if (!invoice)
        return 0;
    // One date, taken from the calendar clock, is used for the issue date and for both dates
    // written back to the order.
    const QDate today = CalendarNow().ToDateTime().date();
    invoice->BeginEdit();
    SetValue(*invoice, "drufak", Invoice::KindIssued);
    SetValue(*invoice, "odbeid", order.NumParam(QStringLiteral("evifir")));
    invoice->SetDateParam(QStringLiteral("datvys"), today);
    TQDMPaymenList& reports = order.GetWorkReports();
    // Each work report of the order becomes one invoice line.
    for (int i = 0; i < reports.Count(); ++i) {
        TQDMPaymenItem& report = *reports.ItemAt(i);
        TQDMParametryItem* line = NewLine(*invoice);
        line->ParamByName(QStringLiteral("nazpol"))->SetText(TextOrEmpty(report, QStringLiteral("nazpol")));
        // The quantity is set only when the report has one; otherwise the line keeps its default.
        if (const TZelField* quantity = report.FieldByName(QStringLiteral("mnopol")); quantity && !quantity->IsEmpty())
            SetValue(*line, "mnozst", quantity->GetAsFloat());
        // A missing unit is written as 0; the price is the report's price per link.
        SetValue(*line, "jedpol", IntegerOrZero(report, QStringLiteral("jedpol")));
        SetValue(*line, "cendph", report.PricePerLink());
        line->EndEdit();
    }
    // The order is touched only when the invoice was stored and has an ident.
    if (Linker().EditRecord(*invoice, parent, true) != ModalResult::Ok || invoice->IsNew() || invoice->Ident() <= 0)
        return 0;
    // The invoice number, the end date and the invoiced date are written and saved together within
    // one bracket on the order's connection.
    RunInBracket(*order.Connection(), [&] {
        order.BeginEdit();
        order.SetText(QStringLiteral("fakcis"), ParamText(*invoice, QStringLiteral("cisfak")));
        order.SetDateParam(QStringLiteral("platdo"), today);
        order.SetDateParam(QStringLiteral("faktdn"), today);
        order.EndEdit();
        order.Save();
    });
    return invoice->Ident();
}

void FillOrderReport(TFormReport& report, TQDMevizakItem& order)
{
    // The bands are added in print order: caption, order header with the customer's fields under
    // "t", line header, one band per line, empty rows, totals.
    report.ResetReport();
    report.LoadTemplate(QStringLiteral("zakazka.ar"));
    report.SetTitle(QStringLiteral("Zakázka ") + order.Text(QStringLiteral("ciszak")));
    report.SetRecordVariables(order);
    report.AddBand(QStringLiteral("caption"));
    // The order's variables are set again before the header band, and the customer's are added on
    // top of them.
    report.SetRecordVariables(order);
    report.AddRecordVariables(QStringLiteral("t"), order.GetCustomer());
    report.AddBand(QStringLiteral("zakazka"));
    report.AddBand(QStringLiteral("h_polozka"));
    TQDMfakpolList& lines = order.GetLines();
    for (int i = 0; i < lines.Count(); ++i) {
        report.SetRecordVariables(*lines.GetLine(i));
        report.AddBand(QStringLiteral("polozka"));
    }
    // Cleared so the padding rows print blank instead of repeating the last line.
    report.ClearVariables();
    // A list with no lines gets 12 blank rows, and any other list gets 4; for example, 3 lines
    // print 3 filled rows plus 4 blank ones.
    const int empty = lines.Count() == 0 ? 12 : 4;
    for (int i = 0; i < empty; ++i)
        report.AddBand(QStringLiteral("polozka"));
    // The totals band uses the order's variables again, which ClearVariables removed.
    report.SetRecordVariables(order);
    report.AddBand(QStringLiteral("celkem"));
}

void CreateOrderReport(TQDMevizakItem& order)
{
    auto report = std::make_unique<TFormReport>();
    FillOrderReport(*report, order);
    // The unique_ptr gives up the report here and does not delete it.
    report.release()->ShowModalReport();
}

// --- the order -----------------------------------------------------------------------------------

TFrmievizak_inh::TFrmievizak_inh(const QString& name, QWidget* parent)
    : TFrmiparamsSheetsEvipar(name, QSize(680, 520), parent)
    , GrdDevices(Named<TTvEventGrid>(nullptr, QStringLiteral("GrdDevices")))
    , tsExpenses(new QWidget)
{
    // SetItem replaces this title with the order's caption once the order is stored.
    setWindowTitle(QStringLiteral("Zakázka"));
    tsExpenses->setObjectName(QStringLiteral("tsExpenses"));
    ListPage page = MakeListPage(tsExpenses, SrcExpenses, "Exp");
    // Indexes follow the Add, Edit, Delete, Select, Color order of MakeListPage.
    GrdExpenses = page.grid;
    GrdExpenses->Saving = false;
    bExpAdd = page.buttons[0];
    bExpEdit = page.buttons[1];
    bExpDelete = page.buttons[2];
    bExpSelect = page.buttons[3];
    bExpColor = page.buttons[4];
    bExpOther = page.other;
    GrdExpenses->AddColumn(QStringLiteral("nazpol"), QStringLiteral("položka"), wsSpace, 150, zft_string);
    // Quantity, unit and price are fixed at 70 pixels wide; the item name takes the spare width.
    for (auto [field, caption] : {std::pair{"mnozst", "množství"}, {"jedpol", "jednotka"}, {"cendph", "cena"}})
        GrdExpenses->AddColumn(QLatin1String(field), QString::fromUtf8(caption), wsFixed, 70, zft_string);
    // The Other button of the expenses page opens a menu whose only entry builds an invoice from
    // the expenses.
    auto* other = new QMenu(bExpOther);
    actInvoice = other->addAction(QStringLiteral("Vytvořit fakturu z označených výdajů"), this,
                                  [this] { RunShowingError([this] { actInvoiceExecute(); }); });
    actInvoice->setObjectName(QStringLiteral("actInvoice"));
    bExpOther->setMenu(other);
    // "Výdaje" is placed at index 1; derived windows later insert their own pages in front of it.
    PC->insertTab(1, tsExpenses, QStringLiteral("&Výdaje"));
    actTisk = pmAkce->addAction(QStringLiteral("Tisk zakázky"), this, [this] { RunShowingError([this] { actTiskExecute(); }); });
    actTisk->setObjectName(QStringLiteral("actTisk"));
    // The device grid only displays data; a device is edited through its own window on
    // double-click.
    HdrDevices.SetReadOnly(true);
}

TFrmievizak_inh::~TFrmievizak_inh()
{
    GrdExpenses->SetParams(nullptr);
    for (TKobParamButton* button : {bExpAdd, bExpEdit, bExpDelete, bExpSelect, bExpColor})
        button->SetParams(nullptr);
    delete m_main;
}

// Returns nullptr when the window holds a record that is not an order.
TQDMevizakItem* TFrmievizak_inh::Order() const
{
    return dynamic_cast<TQDMevizakItem*>(GetItem());
}

// Pairs of field name and label, in display order; derived windows insert or append their own
// fields.
std::vector<std::pair<QString, QString>> TFrmievizak_inh::MainFields() const
{
    return {{QStringLiteral("ciszak"), QStringLiteral("Číslo zakázky:")},
            {QStringLiteral("zadcis"), QStringLiteral("Zakázka objednatele:")},
            {QStringLiteral("termin"), QStringLiteral("Termín dokončení:")},
            {QStringLiteral("platod"), QStringLiteral("Zahájení zakázky:")},
            {QStringLiteral("platdo"), QStringLiteral("Ukončení zakázky:")},
            {QStringLiteral("faktdn"), QStringLiteral("Fakturováno dne:")},
            {QStringLiteral("fakcis"), QStringLiteral("Číslo faktury:")},
            {QStringLiteral("priori"), QStringLiteral("Priorita:")}};
}

// Name, caption and width for each device column; a width of 0 means a stretching column that
// starts at 100 pixels (see FillMainSheet).
std::vector<std::tuple<QString, QString, int>> TFrmievizak_inh::DeviceColumns() const
{
    return {{QStringLiteral("ciskom"), QStringLiteral("komp."), 50},
            {QStringLiteral("lokadr"), QStringLiteral("adresa"), 0},
            {QStringLiteral("lokmes"), QStringLiteral("město"), 0},
            {QStringLiteral("aktstv"), QStringLiteral("stav"), 0},
            {QStringLiteral("rozmer"), QStringLiteral("rozm."), 40}};
}

std::vector<TTvGrdHdrList*> TFrmievizak_inh::TranslatedGrids() const
{
    auto grids = TFrmiparamsSheetsEvipar::TranslatedGrids();
    // The device header is added to the grids whose captions are translated.
    grids.push_back(const_cast<TTvGrdHdrList*>(&HdrDevices));
    return grids;
}

void TFrmievizak_inh::FillMainSheet(TQDMParametryItem& record)
{
    // The device grid is detached before the old page is deleted, so it survives the rebuild and
    // is moved into the new page.
    GrdDevices->setParent(nullptr);
    delete m_main;
    m_main = new QWidget;
    auto* layout = new QVBoxLayout(m_main);
    auto* form = new QFormLayout;
    AddFields(form, record, m_main, MainFields());
    layout->addLayout(form);
    // The header is filled only once, on the first build; later rebuilds reuse the same columns
    // and cell handler.
    if (HdrDevices.Count() == 0) {
        for (const auto& [name, caption, width] : DeviceColumns())
            AddGridColumn(HdrDevices, name, caption, zft_string, width > 0 ? width : 100, width > 0 ? wsFixed : wsSpace);
        GrdDevices->SetHeader(&HdrDevices);
        // Cells are filled on demand: row r shows the device of link r - 1. Rows outside 1 … link
        // count, or a link without a device, give no text or an empty one.
        GrdDevices->OnGetCellData = [this](int, int row, TTvGrdHdr& header) {
            TQDMevizakItem* order = Order();
            if (!order || row < 1 || row > order->GetDeviceLinks().Count())
                return;
            TQDMeviproItem* device = order->GetDeviceLinks().Link(row - 1)->GetDevice();
            if (auto* text = dynamic_cast<TTvGrdTextHdr*>(&header))
                text->Value = device ? device->Text(header.FieldName()) : QString();
        };
    }
    // The double-click handler is set again on each rebuild.
    GrdDevices->OnDblClick = [this](int) { RunShowingError([this] { actOpenDeviceExecute(); }); };
    GrdDevices->setParent(m_main);
    GrdDevices->setMinimumHeight(90);
    layout->addWidget(GrdDevices, 1);
    SetMainSheetWidget(m_main);
}

void TFrmievizak_inh::SetItem(TSQLItemObject* item)
{
    TFrmiparamsSheetsEvipar::SetItem(item);
    // New orders keep the default title.
    if (TQDMevizakItem* order = Order(); order && !order->IsNew())
        setWindowTitle(order->GetCaption());
    RefreshDevices();
    // The expenses are rebound here only when their page is already showing; otherwise ShowSheet
    // binds them when the page is opened.
    if (PC->currentWidget() == tsExpenses)
        ShowExpenses();
}

void TFrmievizak_inh::RefreshDevices()
{
    TQDMevizakItem* order = Order();
    // The row count follows the link count, and is 0 without an order, so stale rows from the
    // previous record are not drawn.
    GrdDevices->SetRowLimit(order ? order->GetDeviceLinks().Count() : 0);
    GrdDevices->Repaint();
}

void TFrmievizak_inh::ShowSheet(QWidget* sheet)
{
    TFrmiparamsSheetsEvipar::ShowSheet(sheet);
    if (sheet == tsExpenses)
        ShowExpenses();
}

void TFrmievizak_inh::ShowExpenses()
{
    TQDMevizakItem* order = Order();
    if (!order)
        return;
    TQDMfakpolList& lines = order->GetLines();
    // The grid and all five buttons share the order's lines list.
    GrdExpenses->SetParams(&lines);
    for (TKobParamButton* button : {bExpAdd, bExpEdit, bExpDelete, bExpSelect, bExpColor})
        button->SetParams(&lines);
}

void TFrmievizak_inh::actOpenDeviceExecute()
{
    TQDMevizakItem* order = Order();
    // The active row is 1-based, like the cell handler.
    const int row = GrdDevices->ActiveRow();
    if (!order || row < 1 || row > order->GetDeviceLinks().Count())
        return;
    TQDMeviproItem* device = order->GetDeviceLinks().Link(row - 1)->GetDevice();
    // A link whose device cannot be found aborts with a message instead of opening an empty
    // window.
    if (!device)
        throw AbortError(QStringLiteral("Zařízení nebylo nalezeno"));
    Linker().EditRecord(*device, this, true);
    // Repaints after the edit, since the device's fields may have changed.
    RefreshDevices();
}

void TFrmievizak_inh::actTiskExecute()
{
    if (TQDMevizakItem* order = Order())
        CreateOrderReport(*order);
}

void TFrmievizak_inh::actInvoiceExecute()
{
    TQDMevizakItem* order = Order();
    if (!order)
        return;
    // The active row of the expenses source is used when nothing is marked; the returned invoice
    // ident is not needed here.
    InvoiceFromExpenses(*order, SrcExpenses.ActiveRow(), this);
    // Refreshes even when no invoice was made; a stored invoice recolours the copied lines.
    GrdExpenses->Refresh();
}

// --- the billboard order -------------------------------------------------------------------------

const TPermitRow kPermitRows[11] = {
    {"Ohláška:", "ohl"},          {"Stavební řízení:", "stp"},     {"Jinak:", "jin"},
    {"Policie:", "pol"},          {"Dopravní inspektorát:", "dop"}, {"Životní prostředí:", "ziv"},
    {"Sítě - plyn:", "sip"},      {"Sítě - voda:", "siv"},         {"Sítě - kabelovka:", "sik"},
    {"Sítě - dopravní podnik:", "sid"}, {"Sítě - telekom:", "sit"},
};
// Each permit field is the row prefix followed by a column suffix, e.g. "ohl" + "poz" = "ohlpoz",
// giving 11 × 4 controls.
const char* const kPermitColumns[4] = {"poz", "pod", "vyj", "vys"};

TFrmievizak_pan::TFrmievizak_pan(QWidget* parent)
    : TFrmievizak_inh(QStringLiteral("Frmievizak_pan"), parent), tsSurvey(new QWidget), tsPermits(new QWidget)
{
    setWindowTitle(QStringLiteral("Zakázka billboardu"));
    tsSurvey->setObjectName(QStringLiteral("tsSurvey"));
    tsPermits->setObjectName(QStringLiteral("tsPermits"));
    // Both pages start with an empty layout; SetItem puts a fresh inner widget into each for every
    // record.
    new QVBoxLayout(tsSurvey);
    new QVBoxLayout(tsPermits);
    // Inserted at 1 and 2, in front of "Výdaje", which the base put at index 1.
    PC->insertTab(1, tsSurvey, QStringLiteral("&Průzkum"));
    PC->insertTab(2, tsPermits, QStringLiteral("Ří&zení"));
}

std::vector<std::tuple<QString, QString, int>> TFrmievizak_pan::DeviceColumns() const
{
    auto columns = TFrmievizak_inh::DeviceColumns();
    // The billboard adds two fixed-width columns after the five base ones.
    columns.emplace_back(QStringLiteral("moplos"), QStringLiteral("plošina"), 60);
    columns.emplace_back(QStringLiteral("moatyp"), QStringLiteral("atyp"), 50);
    return columns;
}

void TFrmievizak_pan::SetItem(TSQLItemObject* item)
{
    // The base finishes first. A record that is not an order keeps the previous survey and permit
    // widgets.
    TFrmievizak_inh::SetItem(item);
    TQDMevizakItem* order = Order();
    if (!order)
        return;
    // The old inner widget and all its controls are deleted; the new one is created for this
    // record's fields.
    delete m_survey;
    m_survey = new QWidget(tsSurvey);
    tsSurvey->layout()->addWidget(m_survey);
    auto* survey = new QVBoxLayout(m_survey);
    // Each group is a titled box with a form of field controls bound to the order.
    const auto group = [&](const QString& title, const std::vector<std::pair<QString, QString>>& fields) {
        auto* box = new QGroupBox(title, m_survey);
        auto* form = new QFormLayout(box);
        AddFields(form, *order, box, fields);
        survey->addWidget(box);
    };
    group(QStringLiteral("  Veřejné osvětlení"),
          {{QStringLiteral("vozasl"), QStringLiteral("Předáno do průzkumu:")}, {QStringLiteral("vodoko"), QStringLiteral("Průzkum dokončen:")},
           {QStringLiteral("voprev"), QStringLiteral("Převěs:")}, {QStringLiteral("vozemi"), QStringLiteral("Zemí:")},
           {QStringLiteral("vojina"), QStringLiteral("Jinak:")}, {QStringLiteral("vomopr"), QStringLiteral("Možnost připojení:")}});
    group(QStringLiteral("  Majitel pozemku"),
          {{QStringLiteral("mpzasl"), QStringLiteral("Zasláno majiteli pozemku:")}, {QStringLiteral("mpdoko"), QStringLiteral("Odpověď zaslána:")},
           {QStringLiteral("mpsouh"), QStringLiteral("Souhlas se smlouvou:")}, {QStringLiteral("mpdesc"), QStringLiteral("Poznámka:")}});
    group(QStringLiteral("  Jinak"),
          {{QStringLiteral("jizasl"), QStringLiteral("Zahájeno šetření:")}, {QStringLiteral("jidoko"), QStringLiteral("Šetření dokončeno:")},
           {QStringLiteral("jivysl"), QStringLiteral("Výsledek šetření:")}, {QStringLiteral("jidesc"), QStringLiteral("Poznámka:")}});
    survey->addStretch(1);

    delete m_permits;
    m_permits = new QWidget(tsPermits);
    tsPermits->layout()->addWidget(m_permits);
    auto* grid = new QGridLayout(m_permits);
    // Row 0 holds the column headings in columns 1 to 4; column 0 holds the row captions.
    const char* headings[] = {"požadov.", "podáno", "vyjádření", "výsledek"};
    for (int column = 0; column < 4; ++column)
        grid->addWidget(new QLabel(QString::fromUtf8(headings[column]), m_permits), 0, column + 1);
    for (int row = 0; row < 11; ++row) {
        grid->addWidget(new QLabel(QString::fromUtf8(kPermitRows[row].caption), m_permits), row + 1, 0);
        for (int column = 0; column < 4; ++column) {
            const QString name = QLatin1String(kPermitRows[row].prefix) + QLatin1String(kPermitColumns[column]);
            // Each cell is a control bound to the order field named by prefix + suffix.
            grid->addWidget(Control(*order, name, m_permits), row + 1, column + 1);
        }
    }
    // Row 12 follows the 11 permit rows; its stretch keeps the grid at the top.
    grid->setRowStretch(12, 1);
}

// --- the order with its customer -----------------------------------------------------------------

TFrmievizak_evifir::TFrmievizak_evifir(const QString& name, QWidget* parent)
    : TFrmievizak_inh(name, parent)
    , tsCustomer(new QWidget)
    , eevifir(Named<TPelComboBox>(tsCustomer, QStringLiteral("eevifir")))
    , bAddCustomer(Button(tsCustomer, QStringLiteral("přidat"), "bAddCustomer"))
    , bEditCustomer(Button(tsCustomer, QStringLiteral("upravit"), "bEditCustomer"))
    , ladresa(ValueLabel(tsCustomer, "ladresa"))
    , ladrpsc(ValueLabel(tsCustomer, "ladrpsc"))
    , ladrmes(ValueLabel(tsCustomer, "ladrmes"))
    , lfirico(ValueLabel(tsCustomer, "lfirico"))
    , lfirdic(ValueLabel(tsCustomer, "lfirdic"))
{
    tsCustomer->setObjectName(QStringLiteral("tsCustomer"));
    // With no customer chosen, the combo stores "0" and shows a blank caption.
    eevifir->UseNull = true;
    eevifir->NullValue = QStringLiteral("0");
    eevifir->NullCaption = QStringLiteral(" ");
    auto* form = new QFormLayout(tsCustomer);
    auto* row = new QHBoxLayout;
    row->addWidget(eevifir, 1);
    row->addWidget(bAddCustomer);
    row->addWidget(bEditCustomer);
    form->addRow(QStringLiteral("Vlastník:"), row);
    form->addRow(QStringLiteral("Adresa:"), ladresa);
    form->addRow(QStringLiteral("PSČ:"), ladrpsc);
    form->addRow(QStringLiteral("Město:"), ladrmes);
    form->addRow(QStringLiteral("IČO:"), lfirico);
    form->addRow(QStringLiteral("DIČ:"), lfirdic);
    // "Odběratel" goes to index 1, in front of the pages inserted earlier.
    PC->insertTab(1, tsCustomer, QStringLiteral("&Odběratel"));
    connect(bAddCustomer, &QPushButton::clicked, this, [this] { RunShowingError([this] { actAddExecute(); }); });
    connect(bEditCustomer, &QPushButton::clicked, this, [this] { RunShowingError([this] { actEditExecute(); }); });
}

TFrmievizak_evifir::~TFrmievizak_evifir()
{
    delete eevifir; // bound to the list: it goes first
    // Later calls see nullptr: ReloadCustomers checks for it and returns.
    eevifir = nullptr;
}

void TFrmievizak_evifir::SetItem(TSQLItemObject* item)
{
    TFrmievizak_inh::SetItem(item);
    // The first record loads the organisation list and binds the combo. Later records keep that
    // list and only point the combo at their own evifir field.
    if (!m_customers)
        ReloadCustomers();
    else if (TQDMevizakItem* order = Order(); order && order->FindParam(QStringLiteral("evifir")))
        eevifir->SetField(order->FindParam(QStringLiteral("evifir"))->GetValueField());
    // The labels are refreshed in both cases.
    RefreshCustomer();
}

void TFrmievizak_evifir::ReloadCustomers()
{
    TQDMevizakItem* order = Order();
    TQDMparamsItem* customer = order ? order->FindParam(QStringLiteral("evifir")) : nullptr;
    // Without an evifir parameter or a combo, nothing is loaded and the old binding stays.
    if (!customer || !eevifir)
        return;
    auto list = NewSQLObject<TSQLListObject>();
    list->SetTableName(QStringLiteral("apvorg"));
    list->SetModel(order->Connection());
    // A failed query is reported by RunShowingError, and the previous list and binding remain.
    if (!RunShowingError([&] { list->LoadSQL(QStringLiteral("SELECT * FROM apvorg ORDER BY valstr")); }))
        return;
    // The combo shows valstr and stores refeid into evifir. It is rebound before the old list is
    // replaced through m_customers.
    eevifir->Bind(list.get(), QStringLiteral("valstr"), QStringLiteral("refeid"), customer->GetValueField());
    m_customers = std::move(list);
}

void TFrmievizak_evifir::RefreshCustomer()
{
    TQDMevizakItem* order = Order();
    if (!order || !ladresa)
        return;
    TQDMeviorgItem& customer = order->GetCustomer();
    // Only a customer with a positive ident is shown; otherwise every label is cleared and editing
    // is disabled.
    const bool shown = customer.Ident() > 0;
    const auto text = [&](const char* name) { return shown ? ParamText(customer, QLatin1String(name)) : QString(); };
    ladresa->setText(text("adresa"));
    ladrpsc->setText(text("adrpsc"));
    ladrmes->setText(text("adrmes"));
    lfirico->setText(text("firico"));
    lfirdic->setText(text("firdic"));
    bEditCustomer->setEnabled(shown);
}

void TFrmievizak_evifir::FieldChanged(TZelField& field)
{
    TFrmievizak_inh::FieldChanged(field);
    // Any change of evifir, whether picked or typed, refreshes the address and the IDs shown.
    if (field.Name().compare(QStringLiteral("evifir"), Qt::CaseInsensitive) == 0)
        RefreshCustomer();
}

void TFrmievizak_evifir::actAddExecute()
{
    TQDMevizakItem* order = Order();
    TQDMparamsItem* customer = order ? order->FindParam(QStringLiteral("evifir")) : nullptr;
    if (!customer)
        return;
    std::unique_ptr<TQDMParametryItem> organisation = Linker().NewItemInList(Organisation::ObjectType);
    // The new organisation starts with typfir 1.
    SetValue(*organisation, "typfir", 1);
    // Only a stored organisation is chosen: Storno keeps the customer chosen before.
    if (Linker().EditRecord(*organisation, this, true) == ModalResult::Ok && !organisation->IsNew() &&
        organisation->Ident() > 0)
        customer->GetValueField()->SetAsInteger(organisation->Ident());
    // The list is reloaded even after Storno, so the combo reflects what the dialog stored.
    ReloadCustomers();
    RefreshCustomer();
}

void TFrmievizak_evifir::actEditExecute()
{
    TQDMevizakItem* order = Order();
    if (!order)
        return;
    TQDMeviorgItem& customer = order->GetCustomer();
    // There is nothing to edit while no customer is chosen.
    if (customer.Ident() <= 0)
        return;
    // The customer is put into edit mode before the modal edit; afterwards the list is reloaded,
    // since the name shown in the combo may have changed.
    customer.BeginEdit();
    Linker().EditRecord(customer, this, true);
    ReloadCustomers();
    RefreshCustomer();
}

// --- the firm's numbered order -------------------------------------------------------------------

TFrmiEvizak_tarvesco::TFrmiEvizak_tarvesco(QWidget* parent)
    : TFrmievizak_evifir(QStringLiteral("FrmiEvizak_tarvesco"), parent), tsPopis(new QWidget)
{
    setWindowTitle(QStringLiteral("Zakázka"));
    tsPopis->setObjectName(QStringLiteral("tsPopis"));
    new QVBoxLayout(tsPopis);
    // "Popis" is placed at index 2, after "Odběratel" at index 1.
    PC->insertTab(2, tsPopis, QStringLiteral("&Popis"));
}

std::vector<std::pair<QString, QString>> TFrmiEvizak_tarvesco::MainFields() const
{
    auto fields = TFrmievizak_evifir::MainFields();
    // The subject goes first, and the agreed price and advance go after the base fields.
    fields.insert(fields.begin(), {QStringLiteral("subjec"), QStringLiteral("Předmět zakázky:")});
    fields.emplace_back(QStringLiteral("dohcen"), QStringLiteral("Dohodnutá cena:"));
    fields.emplace_back(QStringLiteral("dohzal"), QStringLiteral("Dohodnutá záloha:"));
    return fields;
}

void TFrmiEvizak_tarvesco::SetItem(TSQLItemObject* item)
{
    // The base builds the main page first, so the subject control can be found below.
    TFrmievizak_evifir::SetItem(item);
    TQDMevizakItem* order = Order();
    if (!order)
        return;
    // The description control is rebuilt for each record inside the "Popis" page.
    delete m_description;
    m_description = Control(*order, QStringLiteral("descpt"), tsPopis);
    tsPopis->layout()->addWidget(m_description);
    if (m_main) {
        // Focus goes to the control named esubjec only if the main page has one.
        if (QWidget* subject = m_main->findChild<QWidget*>(QStringLiteral("esubjec")))
            subject->setFocus();
    }
    // A blank order number, spaces included, shows a balloon saying it will be filled on saving.
    if (order->Text(QStringLiteral("ciszak")).trimmed().isEmpty())
        Ui().ShowBalloon(biInfo, QStringLiteral("Číslo zakázky"),
                         QStringLiteral("pokud ponecháte číslo zakázky prázdné, bude automaticky doplněno při uložení "
                                        "pořadovým číslem v roce"));
}

// --- the lists -----------------------------------------------------------------------------------

TFrmlevizak::TFrmlevizak(const QString& name, QWidget* parent) : TFrmlParams(name, parent)
{
    setWindowTitle(QStringLiteral("Zakázky"));
    ppMain->addSeparator();
    // "Vykaz" opens a work report for the marked or active orders.
    actVykaz = ppMain->addAction(QStringLiteral("Vykaz"), this, [this] { RunShowingError([this] { actVykazExecute(); }); });
    actVykaz->setObjectName(QStringLiteral("actVykaz"));
}

void TFrmlevizak::MakeColumns()
{
    // Number, date and status columns are fixed at 80 pixels and sortable; the type column
    // stretches.
    AddColumn(QStringLiteral("ciszak"), QStringLiteral("č. zakázky"), wsFixed, 80, zft_string)->Sorted = true;
    AddColumn(QStringLiteral("termin"), QStringLiteral("termín"), wsFixed, 80, zft_string)->Sorted = true;
    AddColumn(QStringLiteral("katzak"), QStringLiteral("typ zakázky"), wsSpace, 100, zft_string);
    for (auto [name, caption] : {std::pair{"platod", "zahájena"}, {"platdo", "ukončena"}, {"priori", "priorita"}})
        AddColumn(QLatin1String(name), QString::fromUtf8(caption), wsFixed, 80, zft_string)->Sorted = true;
}

void TFrmlevizak::BindList(TQDMParametryList* list)
{
    // The columns are made once, on the first bind. MakeColumns is virtual, and in a constructor
    // it would reach only this class's version, not the override.
    if (!m_columnsMade) {
        m_columnsMade = true;
        MakeColumns();
    }
    TFrmlParams::BindList(list);
}

void TFrmlevizak::GetParamText(TQDMParametryItem* record, const QString& name, QString& text)
{
    // Only "katzak" is computed: it becomes the caption of the record's object type, read through
    // the connection. Other names keep the text passed in.
    if (record && name == QLatin1String("katzak") && record->Connection())
        text = record->Services().TypeCaption(*record->Connection(), record->ObjectType());
}

void TFrmlevizak::actVykazExecute()
{
    TQDMParametryList* list = GetList();
    if (!list || !list->Connection())
        return;
    std::vector<int> idents;
    // The idents of the marked records, or of the active one when none is marked.
    for (TQDMParametryItem* record : MarkedOrActive())
        idents.push_back(record->Ident());
    // With no record, nothing is opened.
    if (!idents.empty())
        NewWorkReportForRecords(*list->Connection(), idents, list->ObjectType(), this);
}

TFrmlEvizak_tarvesco::TFrmlEvizak_tarvesco(QWidget* parent) : TFrmlevizak(QStringLiteral("FrmlEvizak_tarvesco"), parent)
{
    // This list's action builds an invoice from the work reports of the active order.
    actFaktura = ppMain->addAction(QStringLiteral("Vytvořit fakturu"), this,
                                   [this] { RunShowingError([this] { actInvoiceExecute(); }); });
    actFaktura->setObjectName(QStringLiteral("actFaktura"));
}

void TFrmlEvizak_tarvesco::MakeColumns()
{
    // A width of 0 makes a stretching column that starts at 120 pixels; every column is sortable.
    for (auto [name, caption, width] :
         {std::tuple{"ciszak", "č. zakázky", 90}, {"termin", "termín", 80}, {"evifir", "firma", 0}, {"subjec", "předmět", 0},
          {"dohcen", "cena", 70}, {"platdo", "ukončena", 80}, {"priori", "priorita", 70}})
        AddColumn(QLatin1String(name), QString::fromUtf8(caption), width ? wsFixed : wsSpace, width ? width : 120,
                  zft_string)
            ->Sorted = true;
}

void TFrmlEvizak_tarvesco::GetParamText(TQDMParametryItem* record, const QString& name, QString& text)
{
    // "evifir" shows the customer's name; an order with no customer shows an empty cell.
    if (auto* order = dynamic_cast<TQDMevizakItem*>(record); order && name == QLatin1String("evifir"))
        text = order->GetCustomer().Ident() > 0 ? order->GetCustomer().GetName() : QString();
}

void TFrmlEvizak_tarvesco::actInvoiceExecute()
{
    // The grid is refreshed only when an invoice was stored; InvoiceFromWorkReports has then saved
    // the order's invoice fields.
    if (auto* order = dynamic_cast<TQDMevizakItem*>(ActiveRecord()); order && InvoiceFromWorkReports(*order, this) > 0)
        RefreshGrid();
}

} // namespace beacon

namespace beacon {

void RegisterOrderForms()
{
    // The record classes are registered on every call; the form check comes after.
    RegisterOrderClasses();
    // Registration stops when TFrmievizak_inh is already known, so a second call adds nothing.
    if (TMyClasses::Instance().FindClass(QStringLiteral("TFrmievizak_inh")))
        return;
    RegisterFormClass<TFrmiparamsSheetsEvipar>(QStringLiteral("TFrmiparamsSheetsEvipar"));
    RegisterFormClass<TFrmiEviparItem>(QStringLiteral("TFrmiEviparItem"));
    RegisterFormClass<TFrmievizak_inh>(QStringLiteral("TFrmievizak_inh"));
    RegisterFormClass<TFrmievizak_pan>(QStringLiteral("TFrmievizak_pan"));
    RegisterFormClass<TFrmievizak_evifir>(QStringLiteral("TFrmievizak_evifir"));
    RegisterFormClass<TFrmiEvizak_tarvesco>(QStringLiteral("TFrmiEvizak_tarvesco"));
    RegisterFormClass<TFrmlevizak>(QStringLiteral("TFrmlevizak"));
    RegisterFormClass<TFrmlEvizak_tarvesco>(QStringLiteral("TFrmlEvizak_tarvesco"));
    RegisterFormClass<TFrmievipro_inh>(QStringLiteral("TFrmievipro_inh"));
    RegisterFormClass<TFrmievipro_pan>(QStringLiteral("TFrmievipro_pan"));
    // A done task of an order may be followed by a work report for it.
    SetOrderWorkReport([](TQDMevizakItem& order) {
        // Only an order with a connection and a positive ident gets a work report, and the report
        // opens without a parent window.
        if (order.Connection() && order.Ident() > 0)
            NewWorkReportForRecords(*order.Connection(), {order.Ident()}, order.ObjectType(), nullptr);
    });
}

} // namespace beacon
