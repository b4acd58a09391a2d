#pragma once
// Parameter definitions and object types.
//
// The object types are the values of code list 7; each holds the definitions of its parameters
// (table `syspar`), which the records of the type are built from. When the administrator changes
// or deletes a definition, a change record with the statement that repeats the change is written
// into table `sysupg`.
#include "records/recordbase.h"

#include <QString>
#include <memory>

namespace beacon {

class TLNVGlobal;
class TListCache;
class TQDMCislstList;
class TQDMsysparList;

// Value kinds of a definition (`typpar`).
namespace ParamKind {
inline constexpr int Text = 1;
inline constexpr int Number = 2;
inline constexpr int DateTime = 3;
inline constexpr int LongText = 4;
inline constexpr int CodeValue = 5;
} // namespace ParamKind

// Whether the text is one SELECT statement: it starts with SELECT and holds no statement separator
// and no comment outside its quoted texts (a trailing ";" is allowed), as the SQL scanner reads it;
// a quoted text that is not closed, or brackets that do not pair, make it none.
bool IsSingleSelect(const QString& text);

// One parameter definition.
class TQDMsysparItem : public TSQLItemObject
{
public:
    TQDMsysparItem();
    ~TQDMsysparItem() override;

    QString GetTableName() const override { return QStringLiteral("syspar"); }
    // `nazpar` must be a name (a letter, then letters, digits or "_") unique within the list;
    // `extsql`, when given, a single SELECT. Then the inherited checks.
    void Validate() override;
    // Writes the row with `typobj` := the owning object type. A changed `extsql` (stored SQL that
    // runs for every user) needs the administration right. When the definition was new or changed
    // and the current user is the administrator, a change record goes into `sysupg`.
    void Save() override;
    // Deletes the row; for the administrator also writes a change record with the DELETE (its
    // statement empty for a definition that was never stored).
    void Delete() override;
    // Also remembers the stored `extsql`, so a save can tell whether it was changed.
    void SetFields(const TZelFields& fields) override;

    int Kind() const;         // `typpar`
    QString Name() const;     // `nazpar`
    // The column of `parval` that holds a value of this kind: `valstr` (1), `valnum` (2 and 5),
    // `valdat` (3), `valtxt` (4); the text stays unchanged for any other kind.
    void GetValueColumn(QString& text) const;
    // The values offered: with an empty `extsql` the values of code list `glopar` among the code
    // lists given (the running client's when none are given; nullptr when that list is missing),
    // otherwise the rows of `extsql`, loaded on first use and kept (a pick list of columns
    // `cisval` and `ciscap`, not bound to a table; AbortError when it is not a single SELECT).
    TSQLListObject* GetValueList();
    TSQLListObject* GetValueList(TQDMCislstList& codeLists);
    // Drops the kept pick list and builds it again.
    TSQLListObject* ReloadValueList();

    // The statements a change record repeats (values rendered as literals, quotes doubled).
    QString InsertStatement() const;
    QString UpdateStatement() const;
    QString DeleteStatement() const;

private:
    void WriteChangeRecord(const QString& statement);

    std::unique_ptr<TSQLListObject> m_pickList;
    QString m_storedSql; // `extsql` as loaded or last saved
};

// The definitions of one object type.
class TQDMsysparList : public TSQLListObject
{
public:
    TQDMsysparList();
    TQDMsysparItem* GetDefinition(int index) const;
    // The definition named so (case-insensitively), or nullptr.
    TQDMsysparItem* FindByName(const QString& name) const;
    // The object type the list belongs to (the `cisval` of the owning type), 0 without one.
    int ObjectType() const;
};

// One object type (a value of code list 7).
class TQDMProduktItem : public TSQLItemObject
{
public:
    TQDMProduktItem();
    ~TQDMProduktItem() override;

    QString GetTableName() const override { return QStringLiteral("cisval"); }
    // Writes the type's row, then its definitions when they were opened.
    void Save() override;

    // The type's number (`cisval`).
    int ObjectType() const;
    // The definitions, loaded on first use with "SELECT * FROM syspar WHERE typobj=<type> ORDER BY
    // ident" (none for a type not stored yet).
    TQDMsysparList& GetDefinitions();
    TQDMsysparList* LoadedDefinitions() const { return m_definitions.get(); }

private:
    std::unique_ptr<TQDMsysparList> m_definitions;
};

// The object types.
class TQDMProduktList : public TSQLListObject
{
public:
    TQDMProduktList();
    // The type whose `cisval` displays as the number, or nullptr.
    TQDMProduktItem* FindType(int objectType) const;
    // The definitions of the type, or nullptr when code list 7 has no such value.
    TQDMsysparList* GetDefinitions(int objectType) const;
};

// The object types with their definitions, loaded once into the cache with "SELECT * FROM cisval
// WHERE cislst=7 ORDER BY cisord"; without a cache, the running client's.
TQDMProduktList& GetApplications(TListCache& lists);
TQDMProduktList& GetApplications(TLNVGlobal& global);
TQDMProduktList& GetApplications();

} // namespace beacon
