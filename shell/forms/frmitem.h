#pragma once
// Record dialogs: a window bound to one record of a table. TFrmItem listens to the record's field
// changes while it is open; TFrmItemButtons adds the bottom panel with OK (Ctrl+Enter, also Enter
// as the default button), Storno (Esc), Nahoru (Shift+PgUp) and Dolů (Shift+PgDn).
//
// OK hands every bound control's text to its field, validates the record and ends the edit; a
// failed validation shows the message in the non-critical error box and the dialog stays with its
// edits (saving after OK is the opener's business). Storno puts the fields back as they were when
// the edit began. Nahoru and Dolů store the record and move to its neighbour in its list: the
// record is validated first and saved in a bracket; a failure is shown, rolled back, and the
// dialog stays on the record.
#include "shell/forms/frmcustom.h"

#include <QAction>

#include <functional>

class QFrame;
class QPushButton;

namespace beacon {

class TSQLItemObject;
class TZelField;

class TFrmItem : public TFrmCustom
{
    Q_OBJECT
public:
    TFrmItem(const QString& name, QSize designSize, QWidget* parent = nullptr);

    TSQLItemObject* Item() const { return m_item; }
    // Remembers the record and listens to its field changes. Dialogs override it to fill their
    // controls, calling this first.
    virtual void SetItem(TSQLItemObject* item);
    // Called by the record for each changed field.
    virtual void FieldChanged(TZelField& field) {}
    // A record the user may not change (no right to write it, or to create it when new): the
    // bound controls show it read-only and nothing of it is stored.
    virtual void SetItemReadOnly(bool readOnly);
    bool ItemReadOnly() const { return m_readOnly; }

    // The content area above the button panel.
    QWidget* pDesktop;
    QFrame* pButtons;

    TModalResult FormClose() override;

private:
    void Unlisten();
    TSQLItemObject* m_item = nullptr;
    bool m_readOnly = false;
};

class TFrmItemButtons : public TFrmItem
{
    Q_OBJECT
public:
    TFrmItemButtons(const QString& name, QSize designSize = QSize(604, 379), QWidget* parent = nullptr);

    void SetItem(TSQLItemObject* item) override;
    // Also OK is disabled.
    void SetItemReadOnly(bool readOnly) override;
    // Ends the edit and saves the record in a bracket on its connection (Nahoru and Dolů have
    // validated it); raises the failure. Dialogs whose saving needs a right check override it.
    virtual void StoreItem(TSQLItemObject& item);

    // Esc and the window's close button: Storno.
    void CancelRequested() override;

    void actOKExecute();
    void actCancelExecute();
    void actUpExecute();
    void actDownExecute();

    // Called when the window closes (nothing in the program sets it).
    std::function<void(TFrmItemButtons&)> OnCloseNotify;

    QAction* actOK;
    QAction* actCancel;
    QAction* actUp;
    QAction* actDown;
    QPushButton* bOK;
    QPushButton* bCancel;
    QPushButton* bUp;
    QPushButton* bDown;

    TModalResult FormClose() override;

protected:
    // Asked when OK is pressed, before anything of the record is confirmed: a dialog whose saving
    // needs a right the user may have lost since it opened says why not here and returns false.
    virtual bool MayConfirm() { return true; }

private:
    void Move(int step);
};

} // namespace beacon
