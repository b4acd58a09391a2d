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

// How the statement forms write a column name (see SqlNames below).
enum class SqlNames;
// A column name as a statement writes it by the rule: a plain or qualified name as it is; any
// other quoted (QuoteOthers) or refused (Plain, AbortError).
QString SqlColumnName(const QString& name, SqlNames names);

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
    // Texts of inserts put a blank after every line; the others join the lines with a blank where
    // neither line brings white space to the junction.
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

// How the forms write a column name. Plain: only plain identifiers (and the qualified names and
// aggregates the forms know); any other name fails. QuoteOthers, for an engine whose tables come
// with names of their own (Paradox fields named with blanks or Czech letters): such a name goes in
// double quotes with an inner quote doubled, so it stays one name whatever it holds, and its value
// travels under a parameter name of its own. Table names are always plain identifiers.
enum class SqlNames { Plain, QuoteOthers };

// "INSERT INTO t" / "(a, b) VALUES " / "(:a, :b)" of the fields of kinds 0 to 9 that are not
// empty, in list order; their values are the parameters. With no such field: "INSERT INTO t" /
// "DEFAULT VALUES" (every column takes its default).
TZelStatement MakeInsertStatement(const TZelFields& fields, const QString& table, SqlNames names = SqlNames::Plain);
// "UPDATE t SET " / "a= :a, b= :b" (or one assignment per line) / "WHERE " + the WHERE clause.
// Every field but kinds 5 and 10 is assigned; an empty one sets NULL. Without WHERE items the
// clause is " 1=1": every row.
TZelStatement MakeUpdateStatement(const TZelFields& fields, const TZelFields* where, const QString& table,
                                  bool assignmentPerLine = false, SqlNames names = SqlNames::Plain);
// "DELETE FROM t" (or "delete from t"), and "WHERE " + the clause only when the WHERE list holds
// a field: no list or an empty one deletes every row.
TZelStatement MakeDeleteStatement(const TZelFields* where, const QString& table, bool lowerCaseVerb = false,
                                  SqlNames names = SqlNames::Plain);
// The own SQL with the selector's modified parameters of kinds 0 to 9, or the field-list form:
// "SELECT " names, "FROM " tables, then "WHERE ", "GROUP BY " and "ORDER BY " when they render.
TZelStatement MakeSelectStatement(const TZelSelector& selector, SqlNames names = SqlNames::Plain);
// The WHERE clause of a field list in the layout of TZelFields::GetWhereClause, with each value
// replaced by a placeholder whose parameter is added to params (names "w1", "w2" ... that do not
// clash with names already there). An empty item renders "IS NULL" / "IS NOT NULL" for dates and
// for the operators IS / IS NOT, "''" for texts, and fails for numbers and booleans (a condition
// without a value must not widen an update or delete). Operators, connectives, prefixes and
// suffixes are checked against the forms the system uses.
QString MakeWhereClause(const TZelFields& where, TZelFields& params, SqlNames names = SqlNames::Plain);

} // namespace beacon
