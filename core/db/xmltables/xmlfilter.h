#pragma once
// The WHERE list of a query, update or delete as the row filter of an XML table. It reads the items
// the way their WHERE clause reads them (TZelFields::GetWhereClause: opening brackets of the
// prefixes, column, operator, value, closing brackets of the suffixes, AND/OR between items, AND
// binding closer than OR) and evaluates them against the typed values of each row.
//
// An update or delete picks its rows with this filter alone, so it never guesses: an operator,
// connective or bracket text it does not know, a column the table lacks, a value that does not
// read as its column's type and unbalanced brackets are refused before any row is looked at.
//
// Values compare as their column's type: numbers as numbers, dates and times as points in time,
// booleans false before true, texts exactly (case-sensitive, code-unit order). Operators: = <> !=
// < > <= >=, LIKE and NOT LIKE (% any run, _ one character), CONTAINING and NOT CONTAINING (any
// case), STARTING [WITH], IS [NOT] NULL. An empty value is NULL: "IS", "IS NOT", and a date with
// any other operator test for NULL (as its WHERE clause renders), a text compares with the empty
// text, a number or boolean without a value is refused. A text column counts an empty text as
// NULL and NULL as the empty text; any other NULL column satisfies only the NULL tests.
#include "datapacket.h"
#include "db/fields.h"

#include <QString>
#include <vector>

namespace beacon {

class TZelXMLFilter
{
public:
    // Compiles the items (kind 10 items are left out, as the WHERE clause leaves them out); no
    // items or no list passes every row. AbortError names the table and the item it refuses.
    TZelXMLFilter(const TZelFields* where, const datapacket::DataPacket& packet, const QString& table);

    bool Matches(const datapacket::Row& row) const;

private:
    enum class Op { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Like, NotLike, Containing,
                    NotContaining, Starting, IsNull, IsNotNull };
    struct Condition
    {
        int column = -1;
        datapacket::FieldType type = datapacket::FieldType::String;
        Op op = Op::Equal;
        datapacket::Value value; // in the column's type (a date-time number as a double for dates and times)
    };
    // The expression tree: a leaf is a condition, an inner node AND or OR of its two children.
    struct Node
    {
        int condition = -1; // a leaf when >= 0
        bool isAnd = false;
        int left = -1;
        int right = -1;
    };

    Condition Compile(const TZelField& item, const datapacket::DataPacket& packet, const QString& table) const;
    bool Evaluate(int node, const datapacket::Row& row) const;
    bool Test(const Condition& condition, const datapacket::Row& row) const;

    std::vector<Condition> m_conditions;
    std::vector<Node> m_nodes;
    int m_root = -1;
};

// LIKE with % (any run of characters) and _ (one character), case-sensitive.
bool MatchesLikePattern(QStringView text, QStringView pattern);

} // namespace beacon
