#pragma once
// The object linker.
//
// Table `cfgcls` says per object type which registered classes make its list, its record, its list
// window and its record window. The linker resolves them (a missing row or an unregistered name is
// an AbortError, never a null class) and offers the two operations every window uses: a new record
// of a type shown in its window, and an existing record shown in its window, each with the rights
// checks of the record and an optional save inside one database bracket. A failed save is rolled
// back and reported; it never leaves the bracket open or looks like a success.

#include "linker/classregistry.h"

#include <QString>
#include <memory>

namespace beacon {

class TQDMParametryItem;

// ------------------------------------------------------------------------------------------------
// Table cfgcls

class TQDMCfgclsItem : public TSQLItemObject
{
public:
    QString GetTableName() const override { return QStringLiteral("cfgcls"); }
};

class TQDMCfgclsList : public TSQLListObject
{
public:
    TQDMCfgclsList();
    // "SELECT * FROM cfgcls WHERE 1=1".
    void LoadAll() override;
    // The row whose `typobj` displays as the number, or nullptr.
    TQDMCfgclsItem* FindByObjectType(int type) const;
};

// ------------------------------------------------------------------------------------------------
// The linker

class TKOBLinker
{
public:
    TKOBLinker();
    virtual ~TKOBLinker();
    TKOBLinker(const TKOBLinker&) = delete;
    TKOBLinker& operator=(const TKOBLinker&) = delete;

    // The set-up that follows construction.
    virtual void Create();
    // The registered classes of an object type (AbortError when there are none).
    virtual const TClassRef& GetItemClass(int type) = 0;
    virtual const TClassRef& GetListClass(int type) = 0;
    virtual const TClassRef& GetItemFormClass(int type) = 0;
    virtual const TClassRef& GetListFormClass(int type) = 0;

    // A new record of the type shown in its window; on OK optionally saved in one bracket on the
    // main connection. The record is made in the list (held by it, so it takes the list's table
    // and template) and stays there when it is the result; otherwise it is freed again. None when the user has no
    // create right for the type's group, cancelled, the save failed (rolled back and shown in the
    // parent window) or anything else failed (shown in the error window).
    virtual TQDMParametryItem* NewRecord(TSQLListObject& list, int type, TKOBWindow* parent, bool save);
    // The same without a list: the caller owns the result.
    virtual std::unique_ptr<TQDMParametryItem> NewRecord(int type, TKOBWindow* parent, bool save);
    // Shows the record in the window of its type; OK is disabled without the right ("iscrea" for a
    // new record, "iswrit" for a stored one). On OK with the right and save requested the record
    // is saved in one bracket on its connection; a failed save is rolled back and raised. Returns
    // the window's result, or ModalResult::Abort when OK was reached without the right.
    virtual int EditRecord(TQDMParametryItem& record, TKOBWindow* parent, bool save);

    // A record of the type's item class on the main connection: InitNew, SetNew(true), BeginEdit,
    // object type := type. With a list the record is made in that list and held by it, on the
    // list's connection (a job's list on a connection of its own keeps its records there).
    TQDMParametryItem* NewItemInList(int type, TSQLListObject& list);
    std::unique_ptr<TQDMParametryItem> NewItemInList(int type);
    // Hands the record to a window made by the caller and shows it modally; on OK saves it in one
    // bracket on the main connection. A failed save is rolled back, shown in a message box and
    // answered with ModalResult::Abort.
    int ShowItemForm(TQDMParametryItem& record, TKOBItemWindow& window);

    // The error window in its non-critical mode. The shell sets it; unset, the message goes to the
    // message box of the user-interface services.
    std::function<void(const QString& message)> ErrorWindow;

protected:
    // A record of the class (made with no owner); AbortError when it is not a parameter-driven
    // record class.
    std::unique_ptr<TQDMParametryItem> MakeRecord(const TClassRef& itemClass, int type);
    std::unique_ptr<TKOBItemWindow> MakeItemWindow(const TClassRef& formClass, TKOBWindow* parent, int type);
    // NewRecord; with a list the record is made in it (and freed from it again when nothing comes
    // of it), without one it is handed over in owned.
    TQDMParametryItem* NewRecordImpl(int type, TKOBWindow* parent, bool save, TSQLListObject* list,
                                     std::unique_ptr<TQDMParametryItem>& owned);
    void ShowParentError(TKOBWindow* parent, const QString& message);
    void ShowErrorWindow(const QString& message);
};

// Looks the classes up through `cfgcls` and the registry.
class TKOBSimpleLinker : public TKOBLinker
{
public:
    const TClassRef& GetItemClass(int type) override;
    const TClassRef& GetListClass(int type) override;
    const TClassRef& GetItemFormClass(int type) override;
    const TClassRef& GetListFormClass(int type) override;

    // The `cfgcls` rows: the global object's cached list when the process runs one, otherwise a
    // list of the linker's own loaded once on the main connection.
    virtual TQDMCfgclsList& GetClassConfig();
    // Drops the linker's own rows so the next look-up reads them again.
    void RefreshClassConfig() { m_ownConfig.reset(); }

private:
    const TClassRef& Resolve(int type, const char* column, TClassKind kind);

    std::unique_ptr<TQDMCfgclsList> m_ownConfig;
};

// The client's linker.
class TKOBTarvescoLinker : public TKOBSimpleLinker
{
};

// The process-wide linker (the main window creates it before anything else); AbortError when none
// is set.
TKOBLinker& Linker();
TKOBLinker* CurrentLinker();
// Sets the linker (nullptr drops it) and returns the previous one.
std::unique_ptr<TKOBLinker> SetLinker(std::unique_ptr<TKOBLinker> linker);

} // namespace beacon
