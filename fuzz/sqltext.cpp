// Fuzz target: the SQL scanner every check and rewriting of statements relies on. The input is a
// statement as an update script, a saved query or a condition brings it (UTF-8), scanned in both
// dialects. The tokens must cover the text exactly, in order; each token must be what its kind
// says (a closed literal ends with its quote, a comment starts as one, a word is a word); the
// bracket depth must follow the brackets; and the shape must agree with the tokens.
#include "fuzzfiles.h"
#include "sqlscanner.h"

namespace {

using beacon::sql::Dialect;
using beacon::sql::Token;
using beacon::sql::TokenKind;

// Inside a closed quoted text every quote is doubled: a lone one would end it early, which is how a
// value or a comment gets out of its quotes.
void checkQuotesPaired(QStringView piece, QChar quote)
{
    QString inside = piece.mid(1, piece.size() - 2).toString();
    inside.replace(QString(2, quote), QString());
    FUZZ_CHECK(!inside.contains(quote));
}

void checkTokens(const QString& text, Dialect dialect)
{
    const std::vector<Token> tokens = beacon::sql::Tokenize(text, dialect);
    qsizetype at = 0;
    int depth = 0;
    bool unclosed = false;
    bool comment = false;
    for (const Token& token : tokens) {
        FUZZ_CHECK(token.start == at && token.length > 0);
        at += token.length;
        FUZZ_CHECK(at <= text.size());
        const QStringView piece = QStringView(text).mid(token.start, token.length);
        switch (token.kind) {
        case TokenKind::Word:
            FUZZ_CHECK(piece.front().isLetter() || piece.front() == u'_');
            break;
        case TokenKind::Number:
            FUZZ_CHECK(piece.front().isDigit());
            break;
        case TokenKind::Parameter:
            FUZZ_CHECK(piece.front() == u':' && piece.size() > 1);
            break;
        case TokenKind::Literal:
            FUZZ_CHECK(piece.front() == u'\'' || piece.front() == u'q' || piece.front() == u'Q');
            if (token.closed)
                FUZZ_CHECK(piece.size() >= 2 && piece.back() == u'\'');
            if (token.closed && piece.front() == u'\'')
                checkQuotesPaired(piece, u'\'');
            break;
        case TokenKind::QuotedName:
            FUZZ_CHECK(piece.front() == u'"');
            if (token.closed) {
                FUZZ_CHECK(piece.size() >= 2 && piece.back() == u'"');
                checkQuotesPaired(piece, u'"');
            }
            break;
        case TokenKind::LineComment:
            FUZZ_CHECK(piece.startsWith(u"--") || (dialect.slashSlashComments && piece.startsWith(u"//")));
            FUZZ_CHECK(!piece.contains(u'\n'));
            break;
        case TokenKind::BlockComment:
            FUZZ_CHECK(piece.startsWith(u"/*"));
            if (token.closed)
                FUZZ_CHECK(piece.size() >= 4 && piece.endsWith(u"*/"));
            break;
        case TokenKind::Open:
            FUZZ_CHECK(piece == u"(" && token.depth == depth);
            ++depth;
            break;
        case TokenKind::Close:
            FUZZ_CHECK(piece == u")");
            --depth;
            FUZZ_CHECK(token.depth == depth);
            break;
        case TokenKind::Semicolon:
            FUZZ_CHECK(piece == u";");
            break;
        case TokenKind::Space:
            FUZZ_CHECK(piece.trimmed().isEmpty());
            break;
        case TokenKind::Other:
            FUZZ_CHECK(piece.size() == 1);
            break;
        }
        if (token.kind != TokenKind::Open && token.kind != TokenKind::Close)
            FUZZ_CHECK(token.depth == depth);
        unclosed = unclosed || !token.closed;
        comment = comment || token.IsComment();
    }
    FUZZ_CHECK(at == text.size());
    const beacon::sql::Shape shape = beacon::sql::ShapeOf(tokens);
    FUZZ_CHECK(shape.hasComment == comment);
    FUZZ_CHECK(shape.unclosed == unclosed);
    if (shape.bracketsBalanced)
        FUZZ_CHECK(depth == 0);
    for (const Token& token : tokens)
        (void)beacon::sql::IsWord(text, token, QLatin1String("select"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    checkTokens(text, Dialect{false});
    checkTokens(text, Dialect{true});
    return 0;
}
