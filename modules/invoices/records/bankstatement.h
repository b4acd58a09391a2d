#pragma once
// Bank statements imported into the cash book, in the bank's two text formats:
//
//   "ČSOB txt"        key-value blocks: a line "Datum zaúčtování:" starts a payment, the lines up
//                     to the next such line hold its keys ("Částka", "VS", "KS", "SS", "Označení
//                     operace", "Protiúčet", "Název protiúčtu", "Poznámka"), the value from the
//                     19th character on.
//   "Interní sestava" fixed columns: a line whose third character is "/" starts a payment (date
//                     "yy/mm/dd" in characters 1-8, operation code in 29-38, amount in 40-49); its
//                     following lines hold tags such as "VAR#2009007~".
//
// A statement comes from a bank or from anyone, so the file is read whole, decoded (UTF-8 when
// the bytes are UTF-8, else windows-1250; a file mixing both is refused) and parsed into typed
// values first. Every payment is read whole: each line of the file belongs to the heading, to a
// payment or is blank, each key or tag comes once per payment, and an amount has its two digits
// of haléře and fills its columns. Any fault (a date, an amount or a required key that is wrong,
// cut or missing, a line the format does not know, a key twice where the next payment's first
// line is not recognised) stops the import before anything is written, with the line's number in
// the message: a payment is never dropped or read into the one before it. Only then are the
// payments written, all in one bracket: a failure stores nothing. (Neither format carries the
// statement's totals, so there is no sum to check the payments against.)
//
// A payment updates the document of the cash book it matches: a document of the same direction,
// booked on the same day with the same amount (and the same variable symbol when the payment has
// one). Payments that look alike take such documents pair by pair, as long as there are no more
// documents than payments, those with the same constant and specific symbols and counter account
// (what an import of the payment wrote) first; otherwise, and without a document, a payment
// becomes a new, not yet posted document. Importing the same statement again so updates what the
// first import made, also beside alike documents entered by hand.
// The documents are read once for the whole statement, so an import takes time in proportion to
// its payments.
#include "modules/invoices/records/cashbook.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

namespace beacon {

enum class StatementFormat { CsobText, CsobInternal };

// One payment of a statement, as typed values.
struct StatementPayment
{
    int line = 0; // 1-based line of the file where the payment starts
    QDate date;
    double amount = 0.0; // always positive
    int direction = CashBook::Income;
    QString variableSymbol, constantSymbol, specificSymbol;
    QString operationText; // "Označení operace" (a caption of the bank operations' code list)
    int operationCode = 0; // the code list's value from an operation code; 0 leaves it as it is
    QString account;       // the counter account
    int bankCode = 0;      // 0: none
    QString note;          // the note of a new document ("ČSOB txt"), or the text to append
    bool appendNote = false;
};

// The text of a statement file: UTF-8 when the bytes are valid UTF-8 (or carry its mark), else
// windows-1250. AbortError "Řádek N: ..." for a file whose lines are in both (or marked UTF-8 and
// not).
QString DecodeStatement(const QByteArray& bytes);

// The payments of a statement's text; AbortError "Řádek N: ..." at the first fault.
QList<StatementPayment> ParseCsobText(const QString& text);
QList<StatementPayment> ParseCsobInternal(const QString& text);
QList<StatementPayment> ParseStatement(StatementFormat format, const QString& text);

struct StatementImportResult
{
    int added = 0;
    int updated = 0;
};

// The largest statement file read (bytes); a larger one is refused before it is read.
inline constexpr qint64 MaxStatementFileSize = 16 * 1024 * 1024;

// Writes the payments into the cash book: each matched document or new document is a record of
// the list (a document the list already holds is updated there). All saves share one bracket; a
// failure rolls them back, frees the records it added and raises.
StatementImportResult ImportStatement(TQDMpendenList& list, const QList<StatementPayment>& payments);
// Reads, parses and imports a statement file.
StatementImportResult ImportStatementFile(TQDMpendenList& list, StatementFormat format, const QString& path);

} // namespace beacon
