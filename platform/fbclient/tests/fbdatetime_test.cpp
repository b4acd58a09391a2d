// Date-time numbers against engine dates: exact to the millisecond, the old sign rule for days
// before 30 December 1899, and the carry when rounding reaches midnight.
#include "fbdatetime.h"

#include <gtest/gtest.h>

using namespace beacon::fb;

namespace {
struct Case
{
    double number;
    const char* wallClock; // yyyy-MM-dd HH:mm:ss.zzz
};

const Case kCases[] = {
    {0.0, "1899-12-30 00:00:00.000"},
    {1.0, "1899-12-31 00:00:00.000"},
    {2.75, "1900-01-01 18:00:00.000"},
    {-1.25, "1899-12-29 06:00:00.000"},
    {-0.5, "1899-12-30 12:00:00.000"}, // integer part 0: the fraction is the time either way
    {-36522.0, "1800-01-01 00:00:00.000"},
    {45306.5 + 1.0 / 86400000.0, "2024-01-15 12:00:00.001"},
    {45306.0 + 86399999.0 / 86400000.0, "2024-01-15 23:59:59.999"},
    {-693593.0, "0001-01-01 00:00:00.000"},
    {2958465.0, "9999-12-31 00:00:00.000"},
};
} // namespace

TEST(FbDateTime, NumberToEngineAndBack)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.wallClock);
        const IscStamp s = iscFromDateTimeNum(c.number);
        EXPECT_EQ(qdatetimeFromIsc(s).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                  QString::fromLatin1(c.wallClock));
        const double back = dateTimeNumFromIsc(s.date, s.time);
        EXPECT_EQ(iscFromDateTimeNum(back).date, s.date);
        EXPECT_EQ(iscFromDateTimeNum(back).time, s.time);
        if (c.number != -0.5) {
            EXPECT_NEAR(back, c.number, 1e-9);
        }
    }
}

TEST(FbDateTime, QDateTimeRoundTripIsExactToTheMillisecond)
{
    const QDateTime values[] = {
        QDateTime(QDate(1850, 6, 1), QTime(13, 45, 12, 345), Qt::UTC),
        QDateTime(QDate(1899, 12, 29), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(2026, 3, 29), QTime(2, 30, 0, 1), Qt::UTC), // a daylight-saving gap in Prague
    };
    for (const QDateTime& v : values) {
        SCOPED_TRACE(v.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(qdatetimeFromDateTimeNum(dateTimeNumFromQDateTime(v)), v);
        EXPECT_EQ(qdatetimeFromIsc(iscFromQDateTime(v)), v);
    }
}

TEST(FbDateTime, RoundingToMidnightCarriesToTheNextDay)
{
    // 23:59:59.9996 in engine units rounds up to the next midnight.
    const IscStamp late{iscFromQDate(QDate(2024, 2, 28)), 863999996};
    EXPECT_EQ(qdatetimeFromIsc(late), QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC));
    // A number a hair below the next day does the same, before and after 1899.
    EXPECT_EQ(qdatetimeFromDateTimeNum(1.0 - 1e-10), QDateTime(QDate(1899, 12, 31), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(qdatetimeFromDateTimeNum(-2.0 - (1.0 - 1e-10)), QDateTime(QDate(1899, 12, 29), QTime(0, 0), Qt::UTC));
}
