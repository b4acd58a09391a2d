// Rounding of amounts, line prices and VAT totals, on the documents' own examples and the edges
// where binary fractions sit just below a half; credit notes that mirror their invoices, also for
// taxes beyond what a double holds to the haléř; invoices whose printed values add up.
#include "modules/money/records/moneyrounding.h"

#include "base/errors.h"
#include "qstringprint.h"

#include <gtest/gtest.h>
#include <limits>

using namespace beacon;

namespace {

Money Kc(long double crowns)
{
    return Money::FromDouble(crowns);
}

} // namespace

TEST(MoneyRounding, HalfCrownsHalereAndWholeCrowns)
{
    struct Case
    {
        double tax;
        double halfCrowns;
    };
    const Case vat[] = {
        {10.005, 10.0}, {10.01, 10.5}, {10.51, 11.0}, {9.45, 9.5}, {190, 190.0}, {150.4, 150.5},
        {0, 0},         {10.0, 10.0},  {10.5, 10.5},  {10.26, 10.5}, {105 * 0.09, 9.5}, // 9.450000000000001
        {10.0049, 10.0}, {0.01, 0.5},  {0.0049, 0.0},
    };
    for (const Case& c : vat) {
        EXPECT_EQ(RoundVatToHalfCrown(Kc(c.tax)), Kc(c.halfCrowns)) << c.tax;
        // A credit note's tax rounds to the negative of what its invoice's does.
        EXPECT_EQ(RoundVatToHalfCrown(Kc(-c.tax)), Kc(-c.halfCrowns)) << -c.tax;
    }

    struct Halere
    {
        long double amount;
        double rounded;
    };
    const Halere halere[] = {
        {0.05L, 0.05},  {9.5L - 9.45L, 0.05}, {0.004999999L, 0.0}, {0.005L, 0.01}, {-0.005L, -0.01},
        {150.5L - 150.4L, 0.1}, {1.23456L, 1.23},
    };
    for (const Halere& c : halere)
        EXPECT_DOUBLE_EQ(RoundToHalere(c.amount), c.rounded) << double(c.amount);
    // Money holds ten-thousandths exactly and rounds them to haléře the same way.
    const Halere exact[] = {{0.005L, 0.01}, {-0.005L, -0.01}, {0.0049L, 0.0}, {1.2345L, 1.23}, {-9.495L, -9.5}};
    for (const Halere& c : exact)
        EXPECT_EQ(Kc(c.amount).RoundedToHalere(), Kc(c.rounded)) << double(c.amount);

    EXPECT_DOUBLE_EQ(RoundToCrowns(2.5L), 3);
    EXPECT_DOUBLE_EQ(RoundToCrowns(-2.5L), -3);
    EXPECT_DOUBLE_EQ(RoundToCrowns(2.49999999L), 3);
    EXPECT_DOUBLE_EQ(RoundToCrowns(2.4999L), 2);
    EXPECT_DOUBLE_EQ(RoundToCrowns(1234.5L), 1235);
    EXPECT_EQ(Kc(-1234.5L).RoundedToCrowns(), Kc(-1235));
    EXPECT_THROW(RoundToCrowns(std::numeric_limits<long double>::quiet_NaN()), ConvertError);
}

TEST(MoneyRounding, LargeTaxesRoundAsSmallOnesDo)
{
    // The half-crown rule in integers: a tax of hundreds of millions keeps its haléře (in double,
    // 200000000.01 + 0.24 lands below the half and fell back to 200000000.0).
    const struct
    {
        const char* tax;
        const char* halfCrowns;
    } cases[] = {
        {"200000000.01", "200000000.5"},   {"200000000.00", "200000000.0"},   {"987654321.45", "987654321.5"},
        {"123456789012.26", "123456789012.5"}, {"999999999999.99", "1000000000000.0"},
    };
    for (const auto& c : cases) {
        const Money tax = Kc(std::stold(c.tax));
        EXPECT_EQ(RoundVatToHalfCrown(tax), Kc(std::stold(c.halfCrowns))) << c.tax;
        EXPECT_EQ(RoundVatToHalfCrown(-tax), -Kc(std::stold(c.halfCrowns))) << c.tax;
    }
    // The range: about 9·10^14 crowns; beyond it a conversion error, never a wrapped sum.
    const Money most = Money::FromUnits(std::numeric_limits<qint64>::max());
    EXPECT_THROW(most + Money::FromUnits(1), ConvertError);
    EXPECT_THROW(-Money::FromUnits(std::numeric_limits<qint64>::min()), ConvertError);
    EXPECT_THROW(RoundVatToHalfCrown(most), ConvertError);
    EXPECT_THROW(Kc(1e16L), ConvertError);
}

TEST(MoneyRounding, MoneyText)
{
    const struct
    {
        long double amount;
        const char* text;
    } cases[] = {
        {0, "0,00"},       {0.5L, "0,50"},          {1234.5L, "1 234,50"},       {100868.5L, "100 868,50"},
        {-500, "-500,00"}, {-0.004L, "0,00"},       {999999.995L, "1 000 000,00"}, {0.125L, "0,13"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MoneyText(Kc(c.amount)), QString::fromUtf8(c.text)) << double(c.amount);
}

TEST(MoneyRounding, LinePrices)
{
    // Quantity times price to the haléř: the documents' own 3 × 33.333 still gives 100, and a
    // price with haléře is never rounded away (3 × 33.30 is 99.90, 1 × 0.01 is 0.01).
    const struct
    {
        double price, quantity, line;
    } lines[] = {
        {33.333, 3, 100},  {33.30, 3, 99.90}, {0.01, 1, 0.01}, {0.15, 3, 0.45},  {0.5, 1, 0.5},
        {10.25, 2, 20.50}, {-10.25, 2, -20.5}, {1.15, 10, 11.5}, {1.005, 1, 1.01}, {0.333, 3, 1.0},
    };
    for (const auto& c : lines)
        EXPECT_DOUBLE_EQ(LinePrice(c.price, c.quantity), c.line) << c.price << " x " << c.quantity;
    EXPECT_DOUBLE_EQ(LineVat(105, 9), 9.45);
    EXPECT_DOUBLE_EQ(LineVat(1000, 19), 190);

    // A typed gross price gives a whole-crown net, so the VAT of a whole-crown gross is whole too.
    const struct
    {
        double gross, rate, net;
    } gross[] = {
        {121, 21, 100}, {119, 19, 100}, {100, 0, 100}, {10, 19, 8}, // 8.403...
        {1000, 21, 826}, {-1000, 21, -826}, {0.5, 21, 0},
        // At 0 % nothing is taken off; a whole crown beyond the gross itself is no net.
        {10.5, 0, 10.5}, {0.55, 9, 0.5}, {-0.55, 9, -0.5},
    };
    for (const auto& c : gross)
        EXPECT_DOUBLE_EQ(NetFromGross(c.gross, c.rate), c.net) << c.gross << " at " << c.rate;
}

namespace {

struct Expect
{
    double cenbez, cencel, celdph, dphzao, dphz00, dphz05, dphz19, dphd05, dphd19;
};

void ExpectTotals(const VatTotals& t, const Expect& e)
{
    EXPECT_EQ(t.cenbez, Kc(e.cenbez));
    EXPECT_EQ(t.cencel, Kc(e.cencel));
    EXPECT_EQ(t.celdph, Kc(e.celdph));
    EXPECT_EQ(t.dphzao, Kc(e.dphzao));
    EXPECT_EQ(t.dphz00, Kc(e.dphz00));
    EXPECT_EQ(t.dphz05, Kc(e.dphz05));
    EXPECT_EQ(t.dphz19, Kc(e.dphz19));
    EXPECT_EQ(t.dphd05, Kc(e.dphd05));
    EXPECT_EQ(t.dphd19, Kc(e.dphd19));
}

// What the print shows adds up: the lines' gross prices and the rounding give the amount to pay,
// and so do the rows' bases and VAT with the rounding.
void ExpectItAddsUp(const std::vector<VatLine>& lines, const VatTotals& t)
{
    Money gross;
    for (const VatLine& line : lines)
        gross += Kc(line.cendph).RoundedToHalere();
    EXPECT_EQ(gross + t.dphzao, t.cencel);
    Money rows;
    for (const VatRateRow& row : t.rates)
        rows += row.base + row.vat;
    if (!t.rates.empty()) {
        EXPECT_EQ(rows + t.dphzao, t.cencel);
    }
}

} // namespace

TEST(MoneyRounding, VatTotalsOfTheDocumentsExamples)
{
    struct Case
    {
        const char* what;
        std::vector<VatLine> lines;
        bool usesVat;
        Expect totals;
    };
    const Case cases[] = {
        {"three lines without VAT breakdown",
         {{0, 0, 100}, {0, 0, 50.3}, {0, 0, 0.1}},
         false,
         {0, 150.5, 150.5, 0.1, 0, 0, 0, 0, 0}},
        {"one 19 % line of net 1000", {{1000, 19, 1190}}, true, {1000, 1190, 190, 0, 0, 0, 1000, 0, 190}},
        {"one 9 % line of net 105", {{105, 9, 114.45}}, true, {105, 114.5, 9.5, 0.05, 0, 105, 0, 9.45, 0}},
        // The VAT of a line is what it prints, gross less net in haléře (10.0062 prints 10.01),
        // and the half crown is rounded from that.
        {"a line's VAT counts as it prints", {{111.18, 9, 121.19}}, true, {111.18, 121.68, 10.5, 0.49, 0, 111.18, 0, 10.01, 0}},
        {"two lines of one rate, each VAT in haléře",
         {{10.03, 21, 12.14}, {10.03, 21, 12.14}},
         true,
         {20.06, 24.56, 4.5, 0.28, 0, 0, 0, 0, 0}},
        {"rates 0, 9 and 19 % together",
         {{100, 0, 100}, {200, 9, 218}, {300, 19, 357}, {50, 9, 54.5}},
         true,
         {650, 729.5, 79.5, 0.0, 100, 250, 300, 22.5, 57}},
        // Every rate counts in the amount to pay: the 21 % line has no base of its own, but its
        // VAT of 21 is charged.
        {"a rate outside 0/9/19 %", {{100, 21, 121}, {1000, 19, 1190}}, true,
         {1100, 1100 + 211, 211, 0, 0, 0, 1000, 0, 190}},
        // A line typed as a gross price: its whole-crown net and the rest as VAT; the amount to
        // pay is the typed gross.
        {"gross 1000 typed at 21 %", {{826, 21, 1000}}, true, {826, 1000, 174, 0, 0, 0, 0, 0, 0}},
        {"gross 0.50 typed at 21 %", {{0, 21, 0.5}}, true, {0, 0.5, 0.5, 0, 0, 0, 0, 0, 0}},
        {"gross 999.99 typed at 21 %", {{826, 21, 999.99}}, true, {826, 1000, 174, 0.01, 0, 0, 0, 0, 0}},
        {"3 × 33.30 at 21 %", {{99.9, 21, 120.88}}, true, {99.9, 120.9, 21, 0.02, 0, 0, 0, 0, 0}},
        {"no lines", {}, true, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VatTotals t = CalculateVatTotals(c.lines, c.usesVat);
        ExpectTotals(t, c.totals);
        ExpectItAddsUp(c.lines, t);
    }
    // One row per rate, in increasing order, with the bases and VAT the print shows.
    const VatTotals t = CalculateVatTotals({{100, 21, 121}, {826, 21, 1000}, {50, 12, 56}, {10, 0, 10}}, true);
    ASSERT_EQ(t.rates.size(), 3u);
    EXPECT_EQ(t.rates[0].rate, 0);
    EXPECT_EQ(t.rates[1].rate, 12);
    EXPECT_EQ(t.rates[1].vat, Kc(6));
    EXPECT_EQ(t.rates[2].rate, 21);
    EXPECT_EQ(t.rates[2].base, Kc(926));
    EXPECT_EQ(t.rates[2].vat, Kc(195));
}

TEST(MoneyRounding, ACreditNoteIsTheExactNegativeOfItsInvoice)
{
    // Negative lines give every total negated: the half crown of the VAT included (9.45 of VAT is
    // 9.50 charged and 9.50 given back), also for amounts a double cannot hold to the haléř.
    const std::vector<std::vector<VatLine>> invoices = {
        {{105, 9, 114.45}},
        {{111.18, 9, 121.19}, {826, 21, 1000}, {0.41, 21, 0.5}},
        {{1000000000.01, 21, 1210000000.02}, {333333333.33, 12, 373333333.33}},
        {{123456789012.34, 21, 149382714704.93}},
    };
    for (const auto& lines : invoices) {
        for (const bool usesVat : {true, false}) {
            std::vector<VatLine> credit;
            for (const VatLine& line : lines)
                credit.push_back({-line.cenbez, line.prodph, -line.cendph});
            const VatTotals a = CalculateVatTotals(lines, usesVat);
            const VatTotals b = CalculateVatTotals(credit, usesVat);
            SCOPED_TRACE(MoneyText(a.cencel).toStdString());
            EXPECT_EQ(b.cencel, -a.cencel);
            EXPECT_EQ(b.celdph, -a.celdph);
            EXPECT_EQ(b.dphzao, -a.dphzao);
            EXPECT_EQ(b.cenbez, -a.cenbez);
            ASSERT_EQ(b.rates.size(), a.rates.size());
            for (size_t r = 0; r < a.rates.size(); ++r) {
                EXPECT_EQ(b.rates[r].base, -a.rates[r].base);
                EXPECT_EQ(b.rates[r].vat, -a.rates[r].vat);
            }
            ExpectItAddsUp(credit, b);
        }
    }
    const VatTotals large = CalculateVatTotals({{1000000000.01, 21, 1210000000.02}}, true);
    EXPECT_EQ(large.celdph, Kc(210000000.5));
    EXPECT_EQ(large.cencel, Kc(1210000000.51));
}
