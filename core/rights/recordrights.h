#pragma once
// Record rights, user groups and the recycle group.
//
// Every parameter-driven record has an owner (`usride`) and a user group (`sysgrp`). The owner may
// do everything with it; any other user has, for the record's group, the four rights of his member
// row in `grpusr`: read, write, delete and create. Groups are the values of code list 59; group 1
// is the recycle group, whose records belong to user 2 (no real user: user idents start at 3).
//
// What records use:
//  - TRecordRights: the rights check of one record, with the current user's member row cached;
//  - AddReadRightsCondition: the condition every list query carries so that a user loads only the
//    records he may read; the caller's condition is put in parentheses first, so an OR in it cannot
//    get round the rights;
//  - RemoveRecord: removal of a record through the recycle group.
#include "records/recordbase.h"

#include <QString>
#include <functional>
#include <memory>

namespace beacon {

class TLNVGlobal;
class TListCache;
class TQDMusrideItem;
class TQDMusrideList;

// The four record rights, named as the columns of `grpusr`.
namespace Right {
inline const QString Read = QStringLiteral("isread");
inline const QString Write = QStringLiteral("iswrit");
inline const QString Delete = QStringLiteral("isdele");
inline const QString Create = QStringLiteral("iscrea");
// Whether the text names one of the four.
bool IsRight(const QString& name);
} // namespace Right

inline constexpr int kRecycleGroup = 1;
inline constexpr int kRecycleOwner = 2;

// One member of one group.
class TQDMGrpusrItem : public TSQLItemObject
{
public:
    QString GetTableName() const override { return QStringLiteral("grpusr"); }
    // The inherited set-up; all four rights := 1.
    void InitNew() override;
    // `sysgrp` := the owning group's number; then the row is written.
    void Save() override;

    int UserIdent() const;
    int Group() const;
    // Whether the column of the right holds 1 (false for a name that is no right).
    bool Allows(const QString& right) const;
    // The user of the row among the client's cached users, or nullptr.
    TQDMusrideItem* GetUser() const;
};

// The members of one group.
class TQDMGrpusrList : public TSQLListObject
{
public:
    TQDMGrpusrList();
    TQDMGrpusrItem* GetMember(int index) const;
    // The member row of the user, or nullptr.
    TQDMGrpusrItem* FindByUser(int user) const;
};

// One user group (a value of code list 59).
class TQDMSysgrpItem : public TSQLItemObject
{
public:
    TQDMSysgrpItem();
    ~TQDMSysgrpItem() override;

    QString GetTableName() const override { return QStringLiteral("cisval"); }
    // Writes the group's row, then its members when they were opened.
    void Save() override;

    // The group's number (`cisval`).
    int Group() const;
    // The members, loaded on first use with "SELECT * FROM grpusr WHERE sysgrp=<number>".
    TQDMGrpusrList& GetMembers();
    // Finds the user's member row or makes one, and sets the user and the four rights (1 or 0)
    // inside an edit bracket; logs "Přidáno oprávnění pro <user>". Nothing is saved here.
    TQDMGrpusrItem* Grant(int user, bool isread, bool iswrit, bool isdele, bool iscrea);

private:
    std::unique_ptr<TQDMGrpusrList> m_members;
};

// The user groups.
class TQDMSysgrpList : public TSQLListObject
{
public:
    TQDMSysgrpList();
    TQDMSysgrpItem* GetGroup(int index) const;
    // The group whose number displays as the given one, or nullptr.
    TQDMSysgrpItem* FindGroup(int group) const;
    // Grant(user, all four rights) in every group.
    void GrantAll(int user);
    // The member row of the user in the group, or nullptr (also for an unknown group).
    TQDMGrpusrItem* FindMember(int group, int user);
};

// Adds a standard user with the password (never empty: every account has one), the rights level (a
// value of code list 32) and the four rights in every group, all in one bracket on the users' connection: the user's row and his member rows
// are stored together or not at all. The lists are loaded on that connection; the new user stays
// in the users list. AbortError for an empty password or a user the record refuses; after a failed
// save the groups hold grants that were not stored, so the caller reads them again.
TQDMusrideItem& AddUserWithAllRights(TQDMusrideList& users, TQDMSysgrpList& groups, const QString& loginName,
                                     const QString& realName, const QString& password, int rightsLevel);

// The rights of one record. The record keeps one of these; it remembers the current user's member
// row of the record's group once a check has found it (checks for other users neither use nor
// change it).
class TRecordRights
{
public:
    // Whether the user (0: the current user) has the right on a record of that owner and group.
    // The owner has every right. Anyone else needs a member row of the group whose column of the
    // right holds 1; an unknown group gives no right. While nobody is logged in no user has any
    // right (a record's owner 0 is then nobody's record).
    bool HasRight(const QString& right, int owner, int group, int user, TQDMSysgrpList& groups, int currentUser);
    // Forgets the remembered row (the record moved to another group).
    void Forget() { m_known = false; }

private:
    bool m_known = false;
    int m_user = 0;
    int m_group = 0;
    bool m_rights[4] = {false, false, false, false};
};

// The one rule of a record's rights, on a record that has the columns `usride` and `sysgrp`: the
// owner is `usride` as it was when the current edit began (while the record is being edited), else
// its current value; then TRecordRights::HasRight with the groups given. Without groups, the
// client's cached groups and current user.
bool RecordHasRight(const TSQLItemObject& record, TRecordRights& rights, const QString& right, int user,
                    TQDMSysgrpList& groups, int currentUser);
bool RecordHasRight(const TSQLItemObject& record, TRecordRights& rights, const QString& right, int user = 0);
bool RecordHasRight(const TSQLItemObject& record, TRecordRights& rights, const QString& right, int user,
                    TLNVGlobal& global);

// The read-rights condition of a user: "((usride=<user>) OR (sysgrp IN (SELECT sysgrp FROM
// grpusr WHERE usride=<user> AND isread=1)))".
QString ReadRightsCondition(int user);

// The statement with the read-rights condition: "... WHERE (<caller's condition>) AND <rights>"
// (a statement without WHERE gets "WHERE <rights>"); a GROUP BY, HAVING, ORDER BY, ROWS or PLAN
// that follows the condition stays behind it. AbortError when the caller's condition cannot be
// closed in parentheses safely (unbalanced parentheses or quotes, a comment, a ";").
QString AddReadRightsCondition(const QString& text, int user);

// What the removal of a record does beyond its own row; both may be empty.
struct TRemoveHooks
{
    // Marks the record's child rows (parameter values, stored files, extra parameters, tasks) for
    // deletion when the record is deleted for good.
    std::function<void()> MarkChildrenDeleted;
    // Takes a recycled record out of the list's visible records.
    std::function<void()> HideInList;
};

// Removal of a record through the recycle group, for the current user:
//  - without the delete right nothing happens (false);
//  - a record not yet saved is removed from its list;
//  - a record in the recycle group goes to its list's deleted records (its row and its children's
//    rows go when the list is saved);
//  - any other record is moved to the recycle group and saved at once (`usride` := 2,
//    `sysgrp` := 1).
// True when the record was removed or recycled.
bool RemoveRecord(TSQLItemObject& record, TRecordRights& rights, const TRemoveHooks& hooks = {});
// The same steps for a caller that has checked the delete right itself (a parameter-driven record
// asks its parameter services).
bool RemoveRecordWithRight(TSQLItemObject& record, const TRemoveHooks& hooks = {});

// The user groups, loaded once into the cache with "SELECT * FROM cisval WHERE cislst=59 ORDER BY
// cisord" (without a cache, the running client's); SetUserGroups hands over an edited list that
// replaces the client's.
TQDMSysgrpList& GetUserGroups(TListCache& lists);
TQDMSysgrpList& GetUserGroups(TLNVGlobal& global);
TQDMSysgrpList& GetUserGroups();
void SetUserGroups(TLNVGlobal& global, std::unique_ptr<TQDMSysgrpList> groups);

} // namespace beacon
