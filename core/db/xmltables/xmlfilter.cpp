/*
 * Turns a model's WHERE field list into a test on rows of a data packet. The constructor reads
 * each field's prefix and suffix brackets and its connective into a token list and compiles each
 * field into a Condition: a column index, a column type, an operator and a value converted to that
 * column's type. A recursive-descent parser then builds m_nodes, a tree whose leaves point into
 * m_conditions, with AND binding tighter than OR. Every problem with the list is thrown as
 * AbortError while building. Matches walks the tree from m_root for each row, and Test compares
 * one cell with one condition.
 */
#include "db/xmltables/xmlfilter.h"

#include "base/asciitext.h"
#include "base/errors.h"
#include "base/formatsettings.h"

#include <cmath>
#include <functional>

namespace beacon {

using datapacket::DataPacket;
using datapacket::FieldType;
using datapacket::Row;
using datapacket::Value;

namespace {

// Only text columns take LIKE, CONTAINING and STARTING. In Test, an empty string in a text column
// also counts as null.
bool IsTextColumn(FieldType type)
{
    return type == FieldType::String || type == FieldType::Memo || type == FieldType::FormattedMemo;
}

bool IsIntegerColumn(FieldType type)
{
    return type == FieldType::SmallInt || type == FieldType::Integer || type == FieldType::Word
           || type == FieldType::LargeInt || type == FieldType::AutoInc;
}

bool IsFloatColumn(FieldType type)
{
    return type == FieldType::Float || type == FieldType::Currency || type == FieldType::Bcd;
}

bool IsMomentColumn(FieldType type)
{
    return type == FieldType::Date || type == FieldType::DateTime || type == FieldType::Time;
}

// A date, time or date-time value as a date-time number.
double MomentOf(const Value& value)
{
    // A date or date-time goes through FormatSettings. A time becomes a fraction of a day: 12:00
    // gives 43200000 / 86400000 = 0.5. Any other value counts as 0.
    if (const QDate* date = std::get_if<QDate>(&value))
        return FormatSettings::FromQDate(*date);
    if (const QTime* time = std::get_if<QTime>(&value))
        return double(time->msecsSinceStartOfDay()) / 86400000.0;
    if (const QDateTime* dateTime = std::get_if<QDateTime>(&value))
        return FormatSettings::FromQDateTime(*dateTime);
    return 0;
}

// A three-way result built only from operator<, so any type with < works: Order(3, 5) is -1.
template <typename T>
int Order(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// One bracket token list of a prefix or suffix: only that bracket and blanks may stand there.
int CountBrackets(const QString& text, QChar bracket, const QString& item)
{
    // Counts the bracket and refuses any other character but a plain space. For example, "( ("
    // gives 2, while "(x" throws naming the item.
    int count = 0;
    for (const QChar c : text) {
        if (c == bracket)
            ++count;
        else if (c != u' ')
            throw AbortError(QStringLiteral("Podmínka na %1 má neplatný text závorek „%2“.").arg(item, text));
    }
    return count;
}

// Tokens of the whole WHERE list: "(" ")" AND OR and conditions (by index).
struct Token
{
    // condition is an index into m_conditions and is used only for the Condition kind.
    enum Kind { Open, Close, And, Or, Condition } kind;
    int condition = -1;
};

} // namespace

// _ matches any one character and % any run, including none; other characters must match exactly,
// case included. For text "abc" and pattern "a%c": a matches, % is noted at p=1, t=1, and c
// against b fails. It backtracks to p=2, t=2, where c matches c and the pattern ends, so the
// result is true.
bool MatchesLikePattern(QStringView text, QStringView pattern)
{
    // Iterative wildcard matching with back-tracking to the last "%".
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'_' || (pattern[p] != u'%' && pattern[p] == text[t]))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'%') {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Trailing % marks match an empty rest, so "ab" matches "ab%".
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}

TZelXMLFilter::TZelXMLFilter(const TZelFields* where, const DataPacket& packet, const QString& table)
{
    std::vector<const TZelField*> items;
    if (where) {
        for (const auto& field : *where) {
            // Fields of kind zft_none take no part. If none are left, no tree is built and m_root
            // keeps its initial value.
            if (field->Kind() != zft_none)
                items.push_back(field.get());
        }
    }
    if (items.empty())
        return;

    std::vector<Token> tokens;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TZelField& item = *items[i];
        const int opens = CountBrackets(item.Prefix(), u'(', item.Name());
        const int closes = CountBrackets(item.Suffix(), u')', item.Name());
        // Opening brackets go before the condition and closing ones after it. A prefix "(" on A
        // with connective OR, then a suffix ")" on B with connective AND, then C, gives ( A OR B )
        // AND C.
        tokens.insert(tokens.end(), std::size_t(opens), Token{Token::Open});
        m_conditions.push_back(Compile(item, packet, table));
        tokens.push_back(Token{Token::Condition, int(m_conditions.size()) - 1});
        tokens.insert(tokens.end(), std::size_t(closes), Token{Token::Close});
        // A field's connective joins it to the next field, so the last field's connective is never
        // read.
        if (i + 1 < items.size()) {
            const QString connective = AsciiUpper(item.Connective().simplified());
            if (connective == u"AND")
                tokens.push_back(Token{Token::And});
            else if (connective == u"OR")
                tokens.push_back(Token{Token::Or});
            else
                throw AbortError(QStringLiteral("Podmínka na %1 má neznámou spojku „%2“.").arg(item.Name(), item.Connective()));
        }
    }

    // expression := term (OR term)*; term := factor (AND factor)*; factor := ( expression ) | condition
    std::size_t at = 0;
    const auto fail = [&] {
        throw AbortError(QStringLiteral("Podmínka na tabulku %1 nemá správně uzavřené závorky.").arg(table));
    };
    const auto join = [&](bool isAnd, int left, int right) {
        m_nodes.push_back(Node{-1, isAnd, left, right});
        return int(m_nodes.size()) - 1;
    };
    // expression is a std::function declared ahead of factor, because factor calls it for a
    // bracketed part before it is defined.
    std::function<int()> expression;
    const auto factor = [&]() -> int {
        if (at >= tokens.size())
            fail();
        const Token token = tokens[at++];
        if (token.kind == Token::Condition) {
            m_nodes.push_back(Node{token.condition, false, -1, -1});
            return int(m_nodes.size()) - 1;
        }
        if (token.kind != Token::Open)
            fail();
        const int inner = expression();
        if (at >= tokens.size() || tokens[at].kind != Token::Close)
            fail();
        ++at;
        return inner;
    };
    const auto term = [&]() {
        int node = factor();
        while (at < tokens.size() && tokens[at].kind == Token::And) {
            ++at;
            // join appends the new node after its children, so every index in m_nodes points only
            // to earlier nodes.
            node = join(true, node, factor());
        }
        return node;
    };
    expression = [&]() {
        int node = term();
        while (at < tokens.size() && tokens[at].kind == Token::Or) {
            ++at;
            node = join(false, node, term());
        }
        return node;
    };
    m_root = expression();
    // Tokens left over, such as an extra ")", mean the brackets do not balance.
    if (at != tokens.size())
        fail();
}

TZelXMLFilter::Condition TZelXMLFilter::Compile(const TZelField& item, const DataPacket& packet, const QString& table) const
{
    // Only the part after the last dot is looked up, so "firmy.nazev" finds nazev.
    const QString name = item.Name().mid(item.Name().lastIndexOf(u'.') + 1);
    Condition condition;
    condition.column = packet.FieldIndex(name);
    if (condition.column < 0)
        throw AbortError(QStringLiteral("Tabulka %1 nemá sloupec %2.").arg(table, name));
    const datapacket::Field& column = packet.fields[std::size_t(condition.column)];
    condition.type = column.type;

    // simplified plus upper-casing lets "not  like" match "NOT LIKE". The table entries differ, so
    // at most one sets condition.op.
    const QString op = AsciiUpper(item.Operator().simplified());
    static const std::pair<const char*, Op> operators[] = {
        {"=", Op::Equal},          {"<>", Op::NotEqual},        {"!=", Op::NotEqual},
        {"<", Op::Less},           {">", Op::Greater},          {"<=", Op::LessEqual},
        {">=", Op::GreaterEqual},  {"LIKE", Op::Like},          {"NOT LIKE", Op::NotLike},
        {"CONTAINING", Op::Containing}, {"NOT CONTAINING", Op::NotContaining},
        {"STARTING", Op::Starting}, {"STARTING WITH", Op::Starting}, {"IS", Op::IsNull},
        {"IS NOT", Op::IsNotNull},
    };
    bool known = false;
    for (const auto& [word, code] : operators) {
        if (op == QLatin1String(word)) {
            condition.op = code;
            known = true;
        }
    }
    if (!known)
        throw AbortError(QStringLiteral("Podmínka na %1 má neznámé porovnání „%2“.").arg(name, item.Operator()));

    const bool isNullTest = condition.op == Op::IsNull || condition.op == Op::IsNotNull;
    const QString text = item.GetDisplayText();
    // A stream field never counts as empty; as a condition it stands for its text.
    const bool empty = dynamic_cast<const TZelStreamField*>(&item) ? TrimBlanks(item.GetText()).isEmpty() : item.IsEmpty();
    // With no value, IS and IS NOT need nothing more. Empty date fields become IS NULL, or IS NOT
    // NULL when the field's WHERE operator renders as IS NOT. A text column compares with the
    // empty string, and any other column refuses the condition.
    if (empty) {
        if (isNullTest)
            return condition;
        if (item.Kind() == zft_date || item.Kind() == zft_datetime) {
            // As the WHERE clause renders it: "IS NULL", or "IS NOT NULL" for "<>".
            condition.op = AsciiUpper(item.GetWhereOperator().simplified()) == u"IS NOT" ? Op::IsNotNull : Op::IsNull;
            return condition;
        }
        if (!IsTextColumn(column.type))
            throw AbortError(QStringLiteral("Podmínka na %1 nemá hodnotu.").arg(name));
        condition.value = QString();
        return condition;
    }
    // A null test with a value is refused, not silently ignored.
    if (isNullTest)
        throw AbortError(QStringLiteral("Podmínka na %1: %2 se používá jen bez hodnoty.").arg(name, item.Operator()));

    const bool textOperator = condition.op == Op::Like || condition.op == Op::NotLike || condition.op == Op::Containing
                              || condition.op == Op::NotContaining || condition.op == Op::Starting;
    const auto refuse = [&] {
        throw AbortError(QStringLiteral("Hodnotu „%1“ nelze porovnat se sloupcem %2 tabulky %3 typu %4.")
                             .arg(text, name, table, datapacket::FieldTypeName(column.type)));
    };
    if (IsTextColumn(column.type)) {
        condition.value = text;
    } else if (textOperator) {
        refuse();
    } else if (IsIntegerColumn(column.type)) {
        qint64 number = 0;
        if (!Fmt().TryStrToInt64(text, number))
            refuse();
        condition.value = number;
    } else if (IsFloatColumn(column.type)) {
        double number = 0;
        // A valid float field gives its own number, so no text is parsed back. Any other field's
        // text is parsed under the format settings.
        if (item.Kind() == zft_float && item.IsValid())
            number = item.GetAsFloat();
        else if (!Fmt().TryStrToFloat(text, number))
            refuse();
        condition.value = number;
    } else if (column.type == FieldType::Boolean) {
        const QString word = AsciiUpper(text);
        if (word == u"1" || word == u"TRUE")
            condition.value = true;
        else if (word == u"0" || word == u"FALSE")
            condition.value = false;
        else
            refuse();
    } else if (IsMomentColumn(column.type)) {
        double moment = 0;
        // A date field gives its own date-time number. Otherwise the text is parsed as a time or a
        // date-time, by the column's type.
        if (const auto* date = dynamic_cast<const TZelDateField*>(&item))
            moment = date->DateValue();
        else if (!(column.type == FieldType::Time ? Fmt().TryStrToTime(text, moment) : Fmt().TryStrToDateTime(text, moment)))
            refuse();
        if (column.type == FieldType::Time)
            moment = std::abs(moment - std::trunc(moment));
        condition.value = moment;
    } else {
        refuse();
    }
    return condition;
}

bool TZelXMLFilter::Matches(const Row& row) const
{
    // A negative m_root means no condition was given, and every row matches.
    return m_root < 0 || Evaluate(m_root, row);
}

bool TZelXMLFilter::Evaluate(int index, const Row& row) const
{
    const Node& node = m_nodes[std::size_t(index)];
    if (node.condition >= 0)
        return Test(m_conditions[std::size_t(node.condition)], row);
    if (node.isAnd)
        return Evaluate(node.left, row) && Evaluate(node.right, row);
    return Evaluate(node.left, row) || Evaluate(node.right, row);
}

bool TZelXMLFilter::Test(const Condition& condition, const Row& row) const
{
    const Value& cell = row[std::size_t(condition.column)];
    const bool text = IsTextColumn(condition.type);
    // An empty text cell counts as null, so IS NULL picks it and IS NOT NULL does not.
    const bool isNull = datapacket::IsNull(cell) || (text && std::get<QString>(cell).isEmpty());
    if (condition.op == Op::IsNull)
        return isNull;
    if (condition.op == Op::IsNotNull)
        return !isNull;
    // A null cell in a non-text column fails every comparison, <> included.
    if (datapacket::IsNull(cell) && !text)
        return false;

    int order = 0;
    if (text) {
        // A null text cell compares as the empty string, so = with an empty value picks it.
        const QString value = datapacket::IsNull(cell) ? QString() : std::get<QString>(cell);
        const QString& wanted = std::get<QString>(condition.value);
        switch (condition.op) {
        case Op::Like: return MatchesLikePattern(value, wanted);
        case Op::NotLike: return !MatchesLikePattern(value, wanted);
        // CONTAINING ignores case. LIKE and STARTING compare case by case, and the other operators
        // use QString::compare's ordinal order.
        case Op::Containing: return value.contains(wanted, Qt::CaseInsensitive);
        case Op::NotContaining: return !value.contains(wanted, Qt::CaseInsensitive);
        case Op::Starting: return value.startsWith(wanted);
        default: order = value.compare(wanted); break;
        }
    } else if (const qint64* number = std::get_if<qint64>(&cell)) {
        order = Order(*number, std::get<qint64>(condition.value));
    } else if (const double* real = std::get_if<double>(&cell)) {
        order = Order(*real, std::get<double>(condition.value));
    } else if (const bool* flag = std::get_if<bool>(&cell)) {
        order = Order(int(*flag), int(std::get<bool>(condition.value)));
    } else {
        // Date, time and date-time cells become date-time numbers and are compared with the number
        // Compile stored.
        order = Order(MomentOf(cell), std::get<double>(condition.value));
    }
    switch (condition.op) {
    case Op::Equal: return order == 0;
    case Op::NotEqual: return order != 0;
    case Op::Less: return order < 0;
    case Op::Greater: return order > 0;
    case Op::LessEqual: return order <= 0;
    case Op::GreaterEqual: return order >= 0;
    default: return false;
    }
}

} // namespace beacon
