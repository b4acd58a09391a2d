/*
 * Builds parameterized SQL text from field lists and runs it through a database model whose
 * connection-specific methods are meant to be overridden; many base versions here only throw a
 * not-supported error. The statement builders check every table, column, operator and connective
 * before it reaches the text, and copy values into the statement's Params as named bound
 * parameters. A selector carries either raw SQL or field lists: SelectSQL builds its statement,
 * opens a dataset, can rebuild the ResultFields template from its columns, then reads rows at once
 * through ReadRows or on a fetch thread that calls FetchNext and finally EndFetch. The model keeps
 * one current selector and one background dataset, and CheckNotFetching refuses new statements
 * while either is busy. A mutex-guarded registry maps connection type names to factories used by
 * CreateModel and OpenModel.
 */
#include "udbtools.h"

#include "formatsettings.h"
#include "pelthread.h"
#include "scripttext.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <limits>

namespace beacon {

namespace {

// Changes only the ASCII letters a to z and leaves every other character alone, so the result does
// not depend on locale or Unicode case rules.
QString AsciiUpper(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return result;
}

bool IsIdentStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool IsIdentChar(QChar c)
{
    // A digit or '$' may follow the first character but never start a name, so "a$1" passes while
    // "1a" and "$a" fail.
    return IsIdentStart(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

// Declared noreturn so the check functions can end with it and need no return path after the call.
[[noreturn]] void BadName(const QString& name)
{
    throw AbortError(QStringLiteral("Invalid name in an SQL statement: \"%1\"").arg(name));
}

// A column of a select list or a WHERE item: a name, a qualified name "t.col", "*" or "t.*", or
// one aggregate over such a column ("count(*)", "max(t.col)"). Nothing else reaches the text.
bool IsQualifiedName(const QString& text, bool allowStar)
{
    if (allowStar && text == u'*')
        return true;
    // Only the first dot splits the text, so "a.b.c" leaves "b.c" as the column part, which fails
    // the identifier test.
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        return IsSQLIdentifier(text);
    const QString rest = text.mid(dot + 1);
    return IsSQLIdentifier(text.left(dot)) && ((allowStar && rest == u'*') || IsSQLIdentifier(rest));
}

// Accepts a plain or qualified name with no star; used for WHERE, GROUP BY and ORDER BY items.
void CheckColumnName(const QString& name)
{
    if (IsQualifiedName(name, false))
        return;
    BadName(name);
}

void CheckSelectName(const QString& name)
{
    if (IsQualifiedName(name, true))
        return;
    // An aggregate is one identifier, "(", one name or star, ")". "count(*)" gives open 5,
    // function "count" and inner "*"; "max( t.col )" passes after trimming; "max(min(x))" fails
    // because "min(x)" is not a name.
    const qsizetype open = name.indexOf(u'(');
    if (open > 0 && name.endsWith(u')') && IsSQLIdentifier(name.left(open))
        && IsQualifiedName(name.mid(open + 1, name.size() - open - 2).trimmed(), true))
        return;
    BadName(name);
}

// Collapses runs of whitespace and trims the ends before upper-casing, so "not   like" compares as
// "NOT LIKE".
QString NormalizedWords(const QString& text)
{
    return AsciiUpper(text.simplified());
}

void CheckOperator(const QString& op)
{
    // Matched after NormalizedWords, so the caller's case and spacing do not matter here; the
    // clause later uses the operator with its case kept and only its spacing collapsed.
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
    if (!allowed.contains(NormalizedWords(op)))
        throw AbortError(QStringLiteral("Invalid comparison in an SQL condition: \"%1\"").arg(op));
}

void CheckConnective(const QString& connective)
{
    const QString word = NormalizedWords(connective);
    // Only these two words pass, in any case or spacing, so " Or " and "and" are accepted.
    if (word != u"AND" && word != u"OR")
        throw AbortError(QStringLiteral("Invalid connective in an SQL condition: \"%1\"").arg(connective));
}

// Prefixes open and suffixes close parentheses; nothing else may stand there.
void CheckBrackets(const QString& text, QChar bracket)
{
    // An empty prefix or suffix passes; "( (" passes for '(' while "(x" throws.
    for (QChar c : text) {
        if (c != bracket && c != u' ')
            throw AbortError(QStringLiteral("Invalid bracket text in an SQL condition: \"%1\"").arg(text));
    }
}

// A copy of a value as a bound parameter. An autoinc key binds as the integer it is.
void AddParam(TZelFields& params, const QString& name, const TZelField& source)
{
    // An autoinc key is bound with integer kind; every other kind keeps its own.
    const int kind = source.Kind() == zft_autoinc ? int(zft_integer) : source.Kind();
    TZelField* param = params.AddField(name, kind, QString());
    param->Assign(source);
}

// The counter belongs to the caller and keeps rising across one clause; a name already in params,
// such as a column bound by UPDATE's SET list, is skipped. With counter 0 and w1 taken, the loop
// returns "w2" and leaves counter at 2.
QString UniqueParamName(const TZelFields& params, int& counter)
{
    QString name;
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
    // The first character must be an ASCII letter or underscore; an empty name fails.
    if (name.isEmpty() || !IsIdentStart(name.front()))
        return false;
    return std::all_of(name.begin(), name.end(), IsIdentChar);
}

void CheckIdentifier(const QString& name)
{
    if (!IsSQLIdentifier(name))
        BadName(name);
}

// Hides password values in connection strings and error text before they are shown.
QString MaskPasswords(const QString& text, const QString& secret)
{
    // A key that names a password (Password, PWD, usrpwd, passwd ...), "=", then the value up to
    // the next ";" or the end; a value in braces or quotes may hold a ";".
    static const QRegularExpression pattern(
        QStringLiteral(R"((\b\w*(?:passw\w*|pwd\w*))(\s*=\s*)(\{[^}]*\}?|"[^"]*"?|'[^']*'?|[^;\r\n]*))"),
        QRegularExpression::CaseInsensitiveOption);
    // Text between matches is copied unchanged and only capture group 3, the value, is replaced,
    // so the key and "=" stay visible. "Server=db;PWD=abc;User=x" becomes
    // "Server=db;PWD=****;User=x"; a braced or quoted value is masked whole even if it holds a
    // ";".
    QString result;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += QStringView(text).mid(last, m.capturedStart(3) - last);
        result += QStringLiteral("****");
        last = m.capturedEnd(3);
    }
    result += QStringView(text).mid(last);
    // The literal secret is replaced as well, wherever it appears without a password key; an empty
    // secret is skipped.
    if (!secret.isEmpty())
        result.replace(secret, QStringLiteral("****"));
    return result;
}

// ------------------------------------------------------------------------------------------------
// Statements

TZelStatement::TZelStatement()
    : Params(std::make_unique<TZelFields>())
{
}

TZelStatement::TZelStatement(QStringList lines)
    : Lines(std::move(lines))
    , Params(std::make_unique<TZelFields>())
{
}

// Moving transfers the Params pointer, so a moved-from statement holds no Params.
TZelStatement::TZelStatement(TZelStatement&&) noexcept = default;
TZelStatement& TZelStatement::operator=(TZelStatement&&) noexcept = default;
TZelStatement::~TZelStatement() = default;

// For INSERT each line gets a trailing space instead of being joined directly, so lines "INSERT
// INTO t", "(a) VALUES ", "(:a)" read "INSERT INTO t (a) VALUES  (:a) ". Other statements rely on
// their own spacing.
QString TZelStatement::Text() const
{
    if (!InsertText)
        return Lines.join(QString());
    QString text;
    for (const QString& line : Lines)
        text += line + u' ';
    return text;
}

// Keeps the line breaks for the driver, while Text gives the single line used in logs and error
// messages.
QString TZelStatement::DriverText() const
{
    return Lines.join(u'\n');
}

// Builds the condition text and binds each non-empty value into params. Items a "=" 5 "AND" and b
// "LIKE" 'x%' give " a = :w1 AND b LIKE :w2"; an empty or unused list gives " 1=1".
QString MakeWhereClause(const TZelFields& where, TZelFields& params)
{
    // Items of kind zft_none are dropped first, so the last real item, not the last list entry, is
    // the one written without a connective.
    std::vector<const TZelField*> items;
    for (const auto& field : where) {
        if (field->Kind() != zft_none)
            items.push_back(field.get());
    }
    // The always-true condition keeps a following "WHERE" valid; an UPDATE with no where list
    // therefore matches every row.
    if (items.empty())
        return QStringLiteral(" 1=1");

    int counter = 0;
    QString clause;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TZelField& field = *items[i];
        const bool last = i + 1 == items.size();
        // Everything pasted into the text rather than bound is checked before use; a failure
        // throws AbortError and nothing is returned.
        CheckColumnName(field.Name());
        CheckOperator(field.Operator());
        CheckBrackets(field.Prefix(), u'(');
        CheckBrackets(field.Suffix(), u')');
        // The last item's connective is never written, so it is not checked.
        if (!last)
            CheckConnective(field.Connective());

        QString op = field.Operator().simplified();
        QString value;
        const QString opWords = NormalizedWords(op);
        // An item with no value cannot be bound. IS and IS NOT compare with NULL in normalized
        // spelling; a date takes the operator the field gives for its null comparison; text
        // compares with '' using the caller's operator; any other kind throws.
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
            // A value is never pasted into the text; it binds under a fresh w-name so user data
            // cannot change the statement.
            const QString name = UniqueParamName(params, counter);
            AddParam(params, name, field);
            value = u':' + name;
        }
        // Non-last items are padded with spaces on both sides and end with their connective; the
        // last item is written bare.
        if (last) {
            clause += QStringLiteral("%1%2 %3 %4%5").arg(field.Prefix(), field.Name(), op, value, field.Suffix());
        } else {
            clause += QStringLiteral(" %1%2 %3 %4%5 %6 ")
                          .arg(field.Prefix(), field.Name(), op, value, field.Suffix(), field.Connective());
        }
    }
    return clause;
}

// Binds each field under its own column name, so column qty becomes ":qty". Fields of kinds
// ordered after zft_smallint and fields with no value are left out.
TZelStatement MakeInsertStatement(const TZelFields& fields, const QString& table)
{
    CheckIdentifier(table);
    TZelStatement statement;
    statement.InsertText = true;
    QStringList names;
    QStringList placeholders;
    for (const auto& field : fields) {
        if (field->Kind() > zft_smallint || field->IsEmpty())
            continue;
        CheckIdentifier(field->Name());
        names << field->Name();
        placeholders << u':' + field->Name();
        AddParam(*statement.Params, field->Name(), *field);
    }
    // Three lines, joined by Text with single spaces because InsertText is set.
    statement.Lines << QStringLiteral("INSERT INTO ") + table
                    << u'(' + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ")
                    << u'(' + placeholders.join(QStringLiteral(", ")) + u')';
    return statement;
}

// SET assignments bind under column names and WHERE values under w-names, both in the same Params.
TZelStatement MakeUpdateStatement(const TZelFields& fields, const TZelFields* where, const QString& table,
                                  bool assignmentPerLine)
{
    CheckIdentifier(table);
    TZelStatement statement;
    statement.Lines << QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ");
    QStringList assignments;
    for (const auto& field : fields) {
        if (field->Kind() == zft_none || field->Kind() == zft_autoinc)
            continue;
        CheckIdentifier(field->Name());
        // Produces "qty= :qty".
        assignments << field->Name() + QStringLiteral("= :") + field->Name();
        // A repeated column name keeps the first value bound, while the SET list still repeats its
        // assignment.
        if (!statement.Params->Contains(field->Name()))
            AddParam(*statement.Params, field->Name(), *field);
    }
    // With assignmentPerLine each assignment gets its own line, all but the last ending in ", ";
    // otherwise one joined line. With no assignments the statement goes straight from SET to
    // WHERE.
    if (assignmentPerLine) {
        for (qsizetype i = 0; i < assignments.size(); ++i)
            statement.Lines << assignments[i] + (i + 1 < assignments.size() ? QStringLiteral(", ") : QString());
    } else if (!assignments.isEmpty()) {
        statement.Lines << assignments.join(QStringLiteral(", "));
    }
    const TZelFields empty;
    // A null where list becomes an empty one, which turns into " 1=1".
    statement.Lines << QStringLiteral("WHERE ") + MakeWhereClause(where ? *where : empty, *statement.Params);
    return statement;
}

// A null or empty where list gives no WHERE line at all, so the statement deletes every row of the
// table; lowerCaseVerb only changes the verb's case.
TZelStatement MakeDeleteStatement(const TZelFields* where, const QString& table, bool lowerCaseVerb)
{
    CheckIdentifier(table);
    TZelStatement statement;
    statement.Lines << (lowerCaseVerb ? QStringLiteral("delete from ") : QStringLiteral("DELETE FROM ")) + table;
    if (where && where->Count() > 0)
        statement.Lines << QStringLiteral("WHERE ") + MakeWhereClause(*where, *statement.Params);
    return statement;
}

TZelStatement MakeSelectStatement(const TZelSelector& selector)
{
    TZelStatement statement;
    // Raw SQL is used as written without name checks; only parameters that are modified and of
    // kinds up to zft_smallint are bound, each name once.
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

    // Every name that will be pasted into SELECT, FROM, GROUP BY or ORDER BY is checked first;
    // select items may also be a star or one aggregate.
    for (const auto& field : selector.SelectFields) {
        if (field->Kind() != zft_none)
            CheckSelectName(field->Name());
    }
    for (const auto& field : selector.FromTables) {
        if (field->Kind() != zft_none)
            CheckIdentifier(field->Name());
    }
    for (const TZelFields* list : {&selector.GroupFields, &selector.OrderFields}) {
        for (const auto& field : *list) {
            if (field->Kind() != zft_none)
                CheckColumnName(field->Name());
        }
    }
    statement.Lines << QStringLiteral("SELECT ") + selector.SelectFields.GetNameList()
                    << QStringLiteral("FROM ") + selector.FromTables.GetNameList();
    // No WHERE line is written for an empty where list.
    if (selector.WhereFields.Count() > 0)
        statement.Lines << QStringLiteral("WHERE ") + MakeWhereClause(selector.WhereFields, *statement.Params);
    if (selector.GroupFields.Count() > 0)
        statement.Lines << QStringLiteral("GROUP BY ") + selector.GroupFields.GetNameList();
    // Order fields with an empty value are left out of the list; no "ORDER BY" is left dangling.
    const QString order = selector.OrderFields.GetOrderByList();
    if (!order.isEmpty())
        statement.Lines << QStringLiteral("ORDER BY ") + order;
    return statement;
}

// ------------------------------------------------------------------------------------------------
// Datasets and rows

TZelDataSet::~TZelDataSet() = default;

// Returns the column index for a name, ignoring ASCII case, or -1.
int TZelDataSet::FindColumn(const QString& name) const
{
    // The lookup map is built on the first call and kept for this dataset object; inserting from
    // the last column down lets a lower-numbered column overwrite a later one of the same name.
    if (!m_indexed) {
        const int count = ColumnCount();
        for (int column = count - 1; column >= 0; --column)
            m_columnIndex.insert(AsciiLower(ColumnName(column)), column); // the first of equal names wins
        m_indexed = true;
    }
    const QString wanted = AsciiLower(name);
    const auto it = m_columnIndex.constFind(wanted);
    if (it != m_columnIndex.constEnd())
        return it.value();
    // A qualified name falls back to its part after the last dot: "Orders.Qty" tries "orders.qty",
    // then "qty". The stripped part has no dot, so the recursion is one level deep.
    const qsizetype dot = wanted.lastIndexOf(u'.');
    if (dot >= 0)
        return FindColumn(wanted.mid(dot + 1));
    return -1;
}

TZelRows::TZelRows() = default;

TZelRows::~TZelRows()
{
    // The qualified call runs this class's Clear, freeing the owned rows.
    TZelRows::Clear();
}

TZelFields* TZelRows::GetRow(int index) const
{
    // Throws std::out_of_range instead of returning null; the returned row stays owned by the
    // list.
    if (index < 0 || index >= Count())
        throw std::out_of_range("TZelRows::GetRow: index out of range");
    return m_items[static_cast<std::size_t>(index)].get();
}

// Takes ownership; the returned pointer is valid until the row is cleared.
TZelFields* TZelRows::Add(std::unique_ptr<TZelFields> row)
{
    m_items.push_back(std::move(row));
    return m_items.back().get();
}

void TZelRows::Clear()
{
    // Rows are destroyed from the last to the first.
    while (!m_items.empty())
        m_items.pop_back();
}

// Deep copy: each row is a new TZelFields filled by Assign. Self-assignment returns at once, since
// Clear would otherwise empty the source.
void TZelRows::Assign(const TZelRows& other)
{
    if (&other == this)
        return;
    Clear();
    for (const auto& row : other) {
        auto copy = std::make_unique<TZelFields>();
        copy->Assign(*row);
        m_items.push_back(std::move(copy));
    }
}

// Returns the first row whose field of that name has exactly this text; rows without the field are
// skipped.
int TZelRows::Find(const QString& name, const QString& text) const
{
    for (int i = 0; i < Count(); ++i) {
        const TZelField* field = m_items[static_cast<std::size_t>(i)]->FindField(name);
        if (field && field->GetText() == text)
            return i;
    }
    return -1;
}

// ------------------------------------------------------------------------------------------------
// Selectors

TZelSQL::TZelSQL(TZelDBModel* model)
    : Model(model)
{
}

// The thread is stopped before the model forgets this selector, so FetchNext no longer reaches it.
TZelSQL::~TZelSQL()
{
    if (FetchThread)
        FetchThread->Stop();
    if (m_current && Model)
        Model->ForgetSelector(this);
}

// A finished thread object that is still held does not count as fetching.
bool TZelSQL::Fetching() const
{
    return FetchThread && FetchThread->Active();
}

TZelSelector::TZelSelector(TZelDBModel* model)
    : TZelSQL(model)
{
}

// The base destructor runs only after this class's members are destroyed, so stopping there would
// be too late.
TZelSelector::~TZelSelector()
{
    // Stop a fetch before the rows and lists it fills are gone.
    if (FetchThread)
        FetchThread->Stop();
}

// Created on first use; Params() may still return null until then, which MakeSelectStatement
// handles.
TZelFields& TZelSelector::GetParams()
{
    if (!m_params)
        m_params = std::make_unique<TZelFields>();
    return *m_params;
}

// Throws without a model. SQL is normalized in place, so later calls see lines already split and
// stripped.
void TZelSelector::Execute()
{
    if (!Model)
        throw AbortError(QStringLiteral("The query has no database model"));
    SQL = StripSQLComments(SplitLinesAtCR(SQL));
    Rows.Clear();
    // For field-list queries the template is the select list, announced before the query runs; raw
    // SQL gets its template from the result columns in SelectSQL.
    if (!HasSQL()) {
        ResultFields.Assign(SelectFields);
        DoFieldsReady();
    }
    Model->Select(*this);
}

// SQL, parameters and the ResultFields template are kept.
void TZelSelector::Clear()
{
    Rows.Clear();
    WhereFields.Clear();
    GroupFields.Clear();
    OrderFields.Clear();
    SelectFields.Clear();
    FromTables.Clear();
}

void TZelSelector::SetRecordCount(int count)
{
    // RecordCount never goes below zero, while OnRecordCount receives count as passed.
    RecordCount = count < 0 ? 0 : count;
    if (OnRecordCount)
        OnRecordCount(count);
}

void TZelSelector::DoFieldsReady()
{
    if (OnFieldsReady)
        OnFieldsReady(ResultFields);
}

// Accepts a row only if every where field names a column whose text equals the field's display
// text; an unknown column rejects, and an empty where list accepts every row.
void TZelSelector::MatchWhere(const TZelDataSet& dataset, bool& accept) const
{
    accept = true;
    for (const auto& field : WhereFields) {
        const int column = dataset.FindColumn(field->Name());
        if (column < 0 || dataset.AsText(column) != field->GetDisplayText()) {
            accept = false;
            return;
        }
    }
}

// ------------------------------------------------------------------------------------------------
// The model

TZelDBModel::TZelDBModel() = default;

// The selector may outlive the model, so its current flag is cleared to keep its destructor from
// calling back.
TZelDBModel::~TZelDBModel()
{
    CancelFetch();
    if (m_currentSelector)
        m_currentSelector->m_current = false;
}

bool TZelDBModel::Fetching() const
{
    // Busy while a background dataset is held, even before or after the thread runs.
    return m_fetchDataSet != nullptr || (m_currentSelector && m_currentSelector->Fetching());
}

void TZelDBModel::NotSupported(const char* operation) const
{
    // An empty ConnectionType reads "this connection" in the message.
    const QString type = ConnectionType.isEmpty() ? QStringLiteral("this connection") : ConnectionType;
    throw AbortError(QStringLiteral("%1 is not supported by %2").arg(QLatin1String(operation), type));
}

void TZelDBModel::CheckNotFetching() const
{
    if (Fetching())
        throw AbortError(QStringLiteral("The database connection is busy reading rows in the background"));
}

// Stops the current selector's thread and clears its Background flag before dropping the dataset
// the thread reads from.
void TZelDBModel::CancelFetch()
{
    if (m_currentSelector) {
        if (m_currentSelector->FetchThread)
            m_currentSelector->FetchThread->Stop();
        m_currentSelector->Background = false;
    }
    m_fetchDataSet.reset();
}

// The previous selector's flag is cleared so only the selector the model points to is marked
// current.
void TZelDBModel::SetCurrentSelector(TZelSelector* selector)
{
    if (m_currentSelector && m_currentSelector != selector)
        m_currentSelector->m_current = false;
    m_currentSelector = selector;
    if (selector)
        selector->m_current = true;
}

// Only the current selector is forgotten; its background dataset goes with it.
void TZelDBModel::ForgetSelector(TZelSQL* selector)
{
    if (static_cast<TZelSQL*>(m_currentSelector) != selector)
        return;
    m_fetchDataSet.reset();
    m_currentSelector = nullptr;
}

void TZelDBModel::SetFetchDataSet(std::unique_ptr<TZelDataSet> dataset)
{
    m_fetchDataSet = std::move(dataset);
}

// Keeps a deep copy keyed by lower-case table name; a later call for the same table replaces it.
void TZelDBModel::CacheFields(const QString& table, const TZelFields& fields)
{
    auto copy = std::make_unique<TZelFields>();
    copy->Assign(fields);
    m_fieldCache[AsciiLower(table)] = std::move(copy);
}

void TZelDBModel::WriteStatementLog(int kind, const QString& text) const
{
    LogStatement(StatementLog, kind, text);
}

// Reads one row per call for the fetch thread and clears more at the end of data or when dataset
// or selector is gone; it never sets more to true.
void TZelDBModel::FetchNext(bool& more)
{
    TZelDataSet* dataset = m_fetchDataSet.get();
    TZelSelector* selector = m_currentSelector;
    if (!dataset || !selector || dataset->Eof()) {
        more = false;
        return;
    }
    auto row = std::make_unique<TZelFields>();
    // Each row starts as a fresh copy of ResultFields.
    row->Assign(selector->ResultFields);
    ReadRecord(*dataset, *row);
    // FetchedCount counts every row read, including rows OnRow rejects.
    ++selector->FetchedCount;
    bool accept = true;
    if (selector->OnRow)
        selector->OnRow(*row, accept);
    if (accept)
        selector->Rows.Add(std::move(row));
    // The dataset advances whether or not the row was accepted.
    dataset->Next();
}

void TZelDBModel::EndFetch()
{
    // The dataset is released before OnDone runs, so the callback finds no open background
    // dataset.
    m_fetchDataSet.reset();
    TZelSelector* selector = m_currentSelector;
    if (!selector)
        return;
    // Background is reset both when OnDone throws and when it returns, and the exception still
    // propagates.
    try {
        if (selector->OnDone)
            selector->OnDone(*selector);
    } catch (...) {
        selector->Background = false;
        throw;
    }
    selector->Background = false;
}

// Fills each field from the column of the same name; fields with no matching column keep their
// template value.
void TZelDBModel::ReadRecord(const TZelDataSet& dataset, TZelFields& fields)
{
    for (const auto& fieldPtr : fields) {
        TZelField& field = *fieldPtr;
        const int column = dataset.FindColumn(field.Name());
        if (column < 0)
            continue;
        switch (field.Kind()) {
        case zft_integer:
        case zft_autoinc:
        case zft_smallint: {
            const qint64 value = dataset.AsInteger(column);
            // Keys are 32-bit here; a larger value must not wrap into another record's key.
            if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
                throw AbortError(QStringLiteral("The value %1 of %2 does not fit into an integer field")
                                     .arg(value)
                                     .arg(field.Name()));
            field.SetAsInteger(static_cast<int>(value));
            break;
        }
        case zft_string:
        case zft_memo:
            field.SetText(dataset.AsText(column));
            break;
        case zft_date:
        case zft_datetime:
            // A null date is stored as 0.0.
            field.SetAsDate(dataset.IsNull(column) ? 0.0 : dataset.AsDateTime(column));
            break;
        case zft_float:
            field.SetAsFloat(dataset.AsFloat(column));
            break;
        case zft_stream:
            // Stream and boolean values need the matching field subclass; another class of the
            // same kind is left unchanged.
            if (auto* stream = dynamic_cast<TZelStreamField*>(&field))
                stream->Stream() = dataset.AsBytes(column);
            break;
        case zft_boolean:
            // A null boolean leaves the field's value as it was.
            if (!dataset.IsNull(column)) {
                if (auto* boolean = dynamic_cast<TZelBooleanField*>(&field))
                    boolean->SetAsBoolean(dataset.AsBoolean(column));
            }
            break;
        default:
            break;
        }
    }
}

bool TZelDBModel::InTransaction() const
{
    return m_inBracket;
}

// The base version throws, so ExecScript on the base model fails at its first statement.
void TZelDBModel::ExecSQL(const QStringList&)
{
    NotSupported("ExecSQL");
}

void TZelDBModel::SetTransIsolation(std::uint8_t level)
{
    m_transIsolation = level;
}

QString TZelDBModel::GetDatabase() const
{
    return Database;
}

TTvStoreProc* TZelDBModel::GetStoredProc()
{
    NotSupported("GetStoredProc");
}

// A hook with no work here; CreateModel calls it after ConnectionType is set.
void TZelDBModel::Create() {}

void TZelDBModel::Connect()
{
    NotSupported("Connect");
}

void TZelDBModel::Disconnect()
{
    NotSupported("Disconnect");
}

int TZelDBModel::NextId(const QString&)
{
    NotSupported("NextId");
}

void TZelDBModel::DropTable(const QString&)
{
    NotSupported("DropTable");
}

// The base version only refuses while busy and makes the selector current; it reads no rows.
void TZelDBModel::Select(TZelSelector& selector)
{
    CheckNotFetching();
    SetCurrentSelector(&selector);
}

// Returns an empty row list rather than throwing.
std::unique_ptr<TZelRows> TZelDBModel::Query(const QString&)
{
    return std::make_unique<TZelRows>();
}

// Lines are grouped into statements ended by a trailing ";". "CREATE TABLE t (", "a INT);",
// "DELETE FROM t" run as two statements, the second at the end without a ";". A ";" inside a line
// does not end a statement.
void TZelDBModel::ExecScript(const QStringList& lines)
{
    CheckNotFetching();
    const QStringList prepared = StripSQLComments(SplitLinesAtCR(lines));
    QStringList statement;
    auto run = [&] {
        try {
            ExecSQL(statement);
        } catch (const AbortError& e) {
            // The failing statement's lines, each followed by CRLF, are put before the driver's
            // message.
            QString message;
            for (const QString& line : statement)
                message += line + QStringLiteral("\r\n");
            throw AbortError(message + e.message());
        }
        // Reached only after success; on failure the exception leaves the loop.
        statement.clear();
    };
    for (const QString& rawLine : prepared) {
        QString line = TrimBlanks(rawLine);
        if (line.isEmpty())
            continue;
        if (line.endsWith(u';')) {
            line.chop(1);
            statement << line;
            run();
        } else {
            statement << line;
        }
    }
    if (!statement.isEmpty())
        run();
}

void TZelDBModel::ExecScriptText(const QString& text)
{
    // The whole text is one list entry; SplitLinesAtCR breaks it into lines.
    ExecScript(QStringList{text});
}

// Delete, Update and Insert do nothing in the base model; DeleteSQL, UpdateSQL and InsertSQL build
// and run statements.
void TZelDBModel::Delete(const TZelFields*, const QString&) {}

void TZelDBModel::Update(const TZelFields&, const TZelFields*, const QString&) {}

void TZelDBModel::Insert(TZelFields&, const QString&) {}

std::unique_ptr<TZelDataSet> TZelDBModel::GetTable(const QString&)
{
    NotSupported("GetTable");
}

std::unique_ptr<TZelFields> TZelDBModel::GetTableFields(const QString&)
{
    NotSupported("GetTableFields");
}

// Returns a copy, so callers cannot change the cache; null for an unknown table.
std::unique_ptr<TZelFields> TZelDBModel::GetCachedFields(const QString& table) const
{
    const auto it = m_fieldCache.find(AsciiLower(table));
    if (it == m_fieldCache.end())
        return nullptr;
    auto copy = std::make_unique<TZelFields>();
    copy->Assign(*it->second);
    return copy;
}

void TZelDBModel::GetTableStructure(const QString&, TZelTableProperties&)
{
    NotSupported("GetTableStructure");
}

// A nested BEGINWORK rolls back the open bracket before throwing, so afterwards no transaction is
// open.
void TZelDBModel::BeginWork()
{
    if (m_inBracket) {
        RollbackWork();
        throw AbortError(QStringLiteral("Dalsi BEGINWORK"));
    }
    m_inBracket = true;
}

// Only the flag changes here; rolling back or committing without an open bracket throws.
void TZelDBModel::RollbackWork()
{
    if (!m_inBracket)
        throw AbortError(QStringLiteral("ROLLBACKWORK bez transakce"));
    m_inBracket = false;
}

void TZelDBModel::CommitWork()
{
    if (!m_inBracket)
        throw AbortError(QStringLiteral("COMMITWORK bez transakce"));
    m_inBracket = false;
}

void TZelDBModel::SetFieldsInteger(const TZelFields&, const QString&) {}

void TZelDBModel::RefreshTableNames()
{
    NotSupported("RefreshTableNames");
}

// Needs a current selector. A previous thread is stopped before its pointer is replaced.
void TZelDBModel::StartFetchThread()
{
    TZelSelector* selector = m_currentSelector;
    if (!selector)
        throw AbortError(QStringLiteral("No query to fetch in the background"));
    if (selector->FetchThread)
        selector->FetchThread->Stop();
    // The work callback hands the thread's running flag to FetchNext; the finish callback records
    // the thread's error on the selector and then runs EndFetch.
    selector->FetchThread = std::make_unique<TPelThread>([this](bool& running) { FetchNext(running); },
                                                         [this, selector] {
                                                             selector->FetchError = selector->FetchThread->Error();
                                                             EndFetch();
                                                         });
    selector->FetchThread->start();
}

void TZelDBModel::ExecuteStatement(const TZelStatement&)
{
    NotSupported("ExecuteStatement");
}

std::unique_ptr<TZelDataSet> TZelDBModel::OpenStatement(const TZelStatement&)
{
    NotSupported("OpenStatement");
}

// Errors of either type come back as AbortError with the statement text in front; the statement is
// logged only after it succeeded.
void TZelDBModel::RunStatement(int kind, const TZelStatement& statement)
{
    CheckNotFetching();
    try {
        ExecuteStatement(statement);
    } catch (const AbortError& e) {
        throw AbortError(statement.Text() + QStringLiteral("\r\n") + e.message());
    } catch (const std::exception& e) {
        throw AbortError(statement.Text() + QStringLiteral("\r\n") + QString::fromLocal8Bit(e.what()));
    }
    WriteStatementLog(kind, statement.Text());
}

// A null dataset is an error, reported with the statement text like any other failure.
std::unique_ptr<TZelDataSet> TZelDBModel::OpenQuery(const TZelStatement& statement)
{
    CheckNotFetching();
    try {
        auto dataset = OpenStatement(statement);
        if (!dataset)
            throw AbortError(QStringLiteral("The query gave no result set"));
        return dataset;
    } catch (const AbortError& e) {
        throw AbortError(statement.Text() + QStringLiteral("\r\n") + e.message());
    } catch (const std::exception& e) {
        throw AbortError(statement.Text() + QStringLiteral("\r\n") + QString::fromLocal8Bit(e.what()));
    }
}

void TZelDBModel::InsertSQL(TZelFields& fields, const QString& table)
{
    // The zsk value tags the log entry with the statement kind.
    RunStatement(zsk_insert, MakeInsertStatement(fields, table));
}

void TZelDBModel::UpdateSQL(const TZelFields& fields, const TZelFields* where, const QString& table,
                            bool assignmentPerLine)
{
    RunStatement(zsk_update, MakeUpdateStatement(fields, where, table, assignmentPerLine));
}

void TZelDBModel::DeleteSQL(const TZelFields* where, const QString& table, bool lowerCaseVerb)
{
    RunStatement(zsk_delete, MakeDeleteStatement(where, table, lowerCaseVerb));
}

// Opens the selector's query, then reads all rows now or hands the dataset to a fetch thread.
void TZelDBModel::SelectSQL(TZelSelector& selector, TemplateRule templateRule, CountRule countRule)
{
    CheckNotFetching();
    SetCurrentSelector(&selector);
    const TZelStatement statement = MakeSelectStatement(selector);
    std::unique_ptr<TZelDataSet> dataset = OpenQuery(statement);
    try {
        // The template is rebuilt from the result columns for every query under EveryQuery, and
        // always for raw SQL.
        if (templateRule == TemplateRule::EveryQuery || selector.HasSQL())
            RebuildTemplate(selector, *dataset);
        // The count comes from the dataset under FromQueryThenOnDone and for every background
        // fetch.
        if (countRule == CountRule::FromQueryThenOnDone || selector.Background)
            selector.SetRecordCount(dataset->RecordCount());
    } catch (const AbortError& e) {
        throw AbortError(statement.Text() + QStringLiteral("\r\n") + e.message());
    }
    WriteStatementLog(zsk_select, statement.Text());

    // A background fetch returns here; OnDone runs later from EndFetch.
    if (selector.Background) {
        StartBackgroundFetch(selector, std::move(dataset));
        return;
    }
    // The dataset is released before the callbacks run.
    const int added = ReadRows(selector, *dataset);
    dataset.reset();
    // Under AfterReading the count is the number of accepted rows and OnDone is not called here.
    if (countRule == CountRule::AfterReading)
        selector.SetRecordCount(added);
    else if (selector.OnDone)
        selector.OnDone(selector);
}

// Columns with a negative kind or zft_none get no field; the fields-ready callback fires once
// afterwards.
void TZelDBModel::RebuildTemplate(TZelSelector& selector, const TZelDataSet& dataset)
{
    selector.ResultFields.Clear();
    const int count = dataset.ColumnCount();
    for (int column = 0; column < count; ++column) {
        const int kind = dataset.ColumnKind(column);
        if (kind < 0 || kind == zft_none)
            continue;
        selector.ResultFields.AddField(dataset.ColumnName(column), kind);
    }
    selector.DoFieldsReady();
}

// Returns the number of rows accepted by OnRow, not the number read.
int TZelDBModel::ReadRows(TZelSelector& selector, TZelDataSet& dataset)
{
    int added = 0;
    // Every row starts as a copy of the template; the copy is worked out once, not per row.
    TZelRowTemplate rowTemplate(selector.ResultFields);
    while (!dataset.Eof()) {
        std::unique_ptr<TZelFields> row = rowTemplate.NewRow();
        ReadRecord(dataset, *row);
        bool accept = true;
        if (selector.OnRow)
            selector.OnRow(*row, accept);
        if (accept) {
            selector.Rows.Add(std::move(row));
            ++added;
        }
        dataset.Next();
    }
    return added;
}

void TZelDBModel::StartBackgroundFetch(TZelSelector& selector, std::unique_ptr<TZelDataSet> dataset)
{
    SetCurrentSelector(&selector);
    // TotalCount is the dataset's count at the start; FetchedCount then rises with each FetchNext.
    selector.TotalCount = dataset->RecordCount();
    selector.FetchedCount = 0;
    selector.FetchError.clear();
    SetFetchDataSet(std::move(dataset));
    StartFetchThread();
}

// ------------------------------------------------------------------------------------------------
// The connection-type registry

namespace {

// Connection types with their property and model class names; factories are filled in later by
// RegisterModelFactory.
struct Registry
{
    QMutex mutex;
    std::vector<TZelModelCaption> rows;

    Registry()
    {
        auto add = [this](const char* name, const char* kind, const char* properties, const char* caption,
                          const char* modelClass) {
            rows.push_back(TZelModelCaption{QLatin1String(name), QLatin1String(caption), QLatin1String(modelClass),
                                            QLatin1String(properties), QLatin1String(kind), {}});
        };
        // add takes name, kind, properties, caption, model class, a different order from the
        // stored fields.
        add("BDE", "BDE", "TZelDefaultProperties", "Standart connection (BDE)", "TZelBdeModel");
        add("BDE-PDX", "DIR", "TZelParadoxProperties", "Paradox tables (BDE)", "TZelBdePdxModel");
        add("ADO", "ADO", "TZelDefaultProperties", "Active Data Object", "TZelAdoModel");
        add("ADO-MSSQL", "ADO-MSSQL", "TZelDefaultProperties", "Active Data Object", "TZelAdoMSSQLModel");
        add("ADO-MSACCESS", "ADO-MSACCESS", "TZelDefaultProperties", "Active Data Object", "TZelAdoMSAccessModel");
        add("NATIVE-INTERBASE", "*.gdb", "TZelInterbaseProperties", "Native Interbase Driver not BDE",
            "TZelNativeInterbase");
        add("NATIVE-DBF", "DIR", "TZelDBFProperties", "Native DBase/ForPro drivers", "TZelDBFModel");
        add("NATIVE-TXT", "DIR", "TZelTXTProperties", "Text files", "TZelTXTModel");
        add("NATIVE-XML", "DIR", "TZelXMLProperties", "XML files", "TZelXMLModel");
    }

    // Exact comparison; callers pass the upper-cased name.
    TZelModelCaption* Find(const QString& upperName)
    {
        for (TZelModelCaption& row : rows) {
            if (row.Name == upperName)
                return &row;
        }
        return nullptr;
    }
};

Registry& TheRegistry()
{
    // A function-local static is built once on first use, and C++ makes that initialization
    // thread-safe.
    static Registry registry;
    return registry;
}

[[noreturn]] void UnknownModel(const QString& connectionType)
{
    throw AbortError(QStringLiteral("Can not exists %1 model!").arg(connectionType));
}

} // namespace

std::vector<TZelModelCaption> ModelCaptions()
{
    Registry& registry = TheRegistry();
    QMutexLocker lock(&registry.mutex);
    // Returns a copy taken under the lock.
    return registry.rows;
}

void RegisterModelFactory(const QString& connectionType, TZelModelFactory factory)
{
    Registry& registry = TheRegistry();
    QMutexLocker lock(&registry.mutex);
    // Only listed types may register; an unknown type throws and a second registration replaces
    // the first.
    TZelModelCaption* row = registry.Find(AsciiUpper(connectionType));
    if (!row)
        UnknownModel(connectionType);
    row->Factory = std::move(factory);
}

std::unique_ptr<TZelDBModel> CreateModel(const QString& connectionType)
{
    TZelModelCaption row;
    {
        Registry& registry = TheRegistry();
        QMutexLocker lock(&registry.mutex);
        const TZelModelCaption* found = registry.Find(AsciiUpper(connectionType));
        if (!found)
            UnknownModel(connectionType);
        // The row is copied and the lock released before the factory runs, so a factory may call
        // registry functions without blocking on the same mutex.
        row = *found;
    }
    const QString failed = QStringLiteral("Cannot open database");
    if (!row.Factory) {
        throw AbortError(failed + QStringLiteral("\r\nThe connection type %1 is not available in this build")
                                      .arg(row.Name));
    }
    std::unique_ptr<TZelDBModel> model;
    // Any failure in the factory or in Create comes back as AbortError under "Cannot open
    // database"; a null model counts as a failure.
    try {
        model = row.Factory();
        if (!model)
            throw AbortError(QStringLiteral("The connection type %1 gave no model").arg(row.Name));
        model->ConnectionType = row.Name;
        model->Create();
    } catch (const AbortError& e) {
        throw AbortError(failed + QStringLiteral("\r\n") + e.message());
    } catch (const std::exception& e) {
        throw AbortError(failed + QStringLiteral("\r\n") + QString::fromLocal8Bit(e.what()));
    }
    return model;
}

std::unique_ptr<TZelDBModel> OpenModel(const QString& connectionType, const QString& database,
                                       const QString& login, const QString& password)
{
    std::unique_ptr<TZelDBModel> model = CreateModel(connectionType);
    model->Database = database;
    // AsciiUpper of the type equals the matched row's Name, so this sets the same value as
    // CreateModel.
    model->ConnectionType = AsciiUpper(connectionType);
    model->User = login;
    model->Password = password;
    QString failure;
    try {
        model->Connect();
        return model;
    } catch (const AbortError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    // The model is destroyed before throwing, and both the database string and the failure text
    // are masked with the password.
    model.reset();
    throw AbortError(QStringLiteral("Cannot open database %1. %2")
                         .arg(MaskPasswords(database, password), MaskPasswords(failure, password)));
}

// Compares exactly, without upper-casing; an unknown type gives an empty string.
QString GetPropertiesClass(const QString& connectionType)
{
    Registry& registry = TheRegistry();
    QMutexLocker lock(&registry.mutex);
    for (const TZelModelCaption& row : registry.rows) {
        if (row.Name == connectionType)
            return row.PropertiesClass;
    }
    return QString();
}

} // namespace beacon
