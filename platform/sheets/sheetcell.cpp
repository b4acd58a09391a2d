#include "sheetcell.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace beacon::sheets {

QString formatNumber(double value)
{
    if (!std::isfinite(value))
        return QString(); // no workbook stores these; never let "inf" reach a conversion
    if (value == 0)
        return QStringLiteral("0"); // also -0

    // Round to 15 significant digits once ("d.dddddddddddddde±x"), then lay the digits out.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view sci(buffer, size_t(result.ptr - buffer));
    const size_t ePos = sci.find('e');
    std::string digits = std::string(sci.substr(0, 1)) + std::string(sci.substr(2, ePos - 2));
    int exponent = 0;
    std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const auto latin = [](std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); };

    QString out;
    if (value < 0)
        out += u'-';
    if (exponent >= 15 || exponent < -4) {
        out += latin(std::string_view(digits).substr(0, 1));
        if (digits.size() > 1)
            out += u',' + latin(std::string_view(digits).substr(1));
        out += u'E' + QString::number(exponent);
    } else if (exponent >= 0) {
        const size_t intDigits = size_t(exponent) + 1;
        if (digits.size() <= intDigits)
            out += latin(digits) + QString(qsizetype(intDigits - digits.size()), u'0');
        else
            out += latin(std::string_view(digits).substr(0, intDigits)) + u','
                + latin(std::string_view(digits).substr(intDigits));
    } else {
        out += QStringLiteral("0,") + QString(-exponent - 1, u'0') + latin(digits);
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
