#pragma once
// Demo content of the cash book for a new database: incomes and expenses of a few weeks, in cash
// and through the bank, some of them from the demo organisations, a transfer from the bank to the
// cash desk and two bank payments waiting to be posted. Made and saved through the record classes.
namespace beacon {

class TZelDBModel;

// Fills the cash book in one bracket and returns true; returns false and writes nothing when it
// holds documents already. The documents belong to the user `owner` (0: to no user). The
// organisations are found by their demo names; a database without them gets the documents without
// organisations. AbortError when anything fails (rolled back).
bool FillCashBookDemo(TZelDBModel& connection, int owner);

} // namespace beacon
