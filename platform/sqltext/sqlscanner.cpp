/*
 * Splits SQL text into tokens in one left-to-right pass: at each position the first matching rule
 * decides how far the token reaches, and the add lambda records it and moves the position there,
 * so the tokens cover the text with no gap or overlap. A bracket depth counter travels with the
 * pass and is stored in each token. ShapeOf folds the tokens into the flags the checks need;
 * IsWord matches one word token against a keyword.
 */
#include "sqlscanner.h"

namespace beacon::sql {

namespace {

bool IsWordStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool IsWordPart(QChar c)
{
    // "$" may continue a word but never start one, so "A$1" is one word while "$" alone is Other.
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}


// The end (one past the closing quote) of a quoted text that starts at i with the quote, a
// doubled quote staying inside; closed is false when the text runs to the end.
qsizetype QuotedEnd(QStringView text, qsizetype i, QChar quote, bool& closed)
{
    const qsizetype n = text.size();
    for (qsizetype j = i + 1; j < n; ++j) {
        if (text[j] != quote)
            continue;
        // In 'it''s' the quote at 3 has another at 4, so j moves to 4 and the scan goes on; the
        // quote at 6 closes it and 7 is returned.
        if (j + 1 < n && text[j + 1] == quote) {
            ++j;
            continue;
        }
        closed = true;
        return j + 1;
    }
    // A text ending in a doubled quote, as in 'ab'', also lands here: the pair is consumed and
    // nothing closes it.
    closed = false;
    return n;
}

} // namespace

QChar ClosingDelimiter(QChar open)
{
    switch (open.unicode()) {
    case u'(': return u')';
    case u'[': return u']';
    case u'{': return u'}';
    case u'<': return u'>';
    default: return open;
    }
}

std::vector<Token> Tokenize(QStringView text, Dialect dialect)
{
    std::vector<Token> tokens;
    const qsizetype n = text.size();
    int depth = 0;
    qsizetype i = 0;
    // Every branch calls this at least once with end past i, which is what moves the loop forward.
    auto add = [&](TokenKind kind, qsizetype end, bool closed = true) {
        tokens.push_back(Token{kind, i, end - i, depth, closed});
        i = end;
    };
    while (i < n) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        const bool wordBoundary = i == 0 || !IsWordPart(text[i - 1]);
        if ((c == u'q' || c == u'Q') && next == u'\'' && wordBoundary) {
            // q'<delimiter>...<closing delimiter>' ; white space cannot be a delimiter.
            if (i + 2 >= n || text[i + 2].isSpace()) {
                add(TokenKind::Literal, n, false);
                continue;
            }
            const QChar close = ClosingDelimiter(text[i + 2]);
            qsizetype end = -1;
            // For q'[a]' at 0 the opener '[' gives ']', found at 4 with a quote at 5, so end is 6.
            for (qsizetype j = i + 3; j + 1 < n; ++j) {
                if (text[j] == close && text[j + 1] == u'\'') {
                    end = j + 2;
                    break;
                }
            }
            if (end < 0)
                add(TokenKind::Literal, n, false);
            else
                add(TokenKind::Literal, end);
        } else if (c == u'\'' || c == u'"') {
            bool closed = true;
            const qsizetype end = QuotedEnd(text, i, c, closed);
            add(c == u'\'' ? TokenKind::Literal : TokenKind::QuotedName, end, closed);
        } else if ((c == u'-' && next == u'-') || (dialect.slashSlashComments && c == u'/' && next == u'/')) {
            // The line break is not taken; it starts the next Space token.
            qsizetype end = i + 2;
            while (end < n && !IsLineBreak(text[end]))
                ++end;
            add(TokenKind::LineComment, end);
        } else if (c == u'/' && next == u'*') {
            const qsizetype close = text.indexOf(QStringView(u"*/"), i + 2);
            if (close < 0)
                add(TokenKind::BlockComment, n, false);
            else
                add(TokenKind::BlockComment, close + 2);
        } else if (IsWordStart(c)) {
            qsizetype end = i + 1;
            while (end < n && IsWordPart(text[end]))
                ++end;
            add(TokenKind::Word, end);
        } else if (c.isDigit()) {
            qsizetype end = i + 1;
            // Dots and word characters stay in the number, so "2.5" and "1e3" are one token each.
            while (end < n && (IsWordPart(text[end]) || text[end] == u'.'))
                ++end;
            add(TokenKind::Number, end);
        } else if (c == u':' && next == u':') {
            // A "::" cast (PostgreSQL's) is code: the word after it is a type, never a parameter.
            add(TokenKind::Other, i + 1);
            // The first add already moved i past the first colon, so this i + 1 takes the second
            // one; the word after the cast is then read as a Word.
            add(TokenKind::Other, i + 1);
        } else if (c == u':' && IsWordStart(next)) {
            // A colon before a digit (":1") fails IsWordStart and falls through to Other.
            qsizetype end = i + 2;
            while (end < n && IsWordPart(text[end]))
                ++end;
            add(TokenKind::Parameter, end);
        } else if (c.isSpace()) {
            qsizetype end = i + 1;
            while (end < n && text[end].isSpace())
                ++end;
            add(TokenKind::Space, end);
        } else if (c == u'(') {
            add(TokenKind::Open, i + 1);
            ++depth;
        } else if (c == u')') {
            // Decremented first, so a Close token stands at the depth after it closes; an
            // unmatched ")" gets -1.
            --depth;
            add(TokenKind::Close, i + 1);
        } else if (c == u';') {
            add(TokenKind::Semicolon, i + 1);
        } else {
            add(TokenKind::Other, i + 1);
        }
    }
    return tokens;
}

Shape ShapeOf(const std::vector<Token>& tokens)
{
    Shape shape;
    bool semicolonSeen = false;
    for (const Token& token : tokens) {
        if (!token.closed)
            shape.unclosed = true;
        if (token.IsComment())
            shape.hasComment = true;
        if (token.kind == TokenKind::Close && token.depth < 0)
            shape.bracketsBalanced = false;
        if (token.kind == TokenKind::Semicolon) {
            shape.hasSemicolon = true;
            if (semicolonSeen)
                shape.lastSemicolonOnly = false;
            semicolonSeen = true;
        } else if (semicolonSeen && token.kind != TokenKind::Space) {
            shape.lastSemicolonOnly = false;
        }
    }
    if (!tokens.empty()) {
        const Token& last = tokens.back();
        // An Open token records the depth outside it, so a trailing "(" still leaves depth 1 open.
        const int finalDepth = last.kind == TokenKind::Open ? last.depth + 1 : last.depth;
        if (finalDepth != 0)
            shape.bracketsBalanced = false;
    }
    return shape;
}

bool IsWord(QStringView text, const Token& token, QLatin1String word)
{
    // The length test lets a word of another length fail before any comparison.
    return token.kind == TokenKind::Word && token.length == word.size()
        && text.mid(token.start, token.length).compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace beacon::sql
