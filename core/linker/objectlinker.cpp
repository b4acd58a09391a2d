/*
 * Makes and edits records through the object linker. The NewRecord paths make the record class
 * resolved for an object type and set it up on a database connection. They then show its record
 * window modally and, on OK, optionally save it, turning AbortErrors into messages and a null
 * result. EditRecord gates the window's OK on the record's create or write right. TKOBSimpleLinker
 * resolves each class from the cfgcls row whose typobj is the object type. SetLinker installs the
 * process-wide linker that Linker and CurrentLinker return.
 */
#include "linker/objectlinker.h"

#include "base/appcontext.h"
#include "base/uiservices.h"
#include "db/dbmodel.h"
#include "global/clientglobal.h"
#include "paramrecords/paramrecord.h"

#include <stdexcept>

namespace beacon {

namespace {

const QString kNoCreateRight = QStringLiteral("Nemáte oprávnění pro vkládání nových záznamů");
const QString kNoWriteRight = QStringLiteral("Nemáte dostatečná oprávnění pro zápis údajů");

std::unique_ptr<TKOBLinker>& LinkerSlot()
{
    static std::unique_ptr<TKOBLinker> linker;
    return linker;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Table cfgcls

TQDMCfgclsList::TQDMCfgclsList()
{
    SetTableName(QStringLiteral("cfgcls"));
    SetItemClass<TQDMCfgclsItem>();
}

void TQDMCfgclsList::LoadAll()
{
    LoadSQL(QStringLiteral("SELECT * FROM cfgcls WHERE 1=1"));
}

TQDMCfgclsItem* TQDMCfgclsList::FindByObjectType(int type) const
{
    // The type is compared as text, so type 300 looks for the typobj value "300".
    return static_cast<TQDMCfgclsItem*>(FindByFieldValue(QStringLiteral("typobj"), QString::number(type)));
}

// ------------------------------------------------------------------------------------------------
// The linker

TKOBLinker::TKOBLinker() = default;
TKOBLinker::~TKOBLinker() = default;

void TKOBLinker::Create() {}

std::unique_ptr<TQDMParametryItem> TKOBLinker::MakeRecord(const TClassRef& itemClass, int type)
{
    if (itemClass.Kind != TClassKind::Record || !itemClass.NewObject)
        throw AbortError(QStringLiteral("Třída %1 typu objektu %2 není třída záznamu").arg(itemClass.Name).arg(type));
    // The object is built without an owner. If the cast below fails, the unique_ptr destroys it as
    // the AbortError unwinds.
    std::unique_ptr<TSQLObject> object = itemClass.NewObject(nullptr);
    auto* record = dynamic_cast<TQDMParametryItem*>(object.get());
    if (!record)
        throw AbortError(QStringLiteral("Třída %1 typu objektu %2 není třída záznamu").arg(itemClass.Name).arg(type));
    // Ownership moves to the returned pointer only after the cast has succeeded, so the object is
    // never freed twice.
    object.release();
    return std::unique_ptr<TQDMParametryItem>(record);
}

std::unique_ptr<TKOBItemWindow> TKOBLinker::MakeItemWindow(const TClassRef& formClass, TKOBWindow* parent, int type)
{
    if (formClass.Kind != TClassKind::ItemWindow || !formClass.NewWindow)
        throw AbortError(QStringLiteral("Třída %1 typu objektu %2 není okno záznamu").arg(formClass.Name).arg(type));
    std::unique_ptr<TKOBWindow> window = formClass.NewWindow(parent);
    auto* itemWindow = dynamic_cast<TKOBItemWindow*>(window.get());
    if (!itemWindow)
        throw AbortError(QStringLiteral("Třída %1 typu objektu %2 není okno záznamu").arg(formClass.Name).arg(type));
    window.release();
    return std::unique_ptr<TKOBItemWindow>(itemWindow);
}

// The parent window's own error box when there is one, otherwise the process-wide message.
void TKOBLinker::ShowParentError(TKOBWindow* parent, const QString& message)
{
    if (parent)
        parent->ShowError(message);
    else
        Ui().ShowMessage(message);
}

void TKOBLinker::ShowErrorWindow(const QString& message)
{
    if (ErrorWindow)
        ErrorWindow(message);
    else
        Ui().ShowMessage(message);
}

TQDMParametryItem* TKOBLinker::NewRecordImpl(int type, TKOBWindow* parent, bool save, TSQLListObject* list,
                                             std::unique_ptr<TQDMParametryItem>& owned)
{
    TQDMParametryItem* record = nullptr;
    // Whatever does not end in a record discards it again (from the list it was made for).
    auto discard = [&]() -> TQDMParametryItem* {
        if (list && record)
            list->FreeItem(record);
        owned.reset();
        return nullptr;
    };
    try {
        owned = MakeRecord(GetItemClass(type), type);
        record = owned.get();
        // From here the list owns the record and owned is empty, which is why discard must go
        // through the list.
        if (list)
            list->AdoptItem(std::move(owned));
        TZelDBModel& connection = App().GetConnection();
        record->SetModel(&connection);
        record->InitNew();
        // False means the user may not create this type: the record is discarded before any window
        // opens.
        if (!record->BeginEditAsNew()) {
            discard();
            ShowParentError(parent, kNoCreateRight);
            return nullptr;
        }
        record->SetNew(true);
        record->SetObjectType(type);

        std::unique_ptr<TKOBItemWindow> window = MakeItemWindow(GetItemFormClass(type), parent, type);
        window->SetItem(record);
        const int result = window->ShowModal();
        // The window's controls are bound to the record: they go before the record may.
        window.reset();
        // Cancel, None and Abort all discard the new record, so only an OK can return one.
        if (result != ModalResult::Ok)
            return discard();
        if (save) {
            try {
                SaveInBracket(connection, *record);
            } catch (const AbortError& e) {
                discard();
                ShowParentError(parent, e.message());
                return nullptr;
            }
        }
        return record;
    } catch (const AbortError& e) {
        discard();
        ShowErrorWindow(e.message());
        return nullptr;
    }
}

TQDMParametryItem* TKOBLinker::NewRecord(TSQLListObject& list, int type, TKOBWindow* parent, bool save)
{
    std::unique_ptr<TQDMParametryItem> owned;
    // The list owns the returned record; owned stays empty because AdoptItem took it.
    return NewRecordImpl(type, parent, save, &list, owned);
}

std::unique_ptr<TQDMParametryItem> TKOBLinker::NewRecord(int type, TKOBWindow* parent, bool save)
{
    std::unique_ptr<TQDMParametryItem> owned;
    // The return value equals owned.get(), so the owner is returned instead, null on every
    // failure.
    NewRecordImpl(type, parent, save, nullptr, owned);
    return owned;
}

int TKOBLinker::EditRecord(TQDMParametryItem& record, TKOBWindow* parent, bool save)
{
    record.BeginEdit();
    record.SetModified(false);
    // A new record needs the "iscrea" right, an existing one "iswrit".
    const QString right = record.IsNew() ? QStringLiteral("iscrea") : QStringLiteral("iswrit");
    const bool allowed = record.HasRight(right);
    std::unique_ptr<TKOBItemWindow> window =
        MakeItemWindow(GetItemFormClass(record.ObjectType()), parent, record.ObjectType());
    window->SetItem(&record);
    if (!allowed)
        window->SetOkEnabled(false);
    const int result = window->ShowModal();
    if (result != ModalResult::Ok)
        return result;
    // Disabling OK may not stop the window returning Ok. The missing right then yields Abort, and
    // nothing is saved.
    if (!allowed) {
        window->ShowError(kNoWriteRight);
        return ModalResult::Abort;
    }
    if (save) {
        // Here AbortErrors, from this check or from SaveInBracket, go to the caller instead of
        // being shown.
        if (!record.Connection())
            throw AbortError(QStringLiteral("Záznam nemá spojení s databází"));
        SaveInBracket(*record.Connection(), record);
    }
    return result;
}

namespace {

// `connection`: the list's that the record joins (nullptr: the main connection). A record in a
// list of a job's own connection is saved in that connection's transaction, on the job's thread.
void PrepareNewItem(TQDMParametryItem& record, int type, TZelDBModel* connection = nullptr)
{
    // Unlike NewRecordImpl, this runs BeginEdit rather than BeginEditAsNew, so no create right is
    // checked and no window is shown.
    record.SetModel(connection ? connection : &App().GetConnection());
    record.InitNew();
    record.SetNew(true);
    record.BeginEdit();
    record.SetObjectType(type);
}

} // namespace

TQDMParametryItem* TKOBLinker::NewItemInList(int type, TSQLListObject& list)
{
    // The list adopts the record first, so that a failure while preparing it can free it through
    // the list before rethrowing.
    auto* record = static_cast<TQDMParametryItem*>(list.AdoptItem(MakeRecord(GetItemClass(type), type)));
    try {
        PrepareNewItem(*record, type, list.Connection());
    } catch (...) {
        list.FreeItem(record);
        throw;
    }
    return record;
}

std::unique_ptr<TQDMParametryItem> TKOBLinker::NewItemInList(int type)
{
    std::unique_ptr<TQDMParametryItem> record = MakeRecord(GetItemClass(type), type);
    // With no list the record joins the main connection, and the caller owns it.
    PrepareNewItem(*record, type);
    return record;
}

int TKOBLinker::ShowItemForm(TQDMParametryItem& record, TKOBItemWindow& window)
{
    window.SetItem(&record);
    const int result = window.ShowModal();
    if (result != ModalResult::Ok)
        return result;
    try {
        // Saves in the main connection whatever connection the record was set up on. A failure
        // becomes a message and Abort.
        SaveInBracket(App().GetConnection(), record);
    } catch (const AbortError& e) {
        Ui().ShowMessage(e.message());
        return ModalResult::Abort;
    }
    return result;
}

// ------------------------------------------------------------------------------------------------
// The simple linker

TQDMCfgclsList& TKOBSimpleLinker::GetClassConfig()
{
    // Under the global object the configuration is its cached "cfgcls" list, built and loaded on
    // first use. Otherwise the linker loads its own copy once on the main connection and keeps it.
    if (auto* global = dynamic_cast<TLNVGlobal*>(CurrentAppContext())) {
        return static_cast<TQDMCfgclsList&>(global->CachedList(
            QStringLiteral("cfgcls"), [] { return NewSQLObject<TQDMCfgclsList>(); },
            [](TSQLListObject& list) { list.LoadAll(); }));
    }
    if (!m_ownConfig) {
        auto list = NewSQLObject<TQDMCfgclsList>();
        list->SetModel(&App().GetConnection());
        list->LoadAll();
        m_ownConfig = std::move(list);
    }
    return *m_ownConfig;
}

const TClassRef& TKOBSimpleLinker::Resolve(int type, const char* column, TClassKind kind)
{
    TQDMCfgclsItem* row = GetClassConfig().FindByObjectType(type);
    if (!row)
        throw AbortError(QStringLiteral("Nelze najít třídu %1").arg(type));
    // A missing column and a blank value both end in the same "cannot find" error.
    const TZelField* field = row->FieldByName(QLatin1String(column));
    const QString name = field ? field->GetText().trimmed() : QString();
    if (name.isEmpty())
        throw AbortError(QStringLiteral("Nelze najít třídu %1 (%2)").arg(type).arg(QLatin1String(column)));
    // Example: a row with typobj 300 whose objitm reads " TQDMEviparItem " is trimmed and found
    // case-insensitively. It passes only if that class was registered as a record.
    const TClassRef* ref = TMyClasses::Instance().FindClass(name);
    if (!ref)
        throw AbortError(QStringLiteral("Třída %1 typu objektu %2 není registrována").arg(name).arg(type));
    // Guards against a configuration naming, say, a window class in the objitm column.
    if (ref->Kind != kind)
        throw AbortError(QStringLiteral("Třída %1 typu objektu %2 je jiného druhu (%3)").arg(name).arg(type).arg(QLatin1String(column)));
    return *ref;
}

const TClassRef& TKOBSimpleLinker::GetItemClass(int type)
{
    return Resolve(type, "objitm", TClassKind::Record);
}

const TClassRef& TKOBSimpleLinker::GetListClass(int type)
{
    return Resolve(type, "objlst", TClassKind::List);
}

const TClassRef& TKOBSimpleLinker::GetItemFormClass(int type)
{
    return Resolve(type, "frmitm", TClassKind::ItemWindow);
}

const TClassRef& TKOBSimpleLinker::GetListFormClass(int type)
{
    return Resolve(type, "frmlst", TClassKind::ListWindow);
}

// ------------------------------------------------------------------------------------------------
// The process-wide linker

TKOBLinker* CurrentLinker()
{
    // Null until SetLinker has installed a linker, and again after SetLinker(nullptr).
    return LinkerSlot().get();
}

TKOBLinker& Linker()
{
    // A missing linker is a start-up mistake, so it is a logic_error instead of an AbortError
    // shown to the user.
    if (!LinkerSlot())
        throw std::logic_error("the object linker has not been created");
    return *LinkerSlot();
}

std::unique_ptr<TKOBLinker> SetLinker(std::unique_ptr<TKOBLinker> linker)
{
    // Create runs before installation, so a Create that throws leaves the previous linker in
    // place.
    if (linker)
        linker->Create();
    // The slot takes the new linker and the caller gets back the previous one, or null.
    std::swap(linker, LinkerSlot());
    return linker;
}

} // namespace beacon
