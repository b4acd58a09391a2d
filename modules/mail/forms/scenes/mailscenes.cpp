// The scenes of the mail connector windows on a database of their own (embedded Firebird made from
// the shipped schema, with the demo's firm, staff and connectors): the list "POP3 Connectors" and
// the connector dialog on its POP3 and SMTP pages.
#include "shell/scenes/scenes.h"

#include "base/appcontext.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "fbtestdb.h"
#include "modules/mail/forms/connectorforms.h"
#include "modules/mail/records/maildemo.h"
#include "modules/organizations/records/demo.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

#include <QTabWidget>

namespace beacon {

namespace {

// A QObject, so it can be parented to the window and deleted with it.
struct ConnectorData : QObject
{
    // Declared first, so the database file outlives every other member.
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    std::unique_ptr<TZelDBModel> model;
    coretest::TestContext context;
    std::unique_ptr<AppContextScope> scope;
    std::unique_ptr<TQDMconpopList> connectors = NewSQLObject<TQDMconpopList>();

    ConnectorData()
    {
        // The driver is registered before OpenModel asks for it by name.
        RegisterNativeInterbase();
        model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
        // User 7 as administrator, so the dialog's administration checks pass; the same ident is
        // used for the demo rows below.
        context.user = 7;
        context.administrator = true;
        context.connection = model.get();
        context.settings[QStringLiteral("filedir")] = QString();
        // Installs the context; the scope stays alive until this object is destroyed.
        scope = std::make_unique<AppContextScope>(&context);
        model->ExecScriptText(QStringLiteral("INSERT INTO usride (ident, ncknam, realna, sysusr) VALUES (7, 'jana', 'Jana Dvořáková', 0);\n"));
        FillOrganizationDemo(*model, 7);
        FillMailConnectorDemo(*model, 7);
        connectors->SetModel(model.get());
        // Loaded in ident order, so GetConnector(0) is the lowest-ident demo connector.
        connectors->LoadSQL(QStringLiteral("SELECT * FROM conpop WHERE 1=1 ORDER BY ident"));
    }
    ~ConnectorData() override
    {
        // Connectors and then the model are released while the context scope is still installed.
        connectors.reset();
        model.reset();
    }
};

ConnectorData& Attach(QWidget& window)
{
    // QObject deletes its children after the window's own destructor has run, so the data is still
    // there while the window tears down.
    auto* data = new ConnectorData;
    data->setParent(&window);
    return *data;
}

std::unique_ptr<QWidget> ConnectorList()
{
    auto window = std::make_unique<TFrmlconpop>();
    ConnectorData& data = Attach(*window);
    window->resize(800, 260);
    window->SetList(data.connectors.get());
    return window;
}

std::unique_ptr<QWidget> ConnectorDialog(bool smtp)
{
    auto dialog = std::make_unique<TFrmiConpop>();
    ConnectorData& data = Attach(*dialog);
    TQDMconpopItem& connector = *data.connectors->GetConnector(0);
    // Put into edit state before SetItem, as the dialog expects an edited record.
    connector.BeginEdit();
    dialog->resize(580, 540);
    dialog->SetItem(&connector);
    // The SMTP scene differs from the POP3 one only in the selected page.
    if (smtp)
        dialog->PC->setCurrentWidget(dialog->tsSmtp);
    return dialog;
}

} // namespace

void RegisterMailScenes(SceneRegistry& registry)
{
    registry.Add(QStringLiteral("mail-connector-list"), [] { return ConnectorList(); });
    registry.Add(QStringLiteral("mail-connector-pop3"), [] { return ConnectorDialog(false); });
    registry.Add(QStringLiteral("mail-connector-smtp"), [] { return ConnectorDialog(true); });
}

} // namespace beacon
