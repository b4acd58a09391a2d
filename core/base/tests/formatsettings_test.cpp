// The Czech conversions must give the same texts whatever locale the process runs under; run this
// under LANG=C and under a Czech locale. Each test also forces a foreign Qt default locale.
#include "base/errors.h"
#include "base/formatsettings.h"

#include <QDateTime>
#include <QLocale>
#include <QThread>
#include <ctime>
#include <cmath>
#include <limits>
#include "qstringprint.h"

#include <gtest/gtest.h>

using namespace beacon;

namespace {

// A Qt default locale with a decimal point and other date formats, so that any accidental use of
// QLocale shows up as a wrong text.
class ForeignLocale : public ::testing::Test
{
protected:
    // The current default is saved before US English replaces it, so TearDown can put it back.
    void SetUp() override
    {
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Restoring the default keeps the foreign locale from leaking into tests outside this fixture.
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// The one shared instance of the conventions, used by every test below.
const FormatSettings& fs = FormatSettings::Czech();

// Builds a date-time number from parts through ComposeDateTime, so dates before 1899-12-30 get
// their fraction the way negative numbers need: dt(1899, 12, 29, 6) is -1.25, not -0.75.
double dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return FormatSettings::ComposeDateTime(FormatSettings::EncodeDate(y, mo, d),
                                           FormatSettings::EncodeTime(h, mi, s, ms));
}

// Read at run time, so the cases without a year or with two digits follow the year the tests run
// in.
int currentYear()
{
    return QDate::currentDate().year();
}

} // namespace

using FloatTexts = ForeignLocale;

// Fifteen significant digits decide both the digits and the choice of notation. 0.1 + 0.2 is
// 0.30000000000000004 and rounds to "0,3". 1e15 needs sixteen digits and so becomes "1E15".
// 999999999999999.9 rounds up to 1000000000000000, also sixteen digits, and gives "1E15" too.
TEST_F(FloatTexts, ShortestTextOfFifteenDigits)
{
    struct Case
    {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.5, "1,5"},
        {-1.5, "-1,5"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3.0, "0,333333333333333"},
        {2.0 / 3.0, "0,666666666666667"},
        {100.0, "100"},
        {-0.001, "-0,001"},
        {0.0001, "0,0001"},
        {0.00001, "1E-5"},
        {1.5e-10, "1,5E-10"},
        {-2.5e-7, "-2,5E-7"},
        {1e14, "100000000000000"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1234567890123456.0, "1,23456789012346E15"},
        {1e20, "1E20"},
        {-1e20, "-1E20"},
        {999999999999999.9, "1E15"},
        {12345.678, "12345,678"},
        // 15 digits of the largest doubles would round past the largest one: these get the
        // digits that read back.
        {std::numeric_limits<double>::max(), "1,7976931348623157E308"},
        {-std::numeric_limits<double>::max(), "-1,7976931348623157E308"},
        {std::nextafter(std::numeric_limits<double>::max(), 0.0), "1,7976931348623155E308"},
        {1.79769313486231e308, "1,79769313486231E308"},
        {std::numeric_limits<double>::denorm_min(), "4,94065645841247E-324"},
    };
    // The double is streamed on failure, so the failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(fs.FloatToStr(c.value), QString::fromUtf8(c.text)) << c.value;
}

// Only the comma separates decimals. "1.5" fails, and so does "0x10", which integers do accept.
// "1e-400" underflows to 0, while "1e400" overflows and fails.
TEST_F(FloatTexts, ReadWithDecimalCommaOnly)
{
    struct Case
    {
        const char* text;
        double value;
    };
    const Case good[] = {
        {"1,5", 1.5},     {" -2,25 ", -2.25}, {"+3", 3.0},       {"1E3", 1000.0},
        {"1,5e-2", 0.015}, {",5", 0.5},        {"5,", 5.0},       {"0,3", 0.3},
        {"1E20", 1e20},   {"-1,5E-10", -1.5e-10}, {"1e-400", 0.0}, {"007", 7.0},
    };
    for (const Case& c : good)
        EXPECT_EQ(fs.StrToFloat(QString::fromUtf8(c.text)), c.value) << c.text;

    const char* bad[] = {"", " ", "1.5", "abc", "1,5,2", "1 000", "1e", "e5", ",", "-", "1e400", "1,5x", "0x10"};
    // Each bad text must fail both ways. The Try form must also leave its output untouched, which
    // is why v starts at 42.
    for (const char* text : bad) {
        EXPECT_THROW(fs.StrToFloat(QString::fromUtf8(text)), ConvertError) << text;
        double v = 42;
        EXPECT_FALSE(fs.TryStrToFloat(QString::fromUtf8(text), v)) << text;
        EXPECT_EQ(v, 42) << text;
    }
}

// The largest doubles and denorm_min are included because their texts need other digits than the
// plain fifteen; they too must read back exactly.
TEST_F(FloatTexts, TextsReadBackToTheSameNumber)
{
    for (double v : {0.5, -12.75, 1e20, 1.5e-10, 123456789012345.0, 0.0001, 3.14159265358979,
                     std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::denorm_min()})
        EXPECT_EQ(fs.StrToFloat(fs.FloatToStr(v)), v) << v;
}

using IntegerTexts = ForeignLocale;

// Blanks are allowed before the number but not after it ("42 " fails). "$" and "0x" both start hex
// digits, after a sign as well ("-$10" is -16). Both 32-bit limits read; one step beyond either
// fails.
TEST_F(IntegerTexts, ThirtyTwoBitRangeChecked)
{
    struct Case
    {
        const char* text;
        int value;
    };
    const Case good[] = {
        {"42", 42},   {"  42", 42},     {"-42", -42},           {"+42", 42},
        {"$FF", 255}, {"0x10", 16},     {"-$10", -16},          {"007", 7},
        {"2147483647", 2147483647},     {"-2147483648", -2147483647 - 1},
    };
    for (const Case& c : good)
        EXPECT_EQ(fs.StrToInt(QString::fromUtf8(c.text)), c.value) << c.text;

    const char* bad[] = {"", " ", "42 ", "4 2", "1,5", "abc", "-", "$", "0x", "2147483648",
                         "-2147483649", "99999999999999999999", "1e3"};
    for (const char* text : bad)
        EXPECT_THROW(fs.StrToInt(QString::fromUtf8(text)), ConvertError) << text;
}

// The same limits in 64 bits: both extremes read, and one past the maximum fails.
TEST_F(IntegerTexts, SixtyFourBitLimits)
{
    EXPECT_EQ(fs.StrToInt64(QStringLiteral("9223372036854775807")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(fs.StrToInt64(QStringLiteral("-9223372036854775808")), std::numeric_limits<qint64>::min());
    EXPECT_THROW(fs.StrToInt64(QStringLiteral("9223372036854775808")), ConvertError);
    EXPECT_EQ(fs.IntToStr(-5), QStringLiteral("-5"));
}

using DateTexts = ForeignLocale;

// Day 0 is 30 December 1899, so 1 January 1900 is day 2. 1 March 1900 is 2 + 31 + 28 = 61, since
// 1900 gets no 29 February. Each number also decodes back to its date.
TEST_F(DateTexts, NumbersCountDaysFromTheEndOf1899)
{
    struct Case
    {
        int y, m, d;
        double value;
    };
    const Case cases[] = {
        {1899, 12, 30, 0}, {1899, 12, 29, -1}, {1900, 1, 1, 2}, {1900, 3, 1, 61},
        {2024, 1, 5, 45296}, {1850, 1, 1, -18260}, {9999, 12, 31, 2958465}, {1, 1, 1, -693593},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatSettings::EncodeDate(c.y, c.m, c.d), c.value);
        int y, m, d;
        FormatSettings::DecodeDate(c.value, y, m, d);
        EXPECT_EQ(QDate(y, m, d), QDate(c.y, c.m, c.d)) << c.value;
    }
    // An impossible day and year 0 are both rejected.
    EXPECT_THROW(FormatSettings::EncodeDate(2023, 2, 29), ConvertError);
    EXPECT_THROW(FormatSettings::EncodeDate(0, 1, 1), ConvertError);
    // Before 1899-12-30 the fraction still runs forward from midnight.
    EXPECT_EQ(dt(1899, 12, 29, 6), -1.25);
    EXPECT_EQ(FormatSettings::ToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // 10:30 is 10.5 / 24 = 0.4375 of a day, added to day 45296.
    EXPECT_EQ(FormatSettings::FromQDateTime(QDateTime(QDate(2024, 1, 5), QTime(10, 30))), 45296.4375);
    // Before day 0 the time still counts forward: day -18260 at 18:00 gives -18260.75, the
    // fraction added to the magnitude.
    EXPECT_EQ(FormatSettings::FromQDateTime(QDateTime(QDate(1850, 1, 1), QTime(18, 0))), -18260.75);
}

// Hours carry no leading zero ("6:00:00"), while years keep four digits ("0999"). Milliseconds
// never show. A time of day of exactly midnight leaves the time out of DateTimeToStr.
TEST_F(DateTexts, TextsLeaveTheTimeOutAtMidnight)
{
    struct Case
    {
        double value;
        const char* date;
        const char* dateTime;
    };
    const Case cases[] = {
        {45296, "5.1.2024", "5.1.2024"},
        {45296.4375, "5.1.2024", "5.1.2024 10:30:00"},
        {dt(2024, 1, 5, 12, 0, 15), "5.1.2024", "5.1.2024 12:00:15"},
        {dt(2024, 12, 31, 23, 59, 59), "31.12.2024", "31.12.2024 23:59:59"},
        {0, "30.12.1899", "30.12.1899"},
        {0.5, "30.12.1899", "30.12.1899 12:00:00"},
        {-1.25, "29.12.1899", "29.12.1899 6:00:00"},
        {-18260, "1.1.1850", "1.1.1850"},
        {dt(1850, 1, 1, 18, 0), "1.1.1850", "1.1.1850 18:00:00"},
        {dt(999, 3, 7), "7.3.0999", "7.3.0999"},
        {dt(2024, 1, 5, 0, 0, 0, 500), "5.1.2024", "5.1.2024 0:00:00"},
        // Within half a millisecond of midnight counts as the next day's midnight.
        {45296.999999999999, "6.1.2024", "6.1.2024"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fs.DateToStr(c.value), QString::fromUtf8(c.date)) << c.value;
        EXPECT_EQ(fs.DateTimeToStr(c.value), QString::fromUtf8(c.dateTime)) << c.value;
    }
    EXPECT_EQ(fs.TimeToStr(45296.4375), QStringLiteral("10:30:00"));
    // 2958466 is the day after 31.12.9999, and -693594.5 falls before year 1. NaN and 1e300 are no
    // moment at all.
    for (double outside : {2958466.0, -693594.5, 1e300, std::nan("")})
        EXPECT_THROW(fs.DateTimeToStr(outside), ConvertError) << outside;
}

// Leading zeros, blanks after the dots and a final dot are all accepted. "odp." and "PM" add
// twelve hours, and "12:00 AM" is midnight. A time alone yields only the fraction of a day.
TEST_F(DateTexts, ReadAsACzechDesktopReadsThem)
{
    const int cy = currentYear();
    struct Case
    {
        QString text;
        double value;
    };
    // For two-digit years, with cy = 2025 the window is 1975..2074. "35" reads as 2035, "65" as
    // 2065 (cy - 60 moved a century on) and "75" as 1975, the window's first year.
    const Case cases[] = {
        {"5.1.2024", 45296},
        {"05.01.2024", 45296},
        {"  5.1.2024  ", 45296},
        {"5. 1. 2024", 45296},
        {"5.1.2024.", 45296},
        {"5.1.2024 10:30", 45296.4375},
        {"5.1.2024 10:30:15", dt(2024, 1, 5, 10, 30, 15)},
        {"5.1.2024 10:30:15,5", dt(2024, 1, 5, 10, 30, 15, 500)},
        {"5.1.2024 10", dt(2024, 1, 5, 10)},
        {"5.1.2024 0:00:00", 45296},
        {"5.1.2024 10:30 odp.", dt(2024, 1, 5, 22, 30)},
        {"5.1.2024 2:00 PM", dt(2024, 1, 5, 14)},
        {"5.1.2024 12:00 AM", 45296},
        {"10:30", 0.4375},
        {" 10:30:00 ", 0.4375},
        {"29.12.1899 6:00", -1.25},
        {"1.1.1850", -18260},
        {"1.1.1850 18:00", -18260.75},
        {"29.2.2024", dt(2024, 2, 29)},
        {"5.1", dt(cy, 1, 5)},
        // Two-digit years fall in the hundred years starting 50 years back.
        {QStringLiteral("1.6.%1").arg((cy + 10) % 100, 2, 10, QLatin1Char('0')), dt(cy + 10, 6, 1)},
        {QStringLiteral("1.6.%1").arg((cy - 60) % 100, 2, 10, QLatin1Char('0')), dt(cy + 40, 6, 1)},
        {QStringLiteral("1.6.%1").arg((cy - 50) % 100, 2, 10, QLatin1Char('0')), dt(cy - 50, 6, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fs.StrToDateTime(c.text), c.value) << c.text.toStdString();
}

// Texts that must be rejected: an impossible date, an hour of 24, a minute or second of 60,
// foreign date orders, a year past 9999, a separator with nothing after it, and AM/PM with an hour
// of 0 or 13.
TEST_F(DateTexts, TextsThatAreNoDateFail)
{
    const char* bad[] = {
        "", "  ", "abc", "5.1.", "31.2.2024", "29.2.2023", "5.13.2024", "0.1.2024",
        "24:00", "10:60", "10:30:60", "5.1.2024 abc", "5.1.2024 10:30 x", "5/1/2024",
        "2024-01-05", "0:30 PM", "13:00 PM", "5.1.10000", "10:30:",
    };
    for (const char* text : bad) {
        EXPECT_THROW(fs.StrToDateTime(QString::fromUtf8(text)), ConvertError) << text;
        // As with floats, the Try form must leave its output as it found it: v stays 7.
        double v = 7;
        EXPECT_FALSE(fs.TryStrToDateTime(QString::fromUtf8(text), v)) << text;
        EXPECT_EQ(v, 7) << text;
    }
}

// Each reader takes only its own part. A date with a time fails StrToDate, and a date alone fails
// StrToTime.
TEST_F(DateTexts, DateOnlyAndTimeOnlyReaders)
{
    EXPECT_EQ(fs.StrToDate(QStringLiteral("5.1.2024")), 45296);
    EXPECT_THROW(fs.StrToDate(QStringLiteral("5.1.2024 10:30")), ConvertError);
    EXPECT_THROW(fs.StrToDate(QStringLiteral("10:30")), ConvertError);
    EXPECT_EQ(fs.StrToTime(QStringLiteral("10:30")), 0.4375);
    EXPECT_THROW(fs.StrToTime(QStringLiteral("5.1.2024")), ConvertError);
}

// EXPECT_DOUBLE_EQ allows a few units in the last place for the fractions rebuilt from text. The
// cases include both ends of the range and a date before day 0.
TEST_F(DateTexts, TextsReadBackToTheSameNumber)
{
    for (double v : {45296.0, 45296.4375, dt(2024, 3, 31, 2, 30, 1), -1.25, dt(1850, 1, 1, 18, 0),
                     dt(1, 1, 1, 23, 59, 59), dt(9999, 12, 31, 12)})
        EXPECT_DOUBLE_EQ(fs.StrToDateTime(fs.DateTimeToStr(v)), v) << v;
}

// Only characters up to U+0020 are trimmed. A no-break space (U+00A0) is above that and stays, and
// a text of blanks alone becomes empty.
TEST(TrimBlanksTest, ControlCharactersAndSpacesGoOnBothEnds)
{
    EXPECT_EQ(TrimBlanks(QStringLiteral(" \t a b \r\n")), QStringLiteral("a b"));
    EXPECT_EQ(TrimBlanks(QStringLiteral("\u00A0x\u00A0")), QStringLiteral("\u00A0x\u00A0"));
    EXPECT_EQ(TrimBlanks(QStringLiteral("   ")), QString());
    // The view keeps the same part, inside the text given.
    const QString text = QStringLiteral(" \t a b \r\n");
    const QStringView kept = TrimBlanksView(text);
    EXPECT_EQ(kept, QStringLiteral("a b"));
    // The view starts three characters into the same buffer, past " \t ", so no copy was made.
    EXPECT_EQ(kept.data(), text.constData() + 3);
    EXPECT_TRUE(TrimBlanksView(u"  ").isEmpty());
}

// The current time is the local wall-clock time of the zone in force, whichever it is, and a zone
// set while the program runs is seen within a second (the offset is kept for a second at most).
TEST(NowTest, LocalTimeOfTheZoneInForce)
{
    // Both the value and whether TZ was set at all are kept, so restore can put back exactly the
    // earlier state.
    const QByteArray saved = qgetenv("TZ");
    const bool had = qEnvironmentVariableIsSet("TZ");
    const auto restore = [&] {
        if (had)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        // tzset makes the C library take in the changed TZ.
        tzset();
    };
    const double second = 1.0 / 86400;
    try {
        // These zones cover a zero offset, a negative whole-hour offset and Kathmandu's offset of
        // 5 hours 45 minutes.
        for (const char* zone : {"UTC", "America/New_York", "Asia/Kathmandu"}) {
            qputenv("TZ", zone);
            tzset();
            // Past the second the offset may still be kept for.
            QThread::msleep(1001);
            const double before = FormatSettings::FromQDateTime(QDateTime::currentDateTime());
            const double now = FormatSettings::Now();
            const double after = FormatSettings::FromQDateTime(QDateTime::currentDateTime());
            // Now must fall between two readings of Qt's clock taken around it, with a thousandth
            // of a second to spare at each end.
            EXPECT_GE(now, before - second / 1000) << zone;
            EXPECT_LE(now, after + second / 1000) << zone;
            // The two readings must be less than a second apart, or the bounds above would prove
            // little.
            EXPECT_LT(after - before, second) << zone;
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}
