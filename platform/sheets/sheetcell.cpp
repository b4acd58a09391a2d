#include "sheetcell.h"

#include <cmath>

namespace beacon::sheets {

QString formatNumber(double value)
{
    if (!std::isfinite(value))
        return QString(); // no workbook stores these; never let "inf" reach a conversion
    if (value == 0)
        return QStringLiteral("0"); // also -0

    // Round to 15 significant digits once ("d.dddddddddddddde±x"), then lay the digits out.
    const QString sci = QString::number(std::fabs(value), 'e', 14);
    const qsizetype ePos = sci.indexOf(u'e');
    QString digits = sci.left(ePos);
    digits.remove(u'.');
    const int exponent = sci.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    QString out;
    if (value < 0)
        out += u'-';
    if (exponent >= 15 || exponent < -5) {
        out += digits.front();
        if (digits.size() > 1)
            out += u',' + digits.mid(1);
        out += u'E' + QString::number(exponent);
    } else if (exponent >= 0) {
        const int intDigits = exponent + 1;
        if (digits.size() <= intDigits) {
            out += digits + QString(intDigits - digits.size(), u'0');
        } else {
            out += digits.left(intDigits) + u',' + digits.mid(intDigits);
        }
    } else {
        out += QStringLiteral("0,") + QString(-exponent - 1, u'0') + digits;
    }
    return out;
}

QString cellName(int row, int column)
{
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

static QString timeText(QTime time)
{
    return QStringLiteral("%1:%2:%3")
        .arg(time.hour())
        .arg(time.minute(), 2, 10, QChar(u'0'))
        .arg(time.second(), 2, 10, QChar(u'0'));
}

QString cellText(const Cell& cell)
{
    switch (cell.kind) {
    case Cell::Kind::Empty:
    case Cell::Kind::NoResult:
        return QString();
    case Cell::Kind::Text:
    case Cell::Kind::Error:
        return cell.text;
    case Cell::Kind::Number:
        return formatNumber(cell.number);
    case Cell::Kind::Boolean:
        return cell.number != 0 ? QStringLiteral("1") : QStringLiteral("0");
    case Cell::Kind::DateTime: {
        QString text = QStringLiteral("%1.%2.%3")
                           .arg(cell.date.day())
                           .arg(cell.date.month())
                           .arg(cell.date.year(), 4, 10, QChar(u'0'));
        if (cell.time.isValid() && cell.time.msecsSinceStartOfDay() != 0)
            text += u' ' + timeText(cell.time);
        return text;
    }
    case Cell::Kind::Time:
        return timeText(cell.time);
    }
    return QString();
}

} // namespace beacon::sheets
