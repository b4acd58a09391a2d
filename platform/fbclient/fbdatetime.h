#pragma once
// Exact conversions between the engine's date and time values and the date-time number used
// everywhere else (a double of days since 30 December 1899, the fraction being the time of day).
//
// The engine counts days from 17 November 1858 (modified Julian day 0, so the number 0 is day
// 15018) and the time of day in 1/10000 s. A date-time number is rounded to the millisecond on
// the way in and comes back exact to the millisecond. Negative numbers follow the old sign rule:
// the integer part is the day, the absolute value of the fraction the time of day, so -1.25 is
// 29 December 1899 06:00.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstdint>

namespace beacon::fb {

// Days between 17 November 1858 and 30 December 1899.
inline constexpr int kMjdOfDateTimeZero = 15018;

struct IscStamp
{
    int32_t date = 0;  // days since 17 November 1858
    uint32_t time = 0; // 1/10000 s since midnight
};

IscStamp iscFromDateTimeNum(double value);
double dateTimeNumFromIsc(int32_t date, uint32_t time);

// Milliseconds since midnight of an engine time, rounded; 86400000 never comes back (it carries).
IscStamp roundIscToMsec(IscStamp stamp);

QDate qdateFromIsc(int32_t date);
int32_t iscFromQDate(const QDate& date);
QTime qtimeFromIsc(uint32_t time);
uint32_t iscFromQTime(const QTime& time);
// Wall-clock values without a time zone: the QDateTime carries Qt::UTC so that no daylight-saving
// rule ever shifts them.
QDateTime qdatetimeFromIsc(IscStamp stamp);
IscStamp iscFromQDateTime(const QDateTime& value);

double dateTimeNumFromQDateTime(const QDateTime& value);
QDateTime qdatetimeFromDateTimeNum(double value);

} // namespace beacon::fb
