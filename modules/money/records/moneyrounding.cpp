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

namespace {

// An amount in whole haléře: sums of them are exact, where sums of binary hundredths drift
// (0.1 + 0.2 is not 0.3 in binary).
qint64 Halere(double amount)
{
    return RoundHalfAway(static_cast<long double>(amount) * 100);
}

double Crowns(qint64 halere)
{
    return double(halere) / 100;
}

} // namespace

VatTotals CalculateVatTotals(const std::vector<VatLine>& lines, bool usesVat)
{
    VatTotals totals;
    qint64 netSum = 0;
    long double tax = 0;
    if (usesVat) {
        qint64 base0 = 0, base9 = 0, base19 = 0;
        // Bases of the rates outside 0/9/19 %, in the order the lines bring them.
        std::vector<std::pair<double, qint64>> otherBases;
        for (const VatLine& line : lines) {
            const qint64 net = Halere(line.cenbez);
            netSum += net;
            if (line.prodph == 0) {
                base0 += net;
            } else if (line.prodph == 9) {
                base9 += net;
            } else if (line.prodph == 19) {
                base19 += net;
            } else {
                auto it = otherBases.begin();
                while (it != otherBases.end() && it->first != line.prodph)
                    ++it;
                if (it == otherBases.end())
                    otherBases.emplace_back(line.prodph, net);
                else
                    it->second += net;
            }
        }
        totals.dphz00 = Crowns(base0);
        totals.dphz05 = Crowns(base9);
        totals.dphz19 = Crowns(base19);
        totals.dphd05 = totals.dphz05 * 0.09;
        totals.dphd19 = totals.dphz19 * 0.19;
        tax = static_cast<long double>(totals.dphd05) + totals.dphd19;
        for (const auto& [rate, base] : otherBases)
            tax += static_cast<long double>(base) * rate / 10000;
    } else {
        qint64 gross = 0;
        for (const VatLine& line : lines)
            gross += Halere(line.cendph);
        tax = static_cast<long double>(gross) / 100;
    }
    totals.celdph = RoundVatToHalfCrown(double(tax));
    totals.dphzao = RoundToHalere(static_cast<long double>(totals.celdph) - tax);
    totals.cenbez = Crowns(netSum);
    totals.cencel = Crowns(netSum + Halere(totals.celdph));
    return totals;
}

} // namespace beacon
