/*
 * Provides the base of the record dialogs. TFrmItem splits the window into the stretching content
 * area pDesktop and a fixed-height button panel. It holds the bound record and registers a
 * field-change callback that forwards to FieldChanged. The callback is cleared before another
 * record is bound and when the window closes, so the record stops calling into the dialog.
 * TFrmItemButtons adds the OK, Storno, Nahoru and Dolů actions and buttons and drives the edit: OK
 * validates and ends it, Storno cancels it, and Nahoru and Dolů store the record and rebind to a
 * neighbour through the virtual SetItem, so each dialog refills its own controls.
 */
#include "shell/forms/frmitem.h"

#include "base/errors.h"
#include "records/recordbase.h"
#include "shell/controls/boundcontrols.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace beacon {

// --- TFrmItem ------------------------------------------------------------------------------------

TFrmItem::TFrmItem(const QString& name, QSize designSize, QWidget* parent)
    : TFrmCustom(name, designSize, parent)
    , pDesktop(new QWidget(this))
    , pButtons(new QFrame(this))
{
    pDesktop->setObjectName(QStringLiteral("pDesktop"));
    pButtons->setObjectName(QStringLiteral("pButtons"));
    // The panel keeps 36 pixels; pDesktop takes all the height left over (stretch 1).
    pButtons->setFixedHeight(36);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pDesktop, 1);
    layout->addWidget(pButtons);
}

void TFrmItem::SetItem(TSQLItemObject* item)
{
    // The old record's callback is cleared before the pointer is replaced; otherwise that record
    // would go on calling FieldChanged here.
    Unlisten();
    m_item = item;
    // A null record is stored but nothing listens to it.
    if (m_item)
        m_item->SetOnFieldChange([this](TZelField& field) { FieldChanged(field); });
}

void TFrmItem::SetItemReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // Goes through every bound control of the whole window, not only pDesktop.
    SetBoundControlsReadOnly(*this, readOnly);
}

void TFrmItem::Unlisten()
{
    // An empty std::function replaces the callback.
    if (m_item)
        m_item->SetOnFieldChange({});
}

TModalResult TFrmItem::FormClose()
{
    // Listening stops before the base close runs, so no field change reaches a closing dialog.
    Unlisten();
    return TFrmCustom::FormClose();
}

// --- TFrmItemButtons -----------------------------------------------------------------------------

TFrmItemButtons::TFrmItemButtons(const QString& name, QSize designSize, QWidget* parent)
    : TFrmItem(name, designSize, parent)
{
    // Window shortcuts work wherever the focus is inside this dialog.
    const auto action = [this](const char* objectName, const QString& text, const QKeySequence& key) {
        return AddFormAction(objectName, text, key, Qt::WindowShortcut);
    };
    actOK = action("actOK", QStringLiteral("OK"), QKeySequence(Qt::CTRL | Qt::Key_Return));
    // setShortcuts replaces the single key given above, adding Ctrl with the keypad Enter.
    actOK->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    actCancel = action("actCancel", QStringLiteral("Storno"), QKeySequence());
    actUp = action("actUp", QStringLiteral("Nahoru"), QKeySequence(Qt::SHIFT | Qt::Key_PageUp));
    actDown = action("actDown", QStringLiteral("Dolů"), QKeySequence(Qt::SHIFT | Qt::Key_PageDown));
    connect(actOK, &QAction::triggered, this, &TFrmItemButtons::actOKExecute);
    connect(actCancel, &QAction::triggered, this, &TFrmItemButtons::actCancelExecute);
    connect(actUp, &QAction::triggered, this, &TFrmItemButtons::actUpExecute);
    connect(actDown, &QAction::triggered, this, &TFrmItemButtons::actDownExecute);

    const auto button = [this](const char* objectName, QAction* a) {
        auto* b = new QPushButton(a->text(), pButtons);
        b->setObjectName(QString::fromLatin1(objectName));
        // With autoDefault off, only OK (made default below) answers a plain Enter.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        return b;
    };
    bOK = button("bOK", actOK);
    QFont bold = bOK->font();
    bold.setBold(true);
    bOK->setFont(bold);
    bOK->setDefault(true);
    bCancel = button("bCancel", actCancel);
    MarkAsCancel(*bCancel);
    bUp = button("bUp", actUp);
    bDown = button("bDown", actDown);
    auto* row = new QHBoxLayout(pButtons);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(bUp);
    row->addWidget(bDown);
    row->addStretch(1);
    row->addWidget(bOK);
    row->addWidget(bCancel);
    setTabOrder(bOK, bCancel);
}

void TFrmItemButtons::SetItem(TSQLItemObject* item)
{
    TFrmItem::SetItem(item);
    // A dialog reused for another record starts with no close callback, and reports Cancel until
    // OK succeeds.
    OnCloseNotify = {};
    SetStoredResult(TModalResult::Cancel);
}

void TFrmItemButtons::SetItemReadOnly(bool readOnly)
{
    TFrmItem::SetItemReadOnly(readOnly);
    // Disabling the action also stops its Ctrl+Enter shortcut; the button is disabled as well.
    actOK->setEnabled(!readOnly);
    bOK->setEnabled(!readOnly);
}

void TFrmItemButtons::StoreItem(TSQLItemObject& item)
{
    // The edit ends before the connection is checked, so a record without one is left out of edit
    // state when the logic_error is raised.
    item.EndEdit();
    if (!item.Connection())
        throw std::logic_error("a record stored by its dialog needs a connection");
    SaveInBracket(*item.Connection(), item);
}

void TFrmItemButtons::actOKExecute()
{
    if (ItemReadOnly() || !MayConfirm())
        return;
    bOK->setFocus(Qt::OtherFocusReason);
    // If a control's text cannot be handed to its field, OK stops and the dialog stays open.
    if (!CommitBoundControls(*this))
        return;
    // Ok is stored before validating and set back to Cancel on failure, so a window closed after a
    // failed validation reports Cancel. Only AbortError is caught here; any other exception passes
    // up.
    SetStoredResult(TModalResult::Ok);
    if (TSQLItemObject* item = Item()) {
        try {
            item->Validate();
        } catch (const AbortError& e) {
            SetStoredResult(TModalResult::Cancel);
            ShowError(e.message());
            return;
        }
        // Only the edit ends; the record is not saved here.
        item->EndEdit();
    }
    CloseWindow(TModalResult::Ok);
}

void TFrmItemButtons::CancelRequested()
{
    actCancelExecute();
}

void TFrmItemButtons::actCancelExecute()
{
    // Runs for Esc and the window's close button too, through CancelRequested.
    if (TSQLItemObject* item = Item())
        item->CancelEdit();
    CloseWindow(TModalResult::Cancel);
}

void TFrmItemButtons::actUpExecute()
{
    Move(-1);
}

void TFrmItemButtons::actDownExecute()
{
    Move(1);
}

void TFrmItemButtons::Move(int step)
{
    TSQLItemObject* item = Item();
    TSQLListObject* list = item ? item->OwnerList() : nullptr;
    if (!list)
        return;
    int position = -1;
    // The scan keeps the last matching index and leaves -1 when the record is not in its list.
    for (int i = 0; i < list->Count(); ++i) {
        if (list->GetItem(i) == item)
            position = i;
    }
    const int next = position + step;
    // The dialog stays where it is at either end. For example, with 5 records, Dolů on index 4
    // gives next 5, which is not below Count, so nothing happens; Nahoru on index 0 gives -1.
    if (position < 0 || next < 0 || next >= list->Count())
        return;
    if (ItemReadOnly()) {
        // A read-only record is left unchanged and nothing is stored.
        item->CancelEdit();
    } else {
        if (!CommitBoundControls(*this))
            return;
        // Failed commit or validation keeps the dialog on this record with its edits.
        if (!RunShowingError([&] { item->Validate(); }))
            return;
        try {
            StoreItem(*item);
        } catch (const AbortError& e) {
            // The edit ended with the store: it begins again on the record the dialog stays on.
            ShowError(e.message());
            // StoreItem has already ended the edit, so it is begun again, and the virtual SetItem
            // rebinds the controls to the same record.
            item->BeginEdit();
            SetItem(item);
            return;
        }
    }
    TSQLItemObject* neighbour = list->GetItem(next);
    // The neighbour is put in edit state before binding, as SetItem expects of its caller; binding
    // also resets the stored result to Cancel.
    neighbour->BeginEdit();
    SetItem(neighbour);
}

TModalResult TFrmItemButtons::FormClose()
{
    // The notification runs before the base close stops listening to the record.
    if (OnCloseNotify)
        OnCloseNotify(*this);
    return TFrmItem::FormClose();
}

} // namespace beacon
