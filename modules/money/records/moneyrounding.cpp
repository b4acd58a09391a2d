#include "modules/money/records/moneyrounding.h"

#include "base/utilities.h"

#include <utility>

namespace beacon {

double RoundToCrowns(long double amount)
{
    return double(RoundHalfAway(amount));
}

double RoundToHalere(long double amount)
{
    return double(RoundHalfAway(amount * 100)) / 100;
}

double RoundVatToHalfCrown(double tax)
{
    return double(RoundHalfAway((static_cast<long double>(tax) + 0.24L) * 2)) / 2;
}

double LinePrice(double unitPrice, double quantity)
{
    return RoundToCrowns(static_cast<long double>(unitPrice) * quantity);
}

double LineVat(double net, double ratePercent)
{
    return net * ratePercent / 100;
}

double NetFromGross(double gross, double ratePercent)
{
    return RoundToCrowns(gross / (static_cast<long double>(ratePercent) / 100 + 1));
}

VatTotals CalculateVatTotals(const std::vector<VatLine>& lines, bool usesVat)
{
    VatTotals totals;
    double netSum = 0;
    double tax = 0;
    if (usesVat) {
        // Bases of the rates outside 0/9/19 %, in the order the lines bring them.
        std::vector<std::pair<double, double>> otherBases;
        for (const VatLine& line : lines) {
            netSum += line.cenbez;
            if (line.prodph == 0) {
                totals.dphz00 += line.cenbez;
            } else if (line.prodph == 9) {
                totals.dphz05 += line.cenbez;
            } else if (line.prodph == 19) {
                totals.dphz19 += line.cenbez;
            } else {
                auto it = otherBases.begin();
                while (it != otherBases.end() && it->first != line.prodph)
                    ++it;
                if (it == otherBases.end())
                    otherBases.emplace_back(line.prodph, line.cenbez);
                else
                    it->second += line.cenbez;
            }
        }
        totals.dphd05 = totals.dphz05 * 0.09;
        totals.dphd19 = totals.dphz19 * 0.19;
        tax = totals.dphd05 + totals.dphd19;
        for (const auto& [rate, base] : otherBases)
            tax += LineVat(base, rate);
    } else {
        for (const VatLine& line : lines)
            tax += line.cendph;
    }
    totals.celdph = RoundVatToHalfCrown(tax);
    totals.dphzao = RoundToHalere(static_cast<long double>(totals.celdph) - tax);
    totals.cenbez = netSum;
    totals.cencel = netSum + totals.celdph;
    return totals;
}

} // namespace beacon
