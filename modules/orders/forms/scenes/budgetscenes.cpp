// The scenes of the budget orders on a database of their own (embedded Firebird made from the
// shipped schema, with the demo orders): the order on its "Finance" page, a finance line with its
// draws, a draw, and the list of orders.
#include "shell/scenes/scenes.h"

#include "modules/orders/forms/budgetforms.h"
#include "modules/orders/forms/scenes/orderscenedata.h"
#include "modules/orders/records/budgetorders.h"
#include "modules/invoices/records/invoices.h"
#include "modules/organizations/records/organisations.h"
#include "modules/workreports/records/workreports.h"

#include <QTabWidget>

namespace beacon {

namespace {

using coretest::AttachSceneData;

struct BudgetData : orderscene::SceneDatabase
{
    std::unique_ptr<TWUDevizakList> orders = NewSQLObject<TWUDevizakList>();

    BudgetData()
    {
        RegisterInvoiceClasses();
        RegisterWorkReportClasses();
        RegisterOrderForms();
        RegisterBudgetOrderForms();
        InstallClientLinker();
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
    // The list is released in the destructor's body, before any member of the base scene database
    // is destroyed.
    ~BudgetData() override { orders.reset(); }
    // The first budget order in ident order, cast to its item type; the scenes below rely on the
    // demo having made at least one.
    TWUDevizakItem& Order() { return static_cast<TWUDevizakItem&>(*orders->GetParamItem(0)); }
};

// The first demo order in its edit window, switched to the Finance page so the lines and what is
// left show.
std::unique_ptr<QWidget> OrderFinance()
{
    auto window = std::make_unique<TFrmiBastel>();
    BudgetData& data = AttachSceneData<BudgetData>(*window);
    // The order is put in edit before the window gets it, as in every scene of this file.
    data.Order().BeginEdit();
    window->SetItem(&data.Order());
    window->PC->setCurrentWidget(window->tsFinance);
    window->resize(680, 520);
    return window;
}

std::unique_ptr<QWidget> OrderMain()
{
    auto window = std::make_unique<TFrmiBastel>();
    BudgetData& data = AttachSceneData<BudgetData>(*window);
    data.Order().BeginEdit();
    window->SetItem(&data.Order());
    window->resize(680, 520);
    return window;
}

std::unique_ptr<QWidget> Line()
{
    auto window = std::make_unique<TFrmiZakfin>();
    BudgetData& data = AttachSceneData<BudgetData>(*window);
    // The first finance line of the first order; the dereference relies on the demo order having
    // at least one line.
    TWUDzakfinItem& line = *data.Order().GetFinanceLines().GetLine(0);
    line.BeginEdit();
    window->SetItem(&line);
    window->resize(520, 440);
    return window;
}

std::unique_ptr<QWidget> Draw()
{
    auto window = std::make_unique<TFrmifinodp>();
    BudgetData& data = AttachSceneData<BudgetData>(*window);
    // The first draw of that first line, reached through the order so it belongs to the loaded
    // record.
    TWUDfinodpItem& draw = *data.Order().GetFinanceLines().GetLine(0)->GetDraws().GetDraw(0);
    draw.BeginEdit();
    window->SetItem(&draw);
    window->resize(420, 260);
    return window;
}

// The list gets the orders as loaded, with no record put in edit.
std::unique_ptr<QWidget> List()
{
    auto window = std::make_unique<TFrmlWudEvizak>();
    BudgetData& data = AttachSceneData<BudgetData>(*window);
    window->SetList(data.orders.get());
    window->resize(760, 260);
    return window;
}

} // namespace

// Each factory attaches its own BudgetData, so every scene builds and fills a fresh database.
void RegisterBudgetOrderScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("budgetorder-main"), OrderMain);
    registry.Add(QStringLiteral("budgetorder-finance"), OrderFinance);
    registry.Add(QStringLiteral("budgetorder-line"), Line);
    registry.Add(QStringLiteral("budgetorder-draw"), Draw);
    registry.Add(QStringLiteral("budgetorder-list"), List);
}

} // namespace beacon
