#pragma once
// Users (table `usride`) and the login check.
//
// A login name is looked up case-insensitively, and no two users may have names that differ only
// in case, so a login always names one user. Passwords are stored as salted hashes
// (userpassword.h); a row still holding a clear-text password is rehashed at its next good login.
// No password is ever logged, shown or returned.
#include "records/recordbase.h"

#include <QString>
#include <functional>

namespace beacon {

class TLNVGlobal;

// One user.
class TQDMusrideItem : public TSQLItemObject
{
public:
    QString GetTableName() const override { return QStringLiteral("usride"); }
    // The inherited set-up; then `paynaz` "Hodinová sazba", `paycen` 300, `payjed` 1, `pripra` 2,
    // `sysusr` 0.
    void InitNew() override;
    // Inherited; a new login name also becomes the real name while that is empty.
    void FieldChanged(TZelField& field) override;
    // A system user cannot be changed; the login name and the real name must be given; no other
    // user of the list may have the same login name in any case. Then the inherited checks.
    void Validate() override;
    // Deletes the row and, for a stored user, his member rows of every group.
    void Delete() override;

    void GetRealName(QString& text) const;
    QString RealName() const;
    QString LoginName() const;
    bool IsSystemUser() const;
    // The rights level (`pripra`, a value of code list 32).
    int RightsLevel() const;
    // Stores a new hash of the password in `usrpwd` (an empty password stores "no password").
    void SetPassword(const QString& password);
    // Whether the password matches the stored one.
    bool CheckPassword(const QString& password) const;
};

// The users.
class TQDMusrideList : public TSQLListObject
{
public:
    TQDMusrideList();
    TQDMusrideItem* GetUser(int index) const;
    TQDMusrideItem* FindUser(int ident) const;
    // The users whose login name equals the text in any case (more than one only in data written
    // before names were kept unique).
    QList<TQDMusrideItem*> FindByLogin(const QString& loginName) const;
    // The number of users whose `sysusr` is 0 (or empty).
    int CountUsers() const;
    // The real name of the user, or the dictionary's "usride_unknown" ("neznámý") when there is none.
    void GetRealName(int ident, QString& text) const;
    QString RealNameOf(int ident) const;
};

// The data upgrades of one database build (run by a good login for every build the database has
// not seen yet).
using TDataUpgrade = std::function<void(int build)>;

// The data upgrades of every build from the given database build + 1 to the program build, in
// increasing order (the start-up gives the build the database had before its update run: the
// upgrades follow the scripts of the builds that run brought).
void RunDataUpgrades(TLNVGlobal& global, const TDataUpgrade& upgrade, int databaseBuild);

// The login check. When exactly one user has the login name (any case) and the password matches:
//  - a stored clear-text password (or an older, weaker hash) is replaced by a new hash;
//  - the setting `email` := the user's `secema`;
//  - the user becomes the current user with the rights mask of his level (the `valint` of value
//    `pripra` of code list 32; 0 when there is no such value: the mask never carries over);
//  - the upgrade runs for every build from the last database build + 1 to the program build;
//  - the macros are refreshed and the result is true.
// Otherwise the macros are refreshed, nothing else changes and the result is false.
bool CheckLogin(TLNVGlobal& global, const QString& loginName, const QString& password,
                const TDataUpgrade& upgrade = {});

// The users of the client, every row of `usride`, loaded once.
TQDMusrideList& GetUsers(TLNVGlobal& global);
TQDMusrideList& GetUsers();
// The logged-in user's row among the cached users, or nullptr.
TQDMusrideItem* GetCurrentUser(TLNVGlobal& global);

} // namespace beacon
