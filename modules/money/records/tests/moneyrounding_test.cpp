// Rounding of amounts, line prices and VAT totals, on the documents' own examples and the edges
// where binary fractions sit just below a half.
#include "modules/money/records/moneyrounding.h"

#include "base/errors.h"

#include <gtest/gtest.h>
#include <limits>

using namespace beacon;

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
    };
    for (const Case& c : vat)
        EXPECT_DOUBLE_EQ(RoundVatToHalfCrown(c.tax), c.halfCrowns) << c.tax;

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

    EXPECT_DOUBLE_EQ(RoundToCrowns(2.5L), 3);
    EXPECT_DOUBLE_EQ(RoundToCrowns(-2.5L), -3);
    EXPECT_DOUBLE_EQ(RoundToCrowns(2.49999999L), 3);
    EXPECT_DOUBLE_EQ(RoundToCrowns(2.4999L), 2);
    EXPECT_DOUBLE_EQ(RoundToCrowns(1234.5L), 1235);
    EXPECT_THROW(RoundToCrowns(std::numeric_limits<long double>::quiet_NaN()), ConvertError);
}

TEST(MoneyRounding, LinePrices)
{
    EXPECT_DOUBLE_EQ(LinePrice(33.333, 3), 100);
    EXPECT_DOUBLE_EQ(LinePrice(0.5, 1), 1);
    EXPECT_DOUBLE_EQ(LinePrice(10.25, 2), 21); // 20.5 goes away from zero
    EXPECT_DOUBLE_EQ(LinePrice(-10.25, 2), -21);
    EXPECT_DOUBLE_EQ(LinePrice(1.15, 10), 12); // 11.499999999999998 in binary, a half all the same
    EXPECT_DOUBLE_EQ(LineVat(105, 9), 9.45);
    EXPECT_DOUBLE_EQ(LineVat(1000, 19), 190);
    EXPECT_DOUBLE_EQ(NetFromGross(121, 21), 100);
    EXPECT_DOUBLE_EQ(NetFromGross(119, 19), 100);
    EXPECT_DOUBLE_EQ(NetFromGross(100, 0), 100);
    EXPECT_DOUBLE_EQ(NetFromGross(10, 19), 8); // 8.403...
}

TEST(MoneyRounding, VatTotalsOfTheDocumentsExamples)
{
    struct Expect
    {
        double cenbez, cencel, celdph, dphzao, dphz00, dphz05, dphz19, dphd05, dphd19;
    };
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
        {"a tax just above a half crown falls back",
         {{111.18, 9, 0}}, // 10.0062 of VAT
         true,
         {111.18, 121.18, 10.0, -0.01, 0, 111.18, 0, 10.0062, 0}},
        {"rates 0, 9 and 19 % together",
         {{100, 0, 100}, {200, 9, 218}, {300, 19, 357}, {50, 9, 54.5}},
         true,
         {650, 729.5, 79.5, 0.0, 100, 250, 300, 22.5, 57}},
        // Every rate counts in the amount to pay: the 21 % line has no base of its own, but its
        // VAT of 21 is charged.
        {"a rate outside 0/9/19 %", {{100, 21, 121}, {1000, 19, 1190}}, true,
         {1100, 1100 + 211, 211, 0, 0, 0, 1000, 0, 190}},
        {"no lines", {}, true, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VatTotals t = CalculateVatTotals(c.lines, c.usesVat);
        EXPECT_NEAR(t.cenbez, c.totals.cenbez, 1e-9);
        EXPECT_NEAR(t.cencel, c.totals.cencel, 1e-9);
        EXPECT_DOUBLE_EQ(t.celdph, c.totals.celdph);
        EXPECT_DOUBLE_EQ(t.dphzao, c.totals.dphzao);
        EXPECT_NEAR(t.dphz00, c.totals.dphz00, 1e-9);
        EXPECT_NEAR(t.dphz05, c.totals.dphz05, 1e-9);
        EXPECT_NEAR(t.dphz19, c.totals.dphz19, 1e-9);
        EXPECT_NEAR(t.dphd05, c.totals.dphd05, 1e-9);
        EXPECT_NEAR(t.dphd19, c.totals.dphd19, 1e-9);
    }
}
