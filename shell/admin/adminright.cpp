/*
 * Checks the administration right when an action runs, and gives administration record dialogs an
 * OK that validates and stores at once. Both checks need a current context, a positive user ident
 * and the right: RequireAdministration shows the refusal and returns false, while
 * CheckAdministration throws AbortError. TFrmAdminItem routes OK to OkClicked, which commits the
 * bound controls and validates; StoreItem then runs CheckStore, ends the edit and saves, resuming
 * the edit if the save throws.
 */
#include "shell/admin/adminright.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "base/uiservices.h"
#include "definitions/codelists.h"
#include "global/clientglobal.h"
#include "records/recordbase.h"
#include "shell/controls/boundcontrols.h"

#include <QPushButton>

namespace beacon {

const QString kAdministrationOnly = QStringLiteral("Tato akce je vyhrazena správci.");

bool RequireAdministration()
{
    AppContext* context = CurrentAppContext();
    if (context && context->CurrentUserIdent() > 0 && context->HasRight(kAdministrationRight))
        return true;
    Ui().ShowMessage(kAdministrationOnly);
    return false;
}

void CheckAdministration()
{
    AppContext* context = CurrentAppContext();
    if (!context || context->CurrentUserIdent() <= 0 || !context->HasRight(kAdministrationRight))
        throw AbortError(kAdministrationOnly);
}

std::uint32_t RightsMaskOfLevel(TLNVGlobal& global, int level)
{
    const TQDMCisvalItem* value = GetCodeLists(global).FindValue(CodeList::RightsLevels, level);
    // A level missing from the code list gives mask 0, which grants nothing.
    return value ? static_cast<std::uint32_t>(IntegerOrZero(*value, QStringLiteral("valint"))) : 0;
}

TFrmAdminItem::TFrmAdminItem(const QString& name, QSize designSize, QWidget* parent)
    : TFrmItemButtons(name, designSize, parent)
{
    // Disconnecting first keeps one click from running both the base OK handler and OkClicked.
    disconnect(actOK, &QAction::triggered, this, &TFrmItemButtons::actOKExecute);
    connect(actOK, &QAction::triggered, this, &TFrmAdminItem::OkClicked);
}

void TFrmAdminItem::StoreItem(TSQLItemObject& item)
{
    CheckStore(item);
    item.EndEdit();
    try {
        SaveChecked(item);
    } catch (...) {
        item.BeginEdit();
        throw;
    }
}

void TFrmAdminItem::SaveChecked(TSQLItemObject& item)
{
    if (!item.Connection())
        throw std::logic_error("a record stored by its dialog needs a connection");
    SaveInBracket(*item.Connection(), item);
}

void TFrmAdminItem::OkClicked()
{
    if (!StoresOnOk) {
        actOKExecute();
        return;
    }
    TSQLItemObject* item = Item();
    if (ItemReadOnly() || !item)
        return;
    // Focus moves onto OK before the commit, so a control still being edited gives up its text
    // first.
    bOK->setFocus(Qt::OtherFocusReason);
    if (!CommitBoundControls(*this))
        return;
    // The dialog closes with OK only when validation and the store both succeed.
    if (RunShowingError([&] {
            item->Validate();
            StoreItem(*item);
        }))
        CloseWindow(TModalResult::Ok);
}

TSQLItemObject* NewItemInEdit(TSQLListObject& list, TZelDBModel* connection)
{
    TSQLItemObject* item = list.NewItem();
    // A null connection falls back to the list's own.
    item->SetModel(connection ? connection : list.Connection());
    item->InitNew();
    item->SetNew(true);
    item->BeginEdit();
    return item;
}

bool EditNewItem(TFrmAdminItem& dialog, TSQLListObject& list, TSQLItemObject* item, QWidget* parent)
{
    dialog.SetItem(item);
    // With StoresOnOk, a record still marked new after OK was never stored, so it is freed like a
    // cancelled one.
    if (ExecModal(dialog, parent) == TModalResult::Ok && !(dialog.StoresOnOk && item->IsNew()))
        return true;
    list.FreeItem(item);
    return false;
}

} // namespace beacon
