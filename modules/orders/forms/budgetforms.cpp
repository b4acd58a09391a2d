/*
 * Builds the windows for budget orders and registers them in the class registry. TFrmiBastel
 * reuses the general order window and hides its expenses page. In its place it adds a "Finance"
 * page, a grid of the order's finance lines with their remaining amounts, and a notes page. Its
 * buttons open TFrmiZakfin-type editors through the linker for lines and new draws. After each
 * edit the window recalculates the line or order and then rebuilds the grid. TFrmiZakfin shows one
 * line's fields over a grid of its draws, TFrmifinodp edits one draw, and TFrmlWudEvizak lists
 * orders with the customer's name.
 */
#include "modules/orders/forms/budgetforms.h"

#include "modules/orders/forms/formparts.h"
#include "modules/orders/records/budgetorders.h"
#include "modules/organizations/records/organisations.h"

#include "base/errors.h"
#include "linker/objectlinker.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace beacon {

namespace {

// A field followed by a unit text.
QWidget* WithUnit(QWidget* parent, QWidget* field, const QString& unit)
{
    // Zero margins line the field up with the other fields of a form. The field takes stretch
    // factor 1, so the unit label keeps only its natural width.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Reparenting moves the field into the row, so the row owns it from here on.
    field->setParent(row);
    layout->addWidget(field, 1);
    layout->addWidget(new QLabel(unit, row));
    return row;
}

// The value and the line's unit ("10 hod").
QString WithLineUnit(TQDMParametryItem& line, const QString& name)
{
    // For example, pocjed "10" with jedpol "hod" gives "10 hod". With an empty jedpol the value
    // stays "10" and has no trailing space.
    const QString unit = ParamText(line, QStringLiteral("jedpol"));
    return unit.isEmpty() ? ParamText(line, name) : ParamText(line, name) + u' ' + unit;
}

} // namespace

// --- TFrmiBastel -----------------------------------------------------------------------------------

TFrmiBastel::TFrmiBastel(QWidget* parent)
    : TFrmievizak_evifir(QStringLiteral("FrmiBastel"), parent)
    , tsFinance(new QWidget)
    , tsNotes(new QWidget)
    , GrdLines(ReadOnlyGrid(tsFinance, {QStringLiteral("položka"), QStringLiteral("celkem"), QStringLiteral("množství"),
                                QStringLiteral("zbývá jed.")},
                    "GrdLines"))
    , lzbyfin(new QLabel(tsFinance))
    , bAddLine(NamedButton(tsFinance, QStringLiteral("přidat..."), "bAddLine"))
    , bEditLine(NamedButton(tsFinance, QStringLiteral("upravit..."), "bEditLine"))
    , bDraw(NamedButton(tsFinance, QStringLiteral("účtovat..."), "bDraw"))
    , bRemoveLine(NamedButton(tsFinance, QStringLiteral("odstranit"), "bRemoveLine"))
{
    // Only columns 1 to 3 get a fixed width of 80, and the item name in column 0 keeps the grid's
    // own sizing.
    setWindowTitle(QStringLiteral("Zakázka"));
    tsFinance->setObjectName(QStringLiteral("tsFinance"));
    tsNotes->setObjectName(QStringLiteral("tsNotes"));
    lzbyfin->setObjectName(QStringLiteral("lzbyfin"));
    for (int column = 1; column < 4; ++column)
        GrdLines->setColumnWidth(column, 80);
    auto* layout = new QVBoxLayout(tsFinance);
    auto* body = new QHBoxLayout;
    body->addWidget(GrdLines, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {bAddLine, bEditLine, bDraw, bRemoveLine})
        buttons->addWidget(button);
    buttons->addStretch(1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);
    auto* left = new QHBoxLayout;
    left->addStretch(1);
    left->addWidget(new QLabel(QStringLiteral("Zbytek Kč:"), tsFinance));
    left->addWidget(lzbyfin);
    layout->addLayout(left);
    new QVBoxLayout(tsNotes);
    // The customer of a budget order is its "Objednatel".
    if (auto* customer = qobject_cast<QFormLayout*>(tsCustomer->layout())) {
        if (QLayoutItem* caption = customer->itemAt(0, QFormLayout::LabelRole); caption && qobject_cast<QLabel*>(caption->widget()))
            static_cast<QLabel*>(caption->widget())->setText(QStringLiteral("Objednatel:"));
    }
    // The order's own pages replace the expenses and devices of the general order.
    PC->setTabVisible(PC->indexOf(tsExpenses), false);
    // Finance and notes go in right after the first page, at indexes 1 and 2. This shifts the
    // later inherited pages to the right.
    PC->insertTab(1, tsFinance, QStringLiteral("&Finance"));
    PC->insertTab(2, tsNotes, QStringLiteral("&Poznámky"));
    // Turns an action member into a slot that runs it through RunShowingError. An exception from
    // any action is then shown to the user rather than escaping the Qt signal.
    const auto run = [this](void (TFrmiBastel::*action)()) {
        return [this, action] { RunShowingError([this, action] { (this->*action)(); }); };
    };
    connect(bAddLine, &QPushButton::clicked, this, run(&TFrmiBastel::actAddLineExecute));
    connect(bEditLine, &QPushButton::clicked, this, run(&TFrmiBastel::actEditLineExecute));
    connect(bDraw, &QPushButton::clicked, this, run(&TFrmiBastel::actDrawExecute));
    connect(bRemoveLine, &QPushButton::clicked, this, run(&TFrmiBastel::actRemoveLineExecute));
    // A double-click on a grid row does the same as the edit button.
    connect(GrdLines, &QTableWidget::cellDoubleClicked, this, run(&TFrmiBastel::actEditLineExecute));
}

std::vector<std::pair<QString, QString>> TFrmiBastel::MainFields() const
{
    return {{QStringLiteral("nazzak"), QStringLiteral("Název zakázky:")},
            {QStringLiteral("ciszak"), QStringLiteral("Číslo zakázky:")},
            {QStringLiteral("zadcis"), QStringLiteral("č. smlouvy:")},
            {QStringLiteral("platod"), QStringLiteral("Zahájení zakázky:")},
            {QStringLiteral("platdo"), QStringLiteral("Ukončení zakázky:")},
            {QStringLiteral("konzar"), QStringLiteral("Konec záruky:")}};
}

void TFrmiBastel::FillMainSheet(TQDMParametryItem& record)
{
    // The base builds the general order's main sheet, then the device grid is hidden because a
    // budget order keeps no devices.
    TFrmievizak_evifir::FillMainSheet(record);
    GrdDevices->hide();
}

void TFrmiBastel::SetItem(TSQLItemObject* item)
{
    // When the item is not a budget order, the method returns early after the base call. The notes
    // field and the finance grid then keep whatever they last showed.
    TFrmievizak_evifir::SetItem(item);
    TWUDevizakItem* order = BudgetOrder();
    if (!order)
        return;
    // The old notes field is deleted before a new one is bound to descpt. Without this, each
    // SetItem would stack another field under the previous one.
    delete m_notes;
    m_notes = ParamField(*order, QStringLiteral("descpt"), tsNotes);
    tsNotes->layout()->addWidget(m_notes);
    RefreshFinance();
}

void TFrmiBastel::ShowSheet(QWidget* sheet)
{
    TFrmievizak_evifir::ShowSheet(sheet);
    // The finance grid is rebuilt each time its page is shown, so it reflects edits made elsewhere
    // since it was last visible.
    if (sheet == tsFinance)
        RefreshFinance();
}

TWUDevizakItem* TFrmiBastel::BudgetOrder() const
{
    return dynamic_cast<TWUDevizakItem*>(GetItem());
}

TWUDzakfinItem* TFrmiBastel::CurrentLine() const
{
    TWUDevizakItem* order = BudgetOrder();
    // currentRow is -1 when nothing is selected. Checking the row against the list count also
    // covers a grid that is not yet rebuilt after the list shrank.
    const int row = GrdLines->currentRow();
    if (!order || row < 0 || row >= order->GetFinanceLines().Count())
        return nullptr;
    return order->GetFinanceLines().GetLine(row);
}

void TFrmiBastel::RefreshFinance()
{
    TWUDevizakItem* order = BudgetOrder();
    if (!order)
        return;
    // The selection is remembered before the rows are rewritten so it can be put back afterwards.
    const int current = GrdLines->currentRow();
    TWUDzakfinList& lines = order->GetFinanceLines();
    // The grid always gets exactly one row per finance line, so row n is line n, as CurrentLine
    // expects.
    GrdLines->setRowCount(lines.Count());
    for (int row = 0; row < lines.Count(); ++row) {
        TWUDzakfinItem& line = *lines.GetLine(row);
        SetGridCell(GrdLines, row, 0, ParamText(line, QStringLiteral("nazpol")), false);
        SetGridCell(GrdLines, row, 1, ParamText(line, QStringLiteral("celfin")) + QStringLiteral(" Kč"), true);
        SetGridCell(GrdLines, row, 2, WithLineUnit(line, QStringLiteral("pocjed")), true);
        SetGridCell(GrdLines, row, 3, WithLineUnit(line, QStringLiteral("zbyjed")), true);
    }
    // With no lines, nothing is selected. Otherwise the old row is clamped to the new size: row 5
    // with 3 lines left becomes row 2, and -1 (no selection) becomes row 0.
    if (lines.Count() > 0)
        GrdLines->setCurrentCell(std::clamp(current, 0, lines.Count() - 1), 0);
    // The label shows the order's own remaining amount (zbyfin), which actAddLineExecute keeps
    // current through UpdateRemaining.
    lzbyfin->setText(ParamText(*order, QStringLiteral("zbyfin")));
}

void TFrmiBastel::actAddLineExecute()
{
    TWUDevizakItem* order = BudgetOrder();
    if (!order)
        return;
    // The last row is selected only when the linker reports success. RefreshFinance then keeps
    // that row selected through its clamp.
    if (Linker().NewRecord(order->GetFinanceLines(), BudgetOrder::LineType, this, false))
        GrdLines->setCurrentCell(order->GetFinanceLines().Count() - 1, 0);
    // The order's remaining amount is recomputed even when the new record was cancelled.
    order->UpdateRemaining();
    RefreshFinance();
}

void TFrmiBastel::actEditLineExecute()
{
    TWUDzakfinItem* line = CurrentLine();
    if (!line)
        return;
    // The dialog result is ignored, and the line is recalculated and shown again in either case.
    Linker().EditRecord(*line, this, false);
    line->Recalculate();
    RefreshFinance();
}

void TFrmiBastel::actDrawExecute()
{
    TWUDzakfinItem* line = CurrentLine();
    if (!line)
        return;
    // The draw is created in the line's draws list. Recalculate then updates that line's remaining
    // values before the grid is rebuilt.
    Linker().NewRecord(line->GetDraws(), BudgetOrder::DrawType, this, false);
    line->Recalculate();
    RefreshFinance();
}

void TFrmiBastel::actRemoveLineExecute()
{
    // With no selected line only the grid is refreshed. After a removal the clamp in
    // RefreshFinance moves the selection onto a row that still exists.
    if (TWUDzakfinItem* line = CurrentLine())
        line->Remove();
    RefreshFinance();
}

// --- TFrmiZakfin -----------------------------------------------------------------------------------

TFrmiZakfin::TFrmiZakfin(QWidget* parent)
    : TFrmiparamsSheets(QStringLiteral("FrmiZakfin"), QSize(520, 440), parent)
    , GrdDraws(ReadOnlyGrid(tsMain, {QStringLiteral("datum"), QStringLiteral("č. faktury"), QStringLiteral("počet"),
                             QStringLiteral("částka")},
                    "GrdDraws"))
    , bDraw(NamedButton(tsMain, QStringLiteral("částečně zaúčtovat..."), "bDraw"))
{
    setWindowTitle(QStringLiteral("Položka financí"));
    // Column 0 can be resized by the user, column 1 takes all spare width, and column 2 gets a
    // fixed width of 100.
    GrdDraws->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    GrdDraws->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    GrdDraws->setColumnWidth(2, 100);
    // The line's fields are not built here. SetItem puts them at index 0 of this layout, above the
    // draws grid and the button row.
    auto* layout = new QVBoxLayout(tsMain);
    layout->addWidget(GrdDraws, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(bDraw);
    layout->addLayout(row);
    connect(bDraw, &QPushButton::clicked, this, [this] { RunShowingError([this] { actDrawExecute(); }); });
}

TWUDzakfinItem* TFrmiZakfin::Line() const
{
    return dynamic_cast<TWUDzakfinItem*>(GetItem());
}

void TFrmiZakfin::SetItem(TSQLItemObject* item)
{
    TFrmiparamsSheets::SetItem(item);
    TWUDzakfinItem* line = Line();
    if (!line)
        return;
    setWindowTitle(QStringLiteral("Položka financí"));
    // Deleting the previous field block before building a new one stops a second SetItem from
    // showing two forms.
    delete m_fields;
    m_fields = new QWidget(tsMain);
    auto* form = new QFormLayout(m_fields);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("Název položky:"), ParamField(*line, QStringLiteral("nazpol"), m_fields));
    form->addRow(QStringLiteral("Celkem financí:"),
                 WithUnit(m_fields, ParamField(*line, QStringLiteral("celfin"), m_fields), QStringLiteral("Kč")));
    // The quantity and its unit (pocjed and jedpol) share one form row. The quantity field takes
    // the spare width.
    auto* quantity = new QWidget(m_fields);
    auto* quantityRow = new QHBoxLayout(quantity);
    quantityRow->setContentsMargins(0, 0, 0, 0);
    quantityRow->addWidget(ParamField(*line, QStringLiteral("pocjed"), quantity), 1);
    quantityRow->addWidget(ParamField(*line, QStringLiteral("jedpol"), quantity));
    form->addRow(QStringLiteral("Celkem množství:"), quantity);
    form->addRow(QStringLiteral("Cena za jednotku:"), ParamField(*line, QStringLiteral("cenjed"), m_fields));
    form->addRow(QStringLiteral("Zbytek:"), ParamField(*line, QStringLiteral("zbyjed"), m_fields));
    form->addRow(QStringLiteral("Částka:"),
                 WithUnit(m_fields, ParamField(*line, QStringLiteral("zbyfin"), m_fields), QStringLiteral("Kč")));
    // Index 0 places the fields above the draws grid that the constructor added to this layout.
    static_cast<QVBoxLayout*>(tsMain->layout())->insertWidget(0, m_fields);
    RefreshDraws();
}

void TFrmiZakfin::RefreshDraws()
{
    TWUDzakfinItem* line = Line();
    if (!line)
        return;
    TWUDfinodpList& draws = line->GetDraws();
    // One grid row per draw. The columns show datadd, cisfak, pocjed and pocfin in the order of
    // the header captions.
    GrdDraws->setRowCount(draws.Count());
    for (int row = 0; row < draws.Count(); ++row) {
        TWUDfinodpItem& draw = *draws.GetDraw(row);
        SetGridCell(GrdDraws, row, 0, ParamText(draw, QStringLiteral("datadd")), false);
        SetGridCell(GrdDraws, row, 1, ParamText(draw, QStringLiteral("cisfak")), false);
        SetGridCell(GrdDraws, row, 2, ParamText(draw, QStringLiteral("pocjed")), true);
        SetGridCell(GrdDraws, row, 3, ParamText(draw, QStringLiteral("pocfin")), true);
    }
}

void TFrmiZakfin::actDrawExecute()
{
    TWUDzakfinItem* line = Line();
    if (!line)
        return;
    // After the new draw, the line is recalculated and only the draws grid is rebuilt.
    Linker().NewRecord(line->GetDraws(), BudgetOrder::DrawType, this, false);
    line->Recalculate();
    RefreshDraws();
}

// --- TFrmifinodp -----------------------------------------------------------------------------------

TFrmifinodp::TFrmifinodp(QWidget* parent) : TFrmiparamsSheets(QStringLiteral("Frmifinodp"), QSize(420, 260), parent)
{
    setWindowTitle(QStringLiteral("Odpočet financí"));
    new QVBoxLayout(tsMain);
}

void TFrmifinodp::SetItem(TSQLItemObject* item)
{
    TFrmiparamsSheets::SetItem(item);
    TQDMParametryItem* draw = GetItem();
    // finodp is null when the item is some other parameter record. The form is still built from
    // draw, but the quantity then uses the fallback unit.
    auto* finodp = dynamic_cast<TWUDfinodpItem*>(draw);
    if (!draw)
        return;
    setWindowTitle(QStringLiteral("Odpočet financí"));
    delete m_fields;
    m_fields = new QWidget(tsMain);
    auto* form = new QFormLayout(m_fields);
    form->setContentsMargins(0, 0, 0, 0);
    // The unit is taken from the draw's line: a line with jedpol "m" gives the quantity row the
    // unit "m". Without a line, or with an empty jedpol, the unit falls back to "jed.".
    QString unit = finodp && finodp->GetLine() ? ParamText(*finodp->GetLine(), QStringLiteral("jedpol")) : QString();
    if (unit.isEmpty())
        unit = QStringLiteral("jed.");
    form->addRow(QStringLiteral("Datum:"), ParamField(*draw, QStringLiteral("datadd"), m_fields));
    form->addRow(QStringLiteral("Částka:"), WithUnit(m_fields, ParamField(*draw, QStringLiteral("pocfin"), m_fields), QStringLiteral("Kč")));
    form->addRow(QStringLiteral("Množství:"), WithUnit(m_fields, ParamField(*draw, QStringLiteral("pocjed"), m_fields), unit));
    form->addRow(QStringLiteral("Č. faktury:"), ParamField(*draw, QStringLiteral("cisfak"), m_fields));
    // The form goes at the end of the page layout that the constructor created. The stretch after
    // it keeps the form at the top.
    tsMain->layout()->addWidget(m_fields);
    static_cast<QVBoxLayout*>(tsMain->layout())->addStretch(1);
}

// --- TFrmlWudEvizak --------------------------------------------------------------------------------

TFrmlWudEvizak::TFrmlWudEvizak(QWidget* parent) : TFrmlParams(QStringLiteral("FrmlWudEvizak"), parent)
{
    setWindowTitle(QStringLiteral("Zakázky"));
    // Each column here is marked sortable. Only the remaining-amount column is aligned to the
    // right.
    AddColumn(QStringLiteral("ciszak"), QStringLiteral("č. zakázky"), wsFixed, 80, zft_string)->Sorted = true;
    AddColumn(QStringLiteral("nazzak"), QStringLiteral("předmět"), wsSpace, 0, zft_string)->Sorted = true;
    AddColumn(QStringLiteral("evifir"), QStringLiteral("objednatel"), wsSpace, 0, zft_string)->Sorted = true;
    TTvGrdHdr* remaining = AddColumn(QStringLiteral("zbyfin"), QStringLiteral("zb.čerpat"), wsFixed, 80, zft_string);
    remaining->Sorted = true;
    remaining->Alignment = caMiddleRight;
}

void TFrmlWudEvizak::GetParamText(TQDMParametryItem* record, const QString& name, QString& text)
{
    // Only the evifir column of an order record is replaced. Any other column, or a record that is
    // not an order, keeps the text the caller passed in.
    if (auto* order = dynamic_cast<TQDMevizakItem*>(record); order && name == QLatin1String("evifir"))
        text = order->GetCustomer().Ident() > 0 ? order->GetCustomer().GetName() : QString();
}

void RegisterBudgetOrderForms()
{
    // The record classes are registered on every call, before the check. Only the form
    // registration is skipped on a repeat call.
    RegisterBudgetOrderClasses();
    // TFrmiBastel already in the registry marks the forms as registered, so the four forms are
    // added only once.
    if (TMyClasses::Instance().FindClass(QStringLiteral("TFrmiBastel")))
        return;
    RegisterFormClass<TFrmiBastel>(QStringLiteral("TFrmiBastel"));
    RegisterFormClass<TFrmiZakfin>(QStringLiteral("TFrmiZakfin"));
    RegisterFormClass<TFrmifinodp>(QStringLiteral("TFrmifinodp"));
    RegisterFormClass<TFrmlWudEvizak>(QStringLiteral("TFrmlWudEvizak"));
}

} // namespace beacon
