// The scenes of work reports on a database of their own (embedded Firebird made from the shipped
// schema): three workers, organisations standing for the records the reports are on, and a week
// of reports. The report dialog, the list with the records of its first report, the filter and
// the print.
#include "shell/scenes/scenes.h"

#include "base/appcontext.h"
#include "base/formatsettings.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "fbtestdb.h"
#include "linker/objectlinker.h"
#include "modules/organizations/records/organisations.h"
#include "modules/organizations/records/registration.h"
#include "modules/workreports/forms/workreportforms.h"
#include "modules/workreports/records/workreports.h"
#include "shell/forms/frmreport.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

#include <QLineEdit>

namespace beacon {

namespace {

// Replaces every usride row with three workers, idents 7 to 9. Ident 7 is the user the context
// logs in as. Each worker has a work name (paynaz), a price (paycen) and a unit (payjed).
const char* const kFixture =
    "DELETE FROM usride;\n"
    "INSERT INTO usride (ident, ncknam, realna, sysusr, paynaz, paycen, payjed) VALUES (7, 'jana', 'Jana Dvořáková', 0, 'Montáž', 450, 1);\n"
    "INSERT INTO usride (ident, ncknam, realna, sysusr, paynaz, paycen, payjed) VALUES (8, 'petr', 'Petr Šťastný', 0, 'Servis', 380, 1);\n"
    "INSERT INTO usride (ident, ncknam, realna, sysusr, paynaz, paycen, payjed) VALUES (9, 'eva', 'Eva Růžičková', 0, 'Doprava', 12, 3);\n";

// One report to create: its work name, start as "yyyy-MM-dd HH:mm", quantity, unit price, the
// organisation idents it is on, and the usride idents of its workers.
struct Report {
    const char* name;
    const char* start;
    double hours;
    double price;
    std::vector<int> records;
    std::vector<int> workers;
};

// All data behind one scene. It is a QObject so it can be parented to the scene's window and freed
// with it. The members are built in declaration order: database, model, context, scope and list.
struct WorkReportsData : QObject
{
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    std::unique_ptr<TZelDBModel> model;
    coretest::TestContext context;
    std::unique_ptr<AppContextScope> scope;
    std::unique_ptr<TQDMPaymenList> list = NewSQLObject<TQDMPaymenList>();

    WorkReportsData()
    {
        // The driver is registered before OpenModel asks for "NATIVE-INTERBASE".
        RegisterNativeInterbase();
        RegisterOrganizationClasses();
        // A linker is set only when none exists. It is never restored, because scenes keep it for
        // the process.
        if (!CurrentLinker())
            SetLinker(std::make_unique<TKOBTarvescoLinker>());
        model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
        context.user = 7;
        // The prices right is granted, so price controls and columns show in the scenes.
        context.rightsMask = 1u << WorkReport::PricesRight;
        context.connection = model.get();
        context.appDir = QStringLiteral(BEACON_DATA_DIR "/");
        // The scope is opened only once the context holds the user, rights, connection and data
        // directory.
        scope = std::make_unique<AppContextScope>(&context);
        // The workers exist before any report names them.
        model->ExecScriptText(QString::fromUtf8(kFixture));
        std::vector<int> records;
        // Three organisations are saved one by one. Their idents are kept in creation order for
        // the reports below.
        for (const char* name : {"Strojírny Žďár", "Pekárna U Dvořáků", "Elektro Šťastný"}) {
            auto organisation = NewRecordOn<TQDMeviorgItem>(*model);
            organisation->BeginEdit();
            organisation->ParamByName(QStringLiteral("nazfir"))->SetText(QString::fromUtf8(name));
            organisation->EndEdit();
            SaveInBracket(*model, *organisation);
            records.push_back(organisation->Ident());
        }
        // Four reports, 11 to 14 March 2024. Some are on more than one organisation, and the first
        // has two workers.
        const Report reports[] = {
            {"Oprava lisu č. 3", "2024-03-11 08:00", 4.5, 450, {records[0]}, {7, 8}},
            {"Montáž pece", "2024-03-12 07:30", 8, 450, {records[1], records[0]}, {7}},
            {"Revize rozvaděčů", "2024-03-13 13:00", 2, 380, {records[2]}, {8}},
            {"Servis – společná cesta", "2024-03-14 09:30", 3, 380, {records[0], records[1], records[2]}, {8}},
        };
        for (const Report& r : reports) {
            // Each report starts linked to its organisations as records of the organisation type.
            auto report = NewWorkReport(*model, r.records, Organisation::ObjectType);
            report->FieldByName(QStringLiteral("nazpol"))->SetText(QString::fromUtf8(r.name));
            report->FieldByName(QStringLiteral("jedpol"))->SetAsInteger(1);
            report->FieldByName(QStringLiteral("platod"))->SetAsDateTime(FormatSettings::FromQDateTime(
                QDateTime::fromString(QLatin1String(r.start), QStringLiteral("yyyy-MM-dd HH:mm"))));
            report->FieldByName(QStringLiteral("mnopol"))->SetAsFloat(r.hours);
            report->FieldByName(QStringLiteral("jedcen"))->SetAsFloat(r.price);
            for (int worker : r.workers)
                report->AddWorker(worker);
            // The edit is ended before the report is saved.
            report->EndEdit();
            SaveInBracket(*model, *report);
        }
        list->SetModel(model.get());
        // The list is filled with the March 2024 reports, with 0 as the worker argument.
        LoadWorkReports(*list, 0, QDate(2024, 3, 1), QDate(2024, 3, 31));
    }
    // The list and then the model are freed explicitly, before the scope, context and database
    // members go.
    ~WorkReportsData() override
    {
        list.reset();
        model.reset();
    }
};

// The data lives on the heap as a child of the window, so Qt deletes it when the window is
// destroyed. The reference stays valid for the window's lifetime.
WorkReportsData& Attach(QWidget& window)
{
    auto* data = new WorkReportsData;
    data->setParent(&window);
    return *data;
}

std::unique_ptr<QWidget> ReportDialog()
{
    auto dialog = std::make_unique<TFrmipaymen>();
    WorkReportsData& data = Attach(*dialog);
    // The report at position 1 of the list is put into edit before the dialog gets it.
    TQDMPaymenItem& report = *data.list->ItemAt(1);
    report.BeginEdit();
    dialog->SetItem(&report);
    // An order number typed, before "přidat".
    dialog->eciszak->setText(QStringLiteral("Z2024-015"));
    return dialog;
}

std::unique_ptr<QWidget> ReportList()
{
    auto window = std::make_unique<TFrmlpaymen>();
    WorkReportsData& data = Attach(*window);
    window->resize(900, 520);
    // The list is given first, so RefreshLinks can fill the records grid from the current report.
    window->SetList(data.list.get());
    window->RefreshLinks();
    return window;
}

std::unique_ptr<QWidget> Filter()
{
    auto window = std::make_unique<TFrmChoseUsride>();
    WorkReportsData& data = Attach(*window);
    // Filter settings: worker "8" and the month of March 2024.
    TSQLItemObject* settings = new TSQLItemObject;
    settings->GetFields().AddField(QStringLiteral("prnusr"), zft_string, QStringLiteral("8"));
    settings->GetFields().AddField(QStringLiteral("prn_od"), zft_date)->SetAsDate(FormatSettings::FromQDate(QDate(2024, 3, 1)));
    settings->GetFields().AddField(QStringLiteral("prn_do"), zft_date)->SetAsDate(FormatSettings::FromQDate(QDate(2024, 3, 31)));
    // Holder ties the settings item to the data object, so it is deleted among the window's
    // children, after the window's own destructor.
    struct Holder : QObject
    {
        std::unique_ptr<TSQLItemObject> item;
    };
    auto* holder = new Holder;
    holder->item.reset(settings);
    holder->setParent(&data);
    window->SetItem(settings);
    return window;
}

std::unique_ptr<QWidget> Print()
{
    auto form = std::make_unique<TFormReport>();
    WorkReportsData& data = Attach(*form);
    form->resize(1000, 620);
    // The print is filled from the loaded list before FitToWidth sizes it to the form.
    FillWorkReportPrint(*form, *data.list);
    form->FitToWidth();
    return form;
}

} // namespace

// Registers the four work-report scenes under their names.
void RegisterWorkReportScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("workreports-dialog"), ReportDialog);
    registry.Add(QStringLiteral("workreports-list"), ReportList);
    registry.Add(QStringLiteral("workreports-filter"), Filter);
    registry.Add(QStringLiteral("workreports-print"), Print);
}

} // namespace beacon
