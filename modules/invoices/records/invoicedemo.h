#pragma once
// Demo invoices for a new database: issued invoices to the demo's business partners and received
// ones from them, with lines at 21 %, 12 % and 0 % and cash-book payments of some of them. Made
// and saved through the record classes (numbering, totals and payment prefill included), so the
// demo shows what the program itself writes.
namespace beacon {

class TZelDBModel;

// Fills the database in one bracket and returns true; returns false and writes nothing when it
// holds invoices already or no organisation besides the own firm (fill the organisations first).
// The records belong to the user `owner`. AbortError when anything fails (rolled back).
bool FillInvoiceDemo(TZelDBModel& connection, int owner);

} // namespace beacon
