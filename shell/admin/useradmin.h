#pragma once
// Users, user groups and the rights of their members: the user dialog and list, the group list
// with its mass grants, the members of one group and the member dialog.
//
// Only a user with the administration right changes any of these: every action checks the right
// when it runs, and the member windows opened without it show the rights read-only. Nobody raises
// his own rights: a user's own rights level and his own member rows cannot gain a right through
// these windows (another administrator gives it). Passwords are typed into masked fields, stored
// only as the core's hashes and never shown; a new user must get one. The logged-in user, a system
// user and the last administrator cannot be deleted.
//
// The record logic (the checks, storing a user or a member row, a new group, the mass grants) is
// in plain functions so the tests call them without windows, as a user without the right might
// call them through a window kept open.
#include "rights/recordrights.h"
#include "rights/users.h"
#include "shell/admin/adminright.h"
#include "shell/forms/frmlist.h"

class QLineEdit;
class QTabWidget;
class QCheckBox;

namespace beacon {

class TLNVGlobal;
class TPelComboBox;
class TTvEdit;
class TTvMemoEdit;
class TTVCheckBox;

// --- record logic --------------------------------------------------------------------------------

// The checks before a user is stored: the administration right; the user's own level may not
// carry a right his current rights mask lacks; a new user needs a password; a password given is
// typed twice the same. AbortError with the message.
void CheckUserStore(TLNVGlobal& global, const TQDMusrideItem& user, const QString& password,
                    const QString& confirmation);
// Stores the user in one bracket: the new password's hash first (when one is given), then the
// row; with grantAll also all four rights in every group. A failure stores nothing (the cached
// groups are read again, as they may hold grants that were not stored).
void StoreUser(TLNVGlobal& global, TQDMusrideItem& user, const QString& password, bool grantAll);
// Whether the user may be deleted: AbortError unless the administration right, and never the
// logged-in user, a system user or the last administrator.
void CheckUserDelete(TLNVGlobal& global, const TQDMusrideItem& user);

// The checks before a member row is stored: the administration right; no right raised in the
// current user's own row (compared with what the group holds for him now); one row per user.
void CheckMemberStore(TLNVGlobal& global, const TQDMGrpusrItem& row);
// A new user group (a value of code list 59) saved in a bracket and added to the cached groups;
// nothing for a name of blanks only. Returns the group or nullptr.
TQDMSysgrpItem* AddUserGroup(TLNVGlobal& global, const QString& name);
// Grants the template's user and rights in the group and saves the group in a bracket.
void GrantInGroup(TLNVGlobal& global, TQDMSysgrpItem& group, const TQDMGrpusrItem& rights);
// The same in every group, all saved in one bracket: a refusal or a failure grants nothing.
void GrantInAllGroups(TLNVGlobal& global, const TQDMGrpusrItem& rights);

// "Nový uživatel": a new user in the user dialog; on OK stored with all four rights in every group.
void EasyNewUser(TLNVGlobal& global, QWidget* parent = nullptr);

// Shows an administration window in the main window's MDI area (standalone without one).
void ShowAdminWindow(TFrmCustom* form);

// --- windows -------------------------------------------------------------------------------------

// "Uživatel": one user, stored on OK after CheckUserStore.
class TFrmiusride : public TFrmAdminItem
{
    Q_OBJECT
public:
    explicit TFrmiusride(QWidget* parent = nullptr);

    void SetItem(TSQLItemObject* item) override;
    void CheckStore(TSQLItemObject& item) override;
    // Also grant all four rights in every group when the user is stored ("Nový uživatel").
    bool GrantAllOnStore = false;

    QTabWidget* pcMain;
    TTvEdit* encknam;
    TTvEdit* erealna;
    TTvEdit* esecema;
    TTvEdit* ekonmob;
    TPelComboBox* epripra;
    QLineEdit* ePassword;
    QLineEdit* eConfirm;
    TTvMemoEdit* evocati;
    TTvMemoEdit* esignat;

protected:
    void SaveChecked(TSQLItemObject& item) override;
};

// "Uživatelé": the users.
class TFrmlusride : public TFrmListObject
{
    Q_OBJECT
public:
    explicit TFrmlusride(QWidget* parent = nullptr);
    void InitList() override;
    void actAddExecute();
    void actEditExecute() override;
    void actDelExecute() override;
};

// "Oprávnění uživatele": one member row (the user and the four rights).
class TFrmItemGrpusr : public TFrmAdminItem
{
    Q_OBJECT
public:
    explicit TFrmItemGrpusr(QWidget* parent = nullptr);
    void SetItem(TSQLItemObject* item) override;
    void CheckStore(TSQLItemObject& item) override;
    // "Nový uživatel...": a new user in the user dialog; the user drop-down is filled again.
    void actNewUsrExecute();

    TPelComboBox* eusride;
    QPushButton* bNewUsr;
    TTVCheckBox* eisread;
    TTVCheckBox* eiswrit;
    TTVCheckBox* eisdele;
    TTVCheckBox* eiscrea;
};

// "Nastavení skupiny": the members of one group with their rights.
class TFrmListGrpusr : public TFrmListObject
{
    Q_OBJECT
public:
    explicit TFrmListGrpusr(QWidget* parent = nullptr);
    void InitList() override;
    // Without the administration right the rights are only shown.
    void SetList(TSQLListObject* list) override;
    QString GetCellText(const QString& fieldName, const TZelField* field, TSQLItemObject& item) override;
    void actAddExecute();
    void actEditExecute() override;
    void actDelExecute() override;
};

// "Uživatelská oprávnění": the user groups, with the mass grants through a template row.
class TFrmListSysgrp : public TFrmListObject
{
    Q_OBJECT
public:
    explicit TFrmListSysgrp(QWidget* parent = nullptr);
    ~TFrmListSysgrp() override;
    void InitList() override;
    void SetList(TSQLListObject* list) override;
    void actAddExecute();
    void actEditExecute() override;
    void actDelExecute() override;
    // "Přidaní práv": the template's user and rights into the active group.
    void actAllAddExecute();
    // "Přidat všem": the same into every group.
    void actAllExecute();

    QAction* actAllAdd;
    QAction* actAll;
    // The template member row the mass grants edit.
    TQDMGrpusrItem* Template() const { return m_template.get(); }

private:
    bool EditTemplate();
    std::unique_ptr<TQDMGrpusrItem> m_template;
};

} // namespace beacon
