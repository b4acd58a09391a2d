#pragma once
// "Hodnota": the dialog of one new value of a code list, opened from a code-list control of a
// record window (Insert). It edits the value's number, caption, sort position, its two further
// values and the user group that sees it; OK ends the edit (the control writes the value),
// Storno puts the fields back.
//
// EditCodeValuesInDialog gives every code-list control of a window this dialog, so a module's own
// record dialog gets it with the generic one.
#include "shell/forms/frmitem.h"

#include <memory>

namespace beacon {

class TListCache;
class TPelComboBox;
class TSQLListObject;
class TTvEdit;

// The editors of one code-list value, laid out on a dialog's page: its number, caption, sort
// position, two further values and the user group that sees it. The value dialog here and the
// administration's value dialog share them.
struct TCodeValueEditors
{
    explicit TCodeValueEditors(QWidget& page);
    // Binds the editors to the value's fields, the group combo over the groups (code list 59). A
    // group column the table lacks leaves the combo disabled.
    void Bind(TSQLItemObject& value, TSQLListObject* groups);

    TTvEdit* ecisval;
    TTvEdit* eciscap;
    TTvEdit* ecisord;
    TTvEdit* evalint;
    TTvEdit* evalflo;
    TPelComboBox* esysgrp;
};

class TFrmiCodeValue : public TFrmItemButtons
{
    Q_OBJECT
public:
    explicit TFrmiCodeValue(QWidget* parent = nullptr);
    ~TFrmiCodeValue() override;

    // Binds the edits to `cisval`, `ciscap`, `cisord`, `valint`, `valflo` and the group combo to
    // `sysgrp` over the user groups (code list 59).
    void SetItem(TSQLItemObject* item) override;

    TCodeValueEditors Editors;

private:
    std::unique_ptr<TListCache> m_ownLists;
};

// Shows a new code-list value in the dialog modally over `parent`; true on OK.
bool EditCodeValue(TSQLItemObject& value, QWidget* parent);

// Every code-list control under the window opens the dialog on Insert.
void EditCodeValuesInDialog(QWidget& window);

} // namespace beacon
