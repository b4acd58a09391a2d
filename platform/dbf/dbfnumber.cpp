#include "dbfnumber.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace beacon::dbf {

namespace {

// The exponent is checked after each of its digits, so a long run of exponent digits cannot
// overflow the int.
constexpr int kMaxExponent = 400;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Adds one to a string of decimal digits.
void Increment(std::string& digits)
{
    // Example: 199 becomes 200. For 99, every digit turns to 0 and a leading 1 is added, giving
    // 100.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

std::optional<DbfDecimal> DbfDecimal::parse(QByteArrayView text)
{
    qsizetype i = 0;
    qsizetype end = text.size();
    // Blanks on both sides are dropped, since a right-aligned column pads with them.
    while (i < end && text[i] == ' ')
        ++i;
    while (end > i && text[end - 1] == ' ')
        --end;
    if (i == end)
        return std::nullopt;

    DbfDecimal number;
    if (text[i] == '+' || text[i] == '-') {
        number.m_negative = text[i] == '-';
        ++i;
    }
    std::string digits;
    int fractionDigits = 0;
    bool anyDigit = false;
    bool point = false;
    for (; i < end; ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            anyDigit = true;
            digits.push_back(c);
            if (point)
                ++fractionDigits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        // More than 1000 digits are refused, which bounds the string before it is normalised.
        if (digits.size() > 1000)
            return std::nullopt;
    }
    if (!anyDigit)
        return std::nullopt;
    int exponent = 0;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < end && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        // An 'e' with no digits after it, as in "1e" or "1e+", is not a number.
        if (i == end || !IsDigit(text[i]))
            return std::nullopt;
        for (; i < end && IsDigit(text[i]); ++i) {
            exponent = exponent * 10 + (text[i] - '0');
            if (exponent > kMaxExponent)
                return std::nullopt;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    // Anything left over, such as a second point or a letter, makes the whole text invalid.
    if (i != end)
        return std::nullopt;

    // Canonical form: no leading zeros, no trailing zeros (they move into the exponent).
    const std::size_t first = digits.find_first_not_of('0');
    // All zeros, whatever the sign or exponent, is zero and never negative.
    if (first == std::string::npos)
        return DbfDecimal();
    digits.erase(0, first);
    int trailing = 0;
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++trailing;
    }
    number.m_digits = std::move(digits);
    // Example: "-12.500" gives the digits 12500 with fractionDigits 3. Two trailing zeros move
    // out, leaving 125 and exponent 0 - 3 + 2 = -1, that is -125 x 10^-1.
    number.m_exponent = exponent - fractionDigits + trailing;
    return number;
}

DbfDecimal DbfDecimal::fromInteger(qint64 value)
{
    return fromScaledInteger(value, 0);
}

DbfDecimal DbfDecimal::fromScaledInteger(qint64 value, int decimals)
{
    const bool negative = value < 0;
    // The magnitude as unsigned: -2^63 has no positive counterpart in qint64.
    const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
    QByteArray text(buffer, result.ptr - buffer);
    text += 'e';
    // Example: 26750 with 4 decimals becomes "26750e-4", which parses to 2675 x 10^-3.
    text += QByteArray::number(-decimals);
    // The dereference needs this text to parse. It does while decimals lies within the 400
    // exponent limit.
    DbfDecimal number = *parse(text);
    // A zero magnitude parses to zero, so the sign is kept only for a non-zero value.
    number.m_negative = negative && !number.isZero();
    return number;
}

std::optional<DbfDecimal> DbfDecimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    char buffer[64];
    // Without a format, to_chars gives the shortest text that reads back as the same double. It
    // may be in exponent form, which parse accepts.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec != std::errc())
        return std::nullopt;
    return parse(QByteArrayView(buffer, result.ptr - buffer));
}

std::string DbfDecimal::roundedDigits(int decimals) const
{
    if (m_digits.empty())
        return std::string();
    // shift counts the zeros to add (when positive) or the digits to drop (when negative) to
    // express the value in units of 10^-decimals. Example: 2675 x 10^-3 at 2 decimals gives shift
    // -1; kept is 267, and the dropped 5 rounds it to 268, that is 2.68.
    const int shift = m_exponent + decimals;
    if (shift >= 0)
        return m_digits + std::string(std::size_t(shift), '0');
    const std::size_t cut = std::size_t(-shift);
    if (cut > m_digits.size())
        return std::string(); // below half a unit of the last decimal
    // When every digit is dropped, kept is empty, and a first digit of 5 or more still rounds it
    // up to 1. So 0.005 at two decimals gives 1, that is 0.01.
    std::string kept = m_digits.substr(0, m_digits.size() - cut);
    if (m_digits[m_digits.size() - cut] >= '5')
        Increment(kept);
    const std::size_t first = kept.find_first_not_of('0');
    return first == std::string::npos ? std::string() : kept.substr(first);
}

QByteArray DbfDecimal::toText(int decimals) const
{
    std::string digits = roundedDigits(decimals);
    // A value that rounds to zero loses its sign, so -0.001 at two decimals prints 0.00.
    const bool negative = m_negative && !digits.empty();
    // Zeros are added on the left so that a digit stands before the point: digits 5 at 2 decimals
    // become 005 and then 0.05.
    if (digits.size() < std::size_t(decimals) + 1)
        digits.insert(0, std::size_t(decimals) + 1 - digits.size(), '0');
    if (decimals > 0)
        digits.insert(digits.size() - std::size_t(decimals), 1, '.');
    QByteArray text = negative ? QByteArray("-") : QByteArray();
    text += QByteArray::fromStdString(digits);
    return text;
}

QByteArray DbfDecimal::toPlainText() const
{
    if (m_digits.empty())
        return QByteArray("0");
    // Uses exactly the decimals the exponent needs, so nothing is rounded: 125 x 10^-4 gives
    // 0.0125.
    return toText(m_exponent < 0 ? -m_exponent : 0);
}

std::optional<qint64> DbfDecimal::toScaledInteger(int decimals) const
{
    const std::string digits = roundedDigits(decimals);
    if (digits.empty())
        return 0;
    // Twenty digits exceed every 64-bit magnitude. Nineteen may still exceed it, which the limit
    // check below catches.
    if (digits.size() > 19)
        return std::nullopt;
    quint64 magnitude = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // The negative side reaches one step further, to -2^63.
    const quint64 limit = m_negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                     : quint64(std::numeric_limits<qint64>::max());
    if (magnitude > limit)
        return std::nullopt;
    return m_negative ? qint64(quint64(0) - magnitude) : qint64(magnitude);
}

double DbfDecimal::toDouble() const
{
    if (m_digits.empty())
        return 0.0;
    std::string text = (m_negative ? "-" : "") + m_digits + 'e' + std::to_string(m_exponent);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) // too small gives 0, too large infinity
        return m_exponent < 0 ? 0.0 : (m_negative ? -HUGE_VAL : HUGE_VAL);
    return value;
}

std::optional<QByteArray> FormatNumeric(const DbfDecimal& number, int length, int decimals)
{
    const QByteArray text = number.toText(decimals);
    if (text.size() > length)
        return std::nullopt;
    // Right-aligned with blanks: 2.68 in a 6-character column gives two blanks and then 2.68.
    return QByteArray(length - text.size(), ' ') + text;
}

} // namespace beacon::dbf
