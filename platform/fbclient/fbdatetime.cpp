/*
 * Converts among engine stamps, date-time numbers and Qt date and time types. The date-time number
 * and QDateTime results round the engine's 1/10000 s to the millisecond through roundIscToMsec,
 * and Qt's Julian day is the engine's day plus kJulianDayOfMjdZero.
 */
#include "fbdatetime.h"

#include <cmath>

namespace beacon::fb {

namespace {
constexpr int64_t kMsecPerDay = 86400000;
constexpr int64_t kJulianDayOfMjdZero = 2400001;
} // namespace

// Example: -1.25 gives day -1 and 0.25 of a day, 21600000 ms, so date 15017 and time 216000000. A
// fraction that rounds to a full day carries into the next day.
IscStamp iscFromDateTimeNum(double value)
{
    const double day = std::trunc(value);
    int64_t ms = std::llround(std::fabs(value - day) * double(kMsecPerDay));
    int64_t days = int64_t(day);
    if (ms >= kMsecPerDay) {
        ms -= kMsecPerDay;
        ++days;
    }
    return {int32_t(days + kMjdOfDateTimeZero), uint32_t(ms * 10)};
}

IscStamp roundIscToMsec(IscStamp stamp)
{
    // Adding 5 before dividing by 10 rounds half up: 863999995 becomes 86400000 ms, which carries
    // to time 0 of the next date.
    int64_t ms = (int64_t(stamp.time) + 5) / 10;
    int32_t date = stamp.date;
    if (ms >= kMsecPerDay) {
        ms -= kMsecPerDay;
        ++date;
    }
    return {date, uint32_t(ms * 10)};
}

double dateTimeNumFromIsc(int32_t date, uint32_t time)
{
    const IscStamp r = roundIscToMsec({date, time});
    const double day = double(int64_t(r.date) - kMjdOfDateTimeZero);
    const double fraction = double(r.time / 10) / double(kMsecPerDay);
    // For a day below zero the fraction is subtracted, so date 15017 with time 216000000 gives
    // back -1.25.
    return day < 0 ? day - fraction : day + fraction;
}

QDate qdateFromIsc(int32_t date)
{
    return QDate::fromJulianDay(int64_t(date) + kJulianDayOfMjdZero);
}

int32_t iscFromQDate(const QDate& date)
{
    return int32_t(date.toJulianDay() - kJulianDayOfMjdZero);
}

QTime qtimeFromIsc(uint32_t time)
{
    // Truncates rather than rounds; the modulo keeps a time of a full day or more inside the day.
    return QTime::fromMSecsSinceStartOfDay(int((time / 10) % kMsecPerDay));
}

uint32_t iscFromQTime(const QTime& time)
{
    return uint32_t(time.msecsSinceStartOfDay()) * 10;
}

QDateTime qdatetimeFromIsc(IscStamp stamp)
{
    const IscStamp r = roundIscToMsec(stamp);
    return QDateTime(qdateFromIsc(r.date), qtimeFromIsc(r.time), Qt::UTC);
}

IscStamp iscFromQDateTime(const QDateTime& value)
{
    return {iscFromQDate(value.date()), iscFromQTime(value.time())};
}

double dateTimeNumFromQDateTime(const QDateTime& value)
{
    const IscStamp s = iscFromQDateTime(value);
    return dateTimeNumFromIsc(s.date, s.time);
}

QDateTime qdatetimeFromDateTimeNum(double value)
{
    return qdatetimeFromIsc(iscFromDateTimeNum(value));
}

} // namespace beacon::fb
