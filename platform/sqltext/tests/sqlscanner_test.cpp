// The scanner on texts that trip up hand-written quote tracking: each row gives the kinds of the
// tokens that are not white space, with their depth where it matters, and the shape of the text.
#include "sqlscanner.h"

#include <gtest/gtest.h>

using namespace beacon::sql;

namespace {

// A compact picture of the tokens: kind letter, then the text; white space left out.
// W word, N number, P parameter, L literal, Q quoted name, C comment, ( ) ; and O other.
// A trailing "!" marks a token that is not closed; "@d" the depth when it is not 0.
std::string Picture(const QString& text, Dialect dialect = {})
{
    // Token letters are joined by single spaces, so a text with no tokens gives an empty picture.
    std::string out;
    for (const Token& t : Tokenize(text, dialect)) {
        char letter = '?';
        switch (t.kind) {
        case TokenKind::Word: letter = 'W'; break;
        case TokenKind::Number: letter = 'N'; break;
        case TokenKind::Parameter: letter = 'P'; break;
        case TokenKind::Literal: letter = 'L'; break;
        case TokenKind::QuotedName: letter = 'Q'; break;
        case TokenKind::LineComment:
        // Both comment kinds share one letter; the bracketed text shows which kind it was.
        case TokenKind::BlockComment: letter = 'C'; break;
        case TokenKind::Open: letter = '('; break;
        case TokenKind::Close: letter = ')'; break;
        case TokenKind::Semicolon: letter = ';'; break;
        // Space tokens add neither a letter nor a separator, so "a = 1" pictures as "W[a] O[=]
        // N[1]".
        case TokenKind::Space: continue;
        case TokenKind::Other: letter = 'O'; break;
        }
        if (!out.empty())
            out += ' ';
        out += letter;
        // Brackets and semicolons carry no text, since their letter already is their text.
        if (letter != '(' && letter != ')' && letter != ';')
            out += '[' + text.mid(t.start, t.length).toStdString() + ']';
        if (!t.closed)
            out += '!';
        // The "!" goes before the depth, as in "L[']!@-1". A closing bracket shows the depth after
        // it, so "a)" gives ")@-1" and the inner pair of "f(a, (b))" gives "(@1" and ")@1".
        if (t.depth != 0)
            out += '@' + std::to_string(t.depth);
    }
    return out;
}

struct Case
{
    const char* text;
    const char* picture;
};

} // namespace

TEST(SqlScanner, TokensOfTrickyTexts)
{
    // Cases worth noting: in "q'(a)')'" the literal ends at ")'", so the next ")" is unmatched and
    // the last quote opens an unclosed literal at depth -1. In "xq'a'" the q belongs to the word,
    // so no q-quote starts. "N'abc'" splits into a word and a literal. "::" gives two separate O
    // tokens.
    const Case cases[] = {
        {"a='x;y'", "W[a] O[=] L['x;y']"},
        {"a='it''s' OR b=1", "W[a] O[=] L['it''s'] W[OR] W[b] O[=] N[1]"},
        {"a='' AND b=''''", "W[a] O[=] L[''] W[AND] W[b] O[=] L['''']"},
        {"\"my \"\"col\"\"\" = 1", "Q[\"my \"\"col\"\"\"] O[=] N[1]"},
        {"x = q'<'>' -- '", "W[x] O[=] L[q'<'>'] C[-- ']"},
        {"x = Q'{a}'}'", "W[x] O[=] L[Q'{a}'] O[}] L[']!"},
        {"x = q'!it's!'", "W[x] O[=] L[q'!it's!']"},
        {"x = q'(a)b)'", "W[x] O[=] L[q'(a)b)']"},
        {"x = q'(a)')'", "W[x] O[=] L[q'(a)'] )@-1 L[']!@-1"},
        {"x = q' a '", "W[x] O[=] L[q' a ']!"},
        {"xq'a'", "W[xq] L['a']"},
        {"a -- c'\nb", "W[a] C[-- c'] W[b]"},
        {"a /* ' */ b", "W[a] C[/* ' */] W[b]"},
        {"a /* open", "W[a] C[/* open]!"},
        {"a = 'open", "W[a] O[=] L['open]!"},
        {"f(a, (b)) c", "W[f] ( W[a]@1 O[,]@1 (@1 W[b]@2 )@1 ) W[c]"},
        {"a)", "W[a] )@-1"},
        {"x = :name AND y = ':no'", "W[x] O[=] P[:name] W[AND] W[y] O[=] L[':no']"},
        {"a::text = :b::int", "W[a] O[:] O[:] W[text] O[=] P[:b] O[:] O[:] W[int]"},
        {"a // b", "W[a] O[/] O[/] W[b]"},
        {"x = N'abc' || _utf8'd'", "W[x] O[=] W[N] L['abc'] O[|] O[|] W[_utf8] L['d']"},
        {"název_1 = 2.5", "W[název_1] O[=] N[2.5]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Picture(QString::fromUtf8(c.text)), c.picture) << c.text;
}

// Dialect{true} turns "//" into a line comment. A quote inside such a comment opens no literal,
// and "//" inside a literal starts no comment.
TEST(SqlScanner, SlashSlashCommentsOnlyWhenAsked)
{
    EXPECT_EQ(Picture(QStringLiteral("a // b's\nc"), Dialect{true}), "W[a] C[// b's] W[c]");
    EXPECT_EQ(Picture(QStringLiteral("a = '//' // x"), Dialect{true}), "W[a] O[=] L['//'] C[// x]");
}

TEST(SqlScanner, ShapeOfWholeTexts)
{
    struct ShapeCase
    {
        const char* text;
        bool comment, semicolon, lastOnly, unclosed, balanced;
    };
    // "SELECT ';' FROM t" counts no semicolon because it sits in a literal. A trailing semicolon
    // followed by space still counts as the last one only. In the q-quote row, the ")" after the
    // literal is unmatched, so brackets are unbalanced, and the "--" outside any literal is a real
    // comment.
    const ShapeCase cases[] = {
        {"SELECT 1 FROM t", false, false, true, false, true},
        {"SELECT 1 FROM t;", false, true, true, false, true},
        {"SELECT 1 FROM t; ", false, true, true, false, true},
        {"SELECT 1; DROP TABLE t", false, true, false, false, true},
        {"SELECT ';' FROM t", false, false, true, false, true},
        {"a = 1 -- x", true, false, true, false, true},
        {"a = 'x", false, false, true, true, true},
        {"(a = 1", false, false, true, false, false},
        {"a = 1) OR (1=1", false, false, true, false, false},
        {"1=1 OR 'a' = q'<'>') -- '", true, false, true, false, false},
    };
    for (const ShapeCase& c : cases) {
        const Shape s = ShapeOf(Tokenize(QString::fromUtf8(c.text)));
        EXPECT_EQ(s.hasComment, c.comment) << c.text;
        EXPECT_EQ(s.hasSemicolon, c.semicolon) << c.text;
        EXPECT_EQ(s.lastSemicolonOnly, c.lastOnly) << c.text;
        EXPECT_EQ(s.unclosed, c.unclosed) << c.text;
        EXPECT_EQ(s.bracketsBalanced, c.balanced) << c.text;
    }
}

TEST(SqlScanner, TokensCoverTheWholeText)
{
    const QString text = QStringLiteral("SELECT a, 'b''c' /* d */ FROM \"T\" WHERE x = :p -- e\n AND q'[f]' = g");
    // Starting at 0 requires the first token to begin the text. Each later token must start where
    // the previous one ended: no gaps and no overlaps, spaces included.
    qsizetype next = 0;
    for (const Token& t : Tokenize(text)) {
        EXPECT_EQ(t.start, next);
        next = t.start + t.length;
    }
    // Also fails when the tokens stop short of the end of the text.
    EXPECT_EQ(next, text.size());
}
