/*
 * Builds the editors of one code-list value in a form layout and binds them to the value's fields.
 * Code-list combos of a window get a handler that edits a new value in this dialog, run modally.
 */
#include "shell/forms/frmicodevalue.h"

#include "base/errors.h"
#include "definitions/codelists.h"
#include "global/sharedlists.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/paramcontrols.h"
#include "shell/controls/paramsgrid.h"
#include "shell/controls/pelcombo.h"

#include <QFormLayout>
#include <QPushButton>

namespace beacon {

TCodeValueEditors::TCodeValueEditors(QWidget& page)
    : ecisval(new TTvEdit(&page))
    , eciscap(new TTvEdit(&page))
    , ecisord(new TTvEdit(&page))
    , evalint(new TTvEdit(&page))
    , evalflo(new TTvEdit(&page))
    , esysgrp(new TPelComboBox(&page))
{
    auto* form = new QFormLayout(&page);
    // Names each editor and adds it as a row of the form layout with its caption, which is decoded
    // as UTF-8.
    const auto row = [form](QWidget* control, const char* name, const char* caption) {
        control->setObjectName(QString::fromLatin1(name));
        form->addRow(QString::fromUtf8(caption), control);
    };
    row(ecisval, "ecisval", "Hodnota:");
    row(eciscap, "eciscap", "Název:");
    row(ecisord, "ecisord", "Třízení:");
    row(evalint, "evalint", "Hodnota 2:");
    row(evalflo, "evalflo", "Hodnota 3:");
    row(esysgrp, "esysgrp", "Skupina uživatelů:");
}

void TCodeValueEditors::Bind(TSQLItemObject& value, TSQLListObject* groups)
{
    const auto bind = [&value](TTvEdit* edit, const char* field) {
        edit->SetField(value.FieldByName(QString::fromLatin1(field)));
    };
    bind(ecisval, "cisval");
    bind(eciscap, "ciscap");
    bind(ecisord, "cisord");
    bind(evalint, "valint");
    bind(evalflo, "valflo");
    esysgrp->SetListFieldName(QStringLiteral("ciscap"));
    esysgrp->SetListFieldValue(QStringLiteral("cisval"));
    esysgrp->SetListSource(groups);
    TZelField* group = value.FieldByName(QStringLiteral("sysgrp"));
    esysgrp->SetField(group);
    // The group field may be missing from the table. The combo is then bound to a null field and
    // disabled.
    if (!group)
        esysgrp->setEnabled(false);
}

TFrmiCodeValue::TFrmiCodeValue(QWidget* parent)
    : TFrmItemButtons(QStringLiteral("FrmiCodeValue"), QSize(420, 250), parent)
    , Editors(*pDesktop)
{
    setWindowTitle(QStringLiteral("Hodnota"));
    // Up and Down are hidden because a single new value has no neighbours to step to.
    bUp->hide();
    bDown->hide();
}

TFrmiCodeValue::~TFrmiCodeValue() = default;

void TFrmiCodeValue::SetItem(TSQLItemObject* item)
{
    TFrmItemButtons::SetItem(item);
    // A null item only goes to the base class, so EditCodeValue can unbind the dialog without
    // binding the editors again.
    if (item)
        Editors.Bind(*item, CodeListValues(CodeList::UserGroups, item->Connection(), m_ownLists));
}

bool EditCodeValue(TSQLItemObject& value, QWidget* parent)
{
    TFrmiCodeValue dialog;
    dialog.SetItem(&value);
    const bool ok = ExecModal(dialog, parent) == TModalResult::Ok;
    // The item is unbound before the dialog on the stack is destroyed.
    dialog.SetItem(nullptr);
    return ok;
}

void EditCodeValuesInDialog(QWidget& window)
{
    for (TQDMComboBox* combo : window.findChildren<TQDMComboBox*>()) {
        // A combo that already has a handler keeps it, so calling this again, as each SetItem
        // does, changes nothing for it.
        if (!combo->OnEditValue)
            combo->OnEditValue = [combo](TSQLItemObject& value) { return EditCodeValue(value, combo->window()); };
    }
}

} // namespace beacon
