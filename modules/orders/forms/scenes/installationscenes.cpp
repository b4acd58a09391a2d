// The scenes of installations on a database of their own (embedded Firebird made from the shipped
// schema, with the organisations' demo and the demo installation): the installation on its main,
// diary and cash pages, a diary row and the list "Montáže".
#include "shell/scenes/scenes.h"

#include "modules/orders/forms/installationforms.h"
#include "modules/orders/records/installations.h"
#include "modules/organizations/records/demo.h"
#include "modules/organizations/records/registration.h"

#include "base/appcontext.h"
#include "calendar/engine/clock.h"
#include "calendar/engine/walltime.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "fbtestdb.h"
#include "linker/objectlinker.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

#include <QTabWidget>

namespace beacon {

namespace {

struct InstallationData : QObject
{
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    std::unique_ptr<TZelDBModel> model;
    coretest::TestContext context;
    std::unique_ptr<AppContextScope> scope;
    FixedClock clock{WallTime::FromDate(QDate(2024, 4, 10), 9, 0)};
    std::unique_ptr<ClockScope> clockScope;
    std::unique_ptr<TKOBLinker> previous;
    std::unique_ptr<TRQMEvizakMontazList> orders = NewSQLObject<TRQMEvizakMontazList>();

    InstallationData()
    {
        RegisterNativeInterbase();
        RegisterOrganizationClasses();
        RegisterInstallationForms();
        model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
        context.user = 7;
        context.connection = model.get();
        context.settings[QStringLiteral("filedir")] = QString();
        scope = std::make_unique<AppContextScope>(&context);
        clockScope = std::make_unique<ClockScope>(&clock);
        previous = SetLinker(std::make_unique<TKOBTarvescoLinker>());
        FillOrganizationDemo(*model, 7);
        FillInstallationDemo(*model, 7);
        orders->SetModel(model.get());
        orders->LoadSQL(QStringLiteral("SELECT * FROM evizak WHERE typobj=220 ORDER BY ident"));
    }
    ~InstallationData() override
    {
        orders.reset();
        SetLinker(std::move(previous));
        model.reset();
    }
    TRQMEvizakMontazItem& Order() { return static_cast<TRQMEvizakMontazItem&>(*orders->GetParamItem(0)); }
};

InstallationData& Attach(QWidget& window)
{
    auto* data = new InstallationData;
    data->setParent(&window);
    return *data;
}

std::unique_ptr<QWidget> Installation(int page)
{
    auto window = std::make_unique<TFrmievizakMontaz>();
    InstallationData& data = Attach(*window);
    data.Order().BeginEdit();
    data.Order().UpdateTotals();
    window->SetItem(&data.Order());
    window->PC->setCurrentIndex(page);
    window->resize(680, 520);
    return window;
}

std::unique_ptr<QWidget> DiaryRow()
{
    auto window = std::make_unique<TFrmiEvimon>();
    InstallationData& data = Attach(*window);
    TRQMEvimonItem& row = *data.Order().GetDiary().GetRow(0);
    row.BeginEdit();
    window->SetItem(&row);
    window->resize(480, 320);
    return window;
}

std::unique_ptr<QWidget> List()
{
    auto window = std::make_unique<TFrmlRQMmontaz>();
    InstallationData& data = Attach(*window);
    window->SetList(data.orders.get());
    window->resize(700, 220);
    return window;
}

} // namespace

void RegisterInstallationScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("installation-main"), [] { return Installation(0); });
    registry.Add(QStringLiteral("installation-diary"), [] { return Installation(1); });
    registry.Add(QStringLiteral("installation-cash"), [] { return Installation(2); });
    registry.Add(QStringLiteral("installation-diaryrow"), DiaryRow);
    registry.Add(QStringLiteral("installation-list"), List);
}

} // namespace beacon
