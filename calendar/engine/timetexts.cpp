/*
 * Formats times of day as "HH:MM", lengths as whole days plus the time left, and weekday captions.
 * Day words and captions come from functions the caller passes in, and the Czech defaults are used
 * when no lookup is given.
 */
#include "calendar/engine/timetexts.h"

namespace beacon {

QString TimeText(qint64 secondsOfDay)
{
    const qint64 minutes = secondsOfDay / WallTime::SecondsPerMinute;
    // The % 24 wraps a full day over, so 90000 seconds (25 hours) reads "01:00".
    return QStringLiteral("%1:%2")
        .arg(minutes / 60 % 24, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString TimeText(WallTime time)
{
    return TimeText(time.SecondOfDay());
}

QString PeriodText(qint64 lengthSeconds, const TextLookup& translate)
{
    if (lengthSeconds < 0)
        lengthSeconds = 0;
    const qint64 days = lengthSeconds / WallTime::SecondsPerDay;
    const qint64 rest = lengthSeconds % WallTime::SecondsPerDay;
    QString text;
    // A length of whole days leaves text empty, so 172800 seconds gives "2 dny, " with the
    // separator and nothing after it.
    if (rest != 0)
        text = TimeText(rest);
    if (days > 0) {
        auto word = [&](const char* key, const QString& czech) {
            return translate ? translate(QLatin1String(key), czech) : czech;
        };
        QString unit;
        if (days == 1)
            unit = word("cal_prn_1_day", QStringLiteral("den"));
        else if (days <= 4)
            unit = word("cal_prn_1_4_day", QStringLiteral("dny"));
        else
            unit = word("cal_prn_more_day", QStringLiteral("dnů"));
        text = QStringLiteral("%1 %2, %3").arg(days).arg(unit, text);
    }
    return text;
}

QString DayName(qint64 day, const std::function<QString(int weekday)>& weekdayCaption)
{
    // Without a caption function the name is an empty string.
    return weekdayCaption ? weekdayCaption(DayOfWeek(day)) : QString();
}

} // namespace beacon
