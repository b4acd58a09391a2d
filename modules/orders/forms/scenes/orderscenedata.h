#pragma once
// What every scene of the order module stands on: the scene database (testing/scenedatabase.h)
// with the organisation classes, and the clock at 10 April 2024 9:00 so that the pictures show the
// same dates on every run. A scene's own data derives from it, registers its windows and fills its
// records.
#include "calendar/engine/clock.h"
#include "calendar/engine/walltime.h"
#include "modules/organizations/records/registration.h"
#include "testing/scenedatabase.h"

namespace beacon::orderscene {

struct SceneDatabase : coretest::SceneDatabase
{
    FixedClock clock{WallTime::FromDate(QDate(2024, 4, 10), 9, 0)};
    ClockScope clockScope{&clock};

    SceneDatabase() { RegisterOrganizationClasses(); }
};

} // namespace beacon::orderscene
