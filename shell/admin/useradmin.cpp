/*
 * Builds the user-administration screens and the record rules behind them: editing users,
 * assigning users to groups with four rights, and creating and deleting groups. Each dialog or
 * list action first calls a Check function, which throws AbortError to refuse. A Store or Grant
 * function then saves the change inside a database bracket. The current user can never raise his
 * own rights, neither through his rights level nor through a group row. A grant that fails reloads
 * the affected groups' members from the database, so no half-applied grant stays pending in the
 * shared group lists.
 */
#include "shell/admin/useradmin.h"

#include "base/appcontext.h"
#include "base/errors.h"
#include "base/uiservices.h"
#include "db/dbmodel.h"
#include "definitions/codelists.h"
#include "global/clientglobal.h"
#include "shell/base/mainwindow.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/pelcombo.h"

#include <QCheckBox>
#include <array>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace beacon {

namespace {

// Shared refusal text thrown by the three own-rights checks: CheckOwnGrant, CheckUserStore and
// CheckMemberStore.
const QString kOwnRights = QStringLiteral("Vlastní oprávnění si nemůžete zvýšit; požádejte jiného správce.");

int Integer(const TSQLItemObject& item, const char* column)
{
    return RoundedIntegerOrZero(item, QString::fromLatin1(column));
}

// The rights of a member row in the order of the columns.
std::array<bool, 4> RightsOf(const TQDMGrpusrItem& row)
{
    // Index order Read, Write, Delete, Create must match the names array in CheckMemberStore and
    // the argument order of Grant in GrantInGroups.
    return {row.Allows(Right::Read), row.Allows(Right::Write), row.Allows(Right::Delete), row.Allows(Right::Create)};
}

// Refuses a grant that gives the current user a right his row in the group does not hold now.
void CheckOwnGrant(TLNVGlobal& global, int group, int user, const std::array<bool, 4>& rights)
{
    // Only a grant to the current user himself is checked; an ident of zero or below (a user not
    // yet stored) is never checked.
    if (user <= 0 || user != global.CurrentUserIdent())
        return;
    TQDMGrpusrItem* current = GetUserGroups(global).FindMember(group, user);
    // Without a member row in the group nothing is held, so any right asked for is refused.
    const std::array<bool, 4> held = current ? RightsOf(*current) : std::array<bool, 4>{};
    for (int i = 0; i < 4; ++i) {
        // Dropping a right is allowed, only adding one is refused: held {1,1,0,0} and asked
        // {1,0,1,0} stops at i = 2.
        if (rights[i] && !held[i])
            throw AbortError(kOwnRights);
    }
}

// Grants one user the same rights in the groups and saves them in one bracket: stored in all of
// them or in none. The groups are the shared ones the rights checks read, so a grant that failed
// must not stay pending there (a later save of another grant would store it unasked): their
// members are read again from the database.
void GrantAndSave(TZelDBModel& connection, const std::vector<TQDMSysgrpItem*>& groups, const std::function<void()>& grant)
{
    try {
        // On any exception the grant's pending changes are thrown away below, then the exception
        // is passed on.
        RunInBracket(connection, grant);
    } catch (...) {
        for (TQDMSysgrpItem* group : groups) {
            TQDMGrpusrList& members = group->GetMembers();
            // Rows and pending deletions are cleared before the reload, so the reload neither
            // duplicates rows nor keeps a queued delete.
            members.ClearItems();
            members.ClearDeleted();
            // Members are reread by the group's number, giving back exactly what the database
            // holds after the bracket failed.
            members.LoadSQL(QStringLiteral("SELECT * FROM grpusr WHERE sysgrp=%1").arg(group->Group()));
            // As read: the next change marks the list and through it the group again.
            members.SetModified(false);
            group->SetModified(false);
        }
        // Rethrows the original error so callers such as RunShowingError can show it.
        throw;
    }
}

// Pointers to every group of the list, in list order, for the bracketed grants.
std::vector<TQDMSysgrpItem*> AllGroups(TQDMSysgrpList& groups)
{
    std::vector<TQDMSysgrpItem*> all;
    for (int i = 0; i < groups.Count(); ++i)
        all.push_back(groups.GetGroup(i));
    return all;
}

bool IsAdministrationLevel(TLNVGlobal& global, int level)
{
    // A level counts as administration when the mask of that level has the kAdministrationRight
    // bit set.
    return (RightsMaskOfLevel(global, level) & (1u << kAdministrationRight)) != 0;
}

// A line of the user dialog's grid: the label and the control.
void AddRow(QGridLayout* grid, int row, const QString& label, QWidget* control, QWidget* extra = nullptr)
{
    // The label shares the control's parent, and the buddy lets the label's mnemonic move focus to
    // the control.
    auto* text = new QLabel(label, control->parentWidget());
    text->setBuddy(control);
    grid->addWidget(text, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    // With an extra widget, the control takes column 1 and the extra widget column 2. Otherwise
    // the control spans both columns, so all rows end at the same edge.
    if (extra) {
        grid->addWidget(control, row, 1);
        grid->addWidget(extra, row, 2);
    } else {
        grid->addWidget(control, row, 1, 1, 2);
    }
}

void BindEdit(TTvEdit* edit, TSQLItemObject& item, const char* column)
{
    TZelField* field = item.FieldByName(QString::fromLatin1(column));
    edit->SetField(field);
    // An item without the column gives a null field; the control is then unbound and disabled
    // instead of failing.
    edit->setEnabled(field != nullptr);
}

void BindMemo(TTvMemoEdit* memo, TSQLItemObject& item, const char* column)
{
    // Same binding as BindEdit, for multi-line memo controls.
    TZelField* field = item.FieldByName(QString::fromLatin1(column));
    memo->SetField(field);
    memo->setEnabled(field != nullptr);
}

} // namespace

// --- record logic ----------------------------------------------------------------------------------

void CheckUserStore(TLNVGlobal& global, const TQDMusrideItem& user, const QString& password, const QString& confirmation)
{
    CheckAdministration();
    if (user.Ident() > 0 && user.Ident() == global.CurrentUserIdent()) {
        // Rights mask of the level chosen in the dialog, compared against the mask the current
        // user holds now.
        const std::uint32_t wanted = RightsMaskOfLevel(global, user.RightsLevel());
        // Any bit wanted but not held refuses: wanted 0b0110 with held 0b0010 leaves 0b0100, so
        // the store is refused.
        if ((wanted & ~global.RightsMask()) != 0)
            throw AbortError(kOwnRights);
    }
    // The match is tested before emptiness, so two empty fields on an existing user pass and keep
    // his password.
    if (password != confirmation)
        throw AbortError(global.Translate(QStringLiteral("pwd_incorrect_password"), QStringLiteral("hesla nesouhlasí")));
    // A new user must get a password; an existing one may leave both fields empty.
    if (user.IsNew() && password.isEmpty())
        throw AbortError(QStringLiteral("Nový uživatel musí mít heslo: zadejte ho dvakrát."));
}

void StoreUser(TLNVGlobal& global, TQDMusrideItem& user, const QString& password, bool grantAll)
{
    CheckAdministration();
    // A missing connection is a programming error rather than a user refusal, so it is not an
    // AbortError.
    if (!user.Connection())
        throw std::logic_error("a user is stored on his connection");
    // An empty password leaves the stored one unchanged, matching the placeholder the dialog
    // shows.
    if (!password.isEmpty())
        user.SetPassword(password);
    TQDMSysgrpList* groups = grantAll ? &GetUserGroups(global) : nullptr;
    // Without grantAll the list of groups is empty, so a failed save reloads no group.
    GrantAndSave(*user.Connection(), groups ? AllGroups(*groups) : std::vector<TQDMSysgrpItem*>{}, [&] {
        // Save comes first so a new user has his ident before GrantAll uses it.
        user.Save();
        if (groups) {
            groups->GrantAll(user.Ident());
            groups->Save();
        }
    });
}

void CheckUserDelete(TLNVGlobal& global, const TQDMusrideItem& user)
{
    CheckAdministration();
    // Refuses to let an administrator delete himself; an ident of zero or below never matches.
    if (user.Ident() > 0 && user.Ident() == global.CurrentUserIdent())
        throw AbortError(QStringLiteral("Sám sebe odstranit nemůžete."));
    if (user.IsSystemUser())
        throw AbortError(QStringLiteral("Systémového uživatele nelze odstranit."));
    // Users whose level lacks administration can be deleted once past the two checks above.
    if (!IsAdministrationLevel(global, user.RightsLevel()))
        return;
    const TQDMusrideList& users = GetUsers(global);
    for (int i = 0; i < users.Count(); ++i) {
        const TQDMusrideItem* other = users.GetUser(i);
        // Looks for another non-system user at an administration level; the user being deleted is
        // skipped by address.
        if (other != &user && !other->IsSystemUser() && IsAdministrationLevel(global, other->RightsLevel()))
            return;
    }
    // No other administrator was found, so this one is the last.
    throw AbortError(QStringLiteral("Posledního správce nelze odstranit."));
}

void CheckMemberStore(TLNVGlobal& global, const TQDMGrpusrItem& row)
{
    CheckAdministration();
    const int user = row.UserIdent();
    if (user <= 0)
        throw AbortError(QStringLiteral("Vyberte uživatele."));
    // The duplicate check runs only when the row belongs to a member list; each other row with the
    // same user refuses the store.
    const auto* members = dynamic_cast<const TQDMGrpusrList*>(row.OwnerList());
    if (members) {
        for (int i = 0; i < members->Count(); ++i) {
            const TQDMGrpusrItem* other = members->GetMember(i);
            if (other != &row && other->UserIdent() == user)
                throw AbortError(QStringLiteral("Uživatel už ve skupině je; upravte jeho řádek."));
        }
    }
    if (user == global.CurrentUserIdent()) {
        // What the row held when its edit began (a new row: nothing).
        std::array<bool, 4> held{};
        // The snapshot holds the values from when the edit began; a right counts as held when its
        // text, trimmed, is exactly 1.
        if (!row.IsNew() && row.Snapshot()) {
            const QString names[4] = {Right::Read, Right::Write, Right::Delete, Right::Create};
            for (int i = 0; i < 4; ++i) {
                const TZelField* field = row.Snapshot()->FindField(names[i]);
                held[i] = field && field->GetText().trimmed() == QLatin1String("1");
            }
        } else if (!row.IsNew()) {
            // Without a snapshot the current values stand in for the old ones, so wanted equals
            // held and nothing is refused.
            held = RightsOf(row);
        }
        // For a new row held stays all false, so checking any right for oneself is refused.
        const std::array<bool, 4> wanted = RightsOf(row);
        for (int i = 0; i < 4; ++i) {
            if (wanted[i] && !held[i])
                throw AbortError(kOwnRights);
        }
    }
}

TQDMSysgrpItem* AddUserGroup(TLNVGlobal& global, const QString& name)
{
    CheckAdministration();
    const QString trimmed = name.trimmed();
    // A blank name saves nothing and returns null; callers get no error.
    if (trimmed.isEmpty())
        return nullptr;
    // Groups are kept as values of the user-groups code list; the new group is added there first.
    TQDMCisvalList* values = GetCodeLists(global).GetValues(CodeList::UserGroups);
    if (!values)
        throw AbortError(QStringLiteral("Číselník skupin uživatelů chybí."));
    TZelDBModel& connection = global.GetConnection();
    auto* value = static_cast<TQDMCisvalItem*>(values->NewItem());
    value->SetModel(&connection);
    value->InitNew();
    value->SetNew(true);
    // The caption is set inside an edit so the item records the change before it is saved.
    value->BeginEdit();
    value->FieldByName(QStringLiteral("ciscap"))->SetAsString(trimmed);
    value->EndEdit();
    try {
        SaveInBracket(connection, *value);
    } catch (...) {
        // A failed save removes the new value and clears the deletion queue, so the code list
        // keeps no trace of it.
        value->Remove();
        values->ClearDeleted();
        throw;
    }
    TQDMSysgrpList& groups = GetUserGroups(global);
    const int before = groups.Count();
    // Loads only the new row into the groups list, which appends it.
    groups.LoadSQL(QStringLiteral("SELECT * FROM cisval WHERE ident=%1").arg(value->Ident()));
    // Returns the appended group when the count grew, otherwise null.
    return groups.Count() > before ? groups.GetGroup(groups.Count() - 1) : nullptr;
}

namespace {

// Grants the rights of the template row to its user in the groups, all saved in one bracket.
// Every check comes first: a refused group grants nothing anywhere.
void GrantInGroups(TLNVGlobal& global, const std::vector<TQDMSysgrpItem*>& groups, const TQDMGrpusrItem& rights)
{
    const int user = rights.UserIdent();
    if (user <= 0)
        throw AbortError(QStringLiteral("Vyberte uživatele."));
    const std::array<bool, 4> r = RightsOf(rights);
    // Every group is checked before anything is granted, so one refusal leaves all groups
    // untouched.
    for (const TQDMSysgrpItem* group : groups)
        CheckOwnGrant(global, group->Group(), user, r);
    // The checks still run for an empty list; only the saving is skipped.
    if (groups.empty())
        return;
    // Saves on the first group's connection when it has one, otherwise on the global connection.
    TZelDBModel& connection = groups.front()->Connection() ? *groups.front()->Connection() : global.GetConnection();
    GrantAndSave(connection, groups, [&] {
        for (TQDMSysgrpItem* group : groups) {
            // Grant receives the rights in RightsOf order: read, write, delete, create.
            group->Grant(user, r[0], r[1], r[2], r[3]);
            group->Save();
        }
    });
}

} // namespace

void GrantInGroup(TLNVGlobal& global, TQDMSysgrpItem& group, const TQDMGrpusrItem& rights)
{
    CheckAdministration();
    // Administration is checked here, because GrantInGroups itself does not check it.
    GrantInGroups(global, {&group}, rights);
}

void GrantInAllGroups(TLNVGlobal& global, const TQDMGrpusrItem& rights)
{
    CheckAdministration();
    // Takes every group from the shared user-groups list; all of them are checked first, then
    // saved together.
    GrantInGroups(global, AllGroups(GetUserGroups(global)), rights);
}

void EasyNewUser(TLNVGlobal& global, QWidget* parent)
{
    if (!RequireAdministration())
        return;
    TQDMusrideList& users = GetUsers(global);
    TFrmiusride dialog;
    // Storing this dialog also grants the new user in all groups through StoreUser's grantAll
    // path.
    dialog.GrantAllOnStore = true;
    EditNewItem(dialog, users, NewItemInEdit(users, &global.GetConnection()), parent);
}

void ShowAdminWindow(TFrmCustom* form)
{
    QWidget* main = MainWindow();
    // Inside the main window's MDI area the form becomes a subwindow that takes the main window's
    // icon.
    if (QMdiArea* area = main ? main->findChild<QMdiArea*>() : nullptr) {
        form->setWindowIcon(main->windowIcon());
        ShowInMdi(*area, form);
        return;
    }
    form->Prepare();
    // As a top-level window the form is deleted on close only when it frees itself, and it is
    // sized from its placed geometry.
    form->setAttribute(Qt::WA_DeleteOnClose, form->FreesOnClose());
    form->resize(form->PlacedGeometry().size());
    form->show();
}

// --- TFrmiusride -----------------------------------------------------------------------------------

TFrmiusride::TFrmiusride(QWidget* parent) : TFrmAdminItem(QStringLiteral("FrmIusride"), QSize(629, 329), parent)
{
    setWindowTitle(QStringLiteral("Uživatel"));
    auto* layout = new QVBoxLayout(pDesktop);
    pcMain = Named<QTabWidget>(pDesktop, "pcMain");
    layout->addWidget(pcMain);

    auto* main = Named<QWidget>(pcMain, "tsMain");
    auto* grid = new QGridLayout(main);
    encknam = Named<TTvEdit>(main, "encknam");
    erealna = Named<TTvEdit>(main, "erealna");
    esecema = Named<TTvEdit>(main, "esecema");
    ekonmob = Named<TTvEdit>(main, "ekonmob");
    epripra = Named<TPelComboBox>(main, "epripra");
    ePassword = Named<QLineEdit>(main, "ePassword");
    eConfirm = Named<QLineEdit>(main, "eConfirm");
    // Both password fields mask their text and disable input methods.
    for (QLineEdit* edit : {ePassword, eConfirm}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    }
    AddRow(grid, 0, QStringLiteral("Login:"), encknam);
    AddRow(grid, 1, QStringLiteral("Jméno a příjmení:"), erealna);
    AddRow(grid, 2, QStringLiteral("eMail:"), esecema);
    AddRow(grid, 3, QStringLiteral("Mobil:"), ekonmob);
    AddRow(grid, 4, QStringLiteral("Přístupové oprávnění:"), epripra);
    AddRow(grid, 5, QStringLiteral("Nové heslo:"), ePassword);
    AddRow(grid, 6, QStringLiteral("Potvrzení hesla:"), eConfirm);
    // Column 1 takes the spare width; the empty row 7 takes the spare height, keeping the rows at
    // the top.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(7, 1);
    pcMain->addTab(main, QStringLiteral("Hlavní"));

    auto* mail = Named<QWidget>(pcMain, "tsMail");
    auto* mailGrid = new QGridLayout(mail);
    evocati = Named<TTvMemoEdit>(mail, "evocati");
    esignat = Named<TTvMemoEdit>(mail, "esignat");
    AddRow(mailGrid, 0, QStringLiteral("Oslovení:"), evocati);
    AddRow(mailGrid, 1, QStringLiteral("Podpis:"), esignat);
    mailGrid->setColumnStretch(1, 1);
    pcMain->addTab(mail, QStringLiteral("eMail"));
}

void TFrmiusride::SetItem(TSQLItemObject* item)
{
    TFrmAdminItem::SetItem(item);
    // Password fields are cleared on every item change, so text typed for one user never carries
    // over to another.
    ePassword->clear();
    eConfirm->clear();
    // A null item only clears the fields; the bindings are left as they were.
    if (!item)
        return;
    BindEdit(encknam, *item, "ncknam");
    BindEdit(erealna, *item, "realna");
    BindEdit(esecema, *item, "secema");
    BindEdit(ekonmob, *item, "konmob");
    BindMemo(evocati, *item, "vocati");
    BindMemo(esignat, *item, "signat");
    // The rights-level combo lists the RightsLevels code list, showing ciscap and storing cisval
    // into the user's pripra field.
    epripra->SetListSource(GetCodeLists(RequireClientGlobal()).GetValues(CodeList::RightsLevels));
    epripra->SetListFieldName(QStringLiteral("ciscap"));
    epripra->SetListFieldValue(QStringLiteral("cisval"));
    epripra->SetField(item->FieldByName(QStringLiteral("pripra")));
    // The placeholder tells the rule CheckUserStore applies: required for a new user, left
    // unchanged when empty for an existing one.
    ePassword->setPlaceholderText(item->IsNew() ? QStringLiteral("povinné") : QStringLiteral("beze změny"));
}

void TFrmiusride::CheckStore(TSQLItemObject& item)
{
    // Both password texts go to CheckUserStore, which compares them and requires one for a new
    // user.
    CheckUserStore(RequireClientGlobal(), static_cast<TQDMusrideItem&>(item), ePassword->text(), eConfirm->text());
}

void TFrmiusride::SaveChecked(TSQLItemObject& item)
{
    StoreUser(RequireClientGlobal(), static_cast<TQDMusrideItem&>(item), ePassword->text(), GrantAllOnStore);
    // Cleared after a successful store, so storing again without retyping keeps the password just
    // saved.
    ePassword->clear();
    eConfirm->clear();
}

// --- TFrmlusride -----------------------------------------------------------------------------------

TFrmlusride::TFrmlusride(QWidget* parent) : TFrmListObject(QStringLiteral("FrmLusride"), QSize(470, 326), parent)
{
    setWindowTitle(QStringLiteral("Uživatelé"));
    // The add action is wired here to this list's own handler, which opens the user dialog.
    connect(actAdd, &QAction::triggered, this, &TFrmlusride::actAddExecute);
}

void TFrmlusride::InitList()
{
    AddColumn(QStringLiteral("ident"), QStringLiteral("id"), 1, 30, wsFixed);
    AddColumn(QStringLiteral("ncknam"), QStringLiteral("nick"), 1, 100, wsFixed);
    AddColumn(QStringLiteral("realna"), QStringLiteral("jméno"), 1, 30, wsSpace);
}

void TFrmlusride::actAddExecute()
{
    if (!RequireAdministration() || !List())
        return;
    TFrmiusride dialog;
    // A new item in edit is opened in the user dialog; the rows are refreshed afterwards, whether
    // or not it was stored.
    EditNewItem(dialog, *List(), NewItemInEdit(*List()), this);
    RefreshRows();
}

void TFrmlusride::actEditExecute()
{
    if (!RequireAdministration())
        return;
    TSQLItemObject* user = ItemOfRow(GrdMain->ActiveRow());
    if (!user)
        return;
    // The edit begins before the dialog is bound, so the dialog works on an open edit of the row.
    user->BeginEdit();
    TFrmiusride dialog;
    dialog.SetItem(user);
    ExecModal(dialog, this);
    RefreshRows();
}

void TFrmlusride::actDelExecute()
{
    if (!RequireAdministration())
        return;
    auto* user = dynamic_cast<TQDMusrideItem*>(ItemOfRow(GrdMain->ActiveRow()));
    if (!user)
        return;
    // The base delete runs only when CheckUserDelete raised no error; a refusal is shown and
    // nothing is deleted.
    if (RunShowingError([&] { CheckUserDelete(RequireClientGlobal(), *user); }))
        TFrmListObject::actDelExecute();
}

// --- TFrmItemGrpusr --------------------------------------------------------------------------------

TFrmItemGrpusr::TFrmItemGrpusr(QWidget* parent)
    : TFrmAdminItem(QStringLiteral("FrmItemGrpusr"), QSize(532, 229), parent)
{
    setWindowTitle(QStringLiteral("Oprávnění uživatele"));
    auto* grid = new QGridLayout(pDesktop);
    eusride = Named<TPelComboBox>(pDesktop, "eusride");
    bNewUsr = new QPushButton(QStringLiteral("Nový uživatel..."), pDesktop);
    bNewUsr->setObjectName(QStringLiteral("bNewUsr"));
    // Not auto-default, so the button does not become the default button when it takes focus.
    bNewUsr->setAutoDefault(false);
    connect(bNewUsr, &QPushButton::clicked, this, &TFrmItemGrpusr::actNewUsrExecute);
    AddRow(grid, 0, QStringLiteral("Uživatel:"), eusride, bNewUsr);
    // Creates a check box on the dialog page and names it, so it can be found by its object name.
    const auto box = [this](const char* name, const QString& text) {
        auto* check = new TTVCheckBox(text, pDesktop);
        check->setObjectName(QString::fromLatin1(name));
        return check;
    };
    eisread = box("eisread", QStringLiteral("Čtení"));
    eiswrit = box("eiswrit", QStringLiteral("Zápis"));
    eisdele = box("eisdele", QStringLiteral("Mazání"));
    eiscrea = box("eiscrea", QStringLiteral("Vytváření nových"));
    auto* boxes = new QHBoxLayout();
    for (TTVCheckBox* check : {eisread, eiswrit, eisdele, eiscrea})
        boxes->addWidget(check);
    boxes->addStretch(1);
    grid->addLayout(boxes, 1, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
}

void TFrmItemGrpusr::SetItem(TSQLItemObject* item)
{
    TFrmAdminItem::SetItem(item);
    if (!item)
        return;
    // The user combo lists all users by real name and stores the chosen ident into the row's
    // usride field.
    eusride->SetListSource(&GetUsers(RequireClientGlobal()));
    eusride->SetListFieldName(QStringLiteral("realna"));
    eusride->SetListFieldValue(QStringLiteral("ident"));
    eusride->SetField(item->FieldByName(QStringLiteral("usride")));
    // Each box is bound to its right column; a missing column gives a null field.
    eisread->SetField(item->FieldByName(Right::Read));
    eiswrit->SetField(item->FieldByName(Right::Write));
    eisdele->SetField(item->FieldByName(Right::Delete));
    eiscrea->SetField(item->FieldByName(Right::Create));
}

void TFrmItemGrpusr::CheckStore(TSQLItemObject& item)
{
    CheckMemberStore(RequireClientGlobal(), static_cast<TQDMGrpusrItem&>(item));
}

void TFrmItemGrpusr::actNewUsrExecute()
{
    TLNVGlobal& global = RequireClientGlobal();
    if (!RequireAdministration())
        return;
    TQDMusrideList& users = GetUsers(global);
    TFrmiusride dialog;
    // The combo is refilled only when a new user was actually stored, so he can be picked at once.
    if (EditNewItem(dialog, users, NewItemInEdit(users, &global.GetConnection()), this))
        eusride->Refill();
}

// --- TFrmListGrpusr --------------------------------------------------------------------------------

TFrmListGrpusr::TFrmListGrpusr(QWidget* parent)
    : TFrmListObject(QStringLiteral("FrmListGrpusr"), QSize(470, 326), parent)
{
    setWindowTitle(QStringLiteral("Nastavení skupiny"));
    connect(actAdd, &QAction::triggered, this, &TFrmListGrpusr::actAddExecute);
}

void TFrmListGrpusr::InitList()
{
    // Captions are translated by key, with the given text as the fallback.
    const auto caption = [](const char* key, const QString& text) { return beacon::Translate(QString::fromLatin1(key), text); };
    AddColumn(QStringLiteral("ident"), caption("grpusr_id", QStringLiteral("id")), 1, 30, wsFixed);
    AddColumn(QStringLiteral("usride"), caption("grpusr_username", QStringLiteral("uživatel")), 1, 100, wsSpace);
    AddColumn(Right::Read, caption("grpusr_read", QStringLiteral("čtení")), 1, 50, wsFixed);
    AddColumn(Right::Write, caption("grpusr_write", QStringLiteral("zápis")), 1, 50, wsFixed);
    AddColumn(Right::Delete, caption("grpusr_delete", QStringLiteral("mazání")), 1, 50, wsFixed);
    AddColumn(Right::Create, caption("grpusr_new", QStringLiteral("nový")), 1, 50, wsFixed);
}

void TFrmListGrpusr::SetList(TSQLListObject* list)
{
    TFrmListObject::SetList(list);
    const AppContext* context = CurrentAppContext();
    // Add and delete require the administration right in the current context; editing stays open
    // so rights can still be viewed.
    const bool admin = context && context->HasRight(kAdministrationRight);
    for (QAction* action : {actAdd, actDel})
        action->setEnabled(admin);
}

QString TFrmListGrpusr::GetCellText(const QString& fieldName, const TZelField* field, TSQLItemObject& item)
{
    // The usride column shows the user's real name instead of his ident; when no user is found the
    // base text is used.
    if (fieldName.compare(QLatin1String("usride"), Qt::CaseInsensitive) == 0) {
        if (const TQDMusrideItem* user = static_cast<TQDMGrpusrItem&>(item).GetUser())
            return user->RealName();
    }
    return TFrmListObject::GetCellText(fieldName, field, item);
}

void TFrmListGrpusr::actAddExecute()
{
    if (!RequireAdministration() || !List())
        return;
    TFrmItemGrpusr dialog;
    EditNewItem(dialog, *List(), NewItemInEdit(*List()), this);
    RefreshRows();
}

void TFrmListGrpusr::actEditExecute()
{
    TSQLItemObject* row = ItemOfRow(GrdMain->ActiveRow());
    if (!row)
        return;
    const AppContext* context = CurrentAppContext();
    const bool admin = context && context->HasRight(kAdministrationRight);
    row->BeginEdit();
    TFrmItemGrpusr dialog;
    dialog.SetItem(row);
    // Without the administration right the rights are shown, not changed.
    dialog.SetItemReadOnly(!admin);
    dialog.bNewUsr->setEnabled(admin);
    // Any result other than Ok cancels the edit, so a read-only viewing or a cancelled change
    // leaves the row as it was.
    if (ExecModal(dialog, this) != TModalResult::Ok)
        row->CancelEdit();
    RefreshRows();
}

void TFrmListGrpusr::actDelExecute()
{
    if (!RequireAdministration())
        return;
    TFrmListObject::actDelExecute();
}

// --- TFrmListSysgrp --------------------------------------------------------------------------------

TFrmListSysgrp::TFrmListSysgrp(QWidget* parent)
    : TFrmListObject(QStringLiteral("FrmListSysgrp"), QSize(470, 326), parent)
{
    setWindowTitle(QStringLiteral("Uživatelská oprávnění"));
    connect(actAdd, &QAction::triggered, this, &TFrmListSysgrp::actAddExecute);
    // Ctrl+Insert belongs to the grant into the active group here.
    actAdd->setShortcut(QKeySequence());
    // Ctrl+Insert grants the template's rights in the active group; actAll grants them in every
    // group.
    actAllAdd = AddFormAction("actAllAdd", QStringLiteral("Přidaní práv"), QKeySequence(Qt::CTRL | Qt::Key_Insert),
                              Qt::WidgetWithChildrenShortcut);
    actAll = AddFormAction("actAll", QStringLiteral("Přidat všem"), QKeySequence(), Qt::WidgetWithChildrenShortcut);
    connect(actAllAdd, &QAction::triggered, this, &TFrmListSysgrp::actAllAddExecute);
    connect(actAll, &QAction::triggered, this, &TFrmListSysgrp::actAllExecute);
    mPolozky->addSeparator();
    mPolozky->addAction(actAllAdd);
    mPolozky->addAction(actAll);
}

TFrmListSysgrp::~TFrmListSysgrp() = default;

void TFrmListSysgrp::InitList()
{
    // Wider than the classic 30: a group's number has four digits.
    AddColumn(QStringLiteral("cisval"), QStringLiteral("id"), 1, 50, wsFixed);
    AddColumn(QStringLiteral("ciscap"), QStringLiteral("skupina"), 1, 100, wsSpace);
}

void TFrmListSysgrp::SetList(TSQLListObject* list)
{
    TFrmListObject::SetList(list);
    // The template row is made only once, on the list's connection; later calls keep it, with the
    // values last entered.
    if (!list || m_template || !list->Connection())
        return;
    m_template = NewRecordOn<TQDMGrpusrItem>(*list->Connection());
}

void TFrmListSysgrp::actAddExecute()
{
    if (!RequireAdministration())
        return;
    TLNVGlobal& global = RequireClientGlobal();
    const std::optional<QString> name =
        Ui().InputText(global.Translate(QStringLiteral("new_group_caption"), QStringLiteral("Nová skupina")),
                       global.Translate(QStringLiteral("new_group_users"), QStringLiteral("Zadejte název skupiny")),
                       QString());
    // An empty optional means the input was cancelled; nothing is created.
    if (!name)
        return;
    // Errors are shown, not thrown. The list is set again either way, so a new group appears in
    // the view.
    RunShowingError([&] { AddUserGroup(global, *name); });
    SetList(&GetUserGroups(global));
}

void TFrmListSysgrp::actEditExecute()
{
    auto* group = dynamic_cast<TQDMSysgrpItem*>(ItemOfRow(GrdMain->ActiveRow()));
    // The active row is read before the administration check; without a group, or without the
    // right, no window opens.
    if (!group || !RequireAdministration())
        return;
    auto* members = new TFrmListGrpusr();
    members->setWindowTitle(QStringLiteral("Nastavení skupiny: ") + DisplayTextOrEmpty(*group, QStringLiteral("ciscap")));
    // The member window edits the group's own member list, the one shared with the rights checks.
    members->SetList(&group->GetMembers());
    ShowAdminWindow(members);
}

void TFrmListSysgrp::actDelExecute()
{
    if (!RequireAdministration())
        return;
    auto* group = dynamic_cast<TQDMSysgrpItem*>(ItemOfRow(GrdMain->ActiveRow()));
    if (!group)
        return;
    // The recycle group and the group of extra parameters are the program's own.
    if (group->Group() == kRecycleGroup || group->Group() == 300) {
        ShowError(QStringLiteral("Tuto skupinu používá program; nelze ji odstranit."));
        return;
    }
    // Each other group goes through the base delete.
    TFrmListObject::actDelExecute();
}

bool TFrmListSysgrp::EditTemplate()
{
    if (!RequireAdministration() || !m_template)
        return false;
    m_template->BeginEdit();
    TFrmItemGrpusr dialog;
    // With StoresOnOk off, Ok only fills the template; GrantInGroup or GrantInAllGroups does the
    // saving.
    dialog.StoresOnOk = false;
    dialog.SetItem(m_template.get());
    // Returns true only on Ok, so a cancelled dialog grants nothing.
    return ExecModal(dialog, this) == TModalResult::Ok;
}

void TFrmListSysgrp::actAllAddExecute()
{
    auto* group = dynamic_cast<TQDMSysgrpItem*>(ItemOfRow(GrdMain->ActiveRow()));
    if (!group || !EditTemplate())
        return;
    // The grant and its checks run with errors shown; after a failure the group's members were
    // already reloaded by GrantAndSave.
    RunShowingError([&] { GrantInGroup(RequireClientGlobal(), *group, *m_template); });
    RefreshRows();
}

void TFrmListSysgrp::actAllExecute()
{
    if (!EditTemplate())
        return;
    RunShowingError([&] { GrantInAllGroups(RequireClientGlobal(), *m_template); });
    // The whole group list is set again so every group's grid reflects the new grants.
    SetList(&GetUserGroups(RequireClientGlobal()));
}

} // namespace beacon
