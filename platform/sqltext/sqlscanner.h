#pragma once
// The one reader of SQL text as the database engine reads it. Every place that must know what in
// a statement is code and what is quoted or commented (the read-rights wrapper, the checks of
// conditions and of administrator SQL, splitting a SELECT at its WHERE, the script comment
// stripper, the update scripts' parameter substitution, the rewriting of named parameters to
// positional ones) asks this scanner, so that no two of them can read one text differently: a text
// that one check passes and another one parses differently is how an injection gets through.
//
// What it knows:
//   'text' with '' inside; "name" with "" inside; q'<text>' (also q'(..)', q'[..]', q'{..}' and
//   q'x..x' with any other delimiter, upper- or lower-case q) as Firebird 3 writes alternative
//   literals; -- line comments; /* */ block comments; and, only when asked, the // line comments
//   of the system's own scripts. Brackets are counted in code only.
// Words are identifiers and keywords: a letter or "_", then letters, digits, "_" or "$".
// A parameter is ":" followed by a word; the word after a "::" cast is not one.
#include <QString>
#include <QStringView>
#include <vector>

namespace beacon::sql {

enum class TokenKind {
    Word,         // an identifier or keyword
    Number,       // a digit, then letters, digits and dots (1, 2.5, 1e3)
    Parameter,    // ":name"
    Literal,      // a quoted text, plain or q'..'
    QuotedName,   // a double-quoted identifier
    LineComment,  // "--" (or "//" when asked) up to the line break, which is not part of it
    BlockComment, // "/* ... */"
    Open,         // "("
    Close,        // ")"
    Semicolon,    // ";"
    Space,        // a run of white space
    Other,        // any other single character (operators, commas, "*" ...)
};

struct Token
{
    TokenKind kind;
    qsizetype start;
    qsizetype length;
    // The bracket depth the token stands at: 0 at the top level. An Open token stands at the depth
    // outside it, a Close token at the depth after it closes (negative when it closes more than
    // was opened).
    int depth;
    // False for a literal, quoted name or block comment that runs to the end of the text, and for
    // a q'..' literal whose delimiter is white space or missing.
    bool closed = true;

    bool IsComment() const { return kind == TokenKind::LineComment || kind == TokenKind::BlockComment; }
};

struct Dialect
{
    // "//" starts a line comment, as in the system's own scripts and selector texts.
    bool slashSlashComments = false;
};

// Every token of the text in order; their lengths add up to the text's length.
std::vector<Token> Tokenize(QStringView text, Dialect dialect = {});

// What the checks of a condition or statement need to know about a whole text.
struct Shape
{
    bool hasComment = false;
    bool hasSemicolon = false;     // outside quotes and comments
    bool lastSemicolonOnly = true; // every semicolon is the last token but white space
    bool unclosed = false;         // a literal, quoted name or block comment is not closed
    bool bracketsBalanced = true;  // never more closed than opened, and all closed at the end
};
Shape ShapeOf(const std::vector<Token>& tokens);

// Whether the token is the word (ASCII case-insensitive).
bool IsWord(QStringView text, const Token& token, QLatin1String word);

// The end delimiter of a q'..' literal for its start delimiter: the pair of a bracket, otherwise
// the same character.
QChar ClosingDelimiter(QChar open);

} // namespace beacon::sql
