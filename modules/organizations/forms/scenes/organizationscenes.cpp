// The scenes of the organisation and correspondence windows on a database of their own (embedded
// Firebird made from the shipped schema, filled with the demo's firms, people and letters): the
// organisation list, the organisation dialog on its main, contacts, pictures and correspondence
// pages, the short dialog "Firma", the contact dialog, the letter window for an e-mail to send and
// for a received one, the list "Pošta", and the first page of both prints.
#include "shell/scenes/scenes.h"

#include "base/appcontext.h"
#include "db/connectiontypes.h"
#include "db/dbmodel.h"
#include "db/firebird/firebirdmodel.h"
#include "fbtestdb.h"
#include "linker/objectlinker.h"
#include "modules/mail/forms/connectorforms.h"
#include "modules/organizations/forms/correspondenceforms.h"
#include "modules/organizations/forms/organisationforms.h"
#include "modules/organizations/forms/organisationprints.h"
#include "modules/organizations/records/contacts.h"
#include "modules/organizations/records/correspondence.h"
#include "modules/organizations/records/demo.h"
#include "modules/organizations/records/organisations.h"
#include "modules/organizations/records/registration.h"
#include "shell/forms/frmreport.h"
#include "testing/schemadatabase.h"
#include "testing/testcontext.h"

#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

namespace beacon {

namespace {

// The database with the demo rows, the context of user 7 and the loaded lists; freed with the
// window they belong to (after it, as its last child).
struct DemoData : QObject
{
    // Declared first, so it is built before the model opened on its path and destroyed after
    // everything else.
    fbtest::TestDatabase db{coretest::SchemaTemplate()};
    // Holds the copied report templates under "ar/"; appDir points here, so templates load only
    // while this object lives.
    QTemporaryDir folder;
    std::unique_ptr<TZelDBModel> model;
    coretest::TestContext context;
    // Declared after context, so the scope that installs it is destroyed before the context it
    // points at.
    std::unique_ptr<AppContextScope> scope;
    std::unique_ptr<TQDMeviorgList> organisations = NewSQLObject<TQDMeviorgList>();
    std::unique_ptr<TQDMeviposList> letters = NewSQLObject<TQDMeviposList>();

    DemoData()
    {
        // The driver is registered before OpenModel, which finds it by the name
        // "NATIVE-INTERBASE".
        RegisterNativeInterbase();
        RegisterOrganizationClasses();
        RegisterOrganizationForms();
        model = OpenModel(QStringLiteral("NATIVE-INTERBASE"), db.path(), QString(), QString());
        context.user = 7;
        context.administrator = true;
        context.connection = model.get();
        context.settings[QStringLiteral("filedir")] = QString();
        QDir().mkpath(folder.filePath(QStringLiteral("ar")));
        for (const char* name : {"obalka_podlouhla.ar", "organizace.ar"})
            QFile::copy(QStringLiteral(BEACON_REPORT_TEMPLATES_DIR "/") + QLatin1String(name),
                        folder.filePath(QStringLiteral("ar/")) + QLatin1String(name));
        // The trailing slash matters: LoadTemplate is given only a file name, and the copies sit
        // under "ar/" in this folder.
        context.appDir = folder.path() + u'/';
        scope = std::make_unique<AppContextScope>(&context);
        // Keeps a linker that an earlier scene installed and adds one only when none is set.
        if (!CurrentLinker())
            SetLinker(std::make_unique<TKOBTarvescoLinker>());
        // Adds user 7, the same id that is set on the context and passed to FillOrganizationDemo.
        model->ExecScriptText(QStringLiteral(
            "INSERT INTO usride (ident, ncknam, realna, sysusr, vocati, signat) VALUES (7, 'jana', 'Jana Dvořáková', 0,"
            " 'Dobrý den,', 'S pozdravem\r\nJana Dvořáková');\n"));
        FillOrganizationDemo(*model, 7);
        organisations->SetModel(model.get());
        organisations->LoadSQL(QStringLiteral("SELECT * FROM eviorg WHERE 1=1 ORDER BY ident"));
        letters->SetModel(model.get());
        letters->LoadSQL(QStringLiteral("SELECT * FROM evipos WHERE 1=1 ORDER BY ident"));
        // Reports take the own firm from the first loaded organisation in ident order. The lambda
        // captures this, so the destructor clears it before the lists go.
        TFormReport::SetOwnOrganisationSource([this] { return organisations->GetOrganisation(0); });
    }
    ~DemoData() override
    {
        // Clearing comes first because the source reads organisations. Then letters, organisations
        // and the model are freed in that order, before the database member.
        TFormReport::SetOwnOrganisationSource({});
        letters.reset();
        organisations.reset();
        model.reset();
    }

    // The first organisation that is not the own firm.
    TQDMeviorgItem& Partner() { return *organisations->GetOrganisation(1); }
    // The first letter whose label is the one given.
    TQDMeviposItem* Letter(int stitek)
    {
        // Returns the first letter whose stitek matches. When none matches, it falls back to the
        // first letter, so a scene always gets a letter.
        for (int i = 0; i < letters->Count(); ++i) {
            TQDMeviposItem* letter = letters->GetLetter(i);
            if (letter->IntParam(QStringLiteral("stitek")) == stitek)
                return letter;
        }
        return letters->GetLetter(0);
    }
};

DemoData& Attach(QWidget& window)
{
    auto* data = new DemoData;
    // The window takes ownership; callers keep only the reference.
    data->setParent(&window);
    return *data;
}

std::unique_ptr<QWidget> OrganisationList()
{
    auto window = std::make_unique<TFrmleviorg>();
    DemoData& data = Attach(*window);
    window->resize(900, 320);
    window->SetList(data.organisations.get());
    window->GrdMain->SetActiveRow(2);
    return window;
}

std::unique_ptr<QWidget> OrganisationDialog(QWidget* (*page)(TFrmieviorg&))
{
    auto dialog = std::make_unique<TFrmieviorg_files>();
    DemoData& data = Attach(*dialog);
    TQDMeviorgItem& partner = data.Partner();
    // Every dialog scene calls BeginEdit before SetItem, the same order the tests use.
    partner.BeginEdit();
    dialog->resize(700, 480);
    dialog->SetItem(&partner);
    // The page callback picks the current tab, so one function serves four scenes.
    dialog->PC->setCurrentWidget(page(*dialog));
    return dialog;
}

std::unique_ptr<QWidget> ShortDialog()
{
    auto dialog = std::make_unique<TFrmiEviorg_basic>();
    DemoData& data = Attach(*dialog);
    // The new row gets the model, the new flag and InitNew before its name is set. Nothing here
    // saves it.
    auto* made = static_cast<TQDMeviorgItem*>(data.organisations->NewItem());
    made->SetModel(data.model.get());
    made->SetNew(true);
    made->InitNew();
    made->BeginEdit();
    made->ParamByName(QStringLiteral("nazfir"))->SetText(QStringLiteral("Zahradnictví Růžička"));
    dialog->resize(460, 200);
    dialog->SetItem(made);
    return dialog;
}

std::unique_ptr<QWidget> ContactDialog()
{
    auto dialog = std::make_unique<TFrmiEvikon>();
    DemoData& data = Attach(*dialog);
    // Takes the partner's first contact, so the demo fill must give it at least one.
    TQDMParametryItem& contact = *data.Partner().GetContacts().GetContact(0);
    contact.BeginEdit();
    dialog->resize(480, 400);
    dialog->SetItem(&contact);
    return dialog;
}

std::unique_ptr<QWidget> LetterDialog(int stitek)
{
    auto dialog = std::make_unique<TFrmiEvipos>();
    DemoData& data = Attach(*dialog);
    TQDMeviposItem* letter = data.Letter(stitek);
    letter->BeginEdit();
    dialog->resize(660, 540);
    dialog->SetItem(letter);
    return dialog;
}

std::unique_ptr<QWidget> LetterList()
{
    auto window = std::make_unique<TFrmlevipos>();
    DemoData& data = Attach(*window);
    window->resize(900, 320);
    window->SetList(data.letters.get());
    return window;
}

std::unique_ptr<QWidget> Print(std::unique_ptr<TFormReport> (*print)(TQDMeviorgItem&))
{
    // The data is parented after print runs, because the report does not exist before; the report
    // then owns it like the windows above.
    auto* holder = new DemoData;
    std::unique_ptr<TFormReport> report = print(holder->Partner());
    holder->setParent(report.get());
    report->resize(900, 640);
    // Called after resize, so the fit uses the 900-pixel width.
    report->FitToWidth();
    return report;
}

} // namespace

void RegisterOrganizationScenes(SceneRegistry& registry)
{
    // Each scene builds a fresh window with its own DemoData, so no two scenes share a database.
    registry.Add(QStringLiteral("organizations-list"), [] { return OrganisationList(); });
    registry.Add(QStringLiteral("organizations-dialog-main"),
                 [] { return OrganisationDialog([](TFrmieviorg& d) { return d.tsMain; }); });
    registry.Add(QStringLiteral("organizations-dialog-contacts"),
                 [] { return OrganisationDialog([](TFrmieviorg& d) { return d.tsKontakty; }); });
    registry.Add(QStringLiteral("organizations-dialog-pictures"),
                 [] { return OrganisationDialog([](TFrmieviorg& d) { return d.tsGrafika; }); });
    registry.Add(QStringLiteral("organizations-dialog-correspondence"),
                 [] { return OrganisationDialog([](TFrmieviorg& d) { return d.tsKorespondence; }); });
    registry.Add(QStringLiteral("organizations-short-dialog"), [] { return ShortDialog(); });
    registry.Add(QStringLiteral("organizations-contact"), [] { return ContactDialog(); });
    registry.Add(QStringLiteral("correspondence-to-send"), [] { return LetterDialog(Correspondence::LabelToSend); });
    registry.Add(QStringLiteral("correspondence-received"), [] { return LetterDialog(Correspondence::LabelNone); });
    registry.Add(QStringLiteral("correspondence-sent"), [] { return LetterDialog(Correspondence::LabelHandled); });
    registry.Add(QStringLiteral("correspondence-list"), [] { return LetterList(); });
    registry.Add(QStringLiteral("organizations-print-envelope"), [] { return Print(&PrintLongEnvelope); });
    registry.Add(QStringLiteral("organizations-print-contact-sheet"), [] { return Print(&PrintContactSheet); });
}

} // namespace beacon
