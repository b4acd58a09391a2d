/*
 * Converts between text and numbers in the formats the settings hold: integers in decimal or hex,
 * floats with the settings' decimal separator, and date-time numbers that count days from 30
 * December 1899 with the time of day as the fraction. Each text-to-value conversion has a Try form
 * that returns false and leaves its output untouched, and a throwing form that raises ConvertError
 * naming the text. Every decoding of a date-time number goes through totalMSecs, so DecodeDate,
 * DecodeTime and each ...ToStr share one rounding and one range check. A Scanner cursor reads date
 * and time texts, and they are written digit by digit into stack buffers.
 */
#include "base/formatsettings.h"

#include "base/errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace beacon {

namespace {

// One day is 1.0 in a date-time number, so 0.5 is noon.
constexpr qint64 kMSecsPerDay = 86400000;

// Julian day of 30 December 1899, day 0 of the date-time numbers.
qint64 baseJulianDay()
{
    // Static, so it is computed once. A date's number is its Julian day minus this one: 31
    // December 1899 gives 1.
    static const qint64 jd = QDate(1899, 12, 30).toJulianDay();
    return jd;
}

// The pattern's %1 takes the text, so every throwing conversion names the text that failed to
// read.
[[noreturn]] void throwConvert(const QString& pattern, const QString& text)
{
    throw ConvertError(pattern.arg(text));
}

// Total milliseconds of a date-time number, rounded half to even as the desktop does. Numbers
// outside the years 1 to 9999 (and NaN) name no date.
qint64 totalMSecs(double value)
{
    if (!FormatSettings::IsDateTimeInRange(value))
        throw ConvertError(QStringLiteral("Invalid date-time value %1").arg(value));
    // Rounding to whole milliseconds before splitting into days and time keeps a value just short
    // of a day on the next day: 0.99999999999 × 86400000 = 86399999.999 rounds to 86400000, day 1
    // at 0:00:00 rather than 23:59:59.999 of day 0.
    return static_cast<qint64>(std::nearbyint(value * static_cast<double>(kMSecsPerDay)));
}

// A small cursor over the text for the date and time scanners.
struct Scanner
{
    // Held by reference: a Scanner must not outlive the text it reads.
    const QString& s;
    qsizetype pos = 0;

    bool atEnd() const { return pos >= s.size(); }
    // Only the space character counts as blank here; tabs and other control characters stop the
    // scan, unlike TrimBlanksView.
    void skipBlanks()
    {
        while (pos < s.size() && s.at(pos) == QLatin1Char(' '))
            ++pos;
    }
    // Blanks are skipped first, so "5 . 1 . 2024" reads like "5.1.2024".
    bool scanChar(QChar ch)
    {
        skipBlanks();
        if (pos < s.size() && s.at(pos) == ch) {
            ++pos;
            return true;
        }
        return false;
    }
    // Decimal digits; the value saturates well above any valid date or time part.
    bool scanNumber(int& number, int& length)
    {
        skipBlanks();
        qsizetype i = pos;
        qint64 n = 0;
        while (i < s.size() && s.at(i) >= QLatin1Char('0') && s.at(i) <= QLatin1Char('9')) {
            // Once n reaches 1000000, further digits still count in length but are not added, so n
            // stays below 10^7 and fits an int. Such a number then fails the range checks of the
            // date or time.
            if (n < 1000000)
                n = n * 10 + (s.at(i).unicode() - '0');
            ++i;
        }
        if (i == pos)
            return false;
        length = static_cast<int>(i - pos);
        number = static_cast<int>(n);
        pos = i;
        return true;
    }
    bool scanString(const QString& symbol)
    {
        // An empty AM or PM string would otherwise match anywhere without consuming text.
        if (symbol.isEmpty())
            return false;
        // Case-insensitive, so "DOP." matches "dop."; near the end, mid gives a shorter text that
        // cannot match.
        if (s.mid(pos, symbol.size()).compare(symbol, Qt::CaseInsensitive) == 0) {
            pos += symbol.size();
            return true;
        }
        return false;
    }
};

} // namespace

// The Czech defaults. Czech() hands out one shared instance of them. The century window of 50 is
// what scanDate uses to place two-digit years.
FormatSettings::FormatSettings()
    : m_decimalSeparator(QLatin1Char(','))
    , m_dateSeparator(QLatin1Char('.'))
    , m_timeSeparator(QLatin1Char(':'))
    , m_shortDateFormat(QStringLiteral("d.M.yyyy"))
    , m_longTimeFormat(QStringLiteral("H:mm:ss"))
    , m_shortTimeFormat(QStringLiteral("H:mm"))
    , m_timeAMString(QStringLiteral("dop."))
    , m_timePMString(QStringLiteral("odp."))
    , m_twoDigitYearCenturyWindow(50)
{
}

const FormatSettings& FormatSettings::Czech()
{
    static const FormatSettings settings;
    return settings;
}

QStringView TrimBlanksView(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Every code unit at or below 0x20 is trimmed, not only spaces. An all-blank text gives an
    // empty view.
    while (start < end && text.at(start).unicode() <= 0x20)
        ++start;
    while (end > start && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.sliced(start, end - start);
}

QString TrimBlanks(const QString& text)
{
    const QStringView kept = TrimBlanksView(text);
    // When nothing was trimmed, the same QString comes back, shared instead of copied.
    if (kept.size() == text.size())
        return text;
    return kept.toString();
}

// --- integers -----------------------------------------------------------------------------------

bool FormatSettings::TryStrToInt64(const QString& text, qint64& value) const
{
    // Only leading spaces are skipped; a trailing space or any other character fails the read. A
    // sign may come before a "$" or "0x" hex prefix, so "-$FF" reads -255. A sign or prefix with
    // no digits after it fails.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && text.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0')
               && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= n)
        return false;
    // Accumulate as a negative number so that the most negative value fits.
    const qint64 limit = std::numeric_limits<qint64>::min();
    qint64 acc = 0;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // This is the overflow check for acc × base − digit ≥ min. With base 10 and digit 8, the
        // bound is −922337203685477580, which passes, so "-9223372036854775808" reads.
        // "9223372036854775808" reaches the same acc == limit and is refused below, because
        // negating it would overflow.
        if (acc < (limit + digit) / base)
            return false;
        acc = acc * base - digit;
    }
    if (!negative) {
        if (acc == limit)
            return false;
        acc = -acc;
    }
    value = acc;
    return true;
}

qint64 FormatSettings::StrToInt64(const QString& text) const
{
    qint64 value;
    if (!TryStrToInt64(text, value))
        throwConvert(QStringLiteral("'%1' is not a valid integer value"), text);
    return value;
}

bool FormatSettings::TryStrToInt(const QString& text, int& value) const
{
    qint64 wide;
    if (!TryStrToInt64(text, wide) || wide < std::numeric_limits<int>::min()
        || wide > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(wide);
    return true;
}

int FormatSettings::StrToInt(const QString& text) const
{
    int value;
    if (!TryStrToInt(text, value))
        throwConvert(QStringLiteral("'%1' is not a valid integer value"), text);
    return value;
}

QString FormatSettings::IntToStr(qint64 value) const
{
    // Plain digits with a minus sign: no locale and no group separators.
    return QString::number(value);
}

// --- floats -------------------------------------------------------------------------------------

QString FormatSettings::FloatToStr(double value) const
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0");

    // 15 significant digits, correctly rounded: "d.dddddddddddddde+XX". Numbers are turned into
    // text for every row a query reads, so the text is put together in one buffer.
    char sci[32];
    // Precision 14 after the point gives 15 significant digits. The sign is left out here and
    // written later from value itself.
    auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, 14);
    // Next to the largest double, 15 digits may round up past it ("1.79769313486232e+308"), a text
    // no double holds; such a number gets the shortest digits that read back to it (up to 17).
    if (res.ptr - sci >= 5 && std::string_view(res.ptr - 5, 5) == "e+308") {
        double back = 0;
        if (std::from_chars(sci, res.ptr, back).ec == std::errc::result_out_of_range)
            res = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific);
    }
    // The leading digit and those after the point are collected, then trailing zeros are dropped.
    // For 1234.5, "1.23450000000000e+03" gives digits "12345" and exp10 3.
    const char* ePos = std::find(sci, res.ptr, 'e');
    char digits[18];
    int count = 0;
    digits[count++] = sci[0];
    for (const char* p = sci + 2; p < ePos; ++p)
        digits[count++] = *p;
    int exp10 = 0;
    // from_chars takes no leading '+', so it is stepped over.
    std::from_chars(ePos + 1 + (ePos[1] == '+'), res.ptr, exp10);
    while (count > 1 && digits[count - 1] == '0')
        --count;

    char16_t out[40];
    char16_t* o = out;
    auto put = [&o](const char* from, int n) {
        for (int i = 0; i < n; ++i)
            *o++ = char16_t(from[i]);
    };
    if (value < 0)
        *o++ = u'-';
    // For 1234.5, exponent is 4, read as 0.12345 × 10^4.
    const int exponent = exp10 + 1; // digits read as 0.ddd × 10^exponent
    const char16_t sep = m_decimalSeparator.unicode();
    // Scientific form is used past 15 integer digits or below 0.0001. 1e15 gives "1E15", and
    // 0.00001 (exponent −4) gives "1E-5". The exponent has no plus sign and no padding.
    if (exponent > 15 || exponent < -3) {
        *o++ = char16_t(digits[0]);
        if (count > 1) {
            *o++ = sep;
            put(digits + 1, count - 1);
        }
        *o++ = u'E';
        char e[8];
        const auto er = std::to_chars(e, e + sizeof e, exp10);
        put(e, int(er.ptr - e));
    } else if (exponent <= 0) {
        *o++ = u'0';
        *o++ = sep;
        for (int i = 0; i < -exponent; ++i)
            *o++ = u'0';
        put(digits, count);
    } else if (count <= exponent) {
        // A whole number whose trailing zeros were dropped gets them back: 1200 has digits "12"
        // and exponent 4, giving "1200".
        put(digits, count);
        for (int i = count; i < exponent; ++i)
            *o++ = u'0';
    } else {
        // Otherwise the separator splits the digits: 1234.5 gives "1234,5".
        put(digits, exponent);
        *o++ = sep;
        put(digits + exponent, count - exponent);
    }
    return QString(reinterpret_cast<const QChar*>(out), o - out);
}

// Only space padding, a sign, digits with the settings' decimal separator and an optional exponent
// are accepted. There are no group separators, and the words FloatToStr writes for NaN and
// infinity are not read.
bool FormatSettings::TryStrToFloat(const QString& text, double& value) const
{
    // Rebuild the number in the plain form std::from_chars reads; anything unexpected fails.
    std::string plain;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isDigit = [&](qsizetype k) {
        return k < n && text.at(k) >= QLatin1Char('0') && text.at(k) <= QLatin1Char('9');
    };
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        // A '+' is dropped because from_chars does not take one in front of a number.
        if (text.at(i) == QLatin1Char('-'))
            plain += '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (isDigit(i)) {
        plain += static_cast<char>(text.at(i++).unicode());
        ++mantissaDigits;
    }
    if (i < n && text.at(i) == m_decimalSeparator) {
        plain += '.';
        ++i;
        while (isDigit(i)) {
            plain += static_cast<char>(text.at(i++).unicode());
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    bool negativeExponent = false;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        plain += 'e';
        ++i;
        if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
            negativeExponent = text.at(i) == QLatin1Char('-');
            plain += static_cast<char>(text.at(i).unicode());
            ++i;
        }
        if (!isDigit(i))
            return false;
        while (isDigit(i))
            plain += static_cast<char>(text.at(i++).unicode());
    }
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    if (i != n)
        return false;

    double parsed = 0;
    const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
    if (res.ptr != plain.data() + plain.size())
        return false;
    // Underflow reads as 0, so "1e-400" gives 0; overflow fails, so "1e400" is refused.
    if (res.ec == std::errc::result_out_of_range) {
        if (!negativeExponent)
            return false; // too large for a double
        parsed = 0;       // too small: reads as zero
    } else if (res.ec != std::errc()) {
        return false;
    }
    value = parsed;
    return true;
}

double FormatSettings::StrToFloat(const QString& text) const
{
    double value;
    if (!TryStrToFloat(text, value))
        throwConvert(QStringLiteral("'%1' is not a valid floating point value"), text);
    return value;
}

// --- date-time numbers --------------------------------------------------------------------------

bool FormatSettings::TryEncodeDate(int year, int month, int day, double& value)
{
    // The same years 1 to 9999 that totalMSecs decodes. QDate rejects a wrong month or day, such
    // as 29.2.2023.
    if (year < 1 || year > 9999)
        return false;
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;
    // 1 January 2024 gives 45292.
    value = static_cast<double>(date.toJulianDay() - baseJulianDay());
    return true;
}

double FormatSettings::EncodeDate(int year, int month, int day)
{
    double value;
    if (!TryEncodeDate(year, month, day, value))
        throw ConvertError(QStringLiteral("Invalid argument to date encode"));
    return value;
}

bool FormatSettings::TryEncodeTime(int hour, int minute, int second, int msec, double& value)
{
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60
        || msec < 0 || msec >= 1000)
        return false;
    // 6:00 gives 21600000 / 86400000 = 0.25. The whole day in milliseconds, 86399999 at most, fits
    // an int.
    value = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec)
            / static_cast<double>(kMSecsPerDay);
    return true;
}

double FormatSettings::EncodeTime(int hour, int minute, int second, int msec)
{
    double value;
    if (!TryEncodeTime(hour, minute, second, msec, value))
        throw ConvertError(QStringLiteral("Invalid argument to time encode"));
    return value;
}

double FormatSettings::ComposeDateTime(double date, double time)
{
    // Before the epoch the time is subtracted, so the fraction's size still holds the time: 29
    // December 1899 at 6:00 is −1 − 0.25 = −1.25.
    return date < 0 ? date - time : date + time;
}

void FormatSettings::DecodeDate(double value, int& year, int& month, int& day)
{
    // Division truncates toward zero, which matches ComposeDateTime: −1.25 is −108000000 ms,
    // giving day −1, 29 December 1899.
    const qint64 days = totalMSecs(value) / kMSecsPerDay;
    QDate::fromJulianDay(baseJulianDay() + days).getDate(&year, &month, &day);
}

void FormatSettings::DecodeTime(double value, int& hour, int& minute, int& second, int& msec)
{
    qint64 ms = totalMSecs(value);
    // A negative number keeps its time in the fraction's size: −1.25 gives 108000000 ms, and
    // modulo one day that is 21600000, 6:00.
    if (ms < 0)
        ms = -ms;
    ms %= kMSecsPerDay;
    msec = static_cast<int>(ms % 1000);
    ms /= 1000;
    second = static_cast<int>(ms % 60);
    ms /= 60;
    minute = static_cast<int>(ms % 60);
    hour = static_cast<int>(ms / 60);
}

QDate FormatSettings::ToQDate(double value)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    return QDate(y, m, d);
}

QTime FormatSettings::ToQTime(double value)
{
    int h, mi, s, ms;
    DecodeTime(value, h, mi, s, ms);
    return QTime(h, mi, s, ms);
}

QDateTime FormatSettings::ToQDateTime(double value)
{
    return QDateTime(ToQDate(value), ToQTime(value));
}

double FormatSettings::FromQDate(const QDate& date)
{
    return static_cast<double>(date.toJulianDay() - baseJulianDay());
}

double FormatSettings::FromQDateTime(const QDateTime& dateTime)
{
    // The date and time fields are taken as they stand, with no time-zone conversion.
    const QTime t = dateTime.time();
    return ComposeDateTime(FromQDate(dateTime.date()),
                           static_cast<double>(t.msecsSinceStartOfDay()) / kMSecsPerDay);
}

double FormatSettings::Now()
{
    // Every new row asks for the time (its history rows, the date it was added), and each local
    // time the C library makes checks the system's zone file again: a file system call, several
    // for each message an import stores. The offset from UTC is taken once a second instead: zone
    // rules change it only on whole seconds, and a zone the administrator sets is seen within one.
    struct LocalOffset
    {
        qint64 second = std::numeric_limits<qint64>::min();
        qint64 offsetMSecs = 0;
    };
    // thread_local, so each thread keeps its own cache and needs no lock.
    thread_local LocalOffset cached;
    const qint64 utc = QDateTime::currentMSecsSinceEpoch();
    // Floors toward minus infinity, so utc = −1 falls in second −1, not 0.
    const qint64 second = utc >= 0 ? utc / 1000 : (utc - 999) / 1000;
    if (second != cached.second) {
        cached.offsetMSecs = qint64(QDateTime::fromMSecsSinceEpoch(second * 1000).offsetFromUtc()) * 1000;
        cached.second = second;
    }
    // A UTC QDateTime shifted by the offset shows local wall time in its fields, which
    // FromQDateTime then reads as they are.
    return FromQDateTime(QDateTime::fromMSecsSinceEpoch(utc + cached.offsetMSecs, Qt::UTC));
}

double FormatSettings::Today()
{
    // Whole days only; the fraction is 0.
    return FromQDate(QDate::currentDate());
}

// --- date-time texts ----------------------------------------------------------------------------

namespace {

// Date and time texts are made for every date of every row a query reads: they are written
// digit by digit into one buffer instead of being joined from pieces.
char16_t* putNumber(char16_t* out, int value, int minDigits)
{
    char16_t digits[12];
    int n = 0;
    // Digits are produced least significant first, padded with zeros to minDigits, then copied out
    // in reverse: value 5 with minDigits 2 gives "05". The do-loop writes a lone "0" for zero.
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n < minDigits)
        digits[n++] = u'0';
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

// "d.M.yyyy" of a date-time number.
char16_t* putDate(char16_t* out, double value, char16_t sep)
{
    int y, m, d;
    FormatSettings::DecodeDate(value, y, m, d);
    out = putNumber(out, d, 1);
    *out++ = sep;
    out = putNumber(out, m, 1);
    *out++ = sep;
    // The year is padded to four digits: year 800 gives "0800".
    return putNumber(out, y, 4);
}

// "H:mm:ss" of the parts of a time.
char16_t* putTime(char16_t* out, int h, int mi, int s, char16_t sep)
{
    // The hour is not padded but minutes and seconds are, as in "7:05:09". Milliseconds are not
    // written.
    out = putNumber(out, h, 1);
    *out++ = sep;
    out = putNumber(out, mi, 2);
    *out++ = sep;
    return putNumber(out, s, 2);
}

QString textOf(const char16_t* begin, const char16_t* end)
{
    return QString(reinterpret_cast<const QChar*>(begin), end - begin);
}

} // namespace

QString FormatSettings::DateToStr(double value) const
{
    char16_t buf[16];
    return textOf(buf, putDate(buf, value, m_dateSeparator.unicode()));
}

QString FormatSettings::TimeToStr(double value) const
{
    int h, mi, s, ms;
    DecodeTime(value, h, mi, s, ms);
    char16_t buf[16];
    return textOf(buf, putTime(buf, h, mi, s, m_timeSeparator.unicode()));
}

QString FormatSettings::DateTimeToStr(double value) const
{
    int h, mi, s, ms;
    DecodeTime(value, h, mi, s, ms);
    char16_t buf[32];
    char16_t* end = putDate(buf, value, m_dateSeparator.unicode());
    // The time is left out only when it is exactly midnight after rounding: "5.1.2024", but
    // "5.1.2024 7:05:00" otherwise.
    if (h != 0 || mi != 0 || s != 0 || ms != 0) {
        *end++ = u' ';
        end = putTime(end, h, mi, s, m_timeSeparator.unicode());
    }
    return textOf(buf, end);
}

namespace {

bool scanDate(const FormatSettings& fs, Scanner& sc, double& date)
{
    int n1, n2, n3, l1, l2, l3;
    // Day comes first, then month. "5.1" with no year is 5 January of the current year.
    if (!(sc.scanNumber(n1, l1) && sc.scanChar(fs.DateSeparator()) && sc.scanNumber(n2, l2)))
        return false;
    int year, month = n2, day = n1;
    if (sc.scanChar(fs.DateSeparator())) {
        if (!sc.scanNumber(n3, l3))
            return false;
        year = n3;
        // Only a year of one or two digits is moved into a century; "024" stays year 24. If this
        // year were 2030, the window of 50 makes centuryBase 1980 and the base century 1900: "85"
        // gives 1985, while "15" gives 1915, which is below 1980 and becomes 2015.
        if (l3 <= 2) {
            const int centuryBase = QDate::currentDate().year() - fs.TwoDigitYearCenturyWindow();
            year += centuryBase / 100 * 100;
            if (fs.TwoDigitYearCenturyWindow() > 0 && year < centuryBase)
                year += 100;
        }
        sc.scanChar(fs.DateSeparator()); // "5.1.2024." reads too
    } else {
        year = QDate::currentDate().year();
    }
    return FormatSettings::TryEncodeDate(year, month, day, date);
}

bool scanTime(const FormatSettings& fs, Scanner& sc, double& time)
{
    // The AM or PM marker is accepted either before or after the numbers: "odp. 3:15" and "3:15
    // PM" read the same.
    auto scanMarker = [&](int& baseHour) {
        sc.skipBlanks();
        if (sc.scanString(fs.TimeAMString()) || sc.scanString(QStringLiteral("AM")))
            baseHour = 0;
        else if (sc.scanString(fs.TimePMString()) || sc.scanString(QStringLiteral("PM")))
            baseHour = 12;
    };
    int baseHour = -1;
    scanMarker(baseHour);
    int hour, minute = 0, second = 0, msec = 0, len;
    if (!sc.scanNumber(hour, len))
        return false;
    if (sc.scanChar(fs.TimeSeparator())) {
        if (!sc.scanNumber(minute, len))
            return false;
        if (sc.scanChar(fs.TimeSeparator())) {
            if (!sc.scanNumber(second, len))
                return false;
            if (sc.scanChar(fs.DecimalSeparator())) {
                // A decimal fraction of the second, kept to milliseconds.
                const qsizetype start = sc.pos;
                int fraction;
                if (!sc.scanNumber(fraction, len))
                    return false;
                // scanNumber skipped blanks after the separator, so they are trimmed away. Then
                // three digits are kept and padded: ",5" gives 500, ",05" gives 50, and ",1234"
                // gives 123.
                const QString digits = sc.s.mid(start, sc.pos - start).trimmed().left(3);
                msec = digits.leftJustified(3, QLatin1Char('0')).toInt();
            }
        }
    }
    if (baseHour < 0)
        scanMarker(baseHour);
    if (baseHour >= 0) {
        // With a marker, the hour must be 1 to 12. 12 AM becomes 0 and 12 PM becomes 12.
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += baseHour;
    }
    // Trailing blanks are skipped so that the callers' atEnd checks accept them.
    sc.skipBlanks();
    return FormatSettings::TryEncodeTime(hour, minute, second, msec, time);
}

} // namespace

bool FormatSettings::TryStrToTime(const QString& text, double& value) const
{
    Scanner sc{text};
    double time;
    if (!scanTime(*this, sc, time) || !sc.atEnd())
        return false;
    value = time;
    return true;
}

bool FormatSettings::TryStrToDate(const QString& text, double& value) const
{
    Scanner sc{text};
    double date;
    if (!scanDate(*this, sc, date))
        return false;
    sc.skipBlanks();
    if (!sc.atEnd())
        return false;
    value = date;
    return true;
}

bool FormatSettings::TryStrToDateTime(const QString& text, double& value) const
{
    Scanner sc{text};
    double date;
    // A date comes first with an optional time after it. If that fails, the whole text is read
    // again from the start as a time alone on day 0, so "7:30" gives 0.3125.
    if (scanDate(*this, sc, date)) {
        sc.skipBlanks();
        double time = 0;
        if (sc.atEnd() || (scanTime(*this, sc, time) && sc.atEnd())) {
            value = ComposeDateTime(date, time);
            return true;
        }
    }
    return TryStrToTime(text, value);
}

double FormatSettings::StrToDateTime(const QString& text) const
{
    double value;
    if (!TryStrToDateTime(text, value))
        throwConvert(QStringLiteral("'%1' is not a valid date and time"), text);
    return value;
}

double FormatSettings::StrToDate(const QString& text) const
{
    double value;
    if (!TryStrToDate(text, value))
        throwConvert(QStringLiteral("'%1' is not a valid date"), text);
    return value;
}

double FormatSettings::StrToTime(const QString& text) const
{
    double value;
    if (!TryStrToTime(text, value))
        throwConvert(QStringLiteral("'%1' is not a valid time"), text);
    return value;
}

} // namespace beacon
