#pragma once
// Statements as the SQL back-ends receive them: the text in lines and its values as bound
// parameters, never as literals. The builders here make the insert, update, delete and select
// forms from field lists and check every table and column name they put into a text against
// [A-Za-z_][A-Za-z0-9_$]* first, so no name from data can change what a statement does.
#include "db/fields.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace beacon {

class TZelSelector;

// ------------------------------------------------------------------------------------------------
// Names, passwords and statements

// Whether the text is a plain SQL identifier: [A-Za-z_][A-Za-z0-9_$]*.
bool IsSQLIdentifier(const QString& name);
// Throws AbortError when the name is not a plain SQL identifier.
void CheckIdentifier(const QString& name);

// Adds a copy of the field to a statement's parameters, under the name and with the kind given.
// Assign copies the
// display text, which a date before 30.12.1899 does not have: the copy then takes the field's own
// text, so the value reaches the statement instead of NULL.
TZelField* AddParameterCopy(TZelFields& parameters, const QString& name, const TZelField& field, int kind);

// The text with the values of Password=, Pwd= and PWD= (any case; plain, quoted or in braces)
// replaced by "****", and the given secret as well where it stands as a word of its own (never the
// same letters inside a path or another word). Every message and log line that shows a database
// string goes through it.
QString MaskPasswords(const QString& text, const QString& secret = QString());

// One statement for a back-end to run: its lines (the driver receives them joined by line breaks)
// and its bound parameters. A placeholder in the text is ":" and a name; Params holds one field
// per distinct placeholder name, named as the placeholder, and the back-end binds by name (ASCII
// case-insensitive; a placeholder without a parameter field binds NULL). Parameter fields have kinds 0 to 4 and 6 to
// 9 (an autoinc key travels as an integer); an empty text binds NULL, a stream field binds its
// bytes.
struct TZelStatement
{
    TZelStatement();
    explicit TZelStatement(QStringList lines);
    TZelStatement(TZelStatement&&) noexcept;
    TZelStatement& operator=(TZelStatement&&) noexcept;
    ~TZelStatement();

    QStringList Lines;
    std::unique_ptr<TZelFields> Params;
    // Texts of inserts put a blank after every line; the others join the lines without separator.
    bool InsertText = false;

    // The text for messages and the statement log.
    QString Text() const;
    // The text the driver receives: the lines joined by line breaks.
    QString DriverText() const;
};

// Sets the integer parameter of that name (adding it when missing) and flags it, so it is bound:
// a selector or list binds only flagged parameters.
void BindInteger(TZelFields& params, const QString& name, qint64 value);

// ------------------------------------------------------------------------------------------------
// Statement forms of the SQL back-ends. All check every name they put into the text.

// "INSERT INTO t" / "(a, b) VALUES " / "(:a, :b)" of the fields of kinds 0 to 9 that are not
// empty, in list order; their values are the parameters.
TZelStatement MakeInsertStatement(const TZelFields& fields, const QString& table);
// "UPDATE t SET " / "a= :a, b= :b" (or one assignment per line) / "WHERE " + the WHERE clause.
// Every field but kinds 5 and 10 is assigned; an empty one sets NULL. Without WHERE items the
// clause is " 1=1": every row.
TZelStatement MakeUpdateStatement(const TZelFields& fields, const TZelFields* where, const QString& table,
                                  bool assignmentPerLine = false);
// "DELETE FROM t" (or "delete from t"), and "WHERE " + the clause only when the WHERE list holds
// a field: no list or an empty one deletes every row.
TZelStatement MakeDeleteStatement(const TZelFields* where, const QString& table, bool lowerCaseVerb = false);
// The own SQL with the selector's modified parameters of kinds 0 to 9, or the field-list form:
// "SELECT " names, "FROM " tables, then "WHERE ", "GROUP BY " and "ORDER BY " when they render.
TZelStatement MakeSelectStatement(const TZelSelector& selector);
// The WHERE clause of a field list in the layout of TZelFields::GetWhereClause, with each value
// replaced by a placeholder whose parameter is added to params (names "w1", "w2" ... that do not
// clash with names already there). An empty item renders "IS NULL" / "IS NOT NULL" for dates and
// for the operators IS / IS NOT, "''" for texts, and fails for numbers and booleans (a condition
// without a value must not widen an update or delete). Operators, connectives, prefixes and
// suffixes are checked against the forms the system uses.
QString MakeWhereClause(const TZelFields& where, TZelFields& params);

} // namespace beacon
