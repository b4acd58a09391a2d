#pragma once
// The calendar's short texts of times and lengths, as its views, dialogs and prints show them.
// They take what they would look up (the dictionary, code list 78) as a function, so that this
// unit depends on nothing: invoices and orders use it before anything of the calendar exists.
#include "calendar/engine/walltime.h"

#include <QString>
#include <functional>

namespace beacon {

// The dictionary: the translated text of a key, or the default. beacon::Translate fits.
using TextLookup = std::function<QString(const QString& key, const QString& defaultText)>;

// The time of day as "HH:MM" (seconds are dropped).
QString TimeText(WallTime time);
QString TimeText(qint64 secondsOfDay);

// A length as the calendar states it: the part below a whole day as TimeText when there is one,
// preceded by "<days> <word>, " when there are whole days: "12:00", "1 den, ", "2 dny, 06:00",
// "5 dnů, ". The word is "den" (key "cal_prn_1_day") for 1, "dny" ("cal_prn_1_4_day") for 2 to 4,
// else "dnů" ("cal_prn_more_day"), translated when a lookup is given. A negative length counts as
// none.
QString PeriodText(qint64 lengthSeconds, const TextLookup& translate = {});

// The caption of the day's weekday: the lookup receives 1 for Monday .. 7 for Sunday (code list 78).
QString DayName(qint64 day, const std::function<QString(int weekday)>& weekdayCaption);

} // namespace beacon
