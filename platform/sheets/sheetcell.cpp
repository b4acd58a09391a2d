#include "sheetcell.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <algorithm>

namespace beacon::sheets {

QString formatNumber(double value)
{
    if (!std::isfinite(value))
        return QString(); // no workbook stores these; never let "inf" reach a conversion
    if (value == 0)
        return QStringLiteral("0"); // also -0

    // A whole number of at most 15 digits is its own rounding, in plain digits.
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        char out[24];
        const auto printed = std::to_chars(out, out + sizeof out, static_cast<long long>(value));
        return QString::fromLatin1(out, printed.ptr - out);
    }

    // Round to 15 significant digits once ("d.dddddddddddddde±x"), then lay the digits out. The
    // shortest text that reads back as the value is much quicker to make than a fixed precision,
    // and where it has at most 15 digits it is that rounding: a step of the 15th digit is wider
    // than a normal double's own, so the value lies within half a step of it. Longer ones, and
    // the subnormal numbers, whose steps are coarse, are rounded.
    char sci[32];
    const double magnitude = std::fabs(value);
    auto printed = std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific);
    const char* e = std::find(sci, printed.ptr, 'e');
    if (e - sci > 16 || magnitude < std::numeric_limits<double>::min()) { // more than 15 digits and the point
        printed = std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific, 14);
        e = std::find(sci, printed.ptr, 'e');
    }
    char digits[16];
    int count = 0;
    for (const char* p = sci; p < e; ++p)
        if (*p != '.')
            digits[count++] = *p;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), printed.ptr, exponent);

    char out[48];
    int n = 0;
    if (value < 0)
        out[n++] = '-';
    if (exponent >= 15 || exponent < -4) {
        out[n++] = digits[0];
        if (count > 1) {
            out[n++] = ',';
            for (int i = 1; i < count; ++i)
                out[n++] = digits[i];
        }
        out[n++] = 'E';
        n = int(std::to_chars(out + n, out + sizeof out, exponent).ptr - out);
    } else if (exponent >= 0) {
        for (int i = 0; i <= exponent; ++i)
            out[n++] = i < count ? digits[i] : '0';
        if (count > exponent + 1) {
            out[n++] = ',';
            for (int i = exponent + 1; i < count; ++i)
                out[n++] = digits[i];
        }
    } else {
        out[n++] = '0';
        out[n++] = ',';
        for (int i = 0; i < -exponent - 1; ++i)
            out[n++] = '0';
        for (int i = 0; i < count; ++i)
            out[n++] = digits[i];
    }
    return QString::fromLatin1(out, n);
}

QString cellName(int row, int column)
{
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// Appends "H:mm:ss"; the hours may have any number of digits.
static void appendTime(char* out, int& n, qint64 seconds)
{
    n = int(std::to_chars(out + n, out + n + 20, seconds / 3600).ptr - out);
    for (const int part : {int(seconds / 60 % 60), int(seconds % 60)}) {
        out[n++] = ':';
        out[n++] = char('0' + part / 10);
        out[n++] = char('0' + part % 10);
    }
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
        // d.M.yyyy, then " H:mm:ss" unless it is midnight. Years run from 1 to 9999.
        char out[32];
        int n = 0;
        int year = 0, month = 0, day = 0;
        cell.date.getDate(&year, &month, &day); // one conversion of the day number, not three
        n = int(std::to_chars(out, out + 2, day).ptr - out);
        out[n++] = '.';
        n = int(std::to_chars(out + n, out + n + 2, month).ptr - out);
        out[n++] = '.';
        for (const int unit : {1000, 100, 10, 1})
            out[n++] = char('0' + year / unit % 10);
        if (cell.time.isValid() && cell.time.msecsSinceStartOfDay() != 0) {
            out[n++] = ' ';
            appendTime(out, n, cell.time.msecsSinceStartOfDay() / 1000);
        }
        return QString::fromLatin1(out, n);
    }
    case Cell::Kind::Time:
    case Cell::Kind::Duration: {
        char out[32];
        int n = 0;
        appendTime(out, n, cell.kind == Cell::Kind::Time ? cell.time.msecsSinceStartOfDay() / 1000 : qint64(cell.number));
        return QString::fromLatin1(out, n);
    }
    }
    return QString();
}

} // namespace beacon::sheets
