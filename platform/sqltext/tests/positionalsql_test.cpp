// ":name" markers become '?' everywhere except inside literals, quoted names and comments.
#include "positionalsql.h"

#include <gtest/gtest.h>

using beacon::sql::ToPositional;

TEST(PositionalSql, RewritesNamesOutsideQuotesAndComments)
{
    struct Case
    {
        const char* sql;
        const char* expected;
        // In marker order, with an empty string for a '?' that was already in the text.
        QStringList names;
    };
    // ":1" is left alone because a digit cannot start a word; "'open" is an unclosed literal, so
    // nothing after the quote is rewritten; in ":b::integer" the cast's colons are plain
    // characters, so only ":b" becomes '?'.
    const Case cases[] = {
        {"INSERT INTO t (a, b) VALUES (:a,  :b_2)", "INSERT INTO t (a, b) VALUES (?,  ?)", {"a", "b_2"}},
        {"SELECT * FROM t WHERE x = :x OR y = :x", "SELECT * FROM t WHERE x = ? OR y = ?", {"x", "x"}},
        {"SELECT ':no', \"a:b\" FROM t WHERE c=:yes", "SELECT ':no', \"a:b\" FROM t WHERE c=?", {"yes"}},
        {"SELECT 'it''s :no' FROM t WHERE c=:p", "SELECT 'it''s :no' FROM t WHERE c=?", {"p"}},
        {"SELECT 1 -- :no\nFROM t WHERE a=:a", "SELECT 1 -- :no\nFROM t WHERE a=?", {"a"}},
        {"SELECT /* :no\n */ 1 FROM t WHERE a=:A$1", "SELECT /* :no\n */ 1 FROM t WHERE a=?", {"A$1"}},
        {"SELECT * FROM t WHERE a = ? AND b = :b", "SELECT * FROM t WHERE a = ? AND b = ?", {"", "b"}},
        {"SELECT '10:30' FROM t WHERE t = :1", "SELECT '10:30' FROM t WHERE t = :1", {}},
        {"SELECT 'open", "SELECT 'open", {}},
        {"SELECT a::text FROM t WHERE b = :b::integer", "SELECT a::text FROM t WHERE b = ?::integer", {"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto out = ToPositional(QString::fromUtf8(c.sql));
        EXPECT_EQ(out.sql, QString::fromUtf8(c.expected));
        // Comparing the whole list also checks the count and order of the names, and a repeated
        // name appears once per marker.
        EXPECT_EQ(out.names, c.names);
    }
}
