/*
 * Implements the administrator's list of filter definitions and its record dialog. The list adds
 * or edits a definition by putting it in edit state and showing TFrmiParfil on it. The dialog
 * binds its editors to the definition's fields and keeps a category of its own, which starts as
 * the definition's object type; choosing a category refills the parameter combo with that
 * category's parameters. After the modal run the dialog is unbound. On OK the list saves the
 * definition in a bracket on the list's connection; a failed save or a cancel frees a new
 * definition, and a failed save reloads a changed one.
 */
#include "shell/forms/filterdefinitions.h"

#include "base/errors.h"
#include "db/dbmodel.h"
#include "definitions/codelists.h"
#include "definitions/paramdefinitions.h"
#include "definitions/savedqueries.h"
#include "global/sharedlists.h"
#include "records/listcache.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/eventgrid.h"
#include "shell/controls/pelcombo.h"
#include "shell/forms/filterdialogs.h"

#include <QFontDatabase>
#include <QPushButton>
#include <QFormLayout>

namespace beacon {

namespace {

// Name of the dialog's own category field in m_category; also the name RoundedIntegerOrZero reads
// it by.
const QString kCategory = QStringLiteral("aplikace");

} // namespace

// --- TFrmiParfil -----------------------------------------------------------------------------------

TFrmiParfil::TFrmiParfil(QWidget* parent)
    : TFrmItemButtons(QStringLiteral("FrmiParfil"), QSize(560, 420), parent)
    , etypobj(new TPelComboBox(pDesktop))
    , eAplikace(new TPelComboBox(pDesktop))
    , esyspar(new TPelComboBox(pDesktop))
    , enazpar(new TTvEdit(pDesktop))
    , evaltyp(new TPelComboBox(pDesktop))
    , eInsele(new TTvMemoEdit(pDesktop))
    , evalsel(new TTvMemoEdit(pDesktop))
{
    setWindowTitle(QStringLiteral("Definice filtru"));
    // The category field is created once here with 0; SetItem and the category combo only change
    // its value afterwards.
    m_category.AddField(kCategory, zft_integer)->SetAsInteger(0);
    const auto name = [](QWidget* widget, const char* objectName) { widget->setObjectName(QString::fromLatin1(objectName)); };
    name(etypobj, "etypobj");
    name(eAplikace, "eAplikace");
    name(esyspar, "esyspar");
    name(enazpar, "enazpar");
    name(evaltyp, "evaltyp");
    name(eInsele, "eInsele");
    name(evalsel, "evalsel");
    // SQL in a fixed-pitch font; the memos follow their fields, which choosing a parameter fills.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    eInsele->setFont(fixed);
    evalsel->setFont(fixed);
    bUp->hide();
    bDown->hide();
    // Only the category combo has a change handler, so changing the object type in etypobj leaves
    // the category and the offered parameters as they are.
    eAplikace->OnChangeItem = [this] { ApplicationChanged(); };
    auto* form = new QFormLayout(pDesktop);
    form->setContentsMargins(10, 10, 10, 6);
    form->addRow(QStringLiteral("Agenda:"), etypobj);
    form->addRow(QStringLiteral("Kategorie:"), eAplikace);
    form->addRow(QStringLiteral("Parametr:"), esyspar);
    form->addRow(QStringLiteral("Název parametru:"), enazpar);
    form->addRow(QStringLiteral("Typ:"), evaltyp);
    form->addRow(QStringLiteral("Select:"), eInsele);
    form->addRow(QStringLiteral("Hodnoty:"), evalsel);
}

TFrmiParfil::~TFrmiParfil() = default;

TQDMparfilItem* TFrmiParfil::Definition() const
{
    // SetItem refuses every item that is not a TQDMparfilItem, so the cast holds; null while no
    // item is set.
    return static_cast<TQDMparfilItem*>(Item());
}

TListCache& TFrmiParfil::Lists()
{
    // With no definition the connection handed to ClientOrOwnLists is null; m_ownLists is the
    // storage it may use for a cache of its own.
    return ClientOrOwnLists(m_ownLists, Definition() ? Definition()->Connection() : nullptr);
}

void TFrmiParfil::SetItem(TSQLItemObject* item)
{
    // Null is accepted and unbinds every editor; any other item type is a programming error and
    // throws before the base dialog is touched.
    if (item && !dynamic_cast<TQDMparfilItem*>(item))
        throw std::logic_error("the filter definition dialog edits filter definitions");
    TFrmItemButtons::SetItem(item);
    TQDMparfilItem* definition = Definition();
    // Without a definition every field below is null, so each editor is bound to nothing.
    const auto field = [definition](const char* column) {
        return definition ? definition->FieldByName(QString::fromLatin1(column)) : nullptr;
    };
    // Code lists are fetched only with a definition; otherwise the object types and value kinds
    // stay null.
    TQDMCislstList* codeLists = definition ? &GetCodeLists(Lists()) : nullptr;
    TSQLListObject* types = codeLists ? codeLists->GetValues(CodeList::ObjectTypes) : nullptr;
    etypobj->Bind(types, QStringLiteral("ciscap"), QStringLiteral("cisval"), field("typobj"));
    // The category takes the definition's typobj before eAplikace is bound to the category field,
    // so the combo starts on the definition's own object type.
    m_category.FindField(kCategory)->SetAsInteger(definition ? RoundedIntegerOrZero(*definition, QStringLiteral("typobj")) : 0);
    eAplikace->Bind(types, QStringLiteral("ciscap"), QStringLiteral("cisval"), m_category.FindField(kCategory));
    evaltyp->Bind(codeLists ? codeLists->GetValues(CodeList::FilterValueKinds) : nullptr, QStringLiteral("ciscap"),
             QStringLiteral("cisval"), field("valtyp"));
    enazpar->SetField(field("nazpar"));
    eInsele->SetField(field("insele"));
    evalsel->SetField(field("valsel"));
    // Runs on every SetItem, also on unbinding, so the parameter combo matches the starting
    // category.
    ApplicationChanged();
}

void TFrmiParfil::ApplicationChanged()
{
    TQDMparfilItem* definition = Definition();
    TQDMsysparList* parameters = nullptr;
    if (definition) {
        // If loading the parameters fails inside RunShowingError, parameters stays null and the
        // combo is bound to no list.
        RunShowingError([&] {
            parameters = GetApplications(Lists()).GetDefinitions(RoundedIntegerOrZero(m_category, kCategory));
        });
    }
    // The combo lets go of the previous category's list before Bind gives it the new one.
    esyspar->SetListSource(nullptr);
    esyspar->Bind(parameters, QStringLiteral("cappar"), QStringLiteral("ident"),
             definition ? definition->FieldByName(QStringLiteral("syspar")) : nullptr);
}

// --- TFrmLParfil -----------------------------------------------------------------------------------

TFrmLParfil::TFrmLParfil(QWidget* parent) : TFrmListObject(QStringLiteral("FrmLParfil"), QSize(470, 326), parent)
{
    setWindowTitle(QStringLiteral("Definice filtrů"));
    // Only Add needs connecting; actEditExecute overrides the base list's handler.
    connect(actAdd, &QAction::triggered, this, &TFrmLParfil::actAddExecute);
}

TFrmLParfil::~TFrmLParfil() = default;

TListCache& TFrmLParfil::Lists()
{
    return ClientOrOwnLists(m_ownLists, List() ? List()->Connection() : nullptr);
}

void TFrmLParfil::InitList()
{
    // The agenda column keeps a fixed width of 200; the name column takes the remaining space.
    AddColumn(QStringLiteral("typobj"), QStringLiteral("agenda"), zft_string, 200, wsFixed);
    AddColumn(QStringLiteral("nazpar"), QStringLiteral("název"), zft_string, 100, wsSpace);
}

QString TFrmLParfil::GetCellText(const QString& fieldName, const TZelField* field, TSQLItemObject& item)
{
    // Only the object-type column is translated, from its stored number to the caption in the
    // object-type code list; every other column uses the base text.
    if (fieldName != QLatin1String("typobj"))
        return TFrmListObject::GetCellText(fieldName, field, item);
    return GetCodeLists(Lists()).FindValueCaption(CodeList::ObjectTypes, RoundedIntegerOrZero(field));
}

void TFrmLParfil::actAddExecute()
{
    // Without a list there is nothing to create the definition in.
    if (!List())
        return;
    // The new definition belongs to the list from here on; EditDefinition frees it again when it
    // is not saved.
    auto* definition = static_cast<TQDMparfilItem*>(List()->NewItem());
    // Marked new, given its defaults and put in edit state before the dialog binds to it, the
    // state actEditExecute gives an existing definition.
    definition->SetNew(true);
    definition->InitNew();
    definition->BeginEdit();
    EditDefinition(*definition, true);
}

void TFrmLParfil::actEditExecute()
{
    // An empty grid or a row that is not a definition gives null, and then nothing happens.
    auto* definition = dynamic_cast<TQDMparfilItem*>(ItemOfRow(GrdMain->ActiveRow()));
    if (!definition)
        return;
    definition->BeginEdit();
    EditDefinition(*definition, false);
}

void TFrmLParfil::EditDefinition(TQDMparfilItem& definition, bool isNew)
{
    TFrmiParfil dialog;
    dialog.SetItem(&definition);
    const TModalResult result = ExecModal(dialog, this);
    // Unbound while the dialog still exists and before the definition may be freed below, so no
    // editor stays bound to a freed item.
    dialog.SetItem(nullptr);
    if (result == TModalResult::Ok) {
        try {
            // Thrown inside the try, but a logic_error is no AbortError, so it leaves this method
            // without the rollback below.
            if (!List()->Connection())
                throw std::logic_error("filter definitions are stored on the list's connection");
            SaveInBracket(*List()->Connection(), definition);
        } catch (const AbortError& e) {
            ShowError(e.message());
            // Rollback: a new definition leaves the list, a changed one reloads the stored values
            // by its Ident.
            if (isNew)
                List()->FreeItem(&definition);
            else
                definition.LoadById(definition.Ident());
        }
    } else if (isNew) {
        // A cancel frees only a new definition; an existing one is left with what the dialog wrote
        // into it.
        List()->FreeItem(&definition);
    }
    // Redraws on every path, after the list may have gained or lost a definition.
    RefreshRows();
}

} // namespace beacon
