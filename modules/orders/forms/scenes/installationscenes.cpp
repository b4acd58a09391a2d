// The scenes of installations on a database of their own (embedded Firebird made from the shipped
// schema, with the organisations' demo and the demo installation): the installation on its main,
// diary and cash pages, a diary row, an advance paid to a worker and the list "Montáže".
#include "shell/scenes/scenes.h"

#include "modules/invoices/cashbookforms/cashbookwindows.h"
#include "modules/orders/forms/installationforms.h"
#include "modules/orders/forms/scenes/orderscenedata.h"
#include "modules/orders/records/installations.h"
#include "modules/organizations/records/demo.h"
#include "shell/forms/frmreport.h"

#include <QTabWidget>

namespace beacon {

namespace {

using coretest::AttachSceneData;

struct InstallationData : orderscene::SceneDatabase
{
    std::unique_ptr<TRQMEvizakMontazList> orders = NewSQLObject<TRQMEvizakMontazList>();

    InstallationData()
    {
        RegisterInstallationForms();
        context.appDir = QStringLiteral(BEACON_DATA_DIR "/");
        InstallClientLinker();
        FillOrganizationDemo(*model, 7);
        FillInstallationDemo(*model, 7);
        orders->SetModel(model.get());
        orders->LoadSQL(QStringLiteral("SELECT * FROM evizak WHERE typobj=220 ORDER BY ident"));
        // An advance paid out and the materials received, as the cash page makes them.
        for (const auto& [advance, amount] : {std::pair{true, 2000.0}, std::pair{false, 8600.0}}) {
            TRQMpendenItem& entry = NewCashEntry(Order(), advance, QDate(2024, 4, 11));
            entry.ParamByName(QStringLiteral("castka"))->GetValueField()->SetAsFloat(amount);
            entry.EndEdit();
        }
        Order().UpdateTotals();
    }
    ~InstallationData() override { orders.reset(); }
    TRQMEvizakMontazItem& Order() { return static_cast<TRQMEvizakMontazItem&>(*orders->GetParamItem(0)); }
};

std::unique_ptr<QWidget> InstallationWindow(int page)
{
    auto window = std::make_unique<TFrmievizakMontaz>();
    InstallationData& data = AttachSceneData<InstallationData>(*window);
    data.Order().BeginEdit();
    window->SetItem(&data.Order());
    window->PC->setCurrentIndex(page);
    window->resize(680, 520);
    return window;
}

std::unique_ptr<QWidget> DiaryRow()
{
    auto window = std::make_unique<TFrmiEvimon>();
    InstallationData& data = AttachSceneData<InstallationData>(*window);
    TRQMEvimonItem& row = *data.Order().GetDiary().GetRow(0);
    row.BeginEdit();
    window->SetItem(&row);
    window->resize(480, 320);
    return window;
}

// The advance paid to a worker in the cash book's window, as "vydat zálohu..." opens it.
std::unique_ptr<QWidget> Advance()
{
    auto window = std::make_unique<TFrmipenden>();
    InstallationData& data = AttachSceneData<InstallationData>(*window);
    TQDMParametryItem& entry = *data.Order().GetCashEntries().GetParamItem(0);
    const int worker = DemoNumber(*data.model, QStringLiteral("SELECT MIN(ident) AS n FROM evikon WHERE eviorg=1"));
    entry.BeginEdit();
    entry.ParamByName(QStringLiteral("evikon"))->GetValueField()->SetAsInteger(worker);
    window->SetItem(&entry);
    window->resize(640, 460);
    return window;
}

std::unique_ptr<QWidget> List()
{
    auto window = std::make_unique<TFrmlRQMmontaz>();
    InstallationData& data = AttachSceneData<InstallationData>(*window);
    window->SetList(data.orders.get());
    window->resize(700, 220);
    return window;
}

template <void (*Fill)(TFormReport&, TRQMEvizakDenikItem&)>
std::unique_ptr<QWidget> Print()
{
    auto form = std::make_unique<TFormReport>();
    InstallationData& data = AttachSceneData<InstallationData>(*form);
    form->resize(820, 620);
    Fill(*form, data.Order());
    form->FitToWidth();
    return form;
}

} // namespace

void RegisterInstallationScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("installation-main"), [] { return InstallationWindow(0); });
    registry.Add(QStringLiteral("installation-diary"), [] { return InstallationWindow(1); });
    registry.Add(QStringLiteral("installation-cash"), [] { return InstallationWindow(2); });
    registry.Add(QStringLiteral("installation-diaryrow"), DiaryRow);
    registry.Add(QStringLiteral("installation-advance"), Advance);
    registry.Add(QStringLiteral("installation-list"), List);
    registry.Add(QStringLiteral("installation-sheet"), Print<FillInstallationSheet>);
    registry.Add(QStringLiteral("installation-settlement"), Print<FillSettlementReport>);
}

} // namespace beacon
