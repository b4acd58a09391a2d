#pragma once
// Sums of money, line prices and VAT totals: the one place where invoices, the cash book and
// orders count and round crowns, so that a document and its print, its payment and its order
// never disagree by a haléř.
//
// Money is fixed point: ten-thousandths of a crown in 64 bits, so sums are exact and a credit note
// is the exact negative of its invoice at any size (binary fractions drift: 0.1 + 0.2 is not 0.3,
// and a double holds a tax of 2·10^8 crowns only to about 3·10^-8). Records keep amounts as
// number values (double); an amount enters Money once, rounded to the nearest ten-thousandth
// through the core's RoundHalfAway (halves, and values within 0.00000001 below a half, go away
// from zero, which absorbs the binary noise of products such as 105 × 0.09), and leaves it once.
// Every rounding is symmetric: -x rounds to the negative of what x rounds to.
#include <QString>
#include <QtGlobal>
#include <compare>
#include <vector>

namespace beacon {

class Money
{
public:
    static constexpr qint64 UnitsPerCrown = 10000;
    static constexpr qint64 UnitsPerHaler = 100;

    constexpr Money() = default;
    static constexpr Money FromUnits(qint64 units) { return Money(units); }
    static Money FromHalere(qint64 halere);
    // A record's number value to the nearest ten-thousandth of a crown; ConvertError for one
    // beyond the range (about 9·10^14 crowns) or not a number.
    static Money FromDouble(long double crowns);

    constexpr qint64 Units() const { return m_units; }
    double ToDouble() const;
    // The amount in whole haléře (halves away from zero).
    qint64 Halere() const;
    Money RoundedToHalere() const;
    Money RoundedToCrowns() const;
    constexpr bool IsZero() const { return m_units == 0; }
    constexpr bool IsNegative() const { return m_units < 0; }
    Money Abs() const;

    // ConvertError when the result leaves the range.
    Money operator+(Money other) const;
    Money operator-(Money other) const;
    Money operator-() const;
    Money& operator+=(Money other) { return *this = *this + other; }
    Money& operator-=(Money other) { return *this = *this - other; }
    constexpr auto operator<=>(const Money&) const = default;

private:
    constexpr explicit Money(qint64 units) : m_units(units) {}
    qint64 m_units = 0;
};

// The amount as documents print it: rounded to haléře, two decimals after a comma, thousands
// grouped by blanks ("1 234,50", "-500,00", "100 868,50").
QString MoneyText(Money amount);

// The amount rounded to whole crowns: 33.333 × 3 = 99.999 gives 100, 2.5 gives 3, -2.5 gives -3.
double RoundToCrowns(long double amount);
// The amount rounded to haléře (two decimals).
double RoundToHalere(long double amount);
// The VAT of a document rounded to half crowns: RoundHalfAway((|tax| + 0.24) × 2) / 2 with the
// tax's sign. This is the next multiple of 0.5 at or beyond the tax, except that a tax exceeding
// a multiple of 0.5 by less than 0.01 falls back to that multiple: 10.005 gives 10.0, 10.01 gives
// 10.5, 9.45 gives 9.5, and -9.45 gives -9.5 (a credit note gives back what its invoice charged).
Money RoundVatToHalfCrown(Money tax);

// --- one line of a document (invoice and order lines) -----------------------------------------
// Quantity times unit price in haléře: 3 × 33.30 is 99.90, 3 × 33.333 is 100.00.
double LinePrice(double unitPrice, double quantity);
// The VAT of a net price at a rate in percent, not rounded: net × rate / 100.
double LineVat(double net, double ratePercent);
// The net price of a typed gross price at a rate in percent, in whole crowns (121 at 21 % gives
// 100, 1000 at 21 % gives 826), so that the VAT of a whole-crown gross is whole crowns too and the
// half-crown rounding leaves the typed gross to pay. At 0 % the net is the gross; a whole-crown
// net beyond the gross itself (0.55 at 9 % would give 1) is the net in haléře instead.
double NetFromGross(double gross, double ratePercent);

// --- totals of a document -----------------------------------------------------------------------
// What the totals need of one line: its net total `cenbez`, its VAT rate `prodph` in percent and
// its gross total `cendph`, as the line stores and prints them.
struct VatLine
{
    double cenbez = 0;
    double prodph = 0;
    double cendph = 0;
};

// The base and the VAT of one rate: the sums of the net prices and of the VAT (gross - net) of the
// lines at that rate.
struct VatRateRow
{
    double rate = 0;
    Money base;
    Money vat;
};

// The totals of a document, named after the parameters they are stored in. Besides the rows of
// every rate the lines carry, the bases and taxes of the rates 0 %, 9 % and 19 % are kept in the
// parameters of old (`dphz05` and `dphd05` hold the 9 % rate).
struct VatTotals
{
    Money cenbez; // sum without VAT (0 without VAT breakdown)
    Money cencel; // amount to pay
    Money celdph; // VAT rounded to half crowns (without breakdown: the rounded gross sum)
    Money dphzao; // rounding difference celdph - tax
    Money dphz00; // base at 0 %
    Money dphz05; // base at 9 %
    Money dphz19; // base at 19 %
    Money dphd05; // VAT at 9 %
    Money dphd19; // VAT at 19 %
    std::vector<VatRateRow> rates; // one row per rate the lines carry, in increasing order
};

// The totals of the lines, counted in haléře as the lines print them. With VAT breakdown
// (`usedph` = 1): a line's VAT is its gross minus its net, the tax is the VAT of every rate,
// celdph = the tax rounded to half crowns, cencel = net sum + celdph. Without: no bases or rows,
// the tax is the gross sum of the lines, rounded the same way, and cencel = celdph. Either way
// the amount to pay is the sum of the printed gross prices plus the printed rounding, and the sum
// of the printed bases, VAT and rounding: a printed invoice adds up.
VatTotals CalculateVatTotals(const std::vector<VatLine>& lines, bool usesVat);

} // namespace beacon
