#pragma once
// The ground of a scene (a window the scenes program renders on fixture data) that has a database
// of its own: an embedded database made from the shipped schema, user 7 logged in with it as the
// main connection, and the client's linker when the scene's windows make or open records by object
// type. A scene's data derives from it, registers its classes and fills its records, and is made a
// child of the window it shows (AttachSceneData), so it is freed with the window, after it.
#include "base/appcontext.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "fbtestdb.h"
#include "linker/objectlinker.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

#include <QObject>

#include <memory>

namespace beacon::coretest {

struct SceneDatabase : QObject
{
    fbtest::TestDatabase db{SchemaTemplate()};
    std::unique_ptr<TZelDBModel> model;
    TestContext context;
    std::unique_ptr<AppContextScope> scope;

    SceneDatabase()
    {
        RegisterNativeInterbase();
        model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
        context.user = 7;
        context.connection = model.get();
        context.settings[QStringLiteral("filedir")] = QString();
        scope = std::make_unique<AppContextScope>(&context);
    }
    ~SceneDatabase() override
    {
        if (m_linkerInstalled)
            SetLinker(std::move(m_previousLinker));
        model.reset();
    }

    // The client's linker for the scene's life; the one before comes back with the scene's end.
    void InstallClientLinker()
    {
        m_previousLinker = SetLinker(std::make_unique<TKOBTarvescoLinker>());
        m_linkerInstalled = true;
    }

private:
    std::unique_ptr<TKOBLinker> m_previousLinker;
    bool m_linkerInstalled = false;
};

// New scene data owned by the window (a child object), freed with it.
template <class Data>
Data& AttachSceneData(QObject& window)
{
    auto* data = new Data;
    data->setParent(&window);
    return *data;
}

} // namespace beacon::coretest
