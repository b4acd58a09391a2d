#include "numberformat.h"

#include <cmath>

namespace beacon::sheets {

// Built-in number formats (those without a format code in the file) that show dates or times.
DateClass builtInClass(int id)
{
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return DateClass::Date;
    if (id == 46) // [h]:mm:ss
        return DateClass::Duration;
    if ((id >= 18 && id <= 21) || id == 45 || id == 47)
        return DateClass::Time;
    return DateClass::None;
}

// Classifies a custom format code by its first section (the one for positive numbers): day,
// month or year parts make it a date, hours or seconds alone a time. Quoted text, escaped
// characters, fill and padding characters and bracketed colours or locales do not count; the
// bracketed elapsed-time parts [h], [m], [s] make it a duration unless it also shows a date.
DateClass customClass(const QString& code)
{
    bool date = false, time = false, month = false, elapsed = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        if (ch == u';')
            break;
        if (ch == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            if (end < 0)
                break;
            i = end;
            continue;
        }
        if (ch == u'\\' || ch == u'_' || ch == u'*') {
            ++i;
            continue;
        }
        if (ch == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                break;
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            if (!inner.isEmpty() && (inner.count(u'h') == inner.size() || inner.count(u'm') == inner.size()
                                     || inner.count(u's') == inner.size()))
                elapsed = true;
            i = end;
            continue;
        }
        switch (ch.toLower().unicode()) {
        case u'd':
        case u'y':
            date = true;
            break;
        case u'h':
        case u's':
            time = true;
            break;
        case u'm':
            month = true;
            break;
        default:
            break;
        }
        if (code.mid(i, 5).compare(QStringLiteral("AM/PM"), Qt::CaseInsensitive) == 0
            || code.mid(i, 3).compare(QStringLiteral("A/P"), Qt::CaseInsensitive) == 0)
            time = true;
    }
    if (date)
        return DateClass::Date;
    if (elapsed)
        return DateClass::Duration; // an "m" beside it is minutes
    if (time)
        return DateClass::Time; // an "m" next to hours or seconds is minutes
    return month ? DateClass::Date : DateClass::None;
}

Cell cellFromSerial(double serial, DateClass cls, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466.0)
        return Cell::ofNumber(serial);
    const qint64 total = std::llround(serial * 86400.0);
    if (cls == DateClass::Duration)
        return Cell::ofDuration(total);
    const qint64 days = total / 86400;
    const QTime time = QTime(0, 0).addSecs(int(total % 86400));
    if (cls == DateClass::Time && days == 0)
        return Cell::ofTime(time);
    QDate date;
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days < 60)
        // The 1900 system counts a 29 February 1900 that never was (serial 60); before it the
        // serials are one day ahead of the calendar. Serial 60 itself reads as 28.2.1900 below.
        date = QDate(1899, 12, 31).addDays(days);
    else
        date = QDate(1899, 12, 30).addDays(days);
    return Cell::ofDateTime(date, time);
}

} // namespace beacon::sheets
