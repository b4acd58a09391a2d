// The scenes of the budget orders on a database of their own (embedded Firebird made from the
// shipped schema, with the demo orders): the order on its "Finance" page, a finance line with its
// draws, a draw, and the list of orders.
#include "shell/scenes/scenes.h"

#include "modules/orders/forms/budgetforms.h"
#include "modules/orders/records/budgetorders.h"
#include "modules/invoices/records/invoices.h"
#include "modules/organizations/records/organisations.h"
#include "modules/organizations/records/registration.h"
#include "modules/workreports/records/workreports.h"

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

struct BudgetData : QObject
{
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    std::unique_ptr<TZelDBModel> model;
    coretest::TestContext context;
    std::unique_ptr<AppContextScope> scope;
    FixedClock clock{WallTime::FromDate(QDate(2024, 4, 10), 9, 0)};
    std::unique_ptr<ClockScope> clockScope;
    std::unique_ptr<TKOBLinker> previous;
    std::unique_ptr<TWUDevizakList> orders = NewSQLObject<TWUDevizakList>();

    BudgetData()
    {
        RegisterNativeInterbase();
        RegisterOrganizationClasses();
        RegisterInvoiceClasses();
        RegisterWorkReportClasses();
        RegisterOrderForms();
        RegisterBudgetOrderForms();
        model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
        context.user = 7;
        context.connection = model.get();
        context.settings[QStringLiteral("filedir")] = QString();
        scope = std::make_unique<AppContextScope>(&context);
        clockScope = std::make_unique<ClockScope>(&clock);
        previous = SetLinker(std::make_unique<TKOBTarvescoLinker>());
        for (const char* name : {"Vlastní firma", "Správa areálu Lesná a.s."}) {
            auto organisation = NewRecordOn<TQDMeviorgItem>(*model);
            organisation->BeginEdit();
            organisation->ParamByName(QStringLiteral("nazfir"))->SetText(QString::fromUtf8(name));
            organisation->ParamByName(QStringLiteral("adrmes"))->SetText(QStringLiteral("Brno"));
            organisation->EndEdit();
            SaveInBracket(*model, *organisation);
        }
        FillBudgetOrderDemo(*model, 7);
        orders->SetModel(model.get());
        orders->LoadSQL(QStringLiteral("SELECT * FROM evizak WHERE typobj=110 ORDER BY ident"));
    }
    ~BudgetData() override
    {
        orders.reset();
        SetLinker(std::move(previous));
        model.reset();
    }
    TWUDevizakItem& Order() { return static_cast<TWUDevizakItem&>(*orders->GetParamItem(0)); }
};

BudgetData& Attach(QWidget& window)
{
    auto* data = new BudgetData;
    data->setParent(&window);
    return *data;
}

std::unique_ptr<QWidget> OrderFinance()
{
    auto window = std::make_unique<TFrmiBastel>();
    BudgetData& data = Attach(*window);
    data.Order().BeginEdit();
    window->SetItem(&data.Order());
    window->PC->setCurrentWidget(window->tsFinance);
    window->resize(680, 520);
    return window;
}

std::unique_ptr<QWidget> OrderMain()
{
    auto window = std::make_unique<TFrmiBastel>();
    BudgetData& data = Attach(*window);
    data.Order().BeginEdit();
    window->SetItem(&data.Order());
    window->resize(680, 520);
    return window;
}

std::unique_ptr<QWidget> Line()
{
    auto window = std::make_unique<TFrmiZakfin>();
    BudgetData& data = Attach(*window);
    TWUDzakfinItem& line = *data.Order().GetFinanceLines().GetLine(0);
    line.BeginEdit();
    window->SetItem(&line);
    window->resize(520, 440);
    return window;
}

std::unique_ptr<QWidget> Draw()
{
    auto window = std::make_unique<TFrmifinodp>();
    BudgetData& data = Attach(*window);
    TWUDfinodpItem& draw = *data.Order().GetFinanceLines().GetLine(0)->GetDraws().GetDraw(0);
    draw.BeginEdit();
    window->SetItem(&draw);
    window->resize(420, 260);
    return window;
}

std::unique_ptr<QWidget> List()
{
    auto window = std::make_unique<TFrmlWudEvizak>();
    BudgetData& data = Attach(*window);
    window->SetList(data.orders.get());
    window->resize(760, 260);
    return window;
}

} // namespace

void RegisterBudgetOrderScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("budgetorder-main"), OrderMain);
    registry.Add(QStringLiteral("budgetorder-finance"), OrderFinance);
    registry.Add(QStringLiteral("budgetorder-line"), Line);
    registry.Add(QStringLiteral("budgetorder-draw"), Draw);
    registry.Add(QStringLiteral("budgetorder-list"), List);
}

} // namespace beacon
