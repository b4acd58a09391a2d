/*
 * Builds the calendar-item list window: a parameter list named "Frmlcalitm" with a single sorted
 * subject column.
 */
#include "calendar/ui/calendaritemlist.h"

#include "base/appcontext.h"
#include "db/fields.h"

namespace beacon {

TFrmlcalitm::TFrmlcalitm(QWidget* parent) : TFrmlParams(QStringLiteral("Frmlcalitm"), parent)
{
    // The caption is translated only while an application context exists; otherwise the Czech
    // default is used as it stands.
    const QString caption = CurrentAppContext() ? beacon::Translate(QStringLiteral("caledar_calendar_subj"), QStringLiteral("předmět"))
                                                : QStringLiteral("předmět");
    AddColumn(QStringLiteral("subjec"), caption, wsSpace, 60, zft_string)->Sorted = true;
}

} // namespace beacon
