/*
 * Seeds a new database with demo calendar content, but only when `calitm` has no rows at all. It
 * first checks for any item and then, inside one RunInBracket call, inserts two calendars of the
 * owner, each with its name parameter and one default reminder row. It then inserts eleven items
 * placed relative to the Monday of today's week, each followed by a reminder row tied to that
 * item. Every ident is drawn from a database generator just before its insert, so later rows can
 * refer to the calendar and item they belong to.
 */
#include "calendar/records/demo.h"

#include "db/dbmodel.h"
#include "records/recordbase.h"

#include <QDate>

namespace beacon {

bool FillCalendarDemo(TZelDBModel& model, int owner, const QDate& today)
{
    TZelSelector existing(&model);
    // The calendars a new database brings hold no items; a database with items has its content.
    existing.SQL << QStringLiteral("SELECT ident FROM calitm");
    existing.Execute();
    if (existing.Rows.Count() > 0)
        return false;
    // Draws the next value of the named generator through GEN_ID(name, 1) on RDB$DATABASE and
    // returns the `id` column, or 0 when it is empty.
    const auto next = [&model](const char* generator) {
        TZelSelector selector(&model);
        selector.SQL << QStringLiteral("SELECT GEN_ID(%1, 1) AS id FROM RDB$DATABASE").arg(QLatin1String(generator));
        selector.Execute();
        return IntegerOrZero(selector.Rows.GetRow(0)->FindField(QStringLiteral("id")));
    };
    // Qt numbers weekdays 1 (Monday) to 7 (Sunday), so the week runs Monday to Sunday. A Thursday
    // (4) goes back 3 days, a Monday stays as it is, and a Sunday (7) goes back 6 days.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    // Builds a quoted SQL timestamp from a day offset counted from the Monday, with the hour and
    // minute padded to two digits. For example, day 4 at 14:00 gives the Friday's date followed by
    // 14:00:00, inside single quotes.
    const auto at = [&monday](int day, int hour, int minute = 0) {
        return QStringLiteral("'%1 %2:%3:00'")
            .arg(monday.addDays(day).toString(QStringLiteral("yyyy-MM-dd")))
            .arg(hour, 2, 10, QLatin1Char('0'))
            .arg(minute, 2, 10, QLatin1Char('0'));
    };
    // A whole-day item runs from 0:00 of its first day to 0:00 of the day after its last, so
    // {2,0,0,3,0,0} covers day 2 alone and {3,0,0,5,0,0} covers days 3 and 4.
    struct Item
    {
        int calendar; // 0 work, 1 personal
        const char* subject;
        const char* description;
        int fromDay, fromHour, fromMinute, toDay, toHour, toMinute;
        int repeat;   // 1 once, 2 daily, 3 weekly
        // Under this numbering, 1 << 6 is Friday and 1 << 3 is Tuesday; these match the first days
        // (4 and 1) of the two weekly items below.
        int weekdays; // weekly: bit 1 Sunday, 2 Monday .. 7 Saturday
        int kind;     // 0, 2 a task, 3 a busy band
    };
    const Item items[] = {
        {0, "Porada týmu", "Zasedačka 2", 0, 9, 0, 0, 9, 30, 2, 0, 0},
        {0, "Týdenní report", "Shrnutí zakázek za týden", 4, 14, 0, 4, 15, 0, 3, 1 << 6, 0},
        {0, "Návštěva klienta", "Strojírny Žďár, oprava lisu", 1, 13, 0, 1, 15, 0, 1, 0, 0},
        {0, "Rozpočet na příští rok", "s vedením", 1, 13, 30, 1, 14, 30, 1, 0, 0},
        {0, "Školení BOZP", "celý den v sále", 2, 0, 0, 3, 0, 0, 1, 0, 0},
        {0, "Veletrh Brno", "stánek B12", 3, 0, 0, 5, 0, 0, 1, 0, 0},
        {0, "Zpracovat nabídku", "Pekárna U Dvořáků", 2, 11, 0, 2, 12, 30, 1, 0, 2},
        {0, "Obsazeno", "mimo kancelář", 4, 8, 0, 4, 11, 0, 1, 0, 3},
        {1, "Zubař", "MUDr. Řehoř", 0, 15, 30, 0, 16, 30, 1, 0, 0},
        {1, "Tenis", "s Petrem", 1, 17, 0, 1, 18, 30, 3, 1 << 3, 0},
        {1, "Oběd s Evou", "", 3, 12, 0, 3, 13, 0, 1, 0, 0},
    };
    RunInBracket(model, [&] {
        TZelSelector name(&model);
        // Looks up the calendar's name parameter among the system parameters of object type 1000.
        // When there is none (0), the calendars are written without a name value.
        name.SQL << QStringLiteral("SELECT ident FROM syspar WHERE typobj=1000 AND nazpar='nazkal'");
        name.Execute();
        const int nameParameter = name.Rows.Count() > 0 ? IntegerOrZero(name.Rows.GetRow(0)->FindField(QStringLiteral("ident"))) : 0;
        int calendars[2] = {0, 0};
        const char* names[2] = {"Práce", "Osobní"};
        for (int i = 0; i < 2; ++i) {
            // Both calendars get group 1000, and their colour is 1 or 2 by index. The name row in
            // `parval` points at the calendar through table code 14 and `refeid`.
            calendars[i] = next("GEN_EVICAL");
            model.ExecSQL({QStringLiteral("INSERT INTO evical (ident, typobj, usride, sysgrp, sysclr) VALUES (%1, 1000, %2, 1000, %3)")
                               .arg(calendars[i]).arg(owner).arg(i + 1)});
            if (nameParameter > 0)
                model.ExecSQL({QStringLiteral("INSERT INTO parval (ident, reftbl, refeid, syspar, valstr) VALUES (GEN_ID(GEN_PARVAL, 1), "
                                              "14, %1, %2, '%3')")
                                   .arg(calendars[i]).arg(nameParameter).arg(QString::fromUtf8(names[i]))});
            // The calendar's own default reminder has no item and no occurrence (`calitm` and
            // `calpol` are 0).
            model.ExecSQL({QStringLiteral("INSERT INTO calmsg (ident, evical, calitm, calpol, usride, msgtyp, msgtim, finish) VALUES "
                                          "(GEN_ID(GEN_CALMSG, 1), %1, 0, 0, %2, 1, 1, 0)")
                               .arg(calendars[i]).arg(owner)});
        }
        for (const Item& item : items) {
            const int ident = next("GEN_CALITM");
            const int calendar = calendars[item.calendar];
            // Each item has object type 1010 and takes the same colour as its calendar. `i_repper`
            // is 0 for a one-off item and 1 for a repeating one. The four strings fill %5 to %8 in
            // one call; the subject and description are quoted by the template, and the times are
            // already quoted by `at`.
            model.ExecSQL({QStringLiteral("INSERT INTO calitm (ident, typobj, usride, sysgrp, sysclr, evical, i_subjec, i_descpt, "
                                          "i_platod, i_platdo, i_reptyp, i_repper, i_repdet, i_typpla) VALUES (%1, 1010, %2, 1000, "
                                          "%3, %4, '%5', '%6', %7, %8, %9, %10, %11, %12)")
                               .arg(ident).arg(owner).arg(item.calendar + 1).arg(calendar)
                               .arg(QString::fromUtf8(item.subject), QString::fromUtf8(item.description),
                                    at(item.fromDay, item.fromHour, item.fromMinute), at(item.toDay, item.toHour, item.toMinute))
                               .arg(item.repeat).arg(item.repeat == 1 ? 0 : 1).arg(item.weekdays).arg(item.kind)});
            // The item's reminder template: the calendar's default, 15 minutes ahead.
            model.ExecSQL({QStringLiteral("INSERT INTO calmsg (ident, evical, calitm, calpol, usride, msgtyp, msgtim, finish) VALUES "
                                          "(GEN_ID(GEN_CALMSG, 1), %1, %2, 0, %3, 1, 1, 0)")
                               .arg(calendar).arg(ident).arg(owner)});
        }
    });
    return true;
}


} // namespace beacon
