/*
 * Implements budget orders: an order record with finance lines (zakfin), each with its draws
 * (finodp), plus half-even rounding, demo data and class registration. Draws cap their amount and
 * quantity at what the line's budget and quantity leave. Draw changes make the line recompute its
 * unit price, remaining budget and remaining units, and the order then sums its lines' remaining
 * budget. Child lists load lazily by the owner's ident. Saving cascades order → loaded lines →
 * loaded draws, and each child writes its owner's ident into its own column before it is stored.
 */
#include "modules/orders/records/budgetorders.h"

#include "modules/organizations/records/demo.h"

#include "base/errors.h"
#include "base/formatsettings.h"
#include "calendar/engine/clock.h"
#include "calendar/engine/walltime.h"
#include "db/dbmodel.h"
#include "db/fields.h"
#include "linker/classregistry.h"
#include "modules/invoices/records/numberseries.h"

#include <cmath>
#include <cstdlib>

namespace beacon {

namespace {

// Parameter names shared by the three record kinds; Is compares them case-insensitively.
const QString kNumber = QStringLiteral("ciszak");
const QString kStart = QStringLiteral("platod");
const QString kEnd = QStringLiteral("platdo");
const QString kWarranty = QStringLiteral("konzar");
const QString kAfterEnd = QStringLiteral("kon30d");
const QString kLeft = QStringLiteral("zbyfin");
const QString kBudget = QStringLiteral("celfin");
const QString kQuantity = QStringLiteral("pocjed");
const QString kUnitPrice = QStringLiteral("cenjed");
const QString kUnitsLeft = QStringLiteral("zbyjed");
const QString kName = QStringLiteral("nazpol");
const QString kAmount = QStringLiteral("pocfin");

// Read through the calendar clock, so a fixture with a fixed clock gets a fixed day.
QDate Today()
{
    return CalendarNow().ToDateTime().date();
}

bool Is(const TQDMparamsItem& parameter, const QString& name)
{
    return parameter.GetName().compare(name, Qt::CaseInsensitive) == 0;
}

// An absent parameter counts as 0, so sums and caps treat it as empty.
double NumberOf(TQDMParametryItem& record, const QString& name)
{
    const TQDMparamsItem* parameter = record.FindParam(name);
    return parameter ? parameter->GetValueField()->GetAsFloat() : 0;
}

// Skips absent parameters and writes only when the value differs, so setting an equal value makes
// no write.
void SetNumberOf(TQDMParametryItem& record, const QString& name, double value)
{
    TQDMparamsItem* parameter = record.FindParam(name);
    if (parameter && parameter->GetValueField()->GetAsFloat() != value)
        parameter->GetValueField()->SetAsFloat(value);
}

void SetDate(TQDMParametryItem& record, const QString& name, const QDate& date)
{
    if (TQDMparamsItem* parameter = record.FindParam(name))
        parameter->GetValueField()->SetAsDate(FormatSettings::FromQDate(date));
}

// Unlike the parameter setters, a missing column is a hard error (std::logic_error), since a row
// stored without its owner's ident would be lost.
void SetColumn(TSQLItemObject& record, const char* name, int value)
{
    TZelField* field = record.FieldByName(QString::fromLatin1(name));
    if (!field)
        throw std::logic_error(std::string("a budget row without the column ") + name);
    field->SetAsInteger(value);
}

// A new owner (ident not positive) gets an empty list with no query. A saved owner loads the rows
// of the list's table whose column equals its ident.
template <class List>
std::unique_ptr<List> ChildList(TSQLItemObject& owner, const char* column)
{
    auto list = NewSQLObject<List>(&owner);
    list->SetModel(owner.Connection());
    if (owner.Ident() > 0)
        list->LoadSQL(QStringLiteral("SELECT * FROM %1 WHERE %2=%3")
                          .arg(list->TableName(), QLatin1String(column))
                          .arg(owner.Ident()));
    return list;
}

} // namespace

// Rounds to hundredths with ties to even, working on the 15-significant-digit decimal text rather
// than the binary value. For 0.125 the text is 1.25000000000000e-01: mantissa 125000000000000,
// exponent -1, shift 13. That gives 12 hundredths with rest 5×10^12, exactly half; 12 is even, so
// the result is 0.12. For 0.135 the same steps give 13, which is odd, so the result is 0.14.
double RoundHundredthsHalfEven(double value)
{
    // NaN, infinities and zero come back unchanged; zero has no exponent to work from.
    if (!std::isfinite(value) || value == 0)
        return value;
    // Digits and exponent of the text the program shows: d.dddddddddddddde±x.
    const QString text = QString::number(std::fabs(value), 'e', 14);
    const qsizetype e = text.indexOf(u'e');
    QString digits = text.left(e);
    digits.remove(u'.');
    const int exponent = text.mid(e + 1).toInt();
    const qint64 mantissa = digits.toLongLong(); // 15 digits: value = mantissa × 10^(exponent - 14)
    // Hundredths = mantissa × 10^(exponent - 12).
    const int shift = 12 - exponent;
    qint64 hundredths = 0;
    // An exponent of 12 or more means the 15 digits hold no fraction below a hundredth.
    if (shift <= 0) {
        return value; // a whole number of hundredths already
    } else if (shift > 15) {
        hundredths = 0; // below half a hundredth
    } else {
        // Shift is 1..15 here, so the divisor of at most 10^15 fits in qint64.
        qint64 divisor = 1;
        for (int i = 0; i < shift; ++i)
            divisor *= 10;
        hundredths = mantissa / divisor;
        const qint64 rest = mantissa % divisor;
        const qint64 half = divisor / 2;
        if (rest > half || (rest == half && (hundredths % 2) != 0))
            ++hundredths;
    }
    // The sign removed by fabs is put back only after rounding, so ties round symmetrically around
    // zero.
    const double rounded = static_cast<double>(hundredths) / 100.0;
    return value < 0 ? -rounded : rounded;
}

// --- TWUDevizakItem --------------------------------------------------------------------------------

TWUDevizakItem::TWUDevizakItem() = default;
TWUDevizakItem::~TWUDevizakItem() = default;

void TWUDevizakItem::Create(TSQLObject* owner)
{
    TQDMevizakItem::Create(owner);
    // The object type is the budget order's, while the table code stays the plain order's.
    SetObjectType(BudgetOrder::ObjectType);
    SetTableCode(Order::TableCode);
}

void TWUDevizakItem::InitNew()
{
    TQDMevizakItem::InitNew();
    SetDate(*this, kStart, Today());
}

// A change of platdo refreshes the reminder kept on kon30d; a change of konzar refreshes its own
// reminder.
void TWUDevizakItem::ParamChanged(TQDMparamsItem& parameter)
{
    TQDMevizakItem::ParamChanged(parameter);
    if (Is(parameter, kEnd)) {
        if (TQDMparamsItem* task = FindParam(kAfterEnd))
            UpdateReminderTask(*task);
    } else if (Is(parameter, kWarranty)) {
        UpdateReminderTask(parameter);
    }
}

// A blank ciszak is filled from the number series for the year of platod, or of today when platod
// is empty or invalid. If the save throws, the number is blanked again, so the next attempt draws
// anew. Lines are saved only when they were loaded, and after the order, so each line can take the
// order's ident.
void TWUDevizakItem::Save()
{
    TQDMparamsItem* number = FindParam(kNumber);
    const bool draw = number && number->GetText().trimmed().isEmpty();
    if (draw) {
        const TQDMparamsItem* start = FindParam(kStart);
        QDate day = start && !start->GetValueField()->GetText().isEmpty()
                        ? FormatSettings::ToQDate(start->GetValueField()->GetAsDateTime())
                        : QDate();
        if (!day.isValid())
            day = Today();
        auto series = NewSQLObject<TQDMcisporItem>();
        series->SetModel(Connection());
        number->SetText(OrderNumber(day.year(), series->NextNumber(day.year(), 0, Order::OwnType)));
    }
    try {
        TQDMevizakItem::Save();
        if (m_lines)
            m_lines->Save();
    } catch (...) {
        if (draw)
            number->SetText(QString());
        throw;
    }
}

// Loaded on first use and kept. An order that was unsaved at that point keeps the empty list it
// got.
TWUDzakfinList& TWUDevizakItem::GetFinanceLines()
{
    if (!m_lines)
        m_lines = ChildList<TWUDzakfinList>(*this, "evizak");
    return *m_lines;
}

// The order's zbyfin is the sum of its lines' zbyfin.
void TWUDevizakItem::UpdateRemaining()
{
    SetNumberOf(*this, kLeft, GetFinanceLines().SumParam(kLeft));
}

TWUDevizakList::TWUDevizakList()
{
    SetTableName(QStringLiteral("evizak"));
    SetItemClass<TWUDevizakItem>();
    SetObjectType(BudgetOrder::ObjectType);
}

// --- TWUDzakfinItem --------------------------------------------------------------------------------

TWUDzakfinItem::TWUDzakfinItem() = default;
TWUDzakfinItem::~TWUDzakfinItem() = default;

void TWUDzakfinItem::Create(TSQLObject* owner)
{
    TQDMParametryItem::Create(owner);
    SetObjectType(BudgetOrder::LineType);
    SetTableCode(BudgetOrder::LineTableCode);
}

void TWUDzakfinItem::ParamChanged(TQDMparamsItem& parameter)
{
    TQDMParametryItem::ParamChanged(parameter);
    if (Is(parameter, kBudget) || Is(parameter, kQuantity))
        Recalculate();
}

// A zero quantity and a blank name are rejected with AbortError; both are needed by Recalculate
// and the demo.
void TWUDzakfinItem::ValidateParam(TQDMparamsItem& parameter)
{
    TQDMParametryItem::ValidateParam(parameter);
    if (Is(parameter, kQuantity) && parameter.GetValueField()->GetAsFloat() == 0)
        throw AbortError(QStringLiteral("Zadejte množství"));
    if (Is(parameter, kName) && parameter.GetText().trimmed().isEmpty())
        throw AbortError(QStringLiteral("Zadejte název"));
}

// Takes the order's ident from the owning list, so a line saved alone outside a budget order keeps
// its column. Draws are saved after the line so they can copy its ident.
void TWUDzakfinItem::Save()
{
    if (TWUDevizakItem* order = GetOrder())
        SetColumn(*this, "evizak", order->Ident());
    TQDMParametryItem::Save();
    if (m_draws)
        m_draws->Save();
}

// The order is found before removal; its total is refreshed only when the removal succeeded.
bool TWUDzakfinItem::Remove()
{
    TWUDevizakItem* order = GetOrder();
    const bool removed = TQDMParametryItem::Remove();
    if (removed && order)
        order->UpdateRemaining();
    return removed;
}

// Null when the line is not in a list owned by a budget order.
TWUDevizakItem* TWUDzakfinItem::GetOrder() const
{
    const TSQLListObject* list = OwnerList();
    return list ? dynamic_cast<TWUDevizakItem*>(list->Owner()) : nullptr;
}

TWUDfinodpList& TWUDzakfinItem::GetDraws()
{
    if (!m_draws)
        m_draws = ChildList<TWUDfinodpList>(*this, "zakfin");
    return *m_draws;
}

// For budget 48000 and quantity 120 the unit price is 400. Draws of 12000 and 9000 leave zbyfin
// 27000, and zbyjed is 120 less the draws' quantities. A quantity of 0 or less leaves the line's
// numbers as they were, but the order is still updated.
void TWUDzakfinItem::Recalculate()
{
    const double quantity = Number(kQuantity);
    if (quantity > 0) {
        const double budget = Number(kBudget);
        SetNumber(kUnitPrice, RoundHundredthsHalfEven(budget / quantity));
        TWUDfinodpList& draws = GetDraws();
        SetNumber(kLeft, budget - draws.SumParam(kAmount));
        SetNumber(kUnitsLeft, quantity - draws.SumParam(kQuantity));
    }
    if (TWUDevizakItem* order = GetOrder())
        order->UpdateRemaining();
}

double TWUDzakfinItem::Number(const QString& name)
{
    return NumberOf(*this, name);
}

void TWUDzakfinItem::SetNumber(const QString& name, double value)
{
    SetNumberOf(*this, name, value);
}

TWUDzakfinList::TWUDzakfinList()
{
    SetTableName(QStringLiteral("zakfin"));
    SetItemClass<TWUDzakfinItem>();
    SetObjectType(BudgetOrder::LineType);
}

// The static_cast holds because the constructor sets TWUDzakfinItem as the item class.
TWUDzakfinItem* TWUDzakfinList::GetLine(int index) const
{
    return static_cast<TWUDzakfinItem*>(GetItem(index));
}

// --- TWUDfinodpItem --------------------------------------------------------------------------------

void TWUDfinodpItem::Create(TSQLObject* owner)
{
    TQDMParametryItem::Create(owner);
    SetObjectType(BudgetOrder::DrawType);
    SetTableCode(BudgetOrder::DrawTableCode);
}

// A new draw is dated today, its cisfak is set to "nezadáno", and its amount defaults to the
// line's current remaining budget.
void TWUDfinodpItem::InitNew()
{
    TQDMParametryItem::InitNew();
    SetDate(*this, QStringLiteral("datadd"), Today());
    if (TQDMparamsItem* invoice = FindParam(QStringLiteral("cisfak")))
        invoice->SetText(QStringLiteral("nezadáno"));
    if (TWUDzakfinItem* line = GetLine())
        SetNumberOf(*this, kAmount, line->Number(kLeft));
}

// Caps run before the base handling. Example: budget 30000 with 7500 already drawn elsewhere;
// typing 25000 gives 32500 > 30000, so the amount becomes 22500 and the overdraw message shows.
// The quantity is capped the same way but without a message.
void TWUDfinodpItem::ParamChanged(TQDMparamsItem& parameter)
{
    TWUDzakfinItem* line = GetLine();
    const bool amount = Is(parameter, kAmount);
    const bool quantity = Is(parameter, kQuantity);
    if (line && amount) {
        const double others = line->GetDraws().SumParamExcept(this, kAmount);
        const double budget = line->Number(kBudget);
        if (parameter.GetValueField()->GetAsFloat() + others > budget) {
            SetNumberOf(*this, kAmount, budget - others);
            DoMessage(kOverdrawMessage, 0);
        }
    }
    if (line && quantity) {
        const double others = line->GetDraws().SumParamExcept(this, kQuantity);
        const double total = line->Number(kQuantity);
        if (parameter.GetValueField()->GetAsFloat() + others > total)
            SetNumberOf(*this, kQuantity, total - others);
    }
    TQDMParametryItem::ParamChanged(parameter);
    if (!line)
        return;
    const double unitPrice = line->Number(kUnitPrice);
    // m_fromAmount stops the quantity change from recomputing the amount. With unit price 3, an
    // amount of 10 gives quantity 3.33, which would otherwise turn the amount into 9.99. The flag
    // is reset even when the change throws.
    if (amount) {
        // Without a price per unit an amount gives no quantity: the quantity stays as it is.
        if (unitPrice != 0) {
            m_fromAmount = true;
            try {
                SetNumberOf(*this, kQuantity, RoundHundredthsHalfEven(NumberOf(*this, kAmount) / unitPrice));
            } catch (...) {
                m_fromAmount = false;
                throw;
            }
            m_fromAmount = false;
        }
        line->Recalculate();
    } else if (quantity && !m_fromAmount) {
        SetNumberOf(*this, kAmount, unitPrice * NumberOf(*this, kQuantity));
        line->Recalculate();
    }
}

// Only a positive amount passes; then the line is recomputed so its remaining values include this
// draw.
void TWUDfinodpItem::Validate()
{
    TQDMParametryItem::Validate();
    if (NumberOf(*this, kAmount) > 0) {
        if (TWUDzakfinItem* line = GetLine())
            line->Recalculate();
    } else {
        throw AbortError(QStringLiteral("Nebyla zadána žádná částka"));
    }
}

// Both owner columns are copied from the line; evizak is 0 when the line has none.
void TWUDfinodpItem::Save()
{
    if (TWUDzakfinItem* line = GetLine()) {
        SetColumn(*this, "zakfin", line->Ident());
        SetColumn(*this, "evizak", IntegerOrZero(*line, QStringLiteral("evizak")));
    }
    TQDMParametryItem::Save();
}

bool TWUDfinodpItem::Remove()
{
    TWUDzakfinItem* line = GetLine();
    const bool removed = TQDMParametryItem::Remove();
    if (removed && line)
        line->Recalculate();
    return removed;
}

TWUDzakfinItem* TWUDfinodpItem::GetLine() const
{
    const TSQLListObject* list = OwnerList();
    return list ? dynamic_cast<TWUDzakfinItem*>(list->Owner()) : nullptr;
}

TWUDfinodpList::TWUDfinodpList()
{
    SetTableName(QStringLiteral("finodp"));
    SetItemClass<TWUDfinodpItem>();
    SetObjectType(BudgetOrder::DrawType);
}

TWUDfinodpItem* TWUDfinodpList::GetDraw(int index) const
{
    return static_cast<TWUDfinodpItem*>(GetItem(index));
}

namespace {

// One demo finance line: name, budget, quantity, unit, and its draws as (amount, invoice) pairs.
struct DemoLine
{
    const char* name;
    double budget, quantity;
    int unit;
    std::initializer_list<std::pair<double, const char*>> draws; // amount, invoice
};

// Builds one order tree in memory and stores it with a single Save, which cascades to the lines
// and draws.
void AddDemoOrder(TWUDevizakList& orders, int owner, int customer, const QString& name, const QString& contract,
                  std::initializer_list<DemoLine> lines)
{
    auto& order = NewDemoRecord<TWUDevizakItem>(orders, owner);
    order.ParamByName(QStringLiteral("nazzak"))->SetText(name);
    order.ParamByName(QStringLiteral("zadcis"))->SetText(contract);
    // A customer of 0 or less leaves evifir unset.
    if (customer > 0)
        SetNumberOf(order, QStringLiteral("evifir"), customer);
    for (const DemoLine& l : lines) {
        auto& line = NewDemoRecord<TWUDzakfinItem>(order.GetFinanceLines(), owner);
        line.ParamByName(kName)->SetText(QString::fromUtf8(l.name));
        line.ParamByName(QStringLiteral("jedpol"))->GetValueField()->SetAsInteger(l.unit);
        line.SetNumber(kBudget, l.budget);
        line.SetNumber(kQuantity, l.quantity);
        line.EndEdit();
        for (const auto& [amount, invoice] : l.draws) {
            auto& draw = NewDemoRecord<TWUDfinodpItem>(line.GetDraws(), owner);
            SetNumberOf(draw, kAmount, amount);
            draw.ParamByName(QStringLiteral("cisfak"))->SetText(QString::fromUtf8(invoice));
            // Validate before EndEdit checks the amount and recomputes the line with this draw;
            // the line is recomputed again after each draw and after the last one.
            draw.Validate();
            draw.EndEdit();
            line.Recalculate();
        }
        line.Recalculate();
    }
    order.UpdateRemaining();
    order.EndEdit();
    order.Save();
}

} // namespace

// Returns false and adds nothing when the count query finds existing rows. The customer is the
// smallest eviorg ident above 1. Both orders are written inside one RunInBracket call.
bool FillBudgetOrderDemo(TZelDBModel& connection, int owner)
{
    if (DemoNumber(connection, QStringLiteral("SELECT COUNT(*) AS n FROM evizak WHERE typobj=110")) > 0)
        return false;
    const int customer = DemoNumber(connection, QStringLiteral("SELECT MIN(ident) AS n FROM eviorg WHERE ident>1"));
    RunInBracket(connection, [&] {
        auto orders = NewSQLObject<TWUDevizakList>();
        orders->SetModel(&connection);
        AddDemoOrder(*orders, owner, customer, QStringLiteral("Údržba zeleně areálu"), QStringLiteral("SOD 12/2024"),
                     {{"Sekání trávy", 48000, 120, 1, {{12000, "F2024-017"}, {9000, "F2024-031"}}},
                      {"Prořez stromů", 30000, 20, 2, {{7500, "F2024-044"}}}});
        AddDemoOrder(*orders, owner, customer, QStringLiteral("Zimní údržba chodníků"), QStringLiteral("SOD 15/2024"),
                     {{"Úklid sněhu", 60000, 150, 1, {}}});
    });
    return true;
}

// Repeat calls do nothing. Only TWUDevizakItem is looked up, so the six classes are assumed to be
// registered together.
void RegisterBudgetOrderClasses()
{
    if (TMyClasses::Instance().FindClass(QStringLiteral("TWUDevizakItem")))
        return;
    RegisterObjectClass<TWUDevizakList>(QStringLiteral("TWUDevizakList"));
    RegisterObjectClass<TWUDevizakItem>(QStringLiteral("TWUDevizakItem"));
    RegisterObjectClass<TWUDzakfinList>(QStringLiteral("TWUDzakfinList"));
    RegisterObjectClass<TWUDzakfinItem>(QStringLiteral("TWUDzakfinItem"));
    RegisterObjectClass<TWUDfinodpList>(QStringLiteral("TWUDfinodpList"));
    RegisterObjectClass<TWUDfinodpItem>(QStringLiteral("TWUDfinodpItem"));
}

} // namespace beacon
