#include "calendar/ui/tests/calendaruifixture.h"

#include "dayplanner.h"
#include "monthplanner.h"

#include <gtest/gtest.h>

namespace beacon::caltest {
namespace {

class CalendarWindow : public CalendarUiFixture
{
};

TEST_F(CalendarWindow, OpensOnTheWeek)
{
    if (!m_model)
        GTEST_SKIP();
    TFrmCalendar& window = OpenWindow();
    EXPECT_EQ(window.WeekMonday(), At(2024, 5, 13).Day());
}

} // namespace
} // namespace beacon::caltest
