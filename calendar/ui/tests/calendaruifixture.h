#pragma once
// The calendar window's tests: the calendar records' database fixture (user 7, calendars 1 and 2,
// a fixed clock) with scripted user-interface services and stand-ins for the dialogs the window
// opens (the event dialog, the scope choice, the wizards), and the window on the readable
// calendars, loaded as the main window loads it.
#include "calendar/records/tests/calendarfixture.h"
#include "calendar/ui/calendardialogs.h"
#include "calendar/ui/calendarwindow.h"
#include "shell/testing/errorwindows.h"
#include "shell/testing/scriptedui.h"
#include "testing/recordingui.h"

#include <QApplication>
#include <QCoreApplication>

namespace beacon::caltest {

class CalendarUiFixture : public CalendarFixture
{
protected:
    void SetUp() override
    {
        CalendarFixture::SetUp();
        if (!m_model)
            return;
        m_savedSlots = CalendarDialogSlots();
        CalendarDialogSlots() = CalendarDialogs{};
    }

    void TearDown() override
    {
        m_window.reset();
        m_calendars.reset();
        CalendarDialogSlots() = m_savedSlots;
        CalendarFixture::TearDown();
    }

    // The window on every readable calendar, on the page, after its first load.
    TFrmCalendar& OpenWindow(int page = CalendarPage::Week)
    {
        m_calendars = NewSQLObject<TKobEvicalList>();
        m_calendars->SetModel(m_model.get());
        m_calendars->LoadSQL(QStringLiteral("SELECT * FROM evical WHERE 1=1"));
        m_window = std::make_unique<TFrmCalendar>();
        m_window->SetActivePage(page);
        m_window->SetObject(m_calendars.get());
        m_window->resize(1000, 700);
        Settle();
        return *m_window;
    }

    // Runs what the window posted to its event loop (loading and redrawing).
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // The message of the error window shown since `before` errors (its first paragraph), or empty.
    QString ErrorSince(int before) const
    {
        return m_errors.count > before ? m_errors.last.text.section(QStringLiteral("\r\n\r\n"), 0, 0) : QString();
    }

    coretest::UiServicesScope<shelltest::ScriptedUi> m_ui;
    shelltest::ErrorWindowsScope m_errors;
    std::unique_ptr<TKobEvicalList> m_calendars;
    std::unique_ptr<TFrmCalendar> m_window;
    CalendarDialogs m_savedSlots;
};

} // namespace beacon::caltest
