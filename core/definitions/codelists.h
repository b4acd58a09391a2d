#pragma once
// Code lists: numbered lists of values (number and caption) that enumerated parameters, user
// groups, object types, rights levels and pick lists take their values from.
//
// System lists and values live in tables `cislst` and `cisval`; the users' own in `usrlst` and
// `usrval` of the same layout. A load reads both tables and merges the rows; every row remembers
// the table it came from and is written back there. Rows the program makes are system rows.
//
// The client's global object keeps one list of all code lists (GetCodeLists); the values of a list
// are read on first use.
#include "records/recordbase.h"

#include <QString>
#include <memory>

namespace beacon {

class TListCache;

class TLNVGlobal;
class TQDMCisvalList;
class TQDMCisvalItem;

// Code lists the system refers to by number.
namespace CodeList {
inline constexpr int ObjectTypes = 7;
inline constexpr int ValueKinds = 9;
inline constexpr int Units = 25;
inline constexpr int QueryOperators = 28;
inline constexpr int QueryConnectives = 29;
inline constexpr int TimesOfDay = 31;
inline constexpr int RightsLevels = 32; // `valint` = the rights mask of the level
inline constexpr int Years = 40;
inline constexpr int UserGroups = 59;
inline constexpr int Colours = 60;
inline constexpr int Weekdays = 78;
inline constexpr int Months = 81;
inline constexpr int ReminderLeadTimes = 86;
inline constexpr int AlertRowChoices = 87; // 1 the chosen row, any other all rows
inline constexpr int AgendaFilters = 88;   // 1 all, 2 not done, 3 done
inline constexpr int FilterValueKinds = 90;
} // namespace CodeList

// The statement of a merged load for the users' table: the table named after FROM (or JOIN) that
// is the system table becomes the user table; columns of the same name (`cisval` is both a table
// and a column) stay as they are. Matching ignores case and needs whole words.
QString UserTableStatement(const QString& text, const QString& systemTable, const QString& userTable);

// One value of a code list.
class TQDMCisvalItem : public TSQLItemObject
{
public:
    // A row of `cisval` (true, also for every value the program makes) or of `usrval`.
    bool IsSystem() const { return m_system; }
    void SetSystem(bool flag) { m_system = flag; }

    // "cisval" for a system row, "usrval" for a user row.
    QString GetTableName() const override;
    // The inherited set-up; then the next number of the owner list: `cisval` := the highest
    // number in the list + 1 and `cisord` := the highest sort position + 10 (values already
    // deleted from the list count too, so a number is never given twice). Gaps are left alone.
    void InitNew() override;
    // `cislst` := the number of the code list that owns the value list; then the row is written.
    // A new value whose number another row of the same list took in the meantime (another user)
    // takes the next free number of the table first.
    void Save() override;

    // The display text of `ciscap`.
    void GetCaption(QString& text) const;
    QString Caption() const;
    int Value() const;

private:
    bool m_system = true;
};

// The values of one code list, merged from `cisval` and `usrval` and sorted by `cisord`.
class TQDMCisvalList : public TSQLListObject
{
public:
    TQDMCisvalList();

    // Loads the text (system rows), then the same statement on `usrval` (user rows), and sorts
    // the whole list by `cisord`.
    void LoadSQL(const QString& text) override;
    // The value whose `cisval` displays as the number, or nullptr.
    TQDMCisvalItem* FindValue(int value) const;
    TQDMCisvalItem* GetValue(int index) const;
    // The number of the code list (the ident of the owning list row), 0 for a list of no list.
    int ListNumber() const;
};

// One code list.
class TQDMCislstItem : public TSQLItemObject
{
public:
    TQDMCislstItem();
    ~TQDMCislstItem() override;

    bool IsSystem() const { return m_system; }
    void SetSystem(bool flag) { m_system = flag; }

    // "cislst" for a system row, "usrlst" for a user row.
    QString GetTableName() const override;
    // Writes the row; then, when the values were opened, every system value whose `sysgrp` is 0
    // takes the list's `sysgrp` and the values are saved. Values never opened are not touched.
    void Save() override;

    // The values, loaded on first use with "SELECT * FROM cisval WHERE cislst=<ident> ORDER BY
    // cisord" (merged).
    TQDMCisvalList& GetValues();
    // The values when they were opened, else nullptr.
    TQDMCisvalList* LoadedValues() const { return m_values.get(); }

private:
    bool m_system = true;
    std::unique_ptr<TQDMCisvalList> m_values;
};

// All code lists, merged from `cislst` and `usrlst`, sorted by `typpro` and `cisnam`.
class TQDMCislstList : public TSQLListObject
{
public:
    TQDMCislstList();

    // Loads the text (system rows), then the same statement on `usrlst` (user rows), and sorts.
    void LoadSQL(const QString& text) override;
    TQDMCislstItem* GetList(int index) const;
    // The list whose ident displays as the number, or nullptr. When a system and a user list
    // share the number, the system list is the one.
    TQDMCislstItem* FindList(int number) const;
    // The value of a list, or nullptr when the list or the value is missing.
    TQDMCisvalItem* FindValue(int number, int value) const;
    // The values of a list, or nullptr when the list is missing.
    TQDMCisvalList* GetValues(int number) const;
    // The value's caption; an empty text when the list or the value is missing.
    QString FindValueCaption(int number, int value) const;
    void GetValueCaption(int number, int value, QString& text) const;
};

// --- cached lists ------------------------------------------------------------------------------
// The global object of the running client (the process's application context); a programmer's
// error (std::logic_error) when the context is no client global object.
TLNVGlobal& RequireClientGlobal();

// All code lists, loaded once into the cache with "SELECT * FROM cislst ORDER BY typpro, cisnam";
// without a cache, the running client's.
TQDMCislstList& GetCodeLists(TListCache& lists);
TQDMCislstList& GetCodeLists(TLNVGlobal& global);
TQDMCislstList& GetCodeLists();

} // namespace beacon
