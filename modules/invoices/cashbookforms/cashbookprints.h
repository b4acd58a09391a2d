#pragma once
// The cash book's prints through the report window: the list of documents with their sum, the
// statement with running balances of the bank and the cash desk, and the receipt of one document
// (two copies) with the amount in words, also in the worker's variant.
//
// The Fill routines fill a report window the caller then shows (or exports); the Print routines
// ask what they need, make the window and show it.
#include <QString>

class QWidget;

namespace beacon {

class TFormReport;
class TQDMParametryItem;
class TQDMpendenItem;
class TQDMpendenList;
class TRQMpendenItem;
class TZelDBModel;

// An amount as the prints show it: two decimals, a decimal comma, blanks between thousands.
QString MoneyText(double amount);

// "penden.ar": the heading, a row per document (its organisation's name as "evifir"), then the
// number of documents "pocdok" and the sum "castka" (incomes added, expenses subtracted).
void FillCashBookList(TFormReport& report, TQDMpendenList& list, const QString& heading);
// "penden2.ar": the list sorted by the day booked; the balances of bank and cash before the first
// document's day, then per posted document the row with the running balances "banka" and
// "hotovost".
void FillCashBookStatement(TFormReport& report, TQDMpendenList& list, TZelDBModel& connection);
// "prijmovy_doklad.ar": two copies of the receipt; the own organisation and the document's
// organisation as the payer and the payee ("f" and "t" before their parameters' names), and the
// amount in words "cslovy".
void FillReceipt(TFormReport& report, TQDMpendenItem& document, TQDMParametryItem* own);
// "prijmovy_doklad_rqm.ar": the worker's receipt, the worker as "t", with "from" and "target".
void FillReceiptRqm(TFormReport& report, TRQMpendenItem& document, TQDMParametryItem* own);

// The actions: the list asks for its heading first ("Nadpis"; Storno shows nothing).
void PrintCashBookList(TQDMpendenList& list, QWidget* parent = nullptr);
void PrintCashBookStatement(TQDMpendenList& list, QWidget* parent = nullptr);
void PrintReceipt(TQDMpendenItem& document, QWidget* parent = nullptr);

} // namespace beacon
