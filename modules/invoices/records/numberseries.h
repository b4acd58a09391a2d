#pragma once
// Numbering series of documents, and the document numbers made from them.
//
// A series is identified by an object type (40 cash book, 50 invoices, 4 orders ...), a
// sub-series and a year; table `cispor` keeps one row per number handed out. The next number is
// one above the highest stored, and it is stored before it is returned. A unique index on
// (typobj, secpor, evirok, poradi) makes two clients that draw from one series at the same moment
// unable to keep the same number: the second row is refused, and that client reads the highest
// number again and takes the next one. The row is written inside the caller's bracket, so a
// document whose save is rolled back gives its number back and the series keeps no gap.
//
// Document numbers keep every digit of the number: "F2009-007", and "F2009-1005" for the 1005th
// (never a repeated "F2009-005").
#include "records/recordbase.h"

#include <QString>
#include <chrono>

namespace beacon {

// One number of a series (a plain record of table "cispor").
class TQDMcisporItem : public TSQLItemObject
{
public:
    QString GetTableName() const override;

    // How long NextNumber keeps trying while other clients' open transactions hold the numbers it
    // tries. A document's save holds its number only for the few statements of that save.
    std::chrono::milliseconds HeldLimit{10000};

    // The next number of the series (year `evirok`, sub-series `secpor`, object type `typobj`),
    // stored as a new row on the record's connection, in the caller's bracket when one is open:
    // 1 for a series without a row. When another client takes the number first, the highest
    // number is read again and the next one tried, with short waits while the other client's
    // transaction holds it; when the series stays held longer than HeldLimit, AbortError. Any
    // other failure of the statements is raised as it is.
    int NextNumber(int evirok, int secpor, int typobj);
};

// The number left-padded with zeros to at least `width` digits; wider numbers keep every digit.
// std::invalid_argument for a negative number.
QString ZeroPaddedNumber(qint64 number, int width);

// A document number: the prefix, the year, "-" and the number with at least three digits:
// ("F", 2009, 7) gives "F2009-007", ("Z", 2009, 1005) "Z2009-1005", ("DHIM-", 2009, 12)
// "DHIM-2009-012".
QString FormatDocumentNumber(const QString& prefix, int year, qint64 number);

} // namespace beacon
