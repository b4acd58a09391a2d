#pragma once
// Rounding of money amounts, line prices and VAT totals: the one place where invoices, the cash
// book and orders round crowns, so that a document and its print, its payment and its order never
// disagree by a haléř.
//
// Amounts are crowns held as double, the type of the records' number values. Every rounding goes
// through the core's RoundHalfAway, computed on long double: halves, and values within 0.00000001
// below a half, go away from zero, which absorbs the binary noise of sums such as 105 × 0.09.
// A result beyond 64 bits (or not a number) raises ConvertError there.
#include <QtGlobal>
#include <vector>

namespace beacon {

// The amount rounded to whole crowns: 33.333 × 3 = 99.999 gives 100, 2.5 gives 3, -2.5 gives -3.
double RoundToCrowns(long double amount);
// The amount rounded to haléře (two decimals).
double RoundToHalere(long double amount);
// The VAT of a document rounded to half crowns: RoundHalfAway((tax + 0.24) × 2) / 2. For a
// positive tax this is the next multiple of 0.5 at or above it, except that a tax exceeding a
// multiple of 0.5 by less than 0.01 falls back to that multiple: 10.005 gives 10.0, 10.01 gives
// 10.5, 9.45 gives 9.5.
double RoundVatToHalfCrown(double tax);

// --- one line of a document (invoice and order lines; a cash-book document's amount) ------------
// Quantity times unit price in whole crowns.
double LinePrice(double unitPrice, double quantity);
// The VAT of a net price at a rate in percent, not rounded: net × rate / 100.
double LineVat(double net, double ratePercent);
// The net price of a gross price at a rate in percent, in whole crowns: 121 at 21 % gives 100.
double NetFromGross(double gross, double ratePercent);

// --- totals of a document -----------------------------------------------------------------------
// What the totals need of one line: its net total `cenbez`, its VAT rate `prodph` in percent and
// its gross total `cendph`.
struct VatLine
{
    double cenbez = 0;
    double prodph = 0;
    double cendph = 0;
};

// The totals of a document, named after the parameters they are stored in. The bases and taxes
// are kept apart for the rates 0 %, 9 % and 19 % (`dphz05` and `dphd05` hold the 9 % rate); a line
// at any other rate counts in no base, but its VAT counts in the tax to pay all the same.
struct VatTotals
{
    double cenbez = 0; // sum without VAT (0 without VAT breakdown)
    double cencel = 0; // amount to pay
    double celdph = 0; // VAT rounded to half crowns (without breakdown: the rounded gross sum)
    double dphzao = 0; // rounding difference celdph - tax, in haléře
    double dphz00 = 0; // base at 0 %
    double dphz05 = 0; // base at 9 %
    double dphz19 = 0; // base at 19 %
    double dphd05 = 0; // VAT at 9 %, not rounded
    double dphd19 = 0; // VAT at 19 %, not rounded
};

// The totals of the lines. With VAT breakdown (`usedph` = 1): the net sum, the bases and taxes by
// rate, tax = the VAT of every rate, celdph = tax rounded to half crowns, cencel = net sum + celdph.
// Without: the bases, taxes and net sum 0, tax = the gross sum of the lines, rounded the same way,
// and cencel = celdph. Every VAT rate counts in the amount to pay, so a line at a rate outside
// 0/9/19 % is never charged without its VAT.
VatTotals CalculateVatTotals(const std::vector<VatLine>& lines, bool usesVat);

} // namespace beacon
