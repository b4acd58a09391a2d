/*
 * Implements the Money arithmetic and the rounding helpers the header declares. Every Money
 * operation works on the 64-bit count of ten-thousandths and checks each addition, subtraction,
 * negation and scaling for overflow, raising ConvertError through OutOfRange instead of wrapping.
 * DivideHalfAway is the one integer rounding step behind Halere, both RoundedTo methods and the
 * half-crown VAT rule, while the double helpers go through the core's RoundHalfAway.
 * CalculateVatTotals joins the two: line values enter Money rounded to haléře, are summed per
 * rate, and only the tax total is rounded to half crowns.
 */
#include "modules/money/records/moneyrounding.h"

#include "base/errors.h"
#include "base/utilities.h"

#include <cmath>
#include <limits>
#include <map>

namespace beacon {

namespace {

// Every range failure in this file ends here, so callers get one ConvertError with one message
// rather than a wrapped value.
[[noreturn]] void OutOfRange()
{
    throw ConvertError(QStringLiteral("Částka je mimo rozsah, který lze spočítat"));
}

// n / d rounded half away from zero, for d > 0.
qint64 DivideHalfAway(qint64 n, qint64 d)
{
    // Works on the magnitude so both signs round alike, and a remainder of at least half of d adds
    // one. For -15 / 10: 15 / 10 is 1, remainder 5 × 2 = 10 ≥ 10, so the magnitude is 2 and the
    // result -2.
    const qint64 magnitude = (n < 0 ? -n : n) / d + ((n < 0 ? -n : n) % d * 2 >= d ? 1 : 0);
    return n < 0 ? -magnitude : magnitude;
}

} // namespace

Money Money::FromHalere(qint64 halere)
{
    qint64 units = 0;
    // 100 units make one haléř; the builtin reports a product beyond 64 bits instead of letting it
    // wrap.
    if (__builtin_mul_overflow(halere, UnitsPerHaler, &units))
        OutOfRange();
    return Money(units);
}

Money Money::FromDouble(long double crowns)
{
    return Money(RoundHalfAway(crowns * UnitsPerCrown));
}

double Money::ToDouble() const
{
    // Exact for every amount up to 2^53 ten-thousandths; the division rounds once.
    return double(static_cast<long double>(m_units) / UnitsPerCrown);
}

qint64 Money::Halere() const
{
    // 12345 units (1.2345 crowns): 123 remainder 45, and 90 < 100, so 123 haléře.
    return DivideHalfAway(m_units, UnitsPerHaler);
}

Money Money::RoundedToHalere() const
{
    return Money(DivideHalfAway(m_units, UnitsPerHaler) * UnitsPerHaler);
}

Money Money::RoundedToCrowns() const
{
    // 25000 units (2.5 crowns): 2 remainder 5000, and 10000 ≥ 10000, so 3 crowns, 30000 units.
    return Money(DivideHalfAway(m_units, UnitsPerCrown) * UnitsPerCrown);
}

Money Money::Abs() const
{
    // Unary minus throws for the smallest qint64, so Abs throws for it too.
    return m_units < 0 ? -*this : *this;
}

Money Money::operator+(Money other) const
{
    qint64 sum = 0;
    if (__builtin_add_overflow(m_units, other.m_units, &sum))
        OutOfRange();
    return Money(sum);
}

Money Money::operator-(Money other) const
{
    qint64 difference = 0;
    if (__builtin_sub_overflow(m_units, other.m_units, &difference))
        OutOfRange();
    return Money(difference);
}

Money Money::operator-() const
{
    if (m_units == std::numeric_limits<qint64>::min())
        OutOfRange();
    return Money(-m_units);
}

QString MoneyText(Money amount)
{
    const qint64 halere = amount.Halere();
    // Negated in unsigned arithmetic, so there is no signed overflow. The sign comes from the
    // rounded haléře, so -0.004 prints as 0,00 without a minus.
    const quint64 magnitude = halere < 0 ? 0 - quint64(halere) : quint64(halere);
    QString whole = QString::number(magnitude / 100);
    // Blanks go in from the right every three digits: "100868" gets one at index 3 and "1234" at
    // index 1. The loop stops before index 0, so there is never a leading blank.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, u' ');
    const QString cents = QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return (halere < 0 ? QStringLiteral("-") : QString()) + whole + u',' + cents;
}

double RoundToCrowns(long double amount)
{
    return double(RoundHalfAway(amount));
}

double RoundToHalere(long double amount)
{
    return double(RoundHalfAway(amount * 100)) / 100;
}

Money RoundVatToHalfCrown(Money tax)
{
    constexpr qint64 halfCrown = Money::UnitsPerCrown / 2;
    // (|tax| + 0.24) × 2 in ten-thousandths, rounded half away to whole numbers: the count of half
    // crowns. Integers all the way, so a tax of any size rounds as a small one does.
    const Money magnitude = tax.Abs() + Money::FromUnits(2400);
    // The doubling on the next line would overflow beyond this.
    if (magnitude.Units() > std::numeric_limits<qint64>::max() / 2)
        OutOfRange();
    // 9.45: 94500 + 2400 = 96900 units, × 2 = 193800, / 10000 is 19 remainder 3800, which rounds
    // down to 19 halves, 9.5 crowns. 10.005 gives 204900, which is 20 halves, 10.0.
    const qint64 halves = DivideHalfAway(magnitude.Units() * 2, Money::UnitsPerCrown);
    const Money rounded = Money::FromUnits(halves * halfCrown);
    return tax.IsNegative() ? -rounded : rounded;
}

double LinePrice(double unitPrice, double quantity)
{
    return RoundToHalere(static_cast<long double>(unitPrice) * quantity);
}

double LineVat(double net, double ratePercent)
{
    return net * ratePercent / 100;
}

double NetFromGross(double gross, double ratePercent)
{
    if (ratePercent == 0)
        return gross;
    // 1000 at 21 %: 1000 / 1.21 = 826.45, which is 826 in whole crowns. 0.55 at 9 %: 0.5046 rounds
    // to 1 crown, beyond the gross, so the net is 0.50 in haléře.
    const long double exact = gross / (static_cast<long double>(ratePercent) / 100 + 1);
    const double crowns = RoundToCrowns(exact);
    if (std::fabs(crowns) > std::fabs(gross))
        return RoundToHalere(exact);
    return crowns;
}

VatTotals CalculateVatTotals(const std::vector<VatLine>& lines, bool usesVat)
{
    VatTotals totals;
    Money netSum;
    Money tax;
    if (usesVat) {
        // Keyed by rate, so rows come out in increasing rate order and all lines of one rate share
        // a row; operator[] creates a zero row for a new rate.
        std::map<double, VatRateRow> byRate;
        for (const VatLine& line : lines) {
            // Net and gross are each rounded to haléře before the subtraction, so a line's VAT is
            // what its print shows.
            const Money net = Money::FromDouble(line.cenbez).RoundedToHalere();
            const Money vat = Money::FromDouble(line.cendph).RoundedToHalere() - net;
            VatRateRow& row = byRate[line.prodph];
            row.rate = line.prodph;
            row.base += net;
            row.vat += vat;
            netSum += net;
            tax += vat;
        }
        for (const auto& [rate, row] : byRate) {
            totals.rates.push_back(row);
            // Only the exact rates 0, 9 and 19 fill the named fields; other rates stay in rates
            // and in tax.
            if (rate == 0) {
                totals.dphz00 = row.base;
            } else if (rate == 9) {
                totals.dphz05 = row.base;
                totals.dphd05 = row.vat;
            } else if (rate == 19) {
                totals.dphz19 = row.base;
                totals.dphd19 = row.vat;
            }
        }
    } else {
        // Without breakdown netSum stays zero, so cencel comes out equal to celdph.
        for (const VatLine& line : lines)
            tax += Money::FromDouble(line.cendph).RoundedToHalere();
    }
    totals.celdph = RoundVatToHalfCrown(tax);
    // For 9.45 of VAT, celdph is 9.5 and dphzao is 0.05.
    totals.dphzao = totals.celdph - tax;
    totals.cenbez = netSum;
    totals.cencel = netSum + totals.celdph;
    return totals;
}

} // namespace beacon
