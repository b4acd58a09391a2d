#pragma once
// The administration right and the record dialogs of the administration windows.
//
// Every administrative action (users, groups and their rights, code lists and parameter
// definitions, backup and restore) asks for the administration right when it runs, not only
// through the state of its menu item: a window kept open, a short cut or a call from code cannot
// get round it. A refused action says so in a message box and does nothing.
//
// TFrmAdminItem is the record dialog whose OK (and Nahoru, Dolů) stores the record at once, after
// the checks of its window: the check and the save are one step, so a record the checks refuse is
// never written, and a failed save keeps the dialog open with the edits.
#include "shell/forms/formpieces.h"
#include "shell/forms/frmitem.h"

#include <QString>
#include <cstdint>

namespace beacon {

class TLNVGlobal;
class TSQLListObject;
class TZelDBModel;

// The bit of the rights mask that allows administration.
inline constexpr int kAdministrationRight = 4;
// The message of a refused administrative action.
extern const QString kAdministrationOnly; // "Tato akce je vyhrazena správci."

// Whether the logged-in user holds the administration right; without it the refusal is shown.
bool RequireAdministration();
// The same as a failure: AbortError with kAdministrationOnly (for record logic that must not run).
void CheckAdministration();

// The rights mask of a rights level (the `valint` of that value of code list 32; 0 for no level).
std::uint32_t RightsMaskOfLevel(TLNVGlobal& global, int level);

class TFrmAdminItem : public TFrmItemButtons
{
    Q_OBJECT
public:
    TFrmAdminItem(const QString& name, QSize designSize, QWidget* parent = nullptr);

    // Whether OK stores the record (true) or only ends the edit for the opener (false).
    bool StoresOnOk = true;

    // The checks before a store (raise AbortError with the message); nothing here.
    virtual void CheckStore(TSQLItemObject& item) {}
    // Checks, ends the edit and saves the record in a bracket; a failed save begins the edit again
    // (the dialog stays on the record with its edits) and raises.
    void StoreItem(TSQLItemObject& item) override;
    // Hands the controls' texts to the fields, validates, checks and stores; closes with OK.
    void OkClicked();

protected:
    // The save of the checked record (its connection's bracket here).
    virtual void SaveChecked(TSQLItemObject& item);
};

// A new record of the list on the connection (the list's when none is given): set up, marked new
// and in its edit.
TSQLItemObject* NewItemInEdit(TSQLListObject& list, TZelDBModel* connection = nullptr);
// Shows the dialog modally over a new record of the list. The record leaves the list again unless
// the user confirmed it and, with a dialog that stores on OK, it was stored. True when it stays.
bool EditNewItem(TFrmAdminItem& dialog, TSQLListObject& list, TSQLItemObject* item, QWidget* parent);

} // namespace beacon
