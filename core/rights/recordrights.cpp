/*
 * Models record rights: member rows (grpusr) under user groups (cisval rows of code list 59), the
 * rights check of a record, the read-rights SQL condition and removal through the recycle group. A
 * group item loads its members lazily in GetMembers and writes them after itself in Save. Grant
 * edits or creates a member row, and the member's Save copies the owning group's number into
 * sysgrp. RecordHasRight reads the owner and group from a record and passes them to
 * TRecordRights::HasRight, which looks up the member through the group list that GetUserGroups
 * caches.
 */
#include "rights/recordrights.h"

#include "records/listcache.h"

#include "sqlscanner.h"

#include "base/appcontext.h"
#include "definitions/codelists.h"
#include "global/clientglobal.h"
#include "rights/users.h"
#include "db/dbmodel.h"

namespace beacon {

namespace {

// Maps the column name of a right to its slot in m_rights (read 0, write 1, delete 2, create 3).
// -1 marks any other text, and both IsRight and HasRight use it to refuse that text.
int RightIndex(const QString& right)
{
    if (right == Right::Read)
        return 0;
    if (right == Right::Write)
        return 1;
    if (right == Right::Delete)
        return 2;
    if (right == Right::Create)
        return 3;
    return -1;
}

const QString kUsride = QStringLiteral("usride");
const QString kSysgrp = QStringLiteral("sysgrp");

} // namespace

bool Right::IsRight(const QString& name)
{
    return RightIndex(name) >= 0;
}

// --- TQDMGrpusrItem ----------------------------------------------------------------------------------

void TQDMGrpusrItem::InitNew()
{
    TSQLItemObject::InitNew();
    // A new member row starts with every right granted; Grant then overwrites all four with the
    // values it is given.
    for (const QString& right : {Right::Read, Right::Write, Right::Delete, Right::Create}) {
        if (TZelField* field = FieldByName(right))
            field->SetAsInteger(1);
    }
}

void TQDMGrpusrItem::Save()
{
    if (TSQLListObject* list = OwnerList()) {
        // The number is copied only when the list's owner is a group item; a member list with any
        // other owner keeps the sysgrp it already holds.
        if (const auto* group = dynamic_cast<const TQDMSysgrpItem*>(list->Owner())) {
            if (TZelField* field = FieldByName(kSysgrp))
                field->SetAsInteger(group->Group());
        }
    }
    TSQLItemObject::Save();
}

int TQDMGrpusrItem::UserIdent() const
{
    return IntegerOrZero(*this, kUsride);
}

int TQDMGrpusrItem::Group() const
{
    return IntegerOrZero(*this, kSysgrp);
}

bool TQDMGrpusrItem::Allows(const QString& right) const
{
    // Only the exact value 1 grants the right; any other stored number denies it.
    return Right::IsRight(right) && IntegerOrZero(*this, right) == 1;
}

TQDMusrideItem* TQDMGrpusrItem::GetUser() const
{
    return GetUsers().FindUser(UserIdent());
}

// --- TQDMGrpusrList ----------------------------------------------------------------------------------

TQDMGrpusrList::TQDMGrpusrList()
{
    SetTableName(QStringLiteral("grpusr"));
    SetItemClass<TQDMGrpusrItem>();
}

TQDMGrpusrItem* TQDMGrpusrList::GetMember(int index) const
{
    return static_cast<TQDMGrpusrItem*>(GetItem(index));
}

TQDMGrpusrItem* TQDMGrpusrList::FindByUser(int user) const
{
    // This is a linear search over the loaded rows, and the first row of the user wins.
    for (int i = 0; i < Count(); ++i) {
        TQDMGrpusrItem* member = GetMember(i);
        if (member->UserIdent() == user)
            return member;
    }
    return nullptr;
}

// --- TQDMSysgrpItem ----------------------------------------------------------------------------------

TQDMSysgrpItem::TQDMSysgrpItem() = default;
TQDMSysgrpItem::~TQDMSysgrpItem() = default;

void TQDMSysgrpItem::Save()
{
    TSQLItemObject::Save();
    // Members are saved only if GetMembers has been called, so a group that was never opened
    // neither loads nor writes them.
    if (m_members)
        m_members->Save();
}

int TQDMSysgrpItem::Group() const
{
    return IntegerOrZero(*this, QStringLiteral("cisval"));
}

TQDMGrpusrList& TQDMSysgrpItem::GetMembers()
{
    if (!m_members) {
        auto members = NewSQLObject<TQDMGrpusrList>(this);
        members->SetModel(Connection());
        // A new group has no stored rows to select, so its member list starts empty and runs no
        // query.
        if (!IsNew())
            members->LoadSQL(QStringLiteral("SELECT * FROM grpusr WHERE sysgrp=%1").arg(Group()));
        m_members = std::move(members);
    }
    return *m_members;
}

TQDMGrpusrItem* TQDMSysgrpItem::Grant(int user, bool isread, bool iswrit, bool isdele, bool iscrea)
{
    TQDMGrpusrList& members = GetMembers();
    TQDMGrpusrItem* member = members.FindByUser(user);
    if (!member) {
        member = static_cast<TQDMGrpusrItem*>(members.NewItem());
        // If the set-up of the fresh item throws, the item is freed again, so a half-made member
        // never stays in the list.
        try {
            member->SetModel(members.Connection());
            member->InitNew();
            member->SetNew(true);
        } catch (...) {
            members.FreeItem(member);
            throw;
        }
    }
    member->BeginEdit();
    member->FieldByName(kUsride)->SetAsInteger(user);
    member->FieldByName(kSysgrp)->SetAsInteger(Group());
    member->FieldByName(Right::Read)->SetAsInteger(isread ? 1 : 0);
    member->FieldByName(Right::Write)->SetAsInteger(iswrit ? 1 : 0);
    member->FieldByName(Right::Delete)->SetAsInteger(isdele ? 1 : 0);
    member->FieldByName(Right::Create)->SetAsInteger(iscrea ? 1 : 0);
    member->EndEdit();
    WriteLog(QStringLiteral("Přidáno oprávnění pro %1").arg(user));
    return member;
}

// --- TQDMSysgrpList ----------------------------------------------------------------------------------

TQDMSysgrpList::TQDMSysgrpList()
{
    SetTableName(QStringLiteral("cisval"));
    SetItemClass<TQDMSysgrpItem>();
}

TQDMSysgrpItem* TQDMSysgrpList::GetGroup(int index) const
{
    return static_cast<TQDMSysgrpItem*>(GetItem(index));
}

TQDMSysgrpItem* TQDMSysgrpList::FindGroup(int group) const
{
    // Groups are matched by the display text of cisval, so group 5 matches a field that shows "5".
    // An item without that field is skipped.
    const QString text = QString::number(group);
    for (int i = 0; i < Count(); ++i) {
        TQDMSysgrpItem* item = GetGroup(i);
        const TZelField* field = item->FieldByName(QStringLiteral("cisval"));
        if (field && field->GetDisplayText() == text)
            return item;
    }
    return nullptr;
}

void TQDMSysgrpList::GrantAll(int user)
{
    for (int i = 0; i < Count(); ++i)
        GetGroup(i)->Grant(user, true, true, true, true);
}

TQDMusrideItem& AddUserWithAllRights(TQDMusrideList& users, TQDMSysgrpList& groups, const QString& loginName,
                                     const QString& realName, const QString& password, int rightsLevel)
{
    // This is checked before the lists are touched, so an empty password leaves them unchanged.
    if (password.isEmpty())
        throw AbortError(QStringLiteral("Heslo nového uživatele nesmí být prázdné."));
    TZelDBModel* connection = users.Connection();
    if (!connection)
        throw std::logic_error("AddUserWithAllRights: the users list has no connection");
    auto* user = static_cast<TQDMusrideItem*>(users.NewItem());
    user->SetModel(connection);
    user->InitNew();
    user->SetNew(true);
    user->BeginEdit();
    user->FieldByName(QStringLiteral("ncknam"))->SetAsString(loginName.trimmed());
    user->FieldByName(QStringLiteral("realna"))->SetAsString(realName.trimmed());
    user->FieldByName(QStringLiteral("pripra"))->SetAsInteger(rightsLevel);
    user->SetPassword(password);
    user->Validate();
    user->EndEdit(); // the list takes the new record in
    try {
        // The user's row, the grants and the member rows run in one bracket. GrantAll is called
        // after user->Save(), so the ident it grants to is read only once the row has been
        // written.
        RunInBracket(*connection, [&] {
            user->Save();
            groups.GrantAll(user->Ident());
            groups.Save();
        });
    } catch (...) {
        // The row was never stored: the record leaves the list without a deletion to save.
        user->Remove();
        users.ClearDeleted();
        throw;
    }
    return *user;
}

TQDMGrpusrItem* TQDMSysgrpList::FindMember(int group, int user)
{
    TQDMSysgrpItem* item = FindGroup(group);
    return item ? item->GetMembers().FindByUser(user) : nullptr;
}

// --- rights of a record ------------------------------------------------------------------------------

bool TRecordRights::HasRight(const QString& right, int owner, int group, int user, TQDMSysgrpList& groups,
                             int currentUser)
{
    const int index = RightIndex(right);
    // A user of 0 means the current user: HasRight(Read, owner 7, group 4, 0, groups, 9) checks
    // user 9.
    const int asked = user == 0 ? currentUser : user;
    // An unknown right or nobody (ident 0 or below) gives false before the owner test, so a record
    // with owner 0 never matches a logged-out user.
    if (index < 0 || asked <= 0)
        return false;
    if (asked == owner)
        return true;
    // The cache answers only for the current user and the group it was filled for; a check in a
    // different group falls through to a fresh lookup and refills the cache.
    if (asked == currentUser && m_known && m_user == currentUser && m_group == group)
        return m_rights[index];
    const TQDMGrpusrItem* member = groups.FindMember(group, asked);
    if (!member)
        return false;
    // Only the current user's row is remembered, with all four rights at once, so a later check of
    // another right in the same group needs no lookup.
    if (asked == currentUser) {
        m_known = true;
        m_user = currentUser;
        m_group = group;
        m_rights[0] = member->Allows(Right::Read);
        m_rights[1] = member->Allows(Right::Write);
        m_rights[2] = member->Allows(Right::Delete);
        m_rights[3] = member->Allows(Right::Create);
    }
    return member->Allows(right);
}

bool RecordHasRight(const TSQLItemObject& record, TRecordRights& rights, const QString& right, int user,
                    TQDMSysgrpList& groups, int currentUser)
{
    const TZelFields* snapshot = record.Snapshot();
    // While the record is edited, its snapshot holds the owner from when the edit began, so a user
    // who writes his own ident into usride during the edit is not yet the owner. Without a
    // snapshot or that field, the current value is used.
    const int owner = snapshot && snapshot->FindField(kUsride) ? IntegerOrZero(snapshot, kUsride) : IntegerOrZero(record, kUsride);
    const int group = IntegerOrZero(record, kSysgrp);
    return rights.HasRight(right, owner, group, user, groups, currentUser);
}

bool RecordHasRight(const TSQLItemObject& record, TRecordRights& rights, const QString& right, int user,
                    TLNVGlobal& global)
{
    const int current = global.CurrentUserIdent();
    // Nobody logged in: no rights, and no list of groups is needed to say so.
    if ((user == 0 ? current : user) <= 0)
        return false;
    return RecordHasRight(record, rights, right, user, GetUserGroups(global), current);
}

bool RecordHasRight(const TSQLItemObject& record, TRecordRights& rights, const QString& right, int user)
{
    return RecordHasRight(record, rights, right, user, RequireClientGlobal());
}

// --- read-rights condition ---------------------------------------------------------------------------

QString ReadRightsCondition(int user)
{
    // The ident fills both %1 places: user 5 gives ((usride=5) OR (sysgrp IN (SELECT sysgrp FROM
    // grpusr WHERE usride=5 AND isread=1))).
    return QStringLiteral("((usride=%1) OR (sysgrp IN (SELECT sysgrp FROM grpusr WHERE usride=%1 AND isread=1)))")
        .arg(user);
}

QString AddReadRightsCondition(const QString& text, int user)
{
    const auto refuse = [&](const QString& why) {
        return AbortError(QStringLiteral("Podmínku dotazu nelze použít (%1): %2").arg(why, text));
    };
    const std::vector<sql::Token> tokens = sql::Tokenize(text);
    const sql::Shape shape = sql::ShapeOf(tokens);
    // Each refusal throws before anything is rewritten, so the caller never gets a partly changed
    // statement.
    if (shape.hasComment)
        throw refuse(QStringLiteral("komentář"));
    if (shape.hasSemicolon)
        throw refuse(QStringLiteral("středník"));
    if (shape.unclosed)
        throw refuse(QStringLiteral("uvozovky"));
    if (!shape.bracketsBalanced)
        throw refuse(QStringLiteral("závorky"));
    // The words at the top level (outside quotes and brackets) with their positions.
    struct Word
    {
        qsizetype start;
        QString upper;
    };
    QList<Word> words;
    for (const sql::Token& token : tokens) {
        if (token.kind == sql::TokenKind::Word && token.depth == 0)
            words.append({token.start, text.mid(token.start, token.length).toUpper()});
    }

    qsizetype where = -1;
    // A top-level UNION or a second top-level WHERE means more than one select, and the rights
    // added here would bind to only one of them.
    for (const Word& word : words) {
        if (word.upper == u"UNION")
            throw refuse(QStringLiteral("UNION"));
        if (word.upper == u"WHERE") {
            if (where >= 0)
                throw refuse(QStringLiteral("WHERE"));
            where = word.start;
        }
    }
    // Clauses that follow the condition stay behind it. WITH starts one only as WITH LOCK: in a
    // condition it is part of STARTING WITH.
    static const QStringList tailWords = {QStringLiteral("GROUP"), QStringLiteral("HAVING"), QStringLiteral("ORDER"),
                                          QStringLiteral("ROWS"),  QStringLiteral("PLAN"),   QStringLiteral("OFFSET"),
                                          QStringLiteral("FETCH"), QStringLiteral("FOR")};
    qsizetype tail = text.size();
    // The tail is the first clause word after the WHERE. When there is no WHERE, where is -1, so a
    // clause word anywhere counts. Everything from the tail on stays behind the rights.
    for (qsizetype i = 0; i < words.size(); ++i) {
        const Word& word = words[i];
        const bool withLock = word.upper == u"WITH" && i + 1 < words.size() && words[i + 1].upper == u"LOCK";
        if (word.start > where && (tailWords.contains(word.upper) || withLock)) {
            tail = word.start;
            break;
        }
    }
    const QString rights = ReadRightsCondition(user);
    const QString rest = tail < text.size() ? QLatin1Char(' ') + text.mid(tail).trimmed() : QString();
    if (where < 0)
        return text.left(tail).trimmed() + QStringLiteral(" WHERE ") + rights + rest;
    // The 5 skips the word WHERE itself. For user 5, "SELECT * FROM t WHERE a=1 OR b=2 ORDER BY x"
    // gives "SELECT * FROM t WHERE (a=1 OR b=2) AND ((usride=5) OR ...) ORDER BY x".
    const QString condition = text.mid(where + 5, tail - where - 5).trimmed();
    const QString head = text.left(where).trimmed();
    // A WHERE with nothing before the tail gets the rights alone, with no empty parentheses.
    if (condition.isEmpty())
        return head + QStringLiteral(" WHERE ") + rights + rest;
    return head + QStringLiteral(" WHERE (") + condition + QStringLiteral(") AND ") + rights + rest;
}

// --- removal -----------------------------------------------------------------------------------------

bool RemoveRecord(TSQLItemObject& record, TRecordRights& rights, const TRemoveHooks& hooks)
{
    if (!RecordHasRight(record, rights, Right::Delete))
        return false;
    const bool removed = RemoveRecordWithRight(record, hooks);
    // A recycled record is in another group now: its member row is no longer the one to use.
    rights.Forget();
    return removed;
}

bool RemoveRecordWithRight(TSQLItemObject& record, const TRemoveHooks& hooks)
{
    // An unsaved record has no stored row to recycle, so it only leaves its list, and neither hook
    // is called.
    if (record.IsNew())
        return record.TSQLItemObject::Remove();
    // A record that is already in the recycle group is deleted for good, and its children are
    // marked before it leaves the list.
    if (IntegerOrZero(record, kSysgrp) == kRecycleGroup) {
        if (hooks.MarkChildrenDeleted)
            hooks.MarkChildrenDeleted();
        return record.TSQLItemObject::Remove();
    }
    TZelField* owner = record.FieldByName(kUsride);
    TZelField* group = record.FieldByName(kSysgrp);
    if (!owner || !group)
        throw AbortError(QStringLiteral("Záznam tabulky %1 nemá vlastníka a skupinu").arg(record.GetTableName()));
    record.BeginEdit();
    // If setting either field throws, the edit is cancelled, so the record is not left open with
    // half its changes.
    try {
        owner->SetAsInteger(kRecycleOwner);
        group->SetAsInteger(kRecycleGroup);
    } catch (...) {
        record.CancelEdit();
        throw;
    }
    record.EndEdit();
    // The move to the recycle group is saved at once, unlike a final deletion, which waits for the
    // list's save.
    record.Save();
    if (hooks.HideInList)
        hooks.HideInList();
    return true;
}

// --- cached list -------------------------------------------------------------------------------------

TQDMSysgrpList& GetUserGroups(TListCache& lists)
{
    // The loader runs once per cache under the key "sysgrp", and later calls get the same list.
    // The cast relies on the factory, which always makes a TQDMSysgrpList.
    return static_cast<TQDMSysgrpList&>(lists.Get(
        QStringLiteral("sysgrp"), [] { return std::unique_ptr<TSQLListObject>(NewSQLObject<TQDMSysgrpList>()); },
        [](TSQLListObject& list) {
            list.LoadSQL(QStringLiteral("SELECT * FROM cisval WHERE cislst=59 ORDER BY cisord"));
        }));
}

TQDMSysgrpList& GetUserGroups(TLNVGlobal& global)
{
    return GetUserGroups(global.Lists());
}

TQDMSysgrpList& GetUserGroups()
{
    return GetUserGroups(RequireClientGlobal());
}

void SetUserGroups(TLNVGlobal& global, std::unique_ptr<TQDMSysgrpList> groups)
{
    global.SetCachedList(QStringLiteral("sysgrp"), std::move(groups));
}

} // namespace beacon
