#pragma once
// What the bank statement fuzz targets do with an input: decode it as the import decodes a file and
// parse it in one format. A fault must be an AbortError naming a line of the file, and every payment
// read must be whole: a valid date, a finite amount that is not negative, a direction, lines in
// increasing order within the file, and values no longer than the cash book keeps.
#include "modules/invoices/records/bankstatement.h"

#include "base/errors.h"
#include "fuzzfiles.h"

#include <cmath>

inline int parseStatement(beacon::StatementFormat format, const uint8_t* data, size_t size)
{
    using namespace beacon;
    const QString text = DecodeStatement(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const qsizetype lines = text.count(QLatin1Char('\n')) + 1;
    try {
        const QList<StatementPayment> payments = ParseStatement(format, text);
        int previous = 0;
        for (const StatementPayment& p : payments) {
            FUZZ_CHECK(p.line > previous && p.line <= lines);
            previous = p.line;
            FUZZ_CHECK(p.date.isValid());
            FUZZ_CHECK(std::isfinite(p.amount) && p.amount >= 0);
            FUZZ_CHECK(p.direction == CashBook::Income || p.direction == CashBook::Expense);
            for (const QString* value : {&p.variableSymbol, &p.constantSymbol, &p.specificSymbol, &p.operationText, &p.account})
                FUZZ_CHECK(value->size() <= 255);
        }
    } catch (const AbortError& e) {
        FUZZ_CHECK(e.message().startsWith(QStringLiteral("Řádek ")));
    }
    return 0;
}
