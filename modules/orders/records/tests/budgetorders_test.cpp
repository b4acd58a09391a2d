// Orders with a budget on an embedded copy of the shipped schema: the rounding of prices per unit,
// the finance table of a line with its draws (the clip and its message, a line without quantity,
// a line without price), the order's remaining amount after a removal, the three-level save and
// the number of a budget order.
#include "modules/orders/records/budgetorders.h"

#include "orderrecordsfixture.h"

#include <gtest/gtest.h>

namespace beacon {
namespace {

TEST(BudgetRounding, HalvesGoToTheEvenHundredthOnTheDecimalValue)
{
    struct Case
    {
        double value, rounded;
    };
    const Case cases[] = {
        {10000.0 / 3, 3333.33}, {3333.335, 3333.34}, {3333.345, 3333.34}, {2.675, 2.68}, {2.665, 2.66},
        {0.125, 0.12},          {0.135, 0.14},       {-1.005, -1.0},      {5000 / 3333.33, 1.5},
        {1234567.891, 1234567.89}, {0.004, 0},       {0.0051, 0.01},      {12, 12},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RoundHundredthsHalfEven(c.value), c.rounded) << c.value;
}

class BudgetOrdersTest : public ordertest::OrderRecordsFixture
{
protected:
    BudgetOrdersTest() : OrderRecordsFixture(WallTime::FromDate(QDate(2010, 5, 4), 9, 0)) {}

    void SetUp() override
    {
        OrderRecordsFixture::SetUp();
        m_orders.SetModel(m_model.get());
    }

    static double Num(TQDMParametryItem& record, const char* name)
    {
        return record.ParamByName(QLatin1String(name))->GetValueField()->GetAsFloat();
    }
    static void SetNum(TQDMParametryItem& record, const char* name, double value)
    {
        record.ParamByName(QLatin1String(name))->GetValueField()->SetAsFloat(value);
    }
    TWUDevizakItem& NewOrder()
    {
        auto& order = NewIn<TWUDevizakItem>(m_orders);
        order.ParamByName(QStringLiteral("nazzak"))->SetText(QStringLiteral("Oprava střechy"));
        return order;
    }
    TWUDzakfinItem& NewLine(TWUDevizakItem& order, double budget, double quantity)
    {
        auto& line = NewIn<TWUDzakfinItem>(order.GetFinanceLines());
        line.ParamByName(QStringLiteral("nazpol"))->SetText(QStringLiteral("Práce"));
        SetNum(line, "celfin", budget);
        SetNum(line, "pocjed", quantity);
        line.EndEdit();
        order.UpdateRemaining(); // as the order window does once the line is in the list
        return line;
    }
    // A draw as the draw window makes it: proposed, the amount typed, validated and added.
    TWUDfinodpItem& Draw(TWUDzakfinItem& line, double amount, QStringList* messages = nullptr)
    {
        auto& draw = NewIn<TWUDfinodpItem>(line.GetDraws());
        if (messages)
            draw.OnMessage = [messages](TQDMParametryItem&, const QString& text, int) { *messages << text; };
        SetNum(draw, "pocfin", amount);
        draw.Validate();
        draw.EndEdit();
        line.Recalculate(); // as the windows do once the draw is in the list
        return draw;
    }

    TWUDevizakList m_orders;
};

TEST_F(BudgetOrdersTest, TheFinanceTableOfALineWithItsDraws)
{
    TWUDevizakItem& order = NewOrder();
    TWUDzakfinItem& line = NewLine(order, 10000, 3);
    EXPECT_DOUBLE_EQ(Num(line, "cenjed"), 3333.33);
    EXPECT_DOUBLE_EQ(Num(line, "zbyfin"), 10000);
    EXPECT_DOUBLE_EQ(Num(order, "zbyfin"), 10000);

    // A new draw proposes what is left and "nezadáno"; 5000 gives 1.5 units.
    auto& proposed = NewIn<TWUDfinodpItem>(line.GetDraws());
    EXPECT_DOUBLE_EQ(Num(proposed, "pocfin"), 10000);
    EXPECT_EQ(proposed.ParamByName(QStringLiteral("cisfak"))->GetText(), QStringLiteral("nezadáno"));
    line.GetDraws().FreeItem(&proposed);
    TWUDfinodpItem& first = Draw(line, 5000);
    EXPECT_DOUBLE_EQ(Num(first, "pocjed"), 1.5);
    EXPECT_DOUBLE_EQ(Num(line, "zbyfin"), 5000);
    EXPECT_DOUBLE_EQ(Num(line, "zbyjed"), 1.5);

    // Over the budget: cut to what is left, with the message once.
    Draw(line, 3000);
    QStringList messages;
    TWUDfinodpItem& third = Draw(line, 4000, &messages);
    EXPECT_DOUBLE_EQ(Num(third, "pocfin"), 2000);
    EXPECT_EQ(messages, QStringList{kOverdrawMessage});
    EXPECT_DOUBLE_EQ(Num(line, "zbyfin"), 0);
    EXPECT_DOUBLE_EQ(Num(order, "zbyfin"), 0);

    // A quantity typed gives the amount by the price per unit.
    auto& byQuantity = NewIn<TWUDfinodpItem>(NewLine(order, 900, 3).GetDraws());
    SetNum(byQuantity, "pocjed", 2);
    EXPECT_DOUBLE_EQ(Num(byQuantity, "pocfin"), 600);

    // Without a positive amount a draw is refused.
    auto& empty = NewIn<TWUDfinodpItem>(line.GetDraws());
    EXPECT_EQ(Num(empty, "pocfin"), 0);
    try {
        empty.Validate();
        ADD_FAILURE() << "no error";
    } catch (const AbortError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nebyla zadána žádná částka"));
    }
}

TEST_F(BudgetOrdersTest, ALineWithoutQuantityOrPriceKeepsItsValuesAndNeverDividesByZero)
{
    TWUDevizakItem& order = NewOrder();
    TWUDzakfinItem& line = NewLine(order, 6000, 2);
    Draw(line, 1000);
    ASSERT_DOUBLE_EQ(Num(line, "cenjed"), 3000);
    SetNum(line, "pocjed", 0);
    EXPECT_DOUBLE_EQ(Num(line, "cenjed"), 3000);
    EXPECT_DOUBLE_EQ(Num(line, "zbyfin"), 5000);
    try {
        line.Validate();
        ADD_FAILURE() << "no error";
    } catch (const AbortError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Zadejte množství"));
    }

    // A line of no money has a price per unit of 0: an amount leaves the quantity as it was.
    TWUDzakfinItem& free = NewLine(order, 0, 4);
    EXPECT_DOUBLE_EQ(Num(free, "cenjed"), 0);
    auto& draw = NewIn<TWUDfinodpItem>(free.GetDraws());
    SetNum(draw, "pocjed", 1);
    SetNum(draw, "pocfin", 0);
    EXPECT_DOUBLE_EQ(Num(draw, "pocjed"), 1);
}

TEST_F(BudgetOrdersTest, RemovingALineOrADrawRecomputesWhatIsLeft)
{
    TWUDevizakItem& order = NewOrder();
    NewLine(order, 1000, 1);
    TWUDzakfinItem& second = NewLine(order, 2000, 2);
    TWUDfinodpItem& draw = Draw(second, 500);
    EXPECT_DOUBLE_EQ(Num(order, "zbyfin"), 2500);
    ASSERT_TRUE(draw.Remove());
    EXPECT_DOUBLE_EQ(Num(second, "zbyfin"), 2000);
    EXPECT_DOUBLE_EQ(Num(order, "zbyfin"), 3000);
    ASSERT_TRUE(second.Remove());
    EXPECT_DOUBLE_EQ(Num(order, "zbyfin"), 1000);
}

TEST_F(BudgetOrdersTest, TheOrderSavesItsLinesAndTheirDrawsWithTheirParentsKeys)
{
    TWUDevizakItem& order = NewOrder();
    TWUDzakfinItem& line = NewLine(order, 10000, 4);
    Draw(line, 2500);
    Draw(line, 1000);
    TWUDzakfinItem& other = NewLine(order, 800, 8);
    Draw(other, 100);
    order.EndEdit();
    SaveInBracket(*m_model, order);
    ASSERT_GT(order.Ident(), 0);
    EXPECT_EQ(order.ParamByName(QStringLiteral("ciszak"))->GetText(), QStringLiteral("Z2010-001"));
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM zakfin WHERE evizak=%1").arg(order.Ident())), QStringList{"2"});
    EXPECT_EQ(Committed(QStringLiteral("SELECT COUNT(*) FROM finodp d JOIN zakfin l ON l.ident=d.zakfin "
                                       "WHERE d.evizak=%1 AND l.evizak=%1").arg(order.Ident())),
              QStringList{"3"});
    EXPECT_EQ(Committed(QStringLiteral("SELECT d.zakfin, COUNT(*) FROM finodp d WHERE d.evizak=%1 GROUP BY d.zakfin "
                                       "ORDER BY 2").arg(order.Ident())),
              (QStringList{QStringLiteral("%1|1").arg(other.Ident()), QStringLiteral("%1|2").arg(line.Ident())}));

    // Read back: the lines and draws of the order.
    TWUDevizakList again;
    again.SetModel(m_model.get());
    again.LoadSQL(QStringLiteral("SELECT * FROM evizak WHERE typobj=110"));
    ASSERT_EQ(again.Count(), 1);
    auto& read = static_cast<TWUDevizakItem&>(*again.GetParamItem(0));
    ASSERT_EQ(read.GetFinanceLines().Count(), 2);
    EXPECT_DOUBLE_EQ(read.GetFinanceLines().SumParam(QStringLiteral("zbyfin")), 6500 + 700);
    EXPECT_EQ(read.GetFinanceLines().GetLine(0)->GetDraws().Count() + read.GetFinanceLines().GetLine(1)->GetDraws().Count(), 3);
}

} // namespace
} // namespace beacon
