// Users, groups and rights on an embedded database: the administration right checked inside every
// action (also when called directly), nobody raising his own rights, passwords hashed and never
// shown, the deletions refused, the groups and the mass grants, and rights edited in the member
// dialog then enforced on a list.
#include "adminfixture.h"

#include "rights/passwords.h"
#include "shell/admin/codelistwindows.h"
#include "shell/admin/databasebackup.h"
#include "shell/admin/useradmin.h"
#include "shell/controls/boundcontrols.h"
#include "shell/controls/pelcombo.h"
#include "testfiles.h"

#include <QLineEdit>

using namespace beacon;
using namespace beacon::admintest;

namespace {

// Runs on the embedded database that AdminTest provides, with the users admin and clerk and the
// helpers LogIn, Exec and Committed.
class UserAdminTest : public AdminTest
{
protected:
    // The rows of the tables the actions could change, as another connection sees them.
    QStringList Snapshot() const
    {
        // Three rows: the user count and highest ident, the member-row count and the sum of the
        // four right flags, and the group count and highest group number in list 59. Added users
        // or groups, and most changes to the right flags, show up as a difference.
        return Committed(QStringLiteral("SELECT COUNT(*), MAX(ident) FROM usride")) +
               Committed(QStringLiteral("SELECT COUNT(*), SUM(isread+iswrit+isdele+iscrea) FROM grpusr")) +
               Committed(QStringLiteral("SELECT COUNT(*), MAX(cisval) FROM cisval WHERE cislst=59"));
    }

    TQDMSysgrpItem& Group(int number)
    {
        // Groups are looked up in the shared user-group collection, and a missing number is
        // reported as a non-fatal failure that names it.
        TQDMSysgrpItem* group = GetUserGroups(Global()).FindGroup(number);
        EXPECT_NE(group, nullptr) << number;
        return *group;
    }
};

TEST_F(UserAdminTest, WithoutTheAdministrationRightEveryActionIsRefusedWhenItRuns)
{
    LogIn(clerk);
    ASSERT_FALSE(Global().HasRight(kAdministrationRight));
    const QStringList before = Snapshot();
    TQDMusrideItem& self = *GetUsers(Global()).FindUser(clerk);
    TFrmlusride users;
    users.SetList(&GetUsers(Global()));
    // An active row is selected in each window so that edit and delete have a target and can only
    // fail on the right.
    users.GrdMain->SetActiveRow(1);
    TFrmListSysgrp groups;
    groups.SetList(&GetUserGroups(Global()));
    groups.GrdMain->SetActiveRow(1);
    TFrmListGrpusr members;
    members.SetList(&Group(70).GetMembers());
    members.GrdMain->SetActiveRow(1);
    TFrmLcislst codeLists;
    codeLists.SetList(&GetCodeLists(Global()));
    codeLists.GrdMain->SetActiveRow(1);
    TDatabaseBackup backup(Global());
    // A member record for the clerk that is never stored; it is the input for the grant calls
    // below.
    auto rights = NewRecordOn<TQDMGrpusrItem>(Global().GetConnection());
    rights->FieldByName(QStringLiteral("usride"))->SetAsInteger(clerk);

    // Window actions: each shows the refusal and asks nothing else.
    const std::vector<std::pair<const char*, std::function<void()>>> windowActions = {
        {"easy new user", [&] { EasyNewUser(Global()); }},
        {"user add", [&] { users.actAddExecute(); }},
        {"user edit", [&] { users.actEditExecute(); }},
        {"user delete", [&] { users.actDelExecute(); }},
        {"group add", [&] { groups.actAddExecute(); }},
        {"group members", [&] { groups.actEditExecute(); }},
        {"grant to group", [&] { groups.actAllAddExecute(); }},
        {"grant to all", [&] { groups.actAllExecute(); }},
        {"group delete", [&] { groups.actDelExecute(); }},
        {"member add", [&] { members.actAddExecute(); }},
        {"member delete", [&] { members.actDelExecute(); }},
        {"code lists", [&] { OpenCodeLists(Global()); }},
        {"applications", [&] { OpenApplications(Global()); }},
        {"code list add", [&] { codeLists.actAddExecute(); }},
        {"code list delete", [&] { codeLists.actDelExecute(); }},
        {"code list values", [&] { codeLists.actCisvalExecute(); }},
        {"backup", [&] { backup.Backup(); }},
        {"restore", [&] { backup.Restore([] { return true; }); }},
    };
    for (const auto& [name, action] : windowActions) {
        // The messages are cleared before each action, so each one must show exactly the single
        // refusal and nothing else.
        ui->messages.clear();
        action();
        EXPECT_EQ(ui->messages, QStringList{kAdministrationOnly}) << name;
    }
    // No action got as far as a question, an input box or a file dialog.
    EXPECT_TRUE(ui->questions.isEmpty());
    EXPECT_TRUE(ui->inputPrompts.isEmpty());
    EXPECT_TRUE(ui->fileDialogs.empty());

    // The record logic refuses as well.
    const std::vector<std::pair<const char*, std::function<void()>>> logic = {
        {"store user", [&] { StoreUser(Global(), self, kPassword, true); }},
        {"check user", [&] { CheckUserStore(Global(), self, QString(), QString()); }},
        {"delete user", [&] { CheckUserDelete(Global(), *GetUsers(Global()).FindUser(admin)); }},
        {"new group", [&] { AddUserGroup(Global(), QStringLiteral("Skupina")); }},
        {"grant", [&] { GrantInGroup(Global(), Group(70), *rights); }},
        {"grant all", [&] { GrantInAllGroups(Global(), *rights); }},
        {"member", [&] { CheckMemberStore(Global(), *rights); }},
    };
    // Called directly, the logic functions raise an error whose message is the same refusal, which
    // MessageOf catches.
    for (const auto& [name, action] : logic)
        EXPECT_EQ(coretest::MessageOf(action), kAdministrationOnly) << name;
    // No table changed, either as another connection sees it.
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(UserAdminTest, ANewUserGetsAHashedPasswordTypedTwiceAndNeverShown)
{
    LogIn(admin);
    TQDMusrideList& users = GetUsers(Global());
    auto* user = static_cast<TQDMusrideItem*>(users.NewItem());
    user->SetModel(&Global().GetConnection());
    user->SetNew(true);
    user->InitNew();
    user->BeginEdit();
    TFrmiusride dialog;
    dialog.SetItem(user);
    // Both password boxes hide what is typed.
    EXPECT_EQ(dialog.ePassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.eConfirm->echoMode(), QLineEdit::Password);
    dialog.encknam->setText(QStringLiteral("novak"));
    dialog.erealna->setText(QStringLiteral("Karel Novák"));

    struct Case
    {
        QString password;
        QString confirmation;
        QString error;
    };
    // An empty password on a new user is refused, and so is a confirmation that does not match.
    // Neither stores the user.
    const Case refused[] = {
        {QString(), QString(), QStringLiteral("Nový uživatel musí mít heslo: zadejte ho dvakrát.")},
        {kPassword, QStringLiteral("jine"), QStringLiteral("hesla nesouhlasí")},
    };
    for (const Case& c : refused) {
        dialog.ePassword->setText(c.password);
        dialog.eConfirm->setText(c.confirmation);
        dialog.OkClicked();
        EXPECT_TRUE(errors.last.text.startsWith(c.error)) << errors.last.text.toStdString();
        EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM usride WHERE ncknam='novak'")), 0);
    }
    dialog.ePassword->setText(kPassword);
    dialog.eConfirm->setText(kPassword);
    dialog.OkClicked();
    EXPECT_EQ(dialog.StoredResult(), TModalResult::Ok);
    const QStringList stored = Committed(QStringLiteral("SELECT usrpwd, pripra FROM usride WHERE ncknam='novak'"));
    ASSERT_EQ(stored.size(), 1);
    // The committed row is "usrpwd|pripra": section 0 is the stored hash and section 1 is the
    // level.
    EXPECT_TRUE(IsPasswordHash(stored.front().section(u'|', 0, 0)));
    // A new user's default level carries no administration.
    EXPECT_EQ(stored.front().section(u'|', 1), QStringLiteral("3"));
    EXPECT_TRUE(VerifyPassword(kPassword, stored.front().section(u'|', 0, 0)));
    // After a successful store the password box is emptied, and the log holds no copy of the
    // password.
    EXPECT_TRUE(dialog.ePassword->text().isEmpty());
    EXPECT_FALSE(testfiles::ReadBytesOrEmpty(Global().LogFilePath()).contains(kPassword.toUtf8()));

    // Editing the user again: the password field starts empty and an empty one keeps the hash.
    user->BeginEdit();
    TFrmiusride again;
    again.SetItem(user);
    // When the user is edited again, the box starts empty rather than showing the hash.
    EXPECT_TRUE(again.ePassword->text().isEmpty());
    again.ekonmob->setText(QStringLiteral("+420 601 123 456"));
    again.OkClicked();
    EXPECT_EQ(Committed(QStringLiteral("SELECT usrpwd, konmob FROM usride WHERE ncknam='novak'")),
              QStringList{stored.front().section(u'|', 0, 0) + QStringLiteral("|+420 601 123 456")});
}

TEST_F(UserAdminTest, NobodyRaisesHisOwnRights)
{
    // A level above the administrator's own.
    Exec(QStringLiteral("INSERT INTO cisval (ident, cislst, cisval, ciscap, cisord, sysgrp, valint) "
                        "VALUES (GEN_ID(GEN_CISVAL, 1), 32, 4, 'vše', 40, 0, 255);"));
    // The administrator's own member row in group 70 loses write and delete, so setting either
    // back to 1 raises his rights.
    Exec(QStringLiteral("UPDATE grpusr SET iswrit=0, isdele=0 WHERE sysgrp=70 AND usride=%1;").arg(admin));
    // The client is rebuilt so that the user and group collections it loads reflect the rows
    // changed above.
    m_client.reset();
    m_client = std::make_unique<coretest::ScratchClient>(ScratchPath() + QLatin1Char('/'), m_db->path());
    LogIn(admin);

    // His own level.
    TQDMusrideItem& self = *GetUsers(Global()).FindUser(admin);
    self.BeginEdit();
    self.FieldByName(QStringLiteral("pripra"))->SetAsInteger(4);
    EXPECT_EQ(coretest::MessageOf([&] { CheckUserStore(Global(), self, QString(), QString()); }),
              QStringLiteral("Vlastní oprávnění si nemůžete zvýšit; požádejte jiného správce."));
    // CancelEdit returns the administrator's record to its stored level, so the next checks start
    // clean.
    self.CancelEdit();
    // The same level for another user is fine.
    TQDMusrideItem& other = *GetUsers(Global()).FindUser(clerk);
    other.BeginEdit();
    other.FieldByName(QStringLiteral("pripra"))->SetAsInteger(4);
    // An empty message means the check passed.
    EXPECT_EQ(coretest::MessageOf([&] { CheckUserStore(Global(), other, QString(), QString()); }), QString());
    other.CancelEdit();

    // His own member row: lowering is allowed, raising is not.
    TQDMGrpusrItem& row = *Group(70).GetMembers().FindByUser(admin);
    struct Case
    {
        // A reference to the Right constant, which is passed as the field name.
        const QString& right;
        const char* value;
        bool refused;
    };
    // Setting write or delete to 1 raises a right that is now 0, so it is refused. Setting read or
    // create to 0 only lowers, so it passes.
    const Case cases[] = {
        {Right::Write, "1", true},
        {Right::Delete, "1", true},
        {Right::Read, "0", false},
        {Right::Create, "0", false},
    };
    for (const Case& c : cases) {
        row.BeginEdit();
        row.FieldByName(c.right)->SetAsString(QString::fromLatin1(c.value));
        EXPECT_EQ(coretest::MessageOf([&] { CheckMemberStore(Global(), row); }).isEmpty(), !c.refused)
            << c.right.toStdString() << "=" << c.value;
        row.CancelEdit();
    }
    // Through the mass grant as well: nothing is granted anywhere.
    auto rights = NewRecordOn<TQDMGrpusrItem>(Global().GetConnection());
    rights->FieldByName(QStringLiteral("usride"))->SetAsInteger(admin);
    const QStringList before = Committed(QStringLiteral("SELECT SUM(iswrit+isdele) FROM grpusr"));
    // The mass grant for the administrator himself is refused, and the write and delete flags stay
    // as they were.
    EXPECT_FALSE(coretest::MessageOf([&] { GrantInAllGroups(Global(), *rights); }).isEmpty());
    EXPECT_EQ(Committed(QStringLiteral("SELECT SUM(iswrit+isdele) FROM grpusr")), before);
}

TEST_F(UserAdminTest, SelfSystemUsersAndTheLastAdministratorAreNotDeleted)
{
    // A system user (sysusr = 1) at level 2.
    Exec(QStringLiteral("INSERT INTO usride (ident, ncknam, realna, sysusr, pripra) VALUES (GEN_ID(GEN_USRIDE, 1), "
                        "'system', 'Systém', 1, 2);"));
    m_client.reset();
    m_client = std::make_unique<coretest::ScratchClient>(ScratchPath() + QLatin1Char('/'), m_db->path());
    LogIn(admin);
    TQDMusrideList& users = GetUsers(Global());
    TQDMusrideItem* system = nullptr;
    // The loop keeps the last user that FindByLogin returns for "system".
    for (TQDMusrideItem* user : users.FindByLogin(QStringLiteral("system")))
        system = user;
    ASSERT_NE(system, nullptr);
    struct Case
    {
        TQDMusrideItem* user;
        QString error;
    };
    const Case cases[] = {
        {users.FindUser(admin), QStringLiteral("Sám sebe odstranit nemůžete.")},
        {system, QStringLiteral("Systémového uživatele nelze odstranit.")},
        {users.FindUser(clerk), QString()},
    };
    // A user cannot delete himself or a system user, but the clerk can be deleted, so the message
    // is empty.
    for (const Case& c : cases)
        EXPECT_EQ(coretest::MessageOf([&] { CheckUserDelete(Global(), *c.user); }), c.error);

    // The administrator logged in as the clerk raised to administration: the other administrator
    // is then the last one.
    TQDMusrideItem& clerkRow = *users.FindUser(clerk);
    clerkRow.BeginEdit();
    clerkRow.FieldByName(QStringLiteral("pripra"))->SetAsInteger(2);
    clerkRow.EndEdit();
    // The clerk becomes the current user with level 2's mask. Deleting admin is then not
    // self-deletion, and another administrator still exists.
    Global().SetCurrentUser(clerk, QStringLiteral("referent"), RightsMaskOfLevel(Global(), 2));
    EXPECT_EQ(coretest::MessageOf([&] { CheckUserDelete(Global(), *users.FindUser(admin)); }), QString());
    clerkRow.BeginEdit();
    clerkRow.FieldByName(QStringLiteral("pripra"))->SetAsInteger(3);
    clerkRow.EndEdit();
    // With the clerk's record back at level 3, the admin is the only administrator left, so
    // deleting him is refused. The clerk's session mask still allows the attempt.
    EXPECT_EQ(coretest::MessageOf([&] { CheckUserDelete(Global(), *users.FindUser(admin)); }),
              QStringLiteral("Posledního správce nelze odstranit."));

    // Through the window the refusal is shown and nothing is asked or deleted.
    LogIn(admin);
    TFrmlusride window;
    window.SetList(&users);
    // IndexOf is 0-based and grid rows are 1-based, hence the + 1.
    window.GrdMain->SetActiveRow(users.IndexOf(users.FindUser(admin)) + 1);
    window.actDelExecute();
    // Only the first line of the error, split at "\r\n", is compared.
    EXPECT_EQ(errors.last.text.section(QStringLiteral("\r\n"), 0, 0), QStringLiteral("Sám sebe odstranit nemůžete."));
    EXPECT_TRUE(ui->questions.isEmpty());
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM usride WHERE ident=%1").arg(admin)), 1);
}

TEST_F(UserAdminTest, GroupsAreAddedByNameAndGrantedToOneOrEveryGroup)
{
    LogIn(admin);
    TFrmListSysgrp window;
    window.SetList(&GetUserGroups(Global()));
    // The row count and the highest group number are taken before adding, so the new group must be
    // highest + 1.
    const int groups = window.RowCount();
    const int highest = CountRows(QStringLiteral("SELECT MAX(cisval) FROM cisval WHERE cislst=59"));

    // Blanks add nothing; a cancelled box adds nothing; a name adds the next number.
    ui->inputs.push_back(QStringLiteral("   "));
    window.actAddExecute();
    // nullopt stands for a cancelled input box.
    ui->inputs.push_back(std::nullopt);
    window.actAddExecute();
    EXPECT_EQ(window.RowCount(), groups);
    // The surrounding blanks are trimmed off before the name is stored.
    ui->inputs.push_back(QStringLiteral("  Obchod  "));
    window.actAddExecute();
    EXPECT_EQ(window.RowCount(), groups + 1);
    EXPECT_EQ(Committed(QStringLiteral("SELECT cisval, ciscap FROM cisval WHERE cislst=59 AND ciscap='Obchod'")),
              QStringList{QStringLiteral("%1|Obchod").arg(highest + 1)});
    // The prompt is recorded as its parts joined by '|', with the last part empty.
    EXPECT_EQ(ui->inputPrompts.front(), QStringLiteral("Nová skupina|Zadejte název skupiny|"));

    // A user with no rights at all, granted read and write in the new group, then in every group.
    Exec(QStringLiteral("DELETE FROM grpusr WHERE usride=%1;").arg(clerk));
    m_client.reset();
    m_client = std::make_unique<coretest::ScratchClient>(ScratchPath() + QLatin1Char('/'), m_db->path());
    LogIn(admin);
    auto rights = NewRecordOn<TQDMGrpusrItem>(Global().GetConnection());
    rights->FieldByName(QStringLiteral("usride"))->SetAsInteger(clerk);
    // Only delete and create are set to 0; read and write come out as 1 from the new record, as
    // the expected "1|1|0|0" shows.
    rights->FieldByName(Right::Delete)->SetAsInteger(0);
    rights->FieldByName(Right::Create)->SetAsInteger(0);
    GrantInGroup(Global(), Group(highest + 1), *rights);
    EXPECT_EQ(Committed(QStringLiteral("SELECT sysgrp, isread, iswrit, isdele, iscrea FROM grpusr WHERE usride=%1").arg(clerk)),
              QStringList{QStringLiteral("%1|1|1|0|0").arg(highest + 1)});
    // Granting in every group adds the groups the clerk is not in yet. The new group, which
    // already has a row, still ends with one row, so there is exactly one row per group.
    GrantInAllGroups(Global(), *rights);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM grpusr WHERE usride=%1 AND isread=1 AND iswrit=1 "
                                       "AND isdele=0").arg(clerk)),
              CountRows(QStringLiteral("SELECT COUNT(*) FROM cisval WHERE cislst=59")));
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM grpusr WHERE usride=%1").arg(clerk)),
              CountRows(QStringLiteral("SELECT COUNT(*) FROM cisval WHERE cislst=59")));
}

// Grants are written for every group in one bracket, and a new user with his grants in another:
// when the database refuses one member row, nothing of it is stored, nothing stays pending in the
// shared groups, and the next try (the dialog still open with its edits) stores everything.
TEST_F(UserAdminTest, AFailedGrantOrNewUserStoresNothingAndTheNextTryStoresEverything)
{
    const QString groups = QStringLiteral("SELECT COUNT(*) FROM cisval WHERE cislst=59");
    // While the switch table holds a row, member rows of group 70 are refused.
    Exec(QStringLiteral("DELETE FROM grpusr WHERE usride=%1;\n"
                        "CREATE TABLE odmitani (x INTEGER);\n"
                        "CREATE EXCEPTION odmitnuto 'Skupina 70 je uzamcena';\n"
                        "CREATE TRIGGER grpusr_odmitnuti FOR grpusr BEFORE INSERT AS BEGIN "
                        "IF (NEW.sysgrp = 70 AND EXISTS (SELECT 1 FROM odmitani)) THEN EXCEPTION odmitnuto; END;")
             .arg(clerk));
    Exec(QStringLiteral("INSERT INTO odmitani VALUES (1);"));
    m_client.reset();
    m_client = std::make_unique<coretest::ScratchClient>(ScratchPath() + QLatin1Char('/'), m_db->path());
    LogIn(admin);
    const QString clerkRows = QStringLiteral("SELECT COUNT(*) FROM grpusr WHERE usride=%1").arg(clerk);

    auto rights = NewRecordOn<TQDMGrpusrItem>(Global().GetConnection());
    rights->FieldByName(QStringLiteral("usride"))->SetAsInteger(clerk);
    const QString refusal = coretest::MessageOf([&] { GrantInAllGroups(Global(), *rights); });
    EXPECT_TRUE(refusal.contains(QStringLiteral("uzamcena"))) << refusal.toStdString();
    // The refusal in group 70 leaves no row for the clerk in any other group either.
    EXPECT_EQ(CountRows(clerkRows), 0);
    TQDMSysgrpList& shared = GetUserGroups(Global());
    // The shared in-memory groups hold no pending member row for the clerk, so a later save cannot
    // write one by accident.
    for (int i = 0; i < shared.Count(); ++i)
        EXPECT_EQ(shared.GetGroup(i)->GetMembers().FindByUser(clerk), nullptr) << "group " << shared.GetGroup(i)->Group();

    // A new user granted every group: the refused member row takes the user back as well.
    auto* user = static_cast<TQDMusrideItem*>(NewItemInEdit(GetUsers(Global()), &Global().GetConnection()));
    TFrmiusride dialog;
    // With this set, storing the user also grants him every group in the same bracket.
    dialog.GrantAllOnStore = true;
    dialog.SetItem(user);
    dialog.encknam->setText(QStringLiteral("novak"));
    dialog.erealna->setText(QStringLiteral("Karel Novák"));
    dialog.ePassword->setText(kPassword);
    dialog.eConfirm->setText(kPassword);
    dialog.OkClicked();
    EXPECT_NE(dialog.StoredResult(), TModalResult::Ok);
    EXPECT_TRUE(errors.last.text.contains(QStringLiteral("uzamcena"))) << errors.last.text.toStdString();
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM usride WHERE ncknam='novak'")), 0);
    // The user stays new after the failure, so the next OK inserts him again instead of updating a
    // row that does not exist.
    EXPECT_TRUE(user->IsNew());

    // Unlocked: both go through on the next try.
    Exec(QStringLiteral("DELETE FROM odmitani;"));
    GrantInAllGroups(Global(), *rights);
    EXPECT_EQ(CountRows(clerkRows), CountRows(groups));
    // The passwords are typed again before the second try in the same dialog.
    dialog.ePassword->setText(kPassword);
    dialog.eConfirm->setText(kPassword);
    dialog.OkClicked();
    EXPECT_EQ(dialog.StoredResult(), TModalResult::Ok);
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM usride WHERE ncknam='novak'")), 1);
    // The new user ends with exactly one member row per group.
    EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM grpusr g JOIN usride u ON u.ident=g.usride "
                                       "WHERE u.ncknam='novak'")),
              CountRows(groups));
}

TEST_F(UserAdminTest, RightsEditedInTheMemberDialogAreEnforcedOnAList)
{
    // Three organisations of group 70 owned by the administrator; the clerk reads nothing of the group.
    // (The list is kept to them: a new database also holds the own firm's row in the group.)
    for (int i = 0; i < 3; ++i)
        Exec(QStringLiteral("INSERT INTO eviorg (ident, typobj, usride, sysgrp) VALUES (GEN_ID(GEN_EVIORG, 1), 70, %1, 70);")
                 .arg(admin));
    // The clerk's rights in group 70 are all cleared, so his read condition hides every row of
    // that group.
    Exec(QStringLiteral("UPDATE grpusr SET isread=0, iswrit=0, isdele=0, iscrea=0 WHERE usride=%1 AND sysgrp=70;").arg(clerk));
    // Loads the administrator's three organisations through the read condition for the clerk on
    // the fixture's model, and counts the rows it sees.
    const auto visible = [this] {
        TSQLListObject list;
        list.SetModel(m_model.get());
        list.SetTableName(QStringLiteral("eviorg"));
        list.LoadSQL(AddReadRightsCondition(
            QStringLiteral("SELECT * FROM eviorg WHERE typobj=70 AND usride=%1").arg(admin), clerk));
        return list.Count();
    };
    EXPECT_EQ(visible(), 0);

    // The client is rebuilt so that the member rows it loads include the cleared rights.
    m_client.reset();
    m_client = std::make_unique<coretest::ScratchClient>(ScratchPath() + QLatin1Char('/'), m_db->path());
    LogIn(admin);
    TFrmListGrpusr members;
    members.SetList(&Group(70).GetMembers());
    TQDMGrpusrItem& row = *Group(70).GetMembers().FindByUser(clerk);
    row.BeginEdit();
    TFrmItemGrpusr dialog;
    dialog.SetItem(&row);
    // The user combo shows the member by his real name.
    EXPECT_EQ(dialog.eusride->currentText(), QStringLiteral("Petr Referent"));
    EXPECT_FALSE(dialog.eisread->isChecked());
    // The click sets the read flag that was off. OK stores it, and the clerk then sees all three
    // organisations.
    dialog.eisread->click();
    dialog.OkClicked();
    EXPECT_EQ(dialog.StoredResult(), TModalResult::Ok);
    EXPECT_EQ(visible(), 3);

    // A member row of a user the group holds already is refused: one row per user.
    auto* duplicate = static_cast<TQDMGrpusrItem*>(Group(70).GetMembers().NewItem());
    duplicate->SetModel(&Global().GetConnection());
    duplicate->SetNew(true);
    duplicate->InitNew();
    // A second member row for the clerk in a group that already holds him.
    duplicate->FieldByName(QStringLiteral("usride"))->SetAsInteger(clerk);
    EXPECT_EQ(coretest::MessageOf([&] { CheckMemberStore(Global(), *duplicate); }),
              QStringLiteral("Uživatel už ve skupině je; upravte jeho řádek."));
    // The duplicate is freed from the member list, so it is never stored.
    Group(70).GetMembers().FreeItem(duplicate);

    // Without the administration right the member dialog only shows the rights.
    LogIn(clerk);
    members.SetList(&Group(70).GetMembers());
    EXPECT_FALSE(members.actAdd->isEnabled());
    EXPECT_FALSE(members.actDel->isEnabled());
}

} // namespace
