#pragma once
// The calendar dialogs' tests: the calendar records' fixture (an embedded database from the
// shipped scripts, user 7 with calendar 1, a fixed clock at 13 May 2024 8:00) with the dialog
// classes registered, scripted answers and recorded error windows.
#include "calendar/dialogs/calendardialogs.h"
#include "calendar/records/tests/calendarfixture.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/modaldialogs.h"
#include "shell/testing/scriptedui.h"

#include <QComboBox>

namespace beacon::caltest {

class DialogFixture : public CalendarFixture
{
protected:
    void SetUp() override
    {
        CalendarFixture::SetUp();
        RegisterCalendarDialogClasses();
    }

    // Picks the item with the text as the user would.
    static void Pick(QComboBox& combo, const QString& text)
    {
        const int index = combo.findText(text);
        ASSERT_GE(index, 0) << qPrintable(text);
        combo.setCurrentIndex(index);
        emit combo.activated(index);
    }

    coretest::UiServicesScope<shelltest::ScriptedUi> ui;
    shelltest::ErrorWindowsScope errors;
};

} // namespace beacon::caltest
