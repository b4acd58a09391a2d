// Decimal numbers of numeric columns: reading their texts, rounding into a column, the 64-bit
// and currency conversions.
#include "dbfnumber.h"

#include <gtest/gtest.h>
#include <limits>

using beacon::dbf::DbfDecimal;
using beacon::dbf::FormatNumeric;

// Each case parses its input into a decimal and formats it right-aligned into a column of that
// length and decimals. A result wider than the column is refused rather than cut. For example,
// "-99999" needs six characters with its sign and is refused at length 5, while "-9999" fills the
// five exactly.
TEST(DbfNumber, ColumnTextsRoundHalfAwayFromZeroOrRefuseWhatDoesNotFit)
{
    struct Case
    {
        const char* input;
        int length;
        int decimals;
        // The expected column text, exactly `length` characters, padded with blanks on the left.
        const char* column; // nullptr: does not fit
    };
    const Case cases[] = {
        {"2.675", 10, 2, "      2.68"}, // decimal, not the double 2.67499...
        {"-2.675", 6, 2, " -2.68"},
        {"2.674", 5, 2, " 2.67"},
        {"0.005", 5, 2, " 0.01"},
        {"-0.004", 5, 2, " 0.00"}, // no negative zero
        {"12", 5, 0, "   12"},
        {"99999", 5, 0, "99999"},
        {"100000", 5, 0, nullptr},
        {"-9999", 5, 0, "-9999"},
        {"-99999", 5, 0, nullptr},
        {"999.995", 6, 2, nullptr}, // rounds up to 1000.00: seven characters
        {"999.994", 6, 2, "999.99"},
        {"1.5e3", 8, 1, "  1500.0"},
        {"1.5E-10", 6, 3, " 0.000"},
        {"+7", 3, 0, "  7"},
        {".5", 4, 1, " 0.5"},
        {"5.", 3, 0, "  5"},
        {"00012.3400", 6, 2, " 12.34"},
        {"1e400", 20, 0, nullptr},
    };
    for (const Case& c : cases) {
        const auto number = DbfDecimal::parse(c.input);
        // ASSERT stops the test at an input that does not parse, before the empty optional would
        // be dereferenced below.
        ASSERT_TRUE(number) << c.input;
        const auto column = FormatNumeric(*number, c.length, c.decimals);
        if (c.column) {
            ASSERT_TRUE(column) << c.input;
            EXPECT_EQ(*column, QByteArray(c.column)) << c.input;
        } else {
            // gtest builds the streamed message only when the expectation fails, that is when
            // `column` holds a value, so the dereference only runs on a present optional.
            EXPECT_FALSE(column) << c.input << " gave " << column->toStdString();
        }
    }
}

TEST(DbfNumber, TextsThatAreNoNumbersAreRefused)
{
    // "1e401" is refused here while "1e400" parses in the case table above and is only refused
    // when formatted, so parse's exponent limit lies between the two.
    for (const char* text : {"", "   ", "-", ".", "1.2.3", "12a", "1,5", "1e", "1e+", "e5", "--1", "1 2", "*****", "0x10", "1e401"})
        EXPECT_FALSE(DbfDecimal::parse(text)) << '"' << text << '"';
}

// toInteger rounds half away from zero (2.5 to 3, -2.5 to -3) and gives nullopt one step past
// either end of the qint64 range.
TEST(DbfNumber, WholeNumbersAndCurrencyStayExactToSixtyFourBits)
{
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    EXPECT_EQ(DbfDecimal::fromInteger(max).toInteger(), max);
    EXPECT_EQ(DbfDecimal::fromInteger(min).toInteger(), min);
    EXPECT_EQ(DbfDecimal::fromInteger(min).toPlainText(), QByteArray("-9223372036854775808"));
    EXPECT_FALSE(DbfDecimal::parse("9223372036854775808")->toInteger());
    EXPECT_FALSE(DbfDecimal::parse("-9223372036854775809")->toInteger());
    EXPECT_EQ(DbfDecimal::parse("2.5")->toInteger(), 3);
    EXPECT_EQ(DbfDecimal::parse("-2.5")->toInteger(), -3);
    EXPECT_EQ(DbfDecimal::parse("-2.4")->toInteger(), -2);

    // Currency: ten-thousandths.
    EXPECT_EQ(DbfDecimal::parse("12.34565")->toScaledInteger(4), 123457);
    // The scale of 4 puts the point four digits from the right; trailing zeros and a bare point
    // are dropped, so -50000 gives "-5".
    EXPECT_EQ(DbfDecimal::fromScaledInteger(123457, 4).toPlainText(), QByteArray("12.3457"));
    EXPECT_EQ(DbfDecimal::fromScaledInteger(-50000, 4).toPlainText(), QByteArray("-5"));
    EXPECT_EQ(DbfDecimal::fromScaledInteger(0, 4).toPlainText(), QByteArray("0"));
}

// fromDouble gives nullopt for infinity and NaN. 1e20 comes out in plain digits with no exponent.
TEST(DbfNumber, DoublesGoThroughTheirShortestText)
{
    EXPECT_EQ(DbfDecimal::fromDouble(0.1)->toPlainText(), QByteArray("0.1"));
    EXPECT_EQ(DbfDecimal::fromDouble(-1234.5)->toPlainText(), QByteArray("-1234.5"));
    EXPECT_EQ(DbfDecimal::fromDouble(1e20)->toPlainText(), QByteArray("100000000000000000000"));
    EXPECT_FALSE(DbfDecimal::fromDouble(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(DbfDecimal::fromDouble(std::numeric_limits<double>::quiet_NaN()));
    // parse accepts blanks around the number; 1e-400 parses but underflows to 0.0 as a double
    // instead of failing.
    EXPECT_DOUBLE_EQ(DbfDecimal::parse("  -12.50 ")->toDouble(), -12.5);
    EXPECT_DOUBLE_EQ(DbfDecimal::parse("1e-400")->toDouble(), 0.0);
}
