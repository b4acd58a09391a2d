#pragma once
// Orders with a financial budget. An order (object type 110) holds finance lines (type 120, table
// `zakfin`): a budgeted amount for a quantity of units, whose price per unit follows from the two.
// Each line is drawn down by draws (type 125, table `finodp`) with a date, an amount, a quantity and
// an invoice number. What is left shows on the line and, summed over the lines, on the order.
//
// Lines and draws stay in memory under their order until the order is saved, which writes the
// order, then its lines, each line then its draws, every child taking its parent's ident.
//
// A draw keeps within its line: an amount beyond what the other draws left is cut to it (with the
// message "přečerpány celkové finance"), a quantity likewise, and amount and quantity follow each
// other through the line's price per unit. Prices per unit and derived quantities are rounded to
// hundredths with a half going to the even hundredth, decided on the number as the program shows it
// (3333.335 is a half), so every machine rounds alike. A line without a price per unit gives no
// quantity from an amount (the quantity is left as it is): nothing divides by zero.
#include "modules/orders/records/orders.h"

#include <memory>

namespace beacon {

class TWUDzakfinList;
class TWUDfinodpList;
class TWUDzakfinItem;

namespace BudgetOrder {
inline constexpr int ObjectType = 110;
inline constexpr int LineType = 120;
inline constexpr int LineTableCode = 12;
inline constexpr int DrawType = 125;
inline constexpr int DrawTableCode = 13;
} // namespace BudgetOrder

// The value rounded to hundredths, a half to the even hundredth; the half is judged on the value's
// decimal text of 15 significant digits.
double RoundHundredthsHalfEven(double value);

class TWUDevizakItem : public TQDMevizakItem
{
public:
    TWUDevizakItem();
    ~TWUDevizakItem() override;
    void Create(TSQLObject* owner) override;
    // Inherited; `platod` := today.
    void InitNew() override;
    // Inherited; a new end date or end of warranty brings the reminder task of `kon30d` or
    // `konzar` up to date.
    void ParamChanged(TQDMparamsItem& parameter) override;
    // Without a number: the next "Z<year>-<number>" of the series of the firm's orders (type 4) for
    // the year of `platod` (given back when the save fails); then the order and its lines.
    void Save() override;

    // The finance lines, read on first use (none for a new order).
    TWUDzakfinList& GetFinanceLines();
    bool FinanceLinesLoaded() const { return m_lines != nullptr; }
    // `zbyfin` := the sum of the readable lines' `zbyfin`.
    void UpdateRemaining();

private:
    std::unique_ptr<TWUDzakfinList> m_lines;
};

class TWUDevizakList : public TQDMParametryList
{
public:
    TWUDevizakList();
};

class TWUDzakfinItem : public TQDMParametryItem
{
public:
    TWUDzakfinItem();
    ~TWUDzakfinItem() override;
    void Create(TSQLObject* owner) override;
    QString GetTableName() const override { return QStringLiteral("zakfin"); }
    // Inherited; a new budget or quantity recalculates the line.
    void ParamChanged(TQDMparamsItem& parameter) override;
    // "Zadejte množství" for a quantity of 0, "Zadejte název" for an empty name.
    void ValidateParam(TQDMparamsItem& parameter) override;
    // `evizak` := the order's ident; the row and values; then the draws when read.
    void Save() override;
    // The inherited removal, then the order's remaining amount.
    bool Remove() override;

    // The order whose lines hold this one, or nullptr.
    TWUDevizakItem* GetOrder() const;
    // The draws, read on first use (none for a new line).
    TWUDfinodpList& GetDraws();
    // With a quantity: the price per unit, the amount and quantity left; in every case the order's
    // remaining amount.
    void Recalculate();

    double Number(const QString& name);
    void SetNumber(const QString& name, double value);

private:
    std::unique_ptr<TWUDfinodpList> m_draws;
};

class TWUDzakfinList : public TQDMParametryList
{
public:
    TWUDzakfinList();
    TWUDzakfinItem* GetLine(int index) const;
};

class TWUDfinodpItem : public TQDMParametryItem
{
public:
    void Create(TSQLObject* owner) override;
    QString GetTableName() const override { return QStringLiteral("finodp"); }
    // Inherited; `datadd` := today, `cisfak` := "nezadáno", `pocfin` := what the line has left.
    void InitNew() override;
    // The draw rules: amount and quantity cut to what the other draws left, then each follows the
    // other through the line's price per unit.
    void ParamChanged(TQDMparamsItem& parameter) override;
    // Inherited; a positive amount recalculates the line, otherwise "Nebyla zadána žádná částka".
    void Validate() override;
    // `zakfin` := the line's ident, `evizak` := the line's order; then the row and values.
    void Save() override;
    // The inherited removal, then the line's recalculation.
    bool Remove() override;

    // The line whose draws hold this one, or nullptr.
    TWUDzakfinItem* GetLine() const;

private:
    bool m_fromAmount = false;
};

class TWUDfinodpList : public TQDMParametryList
{
public:
    TWUDfinodpList();
    TWUDfinodpItem* GetDraw(int index) const;
};

// The overdraw message of a draw.
inline const QString kOverdrawMessage = QStringLiteral("přečerpány celkové finance");

// Demo budget orders for the first customer (the organisation after the own firm): lines with draws
// made as the windows make them, saved in one bracket. False, writing nothing, when budget orders
// exist already.
bool FillBudgetOrderDemo(TZelDBModel& connection, int owner);

// Registers the classes of the three types; a second call does nothing.
void RegisterBudgetOrderClasses();

} // namespace beacon
