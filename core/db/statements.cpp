/*
 * Builds the SQL texts of inserts, updates, deletes and selects from field lists, with each value
 * carried as a bound parameter in the statement's Params. Every name is checked before it reaches
 * the text: it passes as a plain identifier or a qualified name, or in double quotes under
 * SqlNames::QuoteOthers, and anything else throws AbortError through BadName. MakeWhereClause
 * serves updates, deletes and built selects. It checks each condition's operator, brackets and
 * connective against fixed lists and binds each non-empty value under a new "w" parameter.
 * MaskPasswords hides password values in a text.
 */
#include "db/statements.h"

#include "base/errors.h"
#include "db/dbmodel.h"

#include <QRegularExpression>
#include <QSet>

namespace beacon {

namespace {

// Only ASCII letters and "_" may start a name, and digits and "$" may only follow, so "1col" or a
// name with accented letters is not a plain identifier.
bool IsIdentStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool IsIdentChar(QChar c)
{
    return IsIdentStart(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

// Being [[noreturn]], a call to it may end SelectName and SqlColumnName without a return.
[[noreturn]] void BadName(const QString& name)
{
    throw AbortError(QStringLiteral("Invalid name in an SQL statement: \"%1\"").arg(name));
}

// A column of a select list or a WHERE item: a name, a qualified name "t.col", "*" or "t.*", or
// one aggregate over such a column ("count(*)", "max(t.col)"). Nothing else reaches the text.
bool IsQualifiedName(const QString& text, bool allowStar)
{
    // Only one dot is split off: "a.b.c" fails because its rest "b.c" is no identifier, and "t.*"
    // passes only with allowStar.
    if (allowStar && text == u'*')
        return true;
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        return IsSQLIdentifier(text);
    const QString rest = text.mid(dot + 1);
    return IsSQLIdentifier(text.left(dot)) && ((allowStar && rest == u'*') || IsSQLIdentifier(rest));
}

// A name in double quotes, an inner quote doubled: one name whatever it holds.
QString QuotedName(const QString& name)
{
    // An empty name or one holding a NUL is refused; any other text becomes one quoted name, e.g.
    // a"b gives "a""b".
    if (name.isEmpty() || name.contains(QChar(0)))
        BadName(name);
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}


bool IsSelectExpression(const QString& name)
{
    if (IsQualifiedName(name, true))
        return true;
    const qsizetype open = name.indexOf(u'(');
    // Example "max(t.col)": open is 3, "max" is an identifier and the inside "t.col" a qualified
    // name. "count( * )" passes, since the inside is trimmed. "f(g(x))" fails, because "g(x)" is
    // no qualified name.
    return open > 0 && name.endsWith(u')') && IsSQLIdentifier(name.left(open))
        && IsQualifiedName(name.mid(open + 1, name.size() - open - 2).trimmed(), true);
}

QString SelectName(const QString& name, SqlNames names)
{
    if (IsSelectExpression(name))
        return name;
    if (names == SqlNames::QuoteOthers)
        return QuotedName(name);
    BadName(name);
}

// The parameter a column's value travels under: the column's own name where it is a plain
// identifier, else a name of its own that the statement does not use yet.
QString ParameterFor(const QString& column, const TZelFields& params, int& counter)
{
    // A plain column name is its own parameter name even when params already holds it. Only
    // generated names are checked for clashes: "c1", then "c2" if "c1" is taken, and so on.
    if (IsSQLIdentifier(column))
        return column;
    QString name;
    do {
        name = QStringLiteral("c%1").arg(++counter);
    } while (params.Contains(name));
    return name;
}

QString NormalizedWords(const QString& text)
{
    // simplified collapses runs of white space to single blanks, so "NOT   LIKE" compares as "NOT
    // LIKE".
    return AsciiUpper(text.simplified());
}

void CheckOperator(const QString& op)
{
    static const QSet<QString> allowed = {
        QStringLiteral("="),          QStringLiteral("<>"),
        QStringLiteral("!="),         QStringLiteral("<"),
        QStringLiteral(">"),          QStringLiteral("<="),
        QStringLiteral(">="),         QStringLiteral("LIKE"),
        QStringLiteral("NOT LIKE"),   QStringLiteral("IS"),
        QStringLiteral("IS NOT"),     QStringLiteral("CONTAINING"),
        QStringLiteral("NOT CONTAINING"), QStringLiteral("STARTING WITH"),
        QStringLiteral("STARTING"),
    };
    // Only the listed operators reach the text; "STARTING" alone is accepted as well as "STARTING
    // WITH".
    if (!allowed.contains(NormalizedWords(op)))
        throw AbortError(QStringLiteral("Invalid comparison in an SQL condition: \"%1\"").arg(op));
}

void CheckConnective(const QString& connective)
{
    const QString word = NormalizedWords(connective);
    if (word != u"AND" && word != u"OR")
        throw AbortError(QStringLiteral("Invalid connective in an SQL condition: \"%1\"").arg(connective));
}

// Prefixes open and suffixes close parentheses; nothing else may stand there.
void CheckBrackets(const QString& text, QChar bracket)
{
    // An empty text passes; " ((" passes for "(", while "(x" throws.
    for (QChar c : text) {
        if (c != bracket && c != u' ')
            throw AbortError(QStringLiteral("Invalid bracket text in an SQL condition: \"%1\"").arg(text));
    }
}

// A copy of a value as a bound parameter. An autoinc key binds as the integer it is.
void AddParam(TZelFields& params, const QString& name, const TZelField& source)
{
    // The copy takes the source's kind, except that an autoinc key is bound with the integer kind.
    const int kind = source.Kind() == zft_autoinc ? int(zft_integer) : source.Kind();
    AddParameterCopy(params, name, source, kind);
}

QString UniqueParamName(const TZelFields& params, int& counter)
{
    QString name;
    // The counter belongs to one MakeWhereClause call; names already in params are skipped, so a
    // where list never rebinds an existing parameter.
    do {
        name = QStringLiteral("w%1").arg(++counter);
    } while (params.Contains(name));
    return name;
}

bool IsDateKind(int kind)
{
    return kind == zft_date || kind == zft_datetime;
}

bool IsTextKind(int kind)
{
    return kind == zft_string || kind == zft_memo;
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Names and passwords

bool IsSQLIdentifier(const QString& name)
{
    if (name.isEmpty() || !IsIdentStart(name.front()))
        return false;
    return std::all_of(name.begin(), name.end(), IsIdentChar);
}

TZelField* AddParameterCopy(TZelFields& parameters, const QString& name, const TZelField& field, int kind)
{
    // When Assign leaves the copy empty though the source holds a value, the value is carried over
    // as text instead.
    TZelField* copy = parameters.AddField(name, kind, QString());
    copy->Assign(field);
    if (copy->IsEmpty() && !field.IsEmpty())
        copy->SetText(field.GetText());
    return copy;
}

void CheckIdentifier(const QString& name)
{
    if (!IsSQLIdentifier(name))
        BadName(name);
}

QString SqlColumnName(const QString& name, SqlNames names)
{
    if (IsQualifiedName(name, false))
        return name;
    if (names == SqlNames::QuoteOthers)
        return QuotedName(name);
    BadName(name);
}

QString MaskPasswords(const QString& text, const QString& secret)
{
    // A key that names a password (Password, PWD, usrpwd, passwd ...), "=", then the value up to
    // the next ";" or the end; a value in braces or quotes may hold a ";".
    static const QRegularExpression pattern(
        QStringLiteral(R"((\b\w*(?:passw\w*|pwd\w*))(\s*=\s*)(\{[^}]*\}?|"[^"]*"?|'[^']*'?|[^;\r\n]*))"),
        QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The text up to the start of the value is copied unchanged. For
        // "Server=db;Password=abc;User=x", the value "abc" is replaced and last moves past it, so
        // ";User=x" follows "****".
        result += QStringView(text).mid(last, m.capturedStart(3) - last);
        result += QStringLiteral("****");
        last = m.capturedEnd(3);
    }
    result += QStringView(text).mid(last);
    // Only a secret with some non-blank character is also masked where it stands as a word.
    if (secret.trimmed().isEmpty())
        return result;
    // The secret alone only where it stands as a word of its own (between blanks, quotes or the
    // ends of the text, a sentence's punctuation after it): the same letters inside a path, a
    // server's name or another word are that text, not the password.
    static const QString before = QStringLiteral(R"((?<![^\s"'„“”‚‘’(\[]))");
    static const QString after = QStringLiteral(R"((?![^\s"'„“”‚‘’)\],.;!?]))");
    // The escape makes the secret's characters literal, so a secret "a.b" matches only "a.b" and
    // not "axb".
    const QRegularExpression word(before + QRegularExpression::escape(secret) + after);
    result.replace(word, QStringLiteral("****"));
    return result;
}

// ------------------------------------------------------------------------------------------------
// Statements

void BindInteger(TZelFields& params, const QString& name, qint64 value)
{
    // An existing parameter of that name is reused whatever its kind. The value is set as decimal
    // text and marked modified, which is what MakeSelectStatement requires before it copies a
    // selector's parameter.
    TZelField* field = params.FindField(name);
    if (!field)
        field = params.AddField(name, zft_integer);
    field->SetRawText(QString::number(value));
    field->SetModified(true);
}

TZelStatement::TZelStatement()
    : Params(std::make_unique<TZelFields>())
{
}

TZelStatement::TZelStatement(QStringList lines)
    : Lines(std::move(lines))
    , Params(std::make_unique<TZelFields>())
{
}

TZelStatement::TZelStatement(TZelStatement&&) noexcept = default;
TZelStatement& TZelStatement::operator=(TZelStatement&&) noexcept = default;
TZelStatement::~TZelStatement() = default;

QString TZelStatement::Text() const
{
    QString text;
    for (const QString& line : Lines) {
        // Lines glued without a blank would read as one word ("osobyWHERE"): a blank goes between
        // two lines where neither brings white space of its own.
        if (!InsertText && !text.isEmpty() && !line.isEmpty() && !text.back().isSpace() && !line.front().isSpace())
            text += u' ';
        text += line;
        if (InsertText)
            text += u' ';
    }
    return text;
}

QString TZelStatement::DriverText() const
{
    // The lines reach the driver unchanged, separated by LF.
    return Lines.join(u'\n');
}

QString MakeWhereClause(const TZelFields& where, TZelFields& params, SqlNames names)
{
    std::vector<const TZelField*> items;
    for (const auto& field : where) {
        // Fields of kind zft_none are no conditions; without any left the clause is " 1=1", so a
        // preceding "WHERE" still reads as valid SQL.
        if (field->Kind() != zft_none)
            items.push_back(field.get());
    }
    if (items.empty())
        return QStringLiteral(" 1=1");

    int counter = 0;
    QString clause;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TZelField& field = *items[i];
        const bool last = i + 1 == items.size();
        const QString column = SqlColumnName(field.Name(), names);
        CheckOperator(field.Operator());
        CheckBrackets(field.Prefix(), u'(');
        CheckBrackets(field.Suffix(), u')');
        // The last item's connective is neither checked nor written.
        if (!last)
            CheckConnective(field.Connective());

        QString op = field.Operator().simplified();
        QString value;
        const QString opWords = NormalizedWords(op);
        // An empty value binds nothing. "IS" and "IS NOT" compare with NULL; a date kind takes the
        // field's where operator with NULL, and a text kind compares with ''. Any other kind
        // throws.
        if (field.IsEmpty()) {
            if (opWords == u"IS" || opWords == u"IS NOT") {
                op = opWords;
                value = QStringLiteral("NULL");
            } else if (IsDateKind(field.Kind())) {
                op = field.GetWhereOperator();
                value = QStringLiteral("NULL");
            } else if (IsTextKind(field.Kind())) {
                value = QStringLiteral("''");
            } else {
                throw AbortError(QStringLiteral("The condition on %1 has no value").arg(field.Name()));
            }
        } else {
            const QString name = UniqueParamName(params, counter);
            AddParam(params, name, field);
            value = u':' + name;
        }
        if (last) {
            // E.g. a = 5 AND, then b < 3: " a = :w1 AND " and "b < :w2" give " a = :w1 AND b <
            // :w2".
            clause += QStringLiteral("%1%2 %3 %4%5").arg(field.Prefix(), column, op, value, field.Suffix());
        } else {
            clause += QStringLiteral(" %1%2 %3 %4%5 %6 ")
                          .arg(field.Prefix(), column, op, value, field.Suffix(), field.Connective());
        }
    }
    return clause;
}

TZelStatement MakeInsertStatement(const TZelFields& fields, const QString& table, SqlNames rule)
{
    CheckIdentifier(table);
    TZelStatement statement;
    statement.InsertText = true;
    QStringList names;
    QStringList placeholders;
    int counter = 0;
    for (const auto& field : fields) {
        // Empty fields and fields whose kind number is above zft_smallint are left out of the
        // column list, so their columns take their defaults.
        if (field->Kind() > zft_smallint || field->IsEmpty())
            continue;
        if (rule == SqlNames::Plain)
            CheckIdentifier(field->Name());
        // Under SqlNames::Plain every name has passed CheckIdentifier already, so quoting happens
        // only under the other rules.
        names << (IsSQLIdentifier(field->Name()) ? field->Name() : QuotedName(field->Name()));
        const QString parameter = ParameterFor(field->Name(), *statement.Params, counter);
        placeholders << u':' + parameter;
        AddParam(*statement.Params, parameter, *field);
    }
    // A row with every field empty takes the columns' defaults: "()" is no column list.
    if (names.isEmpty()) {
        statement.Lines << QStringLiteral("INSERT INTO ") + table << QStringLiteral("DEFAULT VALUES");
        return statement;
    }
    statement.Lines << QStringLiteral("INSERT INTO ") + table
                    << u'(' + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ")
                    << u'(' + placeholders.join(QStringLiteral(", ")) + u')';
    return statement;
}

TZelStatement MakeUpdateStatement(const TZelFields& fields, const TZelFields* where, const QString& table,
                                  bool assignmentPerLine, SqlNames rule)
{
    CheckIdentifier(table);
    TZelStatement statement;
    statement.Lines << QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ");
    QStringList assignments;
    int counter = 0;
    for (const auto& field : fields) {
        // Fields of kind zft_none or zft_autoinc get no assignment, so an autoinc key is never
        // set.
        if (field->Kind() == zft_none || field->Kind() == zft_autoinc)
            continue;
        if (rule == SqlNames::Plain)
            CheckIdentifier(field->Name());
        const bool plain = IsSQLIdentifier(field->Name());
        const QString parameter = ParameterFor(field->Name(), *statement.Params, counter);
        assignments << (plain ? field->Name() : QuotedName(field->Name())) + QStringLiteral("= :") + parameter;
        // When two fields share a plain name, the first one's value is bound and both assignments
        // use it.
        if (!statement.Params->Contains(parameter))
            AddParam(*statement.Params, parameter, *field);
    }
    if (assignmentPerLine) {
        for (qsizetype i = 0; i < assignments.size(); ++i)
            statement.Lines << assignments[i] + (i + 1 < assignments.size() ? QStringLiteral(", ") : QString());
    } else if (!assignments.isEmpty()) {
        statement.Lines << assignments.join(QStringLiteral(", "));
    }
    // Without a where list the clause is " 1=1", so the update applies to every row.
    const TZelFields empty;
    statement.Lines << QStringLiteral("WHERE ") + MakeWhereClause(where ? *where : empty, *statement.Params, rule);
    return statement;
}

TZelStatement MakeDeleteStatement(const TZelFields* where, const QString& table, bool lowerCaseVerb, SqlNames rule)
{
    CheckIdentifier(table);
    TZelStatement statement;
    statement.Lines << (lowerCaseVerb ? QStringLiteral("delete from ") : QStringLiteral("DELETE FROM ")) + table;
    // A null or empty where list gives no WHERE line, so the delete applies to every row.
    if (where && where->Count() > 0)
        statement.Lines << QStringLiteral("WHERE ") + MakeWhereClause(*where, *statement.Params, rule);
    return statement;
}

TZelStatement MakeSelectStatement(const TZelSelector& selector, SqlNames rule)
{
    TZelStatement statement;
    // A selector's own SQL is used as it stands. Only its modified parameters with kind numbers up
    // to zft_smallint are bound, the first of each name.
    if (selector.HasSQL()) {
        statement.Lines = selector.SQL;
        if (const TZelFields* params = selector.Params()) {
            for (const auto& field : *params) {
                if (field->Modified() && field->Kind() <= zft_smallint && !statement.Params->Contains(field->Name()))
                    AddParam(*statement.Params, field->Name(), *field);
            }
        }
        return statement;
    }

    // The name lists in the layout of GetNameList and GetOrderByList (" a, b"), each name checked.
    QString select;
    for (const auto& field : selector.SelectFields) {
        if (field->Kind() != zft_none)
            select += u' ' + SelectName(field->Name(), rule) + QStringLiteral(", ");
    }
    // chop(2) takes off the trailing ", " of the last name; an empty list stays empty.
    select.chop(2);
    for (const auto& field : selector.FromTables) {
        if (field->Kind() != zft_none)
            CheckIdentifier(field->Name());
    }
    QString group;
    for (const auto& field : selector.GroupFields) {
        if (field->Kind() != zft_none)
            group += u' ' + SqlColumnName(field->Name(), rule) + QStringLiteral(", ");
    }
    group.chop(2);
    // Order fields with an empty value are left out of the list; no "ORDER BY" is left dangling.
    QString order;
    for (const auto& field : selector.OrderFields) {
        if (field->Kind() == zft_none)
            continue;
        const QString column = SqlColumnName(field->Name(), rule);
        if (!field->IsEmpty())
            order += u' ' + column + (field->GetAsInteger() == 1 ? QStringLiteral(" DESC, ") : QStringLiteral(", "));
    }
    order.chop(2);
    statement.Lines << QStringLiteral("SELECT ") + select << QStringLiteral("FROM ") + selector.FromTables.GetNameList();
    // Count includes zft_none fields; when every where field is of that kind, MakeWhereClause
    // gives " 1=1".
    if (selector.WhereFields.Count() > 0)
        statement.Lines << QStringLiteral("WHERE ") + MakeWhereClause(selector.WhereFields, *statement.Params, rule);
    if (selector.GroupFields.Count() > 0)
        statement.Lines << QStringLiteral("GROUP BY ") + group;
    if (!order.isEmpty())
        statement.Lines << QStringLiteral("ORDER BY ") + order;
    return statement;
}

} // namespace beacon
