// The scenes of orders and devices on a database of their own (embedded Firebird made from the
// shipped schema) filled with the demo orders and panels of three organisations: every order and
// device window, the parameter dialog, the lists and the order print.
#include "shell/scenes/scenes.h"

#include "modules/invoices/forms/invoiceforms.h"
#include "modules/orders/forms/orderforms.h"
#include "modules/orders/forms/scenes/orderscenedata.h"
#include "modules/orders/records/orderdemo.h"
#include "modules/orders/records/orders.h"
#include "modules/organizations/records/organisations.h"
#include "modules/workreports/records/workreports.h"
#include "paramrecords/extraparams.h"
#include "shell/forms/frmreport.h"

#include <QTabWidget>

namespace beacon {

namespace {

using coretest::AttachSceneData;

// Scene data for the order windows: invoice, work report and order forms are registered, the users
// are replaced by the single user 7, four organisations are stored, the order demo is filled,
// three lists are loaded and a work report is added on a device's order link.
struct OrdersData : orderscene::SceneDatabase
{
    // Orders of typobj 3, in ident order.
    std::unique_ptr<TQDMevizakList> orders = NewSQLObject<TQDMevizakList>();
    // Orders of typobj 4, shown by the "own" windows and list.
    std::unique_ptr<TTVMevizakList> own = NewSQLObject<TTVMevizakList>();
    // Every device row, in ident order; the scenes use the second one.
    std::unique_ptr<TQDMeviproList> devices = NewSQLObject<TQDMeviproList>();

    OrdersData()
    {
        RegisterInvoiceClasses();
        RegisterWorkReportClasses();
        RegisterOrderForms();
        // The data directory with a trailing slash, so that file names appended to it form a path.
        context.appDir = QStringLiteral(BEACON_DATA_DIR "/");
        // Any user rows are deleted and user 7 is inserted alone, the same ident the demo is
        // filled for and the report's worker gets.
        model->ExecScriptText(QStringLiteral(
            "DELETE FROM usride;\n"
            "INSERT INTO usride (ident, ncknam, realna, sysusr) VALUES (7, 'jana', 'Jana Dvořáková', 0);\n"));
        // Each row holds, in order, the values set below for nazfir, adresa, adrpsc, adrmes,
        // znafir and firico; the first row, the own firm, has only a name.
        const char* const organisations[][6] = {
            {"Vlastní firma", "", "", "", "", ""},
            {"Reklama Novák s.r.o.", "Plzeňská 12", "150 00", "Praha 5", "RN", "27081234"},
            {"Pekárna U Mlýna", "Mlýnská 3", "586 01", "Jihlava", "PM", "45123987"},
            {"Městská správa silnic", "Nádražní 1204", "602 00", "Brno", "MS", "00091234"},
        };
        for (const auto& o : organisations) {
            auto organisation = NewRecordOn<TQDMeviorgItem>(*model);
            organisation->BeginEdit();
            organisation->ParamByName(QStringLiteral("nazfir"))->SetText(QString::fromUtf8(o[0]));
            organisation->ParamByName(QStringLiteral("adresa"))->SetText(QString::fromUtf8(o[1]));
            organisation->ParamByName(QStringLiteral("adrpsc"))->SetText(QString::fromUtf8(o[2]));
            organisation->ParamByName(QStringLiteral("adrmes"))->SetText(QString::fromUtf8(o[3]));
            organisation->ParamByName(QStringLiteral("znafir"))->SetText(QString::fromUtf8(o[4]));
            organisation->ParamByName(QStringLiteral("firico"))->SetText(QString::fromUtf8(o[5]));
            organisation->EndEdit();
            // Each organisation is saved in its own bracket, so the four rows exist before the
            // demo fill runs.
            SaveInBracket(*model, *organisation);
        }
        // Filled for user 7, after the organisations it can refer to are stored.
        FillOrderDemo(*model, 7);
        orders->SetModel(model.get());
        orders->LoadSQL(QStringLiteral("SELECT * FROM evizak WHERE typobj=3 ORDER BY ident"));
        own->SetModel(model.get());
        own->LoadSQL(QStringLiteral("SELECT * FROM evizak WHERE typobj=4 ORDER BY ident"));
        devices->SetModel(model.get());
        devices->LoadSQL(QStringLiteral("SELECT * FROM evipro ORDER BY ident"));
        // A work report on the second panel's first order link, and an extra parameter of the first order.
        auto* panel = static_cast<TQDMeviproItem*>(devices->GetItem(1));
        // The report is tied to one order link of the panel, the first of the second device; this
        // needs at least two devices and a link on the second.
        auto report = NewWorkReport(*model, {panel->GetOrderLinks().GetItem(0)->Ident()}, Device::ObjectType);
        report->FieldByName(QStringLiteral("nazpol"))->SetText(QStringLiteral("Výměna zářivek"));
        // Three hours at 450 per hour make the report's line.
        report->FieldByName(QStringLiteral("mnopol"))->SetAsFloat(3);
        report->FieldByName(QStringLiteral("jedpol"))->SetAsInteger(WorkReport::UnitHours);
        report->FieldByName(QStringLiteral("jedcen"))->SetAsFloat(450);
        report->AddWorker(7);
        report->EndEdit();
        SaveInBracket(*model, *report);
    }
    // The lists are released before the base scene database is destroyed, in the reverse order of
    // their declaration.
    ~OrdersData() override
    {
        devices.reset();
        own.reset();
        orders.reset();
    }
};

// Opens one record of a list chosen by member pointer: index picks the record by position, and
// page, when given, is the object name of the tab to show.
template <class Window, class List>
std::unique_ptr<QWidget> RecordWindow(std::unique_ptr<List> OrdersData::*list, int index, const char* page = nullptr)
{
    auto window = std::make_unique<Window>();
    OrdersData& data = AttachSceneData<OrdersData>(*window);
    // The index must exist in the chosen list; the scenes below use 0 and 1.
    auto* record = static_cast<TQDMParametryItem*>((data.*list)->GetItem(index));
    record->BeginEdit();
    window->resize(700, 560);
    window->SetItem(record);
    // A page name that matches no child widget leaves the window on its current tab without any
    // error.
    if (page) {
        QTabWidget* tabs = window->PC;
        if (auto* tab = tabs->findChild<QWidget*>(QLatin1String(page)))
            tabs->setCurrentWidget(tab);
    }
    return window;
}

// Shows a whole list, chosen by member pointer, in its list window.
template <class Window, class List>
std::unique_ptr<QWidget> ListWindow(std::unique_ptr<List> OrdersData::*list)
{
    auto window = std::make_unique<Window>();
    OrdersData& data = AttachSceneData<OrdersData>(*window);
    window->resize(900, 300);
    window->SetList((data.*list).get());
    return window;
}

// A new extra parameter of the first order in its dialog, with a name and value typed in as a user
// would.
std::unique_ptr<QWidget> ParameterDialog()
{
    auto dialog = std::make_unique<TFrmiEviparItem>();
    OrdersData& data = AttachSceneData<OrdersData>(*dialog);
    auto* order = static_cast<TQDMParametryItem*>(data.orders->GetItem(0));
    TQDMEviparList& extra = order->GetExtraParams();
    // The parameter is made directly in the order's list rather than through the linker, so model,
    // new flag, defaults and edit state are set here by hand.
    auto* parameter = static_cast<TQDMEviparItem*>(extra.NewItem());
    parameter->SetModel(data.model.get());
    parameter->SetNew(true);
    parameter->InitNew();
    parameter->BeginEdit();
    dialog->resize(420, 260);
    dialog->SetItem(parameter);
    // Typed only after SetItem, so the dialog already holds the parameter the text goes into.
    dialog->NameTyped(QStringLiteral("Osvětlení"));
    dialog->ValueTyped(QStringLiteral("LED 2 × 150 W"));
    return dialog;
}

std::unique_ptr<QWidget> OrderPrint()
{
    auto form = std::make_unique<TFormReport>();
    OrdersData& data = AttachSceneData<OrdersData>(*form);
    form->resize(820, 620);
    // The print is filled from the first order of typobj 3 after the form is sized, then fitted to
    // its width.
    FillOrderReport(*form, *static_cast<TQDMevizakItem*>(data.orders->GetItem(0)));
    form->FitToWidth();
    return form;
}

} // namespace

// Some scenes share a record and window and differ only in their tab; the permits and customer
// scenes use the second order, and every device scene uses the second device.
void RegisterOrderScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("orders-order"), [] { return RecordWindow<TFrmievizak_inh>(&OrdersData::orders, 0); });
    registry.Add(QStringLiteral("orders-order-expenses"),
                 [] { return RecordWindow<TFrmievizak_inh>(&OrdersData::orders, 0, "tsExpenses"); });
    registry.Add(QStringLiteral("orders-order-parameters"),
                 [] { return RecordWindow<TFrmievizak_inh>(&OrdersData::orders, 0, "tsParams"); });
    registry.Add(QStringLiteral("orders-billboard"), [] { return RecordWindow<TFrmievizak_pan>(&OrdersData::orders, 0); });
    registry.Add(QStringLiteral("orders-billboard-survey"),
                 [] { return RecordWindow<TFrmievizak_pan>(&OrdersData::orders, 0, "tsSurvey"); });
    registry.Add(QStringLiteral("orders-billboard-permits"),
                 [] { return RecordWindow<TFrmievizak_pan>(&OrdersData::orders, 1, "tsPermits"); });
    registry.Add(QStringLiteral("orders-customer"),
                 [] { return RecordWindow<TFrmievizak_evifir>(&OrdersData::orders, 1, "tsCustomer"); });
    registry.Add(QStringLiteral("orders-own"), [] { return RecordWindow<TFrmiEvizak_tarvesco>(&OrdersData::own, 0); });
    registry.Add(QStringLiteral("orders-list"), [] { return ListWindow<TFrmlevizak>(&OrdersData::orders); });
    registry.Add(QStringLiteral("orders-own-list"), [] { return ListWindow<TFrmlEvizak_tarvesco>(&OrdersData::own); });
    registry.Add(QStringLiteral("orders-device"),
                 [] { return RecordWindow<TFrmievipro_inh>(&OrdersData::devices, 1, "tsOrders"); });
    registry.Add(QStringLiteral("orders-device-expenses"),
                 [] { return RecordWindow<TFrmievipro_inh>(&OrdersData::devices, 1, "tsReports"); });
    registry.Add(QStringLiteral("orders-panel"), [] { return RecordWindow<TFrmievipro_pan>(&OrdersData::devices, 1); });
    registry.Add(QStringLiteral("orders-panel-location"),
                 [] { return RecordWindow<TFrmievipro_pan>(&OrdersData::devices, 1, "tsLocation"); });
    registry.Add(QStringLiteral("orders-panel-owner"),
                 [] { return RecordWindow<TFrmievipro_pan>(&OrdersData::devices, 1, "tsOwner"); });
    registry.Add(QStringLiteral("orders-panel-connection"),
                 [] { return RecordWindow<TFrmievipro_pan>(&OrdersData::devices, 1, "tsConnection"); });
    registry.Add(QStringLiteral("orders-panel-mounting"),
                 [] { return RecordWindow<TFrmievipro_pan>(&OrdersData::devices, 1, "tsMounting"); });
    registry.Add(QStringLiteral("orders-parameter"), ParameterDialog);
    registry.Add(QStringLiteral("orders-print"), OrderPrint);
}

} // namespace beacon
