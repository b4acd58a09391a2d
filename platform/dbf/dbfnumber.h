#pragma once
// Decimal numbers as the numeric columns of dBase tables store them: ASCII digits with an
// optional sign and decimal point, right-aligned in the column. Numbers travel between the layers
// as decimal texts, not as doubles, so that a price of 2.675 written into a column of two
// decimals becomes 2.68 (rounded half away from zero, as the format's own writers round) and not
// 2.67 by way of the double 2.67499...
#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <string>

namespace beacon::dbf {

class DbfDecimal
{
public:
    // Zero.
    DbfDecimal() = default;

    // "[+-]digits[.digits][(e|E)[+-]digits]" with digits on at least one side of the point and
    // blanks around; nullopt for anything else (and for exponents beyond 400, which no column of
    // the format can hold anyway).
    static std::optional<DbfDecimal> parse(QByteArrayView text);
    static DbfDecimal fromInteger(qint64 value);
    // The shortest decimal text that reads back as the same double; nullopt for infinities and NaN.
    static std::optional<DbfDecimal> fromDouble(double value);
    // A whole number of 1/10^decimals (the currency type keeps ten-thousandths).
    static DbfDecimal fromScaledInteger(qint64 value, int decimals);

    bool isZero() const { return m_digits.empty(); }
    bool isNegative() const { return m_negative; }

    // Rounded half away from zero to that many decimals, as a plain text ("-12.50", "0.00").
    QByteArray toText(int decimals) const;
    // The plain text without needless zeros ("12.5", "-0.001", "120").
    QByteArray toPlainText() const;
    // Rounded half away from zero to a whole number of 1/10^decimals; nullopt outside 64 bits.
    std::optional<qint64> toScaledInteger(int decimals) const;
    std::optional<qint64> toInteger() const { return toScaledInteger(0); }
    double toDouble() const;

private:
    // |value| rounded to that many decimals, as the digits of a whole number of 1/10^decimals
    // (no leading zeros; empty for zero).
    std::string roundedDigits(int decimals) const;

    bool m_negative = false;
    std::string m_digits; // no leading or trailing zeros; empty for zero
    int m_exponent = 0;   // the value is digits x 10^exponent
};

// The text of a number in a numeric column of `length` characters with `decimals` decimals:
// rounded, right-aligned with blanks; nullopt when it does not fit.
std::optional<QByteArray> FormatNumeric(const DbfDecimal& number, int length, int decimals);

} // namespace beacon::dbf
