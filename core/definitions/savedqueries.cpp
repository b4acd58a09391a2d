/*
 * Turns saved queries into SQL filters. A saved query (`grpqry`) loads its conditions (`parqry`)
 * on first use. Each condition points at a filter definition (`parfil`), whose `insele` template
 * is usually generated from a parameter definition (`syspar`). BuildWhere fills each template's
 * placeholders with the condition's connective, brackets and comparator, binds the value and any
 * macro texts as parameters named qp1, qp2, … in a single running count, then checks the joined
 * clause. A query row must be saved before its conditions so they can take its ident, and the
 * shared list of saved queries shows only the rows of the type last set on it.
 */
#include "definitions/savedqueries.h"

#include "sqlscanner.h"

#include "base/appcontext.h"
#include "base/formatsettings.h"
#include "definitions/codelists.h"
#include "global/clientglobal.h"
#include "definitions/paramdefinitions.h"
#include "db/dbmodel.h"
#include "records/listcache.h"

#include <QRegularExpression>
#include <functional>
#include <optional>

namespace beacon {

namespace {

// The rights bit of administration (the rights mask of the logged-in user).
constexpr int kAdministrationBit = 4;
// The code lists whose values give the captions of a condition's comparator (`znamen`) and
// connective (`operat`); Caption looks both up.
constexpr int kComparators = 28;
constexpr int kConnectives = 29;
// The `valtyp` of a filter definition whose values are macro texts ("[today]").
constexpr int kMacroValues = 4;

// A record made by its list after the list was bound to a connection takes the list's.
void TakeListConnection(TSQLItemObject& item)
{
    // Only a record with no connection of its own is bound, and only when its owning list already
    // has one.
    if (!item.Connection() && item.OwnerList() && item.OwnerList()->Connection())
        item.SetModel(item.OwnerList()->Connection());
}

// A column the record does not have is skipped without error.
void SetInt(TSQLItemObject& item, const char* column, int value)
{
    if (TZelField* field = item.FieldByName(QLatin1String(column)))
        field->SetAsInteger(value);
}

// Blanks collapsed and upper case: how a comparator or connective is compared.
QString Canonical(const QString& text)
{
    // Example: " not   like " becomes "NOT LIKE", which the allowed lists below can then match
    // exactly.
    return text.simplified().toUpper();
}

// The running client's macros when the application context is a TLNVGlobal; otherwise nullptr, and
// BuildWhere then expands no macros.
const TZelFields* GlobalMacros()
{
    if (auto* global = dynamic_cast<TLNVGlobal*>(CurrentAppContext()))
        return &global->Macros();
    return nullptr;
}

// The macro tokens ("[name]", the name in any case) of a text replaced in one pass by what
// `replacement` gives for each macro found: a macro's text is never searched for tokens itself.
// `found` is set when there was at least one.
QString ReplaceMacros(const QString& text, const TZelFields& macros,
                      const std::function<QString(const TZelField& macro)>& replacement, bool* found = nullptr)
{
    // A token is one or more characters other than brackets and line breaks, inside brackets; in
    // "[a[b]" only "[b]" matches.
    static const QRegularExpression token(QStringLiteral(R"(\[([^\[\]\r\n]+)\])"));
    QString result;
    qsizetype last = 0;
    auto it = token.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // A token that names no macro is left in place: `last` does not move, so the token is
        // copied along with the next stretch of text.
        const TZelField* macro = macros.FindField(match.captured(1));
        if (!macro)
            continue;
        // Copies the text between the previous replaced token and this one, then the replacement
        // in the token's place.
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += replacement(*macro);
        last = match.capturedEnd();
        if (found)
            *found = true;
    }
    // The text after the last replaced token; with no tokens at all this is the whole text.
    result += QStringView(text).mid(last);
    return result;
}

QString ExpandValueMacros(const QString& text, const TZelFields* macros)
{
    // Without macros the text comes back unchanged.
    return macros ? ReplaceMacros(text, *macros, [](const TZelField& macro) { return macro.GetDisplayText(); }) : text;
}

// The text a quoted literal stands for: '...' with its doubled quotes made single, q'<...>' between
// its delimiters. Nothing for a literal left open (the finished clause is refused for it).
std::optional<QString> LiteralText(const QString& literal)
{
    // A q-literal needs at least q, a quote, an opening delimiter, the closing delimiter and a
    // quote. Example: "q'[abc]'" ends with "]'", and mid(3, 8 - 5) gives "abc".
    if (literal.startsWith(u'q', Qt::CaseInsensitive)) {
        if (literal.size() < 5)
            return std::nullopt;
        const QString closing = sql::ClosingDelimiter(literal.at(2)) + QStringLiteral("'");
        if (!literal.endsWith(closing))
            return std::nullopt;
        return literal.mid(3, literal.size() - 5);
    }
    // Example: "'it''s'" gives "it''s". Removing the doubled quotes leaves no lone quote, so the
    // result is "it's". "'a'b'" leaves a lone quote and gives nothing.
    if (literal.size() < 2 || !literal.startsWith(u'\'') || !literal.endsWith(u'\''))
        return std::nullopt;
    QString text = literal.mid(1, literal.size() - 2);
    if (QString(text).remove(QStringLiteral("''")).contains(u'\''))
        return std::nullopt;
    return text.replace(QStringLiteral("''"), QStringLiteral("'"));
}

// Macros in administrator SQL, after its placeholders were filled, read with the one SQL scanner:
// a macro's text, such as the organisation's name, is bound like any other value and never becomes
// part of the statement. Outside literals each macro becomes a parameter; a quoted literal holding
// a macro becomes one parameter, the literal's text with its macros expanded. The parameters are
// named as the values' are.
QString ExpandTemplateMacros(const QString& text, const TZelFields* macros, TZelFields& params, int& parameter)
{
    // With no macros there is nothing to bind, so the text is returned as it is and `parameter`
    // does not advance.
    if (!macros || macros->IsEmpty())
        return text;
    // The counter is BuildWhere's own. If the condition's value took qp1, the first macro here
    // becomes qp2, so the names never collide.
    const auto bind = [&](const QString& value) {
        const QString name = QStringLiteral("qp%1").arg(++parameter);
        params.AddField(name, zft_string)->SetAsString(value);
        return u':' + name;
    };
    const auto macroText = [](const TZelField& macro) { return macro.GetDisplayText(); };
    QString result;
    QString code;
    // Code outside literals is collected and flushed before each literal and at the end. Each
    // macro in it becomes a placeholder, which keeps the pieces in their original order.
    const auto flushCode = [&] {
        result += ReplaceMacros(code, *macros, [&](const TZelField& macro) { return bind(macro.GetDisplayText()); });
        code.clear();
    };
    for (const sql::Token& token : sql::Tokenize(text)) {
        const QString piece = text.mid(token.start, token.length);
        if (token.kind != sql::TokenKind::Literal) {
            code += piece;
            continue;
        }
        flushCode();
        bool found = false;
        const std::optional<QString> literal = LiteralText(piece);
        // A literal that LiteralText cannot read, or that holds no known macro, keeps `found`
        // false and stays exactly as written.
        const QString expanded = literal ? ReplaceMacros(*literal, *macros, macroText, &found) : QString();
        // Example: 'Firma [org]' with org = "A" becomes :qp3, bound to "Firma A". The whole
        // literal, quotes included, is replaced.
        result += found ? bind(expanded) : piece;
    }
    flushCode();
    return result;
}

} // namespace

// Runs on the finished clause after every substitution. It refuses a statement separator, a
// comment, an open quote or unpaired brackets, as the SQL scanner reads them.
void CheckFilterClause(const QString& text)
{
    const sql::Shape shape = sql::ShapeOf(sql::Tokenize(text));
    if (shape.hasSemicolon || shape.hasComment)
        throw AbortError(QStringLiteral("Podmínka dotazu obsahuje nepovolený text: %1").arg(text.trimmed()));
    if (shape.unclosed || !shape.bracketsBalanced)
        throw AbortError(QStringLiteral("Závorky nebo uvozovky v podmínkách dotazu nejsou párové: %1").arg(text.trimmed()));
}

// Returns the canonical form, which BuildWhere compares against, e.g. "is  not" becomes "IS NOT".
// A caption outside the list aborts the whole build.
QString CheckComparator(const QString& caption)
{
    static const QStringList allowed{QStringLiteral("="),    QStringLiteral("<>"),       QStringLiteral("!="),
                                     QStringLiteral("<"),    QStringLiteral(">"),        QStringLiteral("<="),
                                     QStringLiteral(">="),   QStringLiteral("LIKE"),     QStringLiteral("NOT LIKE"),
                                     QStringLiteral("IS"),   QStringLiteral("IS NOT")};
    const QString canonical = Canonical(caption);
    if (!allowed.contains(canonical))
        throw AbortError(QStringLiteral("Nepovolený operátor podmínky: %1").arg(caption));
    return canonical;
}

// Same scheme as CheckComparator. The canonical connective is what gets spliced into the next
// condition's [operat].
QString CheckConnective(const QString& caption)
{
    static const QStringList allowed{QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("AND NOT"),
                                     QStringLiteral("OR NOT")};
    const QString canonical = Canonical(caption);
    if (!allowed.contains(canonical))
        throw AbortError(QStringLiteral("Nepovolená spojka podmínek: %1").arg(caption));
    return canonical;
}

// Only blanks, brackets and the word NOT are accepted, and an empty text passes. " ((NOT " is
// accepted; "(x" is refused. The text is returned unchanged, not upper-cased.
QString CheckBracketText(const QString& text)
{
    static const QRegularExpression allowed(QStringLiteral("^(\\s|\\(|\\)|\\bNOT\\b)*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!allowed.match(text).hasMatch())
        throw AbortError(QStringLiteral("Závorky podmínky smí obsahovat jen závorky a NOT: %1").arg(text));
    return text;
}

// ------------------------------------------------------------------------------------------------
// Filter definitions

TQDMparfilItem::TQDMparfilItem() = default;
TQDMparfilItem::~TQDMparfilItem() = default;

// Remembers the loaded template and value select, so Save can tell whether either was edited.
void TQDMparfilItem::SetFields(const TZelFields& fields)
{
    TSQLItemObject::SetFields(fields);
    m_storedTemplate = TextOrEmpty(*this, QStringLiteral("insele"));
    m_storedValues = TextOrEmpty(*this, QStringLiteral("valsel"));
}

// Skipped while a row is loading, so a stored template is not regenerated. Picking another
// definition refills the template, name and value select; editing `valsel` drops the kept value
// list.
void TQDMparfilItem::FieldChanged(TZelField& field)
{
    TSQLItemObject::FieldChanged(field);
    if (IsLoading())
        return;
    if (field.Name().compare(QLatin1String("syspar"), Qt::CaseInsensitive) == 0)
        FillFromDefinition();
    else if (field.Name().compare(QLatin1String("valsel"), Qt::CaseInsensitive) == 0)
        m_values.reset();
}

// The administration right and the SELECT check apply only when the template or value select
// differs from what was loaded or last saved.
void TQDMparfilItem::Save()
{
    const QString sqlTemplate = TextOrEmpty(*this, QStringLiteral("insele"));
    const QString values = TextOrEmpty(*this, QStringLiteral("valsel"));
    if (sqlTemplate != m_storedTemplate || values != m_storedValues) {
        // These texts run in every user's session.
        const AppContext* app = CurrentAppContext();
        if (!app || !app->HasRight(kAdministrationBit))
            throw AbortError(QStringLiteral("Podmínku a výběr hodnot filtru smí měnit jen správce."));
        // An empty value select is allowed; GetValueList then gives an empty list.
        if (!values.trimmed().isEmpty() && !IsSingleSelect(values))
            throw AbortError(QStringLiteral("Výběr hodnot musí být jeden příkaz SELECT."));
    }
    TSQLItemObject::Save();
    // The stored copies advance only after the base Save succeeded. After a failed save, a retry
    // is checked again.
    m_storedTemplate = sqlTemplate;
    m_storedValues = values;
}

// The list's connection is taken before the base InitNew runs, so that InitNew works on the bound
// connection.
void TQDMparfilItem::InitNew()
{
    TakeListConnection(*this);
    TSQLItemObject::InitNew();
}

// Inside a connected TQDMparfilList, the definition is found among all definitions that list
// loaded. Otherwise it is loaded alone and kept while `syspar` stays the same.
TQDMsysparItem* TQDMparfilItem::GetDefinition()
{
    const int ident = RoundedIntegerOrZero(*this, QStringLiteral("syspar"));
    // A zero or negative `syspar` means no definition.
    if (ident <= 0)
        return nullptr;
    if (auto* list = dynamic_cast<TQDMparfilList*>(OwnerList())) {
        if (list->Connection())
            return static_cast<TQDMsysparItem*>(list->GetDefinitions().FindById(ident));
    }
    if (!m_ownDefinition || m_ownDefinition->Ident() != ident) {
        auto definition = NewSQLObject<TQDMsysparItem>();
        definition->SetModel(Connection());
        try {
            definition->LoadById(ident);
        } catch (const AbortError&) {
            return nullptr;
        }
        m_ownDefinition = std::move(definition);
    }
    return m_ownDefinition.get();
}

// Text, date-time and long-text values are quoted in the template. Numbers, code values and a
// missing definition (kind 0) are not.
void TQDMparfilItem::GetQuote(QString& text)
{
    const TQDMsysparItem* definition = GetDefinition();
    const int kind = definition ? definition->Kind() : 0;
    text = kind == ParamKind::Text || kind == ParamKind::DateTime || kind == ParamKind::LongText ? QStringLiteral("'")
                                                                                                 : QString();
}

// Example: definition 12 of kind Text gives " [operat] [befzav] ident IN (SELECT refeid FROM
// parval WHERE syspar=12 AND valstr [znamen] '[hodnot]') [aftzav]". For a kind GetValueColumn does
// not know, the column stays empty.
void TQDMparfilItem::FillFromDefinition()
{
    TQDMsysparItem* definition = GetDefinition();
    if (!definition)
        return;
    QString column;
    definition->GetValueColumn(column);
    QString quote;
    GetQuote(quote);
    FieldByName(QStringLiteral("insele"))
        ->SetAsString(QStringLiteral(" [operat] [befzav] ident IN (SELECT refeid FROM parval WHERE syspar=%1 AND %2 "
                                     "[znamen] %3[hodnot]%3) [aftzav]")
                          .arg(definition->Ident())
                          .arg(column, quote));
    FieldByName(QStringLiteral("nazpar"))->SetAsString(TextOrEmpty(*definition, QStringLiteral("cappar")));
    QString values = TextOrEmpty(*definition, QStringLiteral("extsql"));
    // Without its own SQL, a definition with a code list in `glopar` offers that list's values.
    // With `glopar` below 1, the value select is left empty.
    if (values.trimmed().isEmpty()) {
        const int codeList = RoundedIntegerOrZero(*definition, QStringLiteral("glopar"));
        values = codeList >= 1
                     ? QStringLiteral("SELECT cisval, ciscap FROM cisval WHERE cislst=%1 ORDER BY cisord").arg(codeList)
                     : QString();
    }
    FieldByName(QStringLiteral("valsel"))->SetAsString(values);
}

// Built on first use and kept until `valsel` changes. On a select that is not a single SELECT it
// throws and keeps nothing, so the next call checks again.
TSQLListObject* TQDMparfilItem::GetValueList()
{
    if (!m_values) {
        const QString sql = TextOrEmpty(*this, QStringLiteral("valsel"));
        auto list = NewSQLObject<TSQLListObject>();
        list->SetModel(Connection());
        if (!sql.trimmed().isEmpty()) {
            if (!IsSingleSelect(sql))
                throw AbortError(QStringLiteral("Výběr hodnot musí být jeden příkaz SELECT."));
            list->LoadSQL(sql);
        }
        m_values = std::move(list);
    }
    return m_values.get();
}

TQDMparfilList::TQDMparfilList()
{
    SetTableName(QStringLiteral("parfil"));
    SetItemClass<TQDMparfilItem>();
}

TQDMparfilList::~TQDMparfilList() = default;

void TQDMparfilList::LoadForType(int type)
{
    ClearItems();
    TZelFields& params = GetParamFields();
    // The old `typobj` parameter is removed first, so repeated loads do not add it twice.
    params.RemoveField(QStringLiteral("typobj"));
    params.AddField(QStringLiteral("typobj"), zft_integer)->SetAsInteger(type);
    // In the order they were defined: the first is the one a filter dialog offers first, whatever
    // room of the table a definition took.
    LoadSQL(QStringLiteral("SELECT * FROM parfil WHERE typobj=:typobj ORDER BY ident"));
}

// Loads every definition of every type once. GetDefinition then looks definitions up by ident
// here.
TQDMsysparList& TQDMparfilList::GetDefinitions()
{
    if (!m_definitions) {
        auto list = NewSQLObject<TQDMsysparList>();
        list->SetModel(Connection());
        list->LoadSQL(QStringLiteral("SELECT * FROM syspar"));
        m_definitions = std::move(list);
    }
    return *m_definitions;
}

// ------------------------------------------------------------------------------------------------
// Conditions

TQDMparqryList* TQDMparqryItem::ConditionList() const
{
    // nullptr when the condition does not belong to a TQDMparqryList.
    return dynamic_cast<TQDMparqryList*>(OwnerList());
}

// A new condition takes the list's object type and value 1 of both the comparator and connective
// lists. When the list is connected it also takes the type's first filter, the first by ident.
void TQDMparqryItem::InitNew()
{
    TakeListConnection(*this);
    TSQLItemObject::InitNew();
    TQDMparqryList* list = ConditionList();
    SetInt(*this, "typobj", list ? list->GetObjectType() : 0);
    SetInt(*this, "znamen", 1);
    SetInt(*this, "operat", 1);
    if (list && list->Connection()) {
        TQDMparfilList& filters = list->GetFilters();
        if (filters.Count() > 0)
            SetInt(*this, "parfil", filters.GetItem(0)->Ident());
    }
}

// `grpqry` is set from the owning query just before writing. The query is saved before its
// conditions, so its ident is known.
void TQDMparqryItem::Save()
{
    if (TQDMparqryList* list = ConditionList()) {
        if (auto* query = dynamic_cast<TQDMgrpqryItem*>(list->Owner()))
            SetInt(*this, "grpqry", query->Ident());
    }
    TSQLItemObject::Save();
}

// nullptr without an owning list, or when `parfil` is not among the filters of the list's object
// type.
TQDMparfilItem* TQDMparqryItem::GetFilter()
{
    TQDMparqryList* list = ConditionList();
    if (!list)
        return nullptr;
    return static_cast<TQDMparfilItem*>(list->GetFilters().FindById(RoundedIntegerOrZero(*this, QStringLiteral("parfil"))));
}

TQDMparqryList::TQDMparqryList()
{
    SetTableName(QStringLiteral("parqry"));
    SetItemClass<TQDMparqryItem>();
}

TQDMparqryList::~TQDMparqryList() = default;

void TQDMparqryList::Save()
{
    // The order of the conditions is their meaning (connectives and brackets join neighbours), and
    // they are read back in the order of their keys: new ones are inserted first to last.
    for (int i = 0; i < Count(); ++i) {
        if (auto* item = GetItem(i); item->IsNew())
            item->Save();
    }
    TSQLListObject::Save();
}

// The owning query's `typobj`; a list without a query owner uses `m_typobj`.
int TQDMparqryList::GetObjectType() const
{
    if (const auto* query = dynamic_cast<const TQDMgrpqryItem*>(Owner()))
        return RoundedIntegerOrZero(*query, QStringLiteral("typobj"));
    return m_typobj;
}

// Loaded once, for the object type current at the first call.
TQDMparfilList& TQDMparqryList::GetFilters()
{
    if (!m_filters) {
        auto filters = NewSQLObject<TQDMparfilList>();
        filters->SetModel(Connection());
        filters->LoadForType(GetObjectType());
        m_filters = std::move(filters);
    }
    return *m_filters;
}

// Both code lists are loaded together once and searched row by row. A missing value aborts the
// build.
QString TQDMparqryList::Caption(int codeList, int value)
{
    if (!m_captions) {
        auto captions = NewSQLObject<TQDMCisvalList>();
        captions->SetModel(Connection());
        captions->LoadSQL(QStringLiteral("SELECT * FROM cisval WHERE cislst IN (%1, %2)").arg(kComparators).arg(kConnectives));
        m_captions = std::move(captions);
    }
    for (int i = 0; i < m_captions->Count(); ++i) {
        const TSQLItemObject& item = *m_captions->GetItem(i);
        if (RoundedIntegerOrZero(item, QStringLiteral("cislst")) == codeList && RoundedIntegerOrZero(item, QStringLiteral("cisval")) == value)
            return TextOrEmpty(item, QStringLiteral("ciscap"));
    }
    throw AbortError(QStringLiteral("Číselník %1 nemá hodnotu %2").arg(codeList).arg(value));
}

void TQDMparqryList::BuildWhere(QString& text, TZelFields& params)
{
    // Drops every qpN parameter left by an earlier build (or added by the caller), so numbering
    // restarts at qp1 and no stale value stays bound.
    static const QRegularExpression nameOfOurs(QStringLiteral("^qp\\d+$"), QRegularExpression::CaseInsensitiveOption);
    // The quoted form takes the quotes, and any "%" just inside them, with it. "'%[hodnot]%'"
    // captures "%" and "%"; a bare [hodnot] captures nothing.
    static const QRegularExpression valueToken(QStringLiteral("'(%?)\\[hodnot\\](%?)'|\\[hodnot\\]"));
    QStringList stale;
    for (const auto& field : params) {
        if (nameOfOurs.match(field->Name()).hasMatch())
            stale << field->Name();
    }
    for (const QString& name : stale)
        params.RemoveField(name);

    const TZelFields* macros = Macros ? Macros : GlobalMacros();
    QString result;
    // Starts empty, so the first condition's [operat] becomes nothing. Each condition's own
    // connective joins it to the next one, so the last condition's connective is checked but never
    // used.
    QString connective;
    int parameter = 0;
    for (int i = 0; i < Count(); ++i) {
        auto& condition = static_cast<TQDMparqryItem&>(*GetItem(i));
        TQDMparfilItem* filter = condition.GetFilter();
        if (!filter)
            throw AbortError(QStringLiteral("Podmínka dotazu nemá definici filtru %1").arg(RoundedIntegerOrZero(condition, QStringLiteral("parfil"))));
        const QString comparator = CheckComparator(Caption(kComparators, RoundedIntegerOrZero(condition, QStringLiteral("znamen"))));
        // The placeholders are read in the administrator's text before any macro is expanded, so
        // that no macro's text (an organisation's name holding "[hodnot]") is taken for one.
        QString fragment = TextOrEmpty(*filter, QStringLiteral("insele")).toLower();
        // The template was lowered so that the placeholders match in any case; the texts put in
        // their place keep their own case.
        fragment.replace(QLatin1String("[operat]"), connective);
        fragment.replace(QLatin1String("[befzav]"), CheckBracketText(TextOrEmpty(condition, QStringLiteral("befzav"))));
        fragment.replace(QLatin1String("[znamen]"), comparator);
        fragment.replace(QLatin1String("[aftzav]"), CheckBracketText(TextOrEmpty(condition, QStringLiteral("aftzav"))));

        // The captures come from the first value token only, but the replacements below reach
        // every occurrence.
        const QRegularExpressionMatch token = valueToken.match(fragment);
        // For IS and IS NOT, each value token, quotes included, becomes NULL and no parameter is
        // used: "valstr IS '[hodnot]'" becomes "valstr IS NULL".
        const bool nullTest = comparator == QLatin1String("IS") || comparator == QLatin1String("IS NOT");
        if (nullTest) {
            fragment.replace(valueToken, QStringLiteral("NULL"));
        } else if (token.hasMatch()) {
            const QString name = QStringLiteral("qp%1").arg(++parameter);
            // Only a definition whose values are macro texts expands them; on the others "[x]" is
            // just what the user looks for.
            const QString stored = TextOrEmpty(condition, QStringLiteral("hodnot"));
            const QString value = IntegerOrZero(*filter, QStringLiteral("valtyp")) == kMacroValues
                                      ? ExpandValueMacros(stored, macros)
                                      : stored;
            const bool like = comparator.endsWith(QLatin1String("LIKE"));
            const TQDMsysparItem* definition = filter->GetDefinition();
            // Without a definition, a quoted token is bound as text and a bare one as a number.
            const int kind = definition ? definition->Kind()
                                        : (token.captured(0).startsWith(u'\'') ? ParamKind::Text : ParamKind::Number);
            // A LIKE value is looked for as it stands: its own "%" and "_" (and "[", a wildcard of
            // some engines) are escaped, where the value is the comparator's own operand and can
            // take an ESCAPE clause.
            const bool escaped = like && fragment.left(token.capturedStart()).trimmed().endsWith(comparator);
            QString placeholder = u':' + name;
            if (like || kind == ParamKind::Text || kind == ParamKind::LongText) {
                // Outside LIKE, the template's own "%" around the quotes stay around the bound
                // value.
                QString bound = token.captured(1) + value + token.captured(2);
                if (escaped) {
                    QString literal;
                    // Example: "50%_a" becomes "50!%!_a". It is bound as "%50!%!_a%", and the
                    // placeholder becomes ":qp1 ESCAPE '!'".
                    for (QChar c : value) {
                        if (c == u'!' || c == u'%' || c == u'_' || c == u'[')
                            literal += u'!';
                        literal += c;
                    }
                    bound = u'%' + literal + u'%';
                    placeholder += QStringLiteral(" ESCAPE '!'");
                } else if (like) {
                    // When the value is not the comparator's direct operand, "%" is still added on
                    // both sides, but the value's own wildcards stay active.
                    bound = u'%' + value + u'%';
                }
                params.AddField(name, zft_string)->SetAsString(bound);
            } else if (kind == ParamKind::DateTime) {
                // Dates and numbers are read with the client's format settings. A value that does
                // not read aborts the whole build.
                double date = 0;
                if (!Fmt().TryStrToDateTime(value.trimmed(), date))
                    throw AbortError(QStringLiteral("'%1' není platné datum").arg(value));
                params.AddField(name, zft_datetime)->SetAsDateTime(date);
            } else {
                double number = 0;
                if (!Fmt().TryStrToFloat(value.trimmed(), number))
                    throw AbortError(QStringLiteral("'%1' není platné číslo").arg(value));
                params.AddField(name, zft_float)->SetAsFloat(number);
            }
            // Every value token in the fragment gets the same placeholder, so one value serves all
            // of them.
            fragment.replace(valueToken, placeholder);
        }
        // Macros are expanded only after the placeholders are filled, and they continue the qpN
        // count.
        result += ExpandTemplateMacros(fragment, macros, params, parameter);
        connective = CheckConnective(Caption(kConnectives, RoundedIntegerOrZero(condition, QStringLiteral("operat"))));
    }
    // With no conditions, or only blank fragments, the clause becomes "1=1", so the caller never
    // gets an empty condition.
    if (result.trimmed().isEmpty())
        result = QStringLiteral("1=1");
    CheckFilterClause(result);
    // The outer brackets keep an OR inside the clause from binding to the text around it.
    text = u'(' + result + u')';
}

// ------------------------------------------------------------------------------------------------
// Saved queries

TQDMgrpqryItem::TQDMgrpqryItem() = default;
TQDMgrpqryItem::~TQDMgrpqryItem() = default;

void TQDMgrpqryItem::InitNew()
{
    TakeListConnection(*this);
    TSQLItemObject::InitNew();
}

// The query row goes first so its ident exists for the conditions' `grpqry`. Conditions are saved
// only if they were opened.
void TQDMgrpqryItem::Save()
{
    TSQLItemObject::Save();
    if (m_conditions)
        m_conditions->Save();
}

TQDMparqryList& TQDMgrpqryItem::GetConditions()
{
    if (!m_conditions) {
        // The list is owned by this query; that is how a condition finds its query in Save and
        // GetObjectType.
        auto conditions = NewSQLObject<TQDMparqryList>(this);
        conditions->SetModel(Connection());
        // A new or unstored query gets an empty list, ready for new conditions.
        if (!IsNew() && Ident() > 0) {
            conditions->GetParamFields().AddField(QStringLiteral("grpqry"), zft_integer)->SetAsInteger(Ident());
            conditions->LoadSQL(QStringLiteral("SELECT * FROM parqry WHERE grpqry=:grpqry ORDER BY ident"));
        }
        m_conditions = std::move(conditions);
    }
    return *m_conditions;
}

void TQDMgrpqryItem::GetWhere(QString& text, TZelFields& params)
{
    GetConditions().BuildWhere(text, params);
}

void TQDMgrpqryItem::ApplyTo(TSQLListObject& list)
{
    // The table name is spliced into the statement, so it must pass CheckIdentifier. The clause's
    // values go into the list's own parameters.
    CheckIdentifier(list.TableName());
    QString where;
    GetWhere(where, list.GetParamFields());
    list.LoadSQL(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(list.TableName(), where));
}

TQDMgrpqryList::TQDMgrpqryList()
{
    SetTableName(QStringLiteral("grpqry"));
    SetItemClass<TQDMgrpqryItem>();
}

std::vector<int> TQDMgrpqryList::Visible() const
{
    // The base list's own operations (bounds checks, look-ups) call Count and GetItem too: while
    // the filter is worked out they see every row.
    ++m_raw;
    std::vector<int> indexes;
    try {
        const int all = TSQLListObject::Count();
        for (int i = 0; i < all; ++i) {
            // Filter type 0 keeps every row.
            if (m_filterType == 0 || RoundedIntegerOrZero(*TSQLListObject::GetItem(i), QStringLiteral("typobj")) == m_filterType)
                indexes.push_back(i);
        }
    } catch (...) {
        --m_raw;
        throw;
    }
    --m_raw;
    return indexes;
}

// Without a filter, or while Visible or GetItem is working, all rows count. Otherwise the visible
// rows are worked out again on every call.
int TQDMgrpqryList::Count() const
{
    if (m_raw > 0 || m_filterType == 0)
        return TSQLListObject::Count();
    return static_cast<int>(Visible().size());
}

// The index counts visible rows only. With rows of types 3, 5, 3 and filter 3, index 1 is the
// third row. An index past the visible rows throws std::out_of_range.
TSQLItemObject* TQDMgrpqryList::GetItem(int index) const
{
    if (m_raw > 0 || m_filterType == 0)
        return TSQLListObject::GetItem(index);
    const std::vector<int> visible = Visible();
    if (index < 0 || index >= static_cast<int>(visible.size()))
        throw std::out_of_range("saved query index");
    // Raised around the base GetItem as well, since it may call Count or GetItem itself; it is
    // restored even when the call throws.
    ++m_raw;
    TSQLItemObject* item = nullptr;
    try {
        item = TSQLListObject::GetItem(visible[static_cast<size_t>(index)]);
    } catch (...) {
        --m_raw;
        throw;
    }
    --m_raw;
    return item;
}

TQDMgrpqryItem* TQDMgrpqryList::GetQuery(int index) const
{
    return static_cast<TQDMgrpqryItem*>(GetItem(index));
}

// The query is left in edit mode with `reftbl` -1 and a default name. The caller ends the edit, as
// CopyQuery does, and saves it.
TQDMgrpqryItem* TQDMgrpqryList::NewQuery(int type)
{
    auto* query = static_cast<TQDMgrpqryItem*>(NewItem());
    query->SetModel(Connection());
    query->SetNew(true);
    query->InitNew();
    query->BeginEdit();
    SetInt(*query, "reftbl", -1);
    SetInt(*query, "typobj", type);
    query->FieldByName(QStringLiteral("nazqry"))->SetText(QStringLiteral("nepojmenovaný"));
    return query;
}

// Nothing is saved here. The copy and its condition rows are new, take their idents when the copy
// is saved, and the rows get `grpqry` then from their owning query.
TQDMgrpqryItem* TQDMgrpqryList::CopyQuery(TQDMgrpqryItem& source, const QString& name)
{
    TQDMgrpqryItem* copy = NewQuery(RoundedIntegerOrZero(source, QStringLiteral("typobj")));
    SetInt(*copy, "reftbl", RoundedIntegerOrZero(source, QStringLiteral("reftbl")));
    copy->FieldByName(QStringLiteral("nazqry"))->SetText(name);
    copy->EndEdit();
    TQDMparqryList& from = source.GetConditions();
    TQDMparqryList& to = copy->GetConditions();
    for (int i = 0; i < from.Count(); ++i) {
        const TSQLItemObject& condition = *from.GetItem(i);
        TSQLItemObject* row = to.NewItem();
        row->SetNew(true);
        row->InitNew();
        row->BeginEdit();
        // `grpqry` is not copied; each column is carried over as text, and an empty one is
        // cleared.
        for (const char* column : {"typobj", "parfil", "befzav", "znamen", "hodnot", "operat", "aftzav", "typqry"}) {
            const QString name = QString::fromLatin1(column);
            const TZelField* value = condition.FieldByName(name);
            TZelField* target = row->FieldByName(name);
            if (!value || !target)
                continue;
            if (value->IsEmpty())
                target->Clear();
            else
                target->SetAsString(value->GetText());
        }
        row->EndEdit();
    }
    return copy;
}

// One cached list serves every type. Each call sets the filter type anew, so every holder of the
// list then sees the type of the last call.
TQDMgrpqryList& GetSavedQueries(TListCache& lists, int type)
{
    auto& queries = static_cast<TQDMgrpqryList&>(lists.Get(
        QStringLiteral("grpqry"), [] { return std::unique_ptr<TSQLListObject>(NewSQLObject<TQDMgrpqryList>()); },
        [](TSQLListObject& list) { list.LoadSQL(QStringLiteral("SELECT * FROM grpqry ORDER BY ident")); }));
    queries.SetFilterType(type);
    return queries;
}

// ------------------------------------------------------------------------------------------------
// Setting one parameter on many records

TQDMsetqryItem::TQDMsetqryItem() = default;
TQDMsetqryItem::~TQDMsetqryItem() = default;

void TQDMsetqryItem::InitNew()
{
    // The fields are built in memory, not read from a table, and the base InitNew is not called.
    TZelFields fields;
    fields.AddField(QStringLiteral("syspar"), zft_integer);
    fields.AddField(QStringLiteral("hodnot"), zft_string);
    fields.AddField(QStringLiteral("znamen"), zft_integer);
    SetFields(fields);
}

// Loaded once for the current `m_typobj`; a later change of type does not reload the list.
TQDMsysparList& TQDMsetqryItem::GetDefinitions()
{
    if (!m_definitions) {
        auto list = NewSQLObject<TQDMsysparList>();
        list->SetModel(Connection());
        list->GetParamFields().AddField(QStringLiteral("typobj"), zft_integer)->SetAsInteger(m_typobj);
        list->LoadSQL(QStringLiteral("SELECT * FROM syspar WHERE typobj=:typobj ORDER BY ident"));
        m_definitions = std::move(list);
    }
    return *m_definitions;
}

// Replaces the kept list, for example with one already loaded. Passing nullptr makes the next
// GetDefinitions load again.
void TQDMsetqryItem::SetDefinitions(std::unique_ptr<TQDMsysparList> definitions)
{
    m_definitions = std::move(definitions);
}

} // namespace beacon
