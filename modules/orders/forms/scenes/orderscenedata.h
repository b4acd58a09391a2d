#pragma once
// What every scene of the order module stands on: an embedded database made from the shipped
// schema, the organisation classes, user 7 logged in on that database, and the clock at 10 April
// 2024 9:00 so that the pictures show the same dates on every run. A scene's own data derives from
// it, registers its windows and fills its records; it is freed with the window it belongs to (see
// Attach), so the window never outlives its records.
#include "base/appcontext.h"
#include "calendar/engine/clock.h"
#include "calendar/engine/walltime.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "fbtestdb.h"
#include "linker/objectlinker.h"
#include "modules/organizations/records/registration.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

#include <QObject>
#include <QWidget>

#include <memory>

namespace beacon::orderscene {

struct SceneDatabase : QObject
{
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    std::unique_ptr<TZelDBModel> model;
    coretest::TestContext context;
    std::unique_ptr<AppContextScope> scope;
    FixedClock clock{WallTime::FromDate(QDate(2024, 4, 10), 9, 0)};
    std::unique_ptr<ClockScope> clockScope;

    SceneDatabase()
    {
        RegisterNativeInterbase();
        RegisterOrganizationClasses();
        model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
        context.user = 7;
        context.connection = model.get();
        context.settings[QStringLiteral("filedir")] = QString();
        scope = std::make_unique<AppContextScope>(&context);
        clockScope = std::make_unique<ClockScope>(&clock);
    }
    ~SceneDatabase() override
    {
        if (m_linkerInstalled)
            SetLinker(std::move(m_previousLinker));
        model.reset();
    }

    // The client's linker for the scene's life, for windows that make or open records by object
    // type; the one before comes back with the scene's end.
    void InstallClientLinker()
    {
        m_previousLinker = SetLinker(std::make_unique<TKOBTarvescoLinker>());
        m_linkerInstalled = true;
    }

private:
    std::unique_ptr<TKOBLinker> m_previousLinker;
    bool m_linkerInstalled = false;
};

// New scene data owned by the window (a child QObject), freed with it.
template <class Data>
Data& Attach(QWidget& window)
{
    auto* data = new Data;
    data->setParent(&window);
    return *data;
}

} // namespace beacon::orderscene
